#pragma once
// What a save writes besides the pixels: resolution, XMP packet, description, ICC profile.

#include <QByteArray>

#include <cstdint>

namespace Zelk::Image::Codec {

class SurfaceCodecOptions;

// What a save writes besides the pixels, from the codec options: the resolution, the XMP
// packet, the description and the ICC profile. Every writer takes it from here, so the
// same options give the same metadata in every format.
struct SaveMetadata
{
    // Without options: 72 dots per inch and nothing else.
    uint32_t xPixelsPerMeter = 2835;
    uint32_t yPixelsPerMeter = 2835;
    QByteArray xmp;
    QByteArray description; // UTF-8; empty when none
    QByteArray iccProfile;
};

SaveMetadata saveMetadata(unsigned width, unsigned height, const SurfaceCodecOptions* options);

// The XMP packet naming the creator tool, the pixel size and the resolution.
QByteArray xmpPacket(unsigned width, unsigned height, int xDpi, int yDpi);

} // namespace Zelk::Image::Codec
