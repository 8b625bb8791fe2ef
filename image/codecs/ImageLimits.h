#pragma once
// Bounds on what the header of an image file may make a decoder allocate.

#include <cstdint>

class QByteArray;
class QIODevice;
class QString;

namespace Zelk::Image {

// Image files are untrusted: a header may claim any size. Before allocating for a block
// read from a device, the block must fit what the device still holds (random-access
// devices) or stay below a sanity bound (streams, whose length is unknown).
constexpr uint64_t kMaxStreamedBlockBytes = uint64_t(1) << 30;

// Dimensions accepted from decoders that allocate before reading (FreeImage).
constexpr uint32_t kMaxImageDimension = 65536;
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 28;

bool deviceCanHold(QIODevice* device, uint64_t bytes);

// The rest of the device, for a decoder that takes its file in memory. A file larger than one
// decode may take (Checks::maxDecodeBytes()) is refused unread, false with `reason`: what a
// decoder needs of a file is never more, and bytes past it (gigabytes of zeros after a valid
// image) are not all held.
[[nodiscard]] bool readForDecoder(QIODevice* device, QByteArray& bytes, QString& reason);
bool plausibleImageSize(uint64_t width, uint64_t height);

// The one warning of a read that a codec refused, said by the codec's caller with the codec's
// failure(): "Image '<file>' refused: <reason>" (the file's name when the device is a file).
void logImageRefusal(QIODevice* device, const QString& reason);

} // namespace Zelk::Image
