#pragma once
// Reads and writes surfaces through FreeImage, with their metadata kept in codec options.

#include "image/freeimage/FreeImageContext.h"
#include "image/codecs/SurfaceCodec.h"

#include <FreeImage.h>
#include <QByteArray>
#include <QWeakPointer>

class QIODevice;

namespace Zelk::Image::Plugins {

// Reads and writes surfaces through FreeImage, moving the metadata kept in codec options
// (ICC profile, resolution, physical size, description, XMP packet) to and from the file.
class FreeimageSurfaceCodec : public Codec::SurfaceCodec
{
public:
    FreeimageSurfaceCodec(QWeakPointer<Codec::FreeImageContext> context, QIODevice* device, const QByteArray& formatId);

    bool read(std::shared_ptr<Surfaces::Surface>& surface, Codec::SurfaceCodecOptions* options) override;
    [[nodiscard]] bool write(const std::shared_ptr<Surfaces::Surface>& surface, const Codec::SurfaceCodecOptions* options) override;

    static void onFreeImageMessage(FREE_IMAGE_FORMAT fif, const char* message);
    static int saveFlagsFor(int fif, const Codec::SurfaceCodecOptions* options);

private:
    // The PNG files our own reader decodes exactly as FreeImage would; false leaves the device
    // where it was for FreeImage.
    [[nodiscard]] bool readPng(std::shared_ptr<Surfaces::Surface>& surface, Codec::SurfaceCodecOptions* options);
    // The decoded bitmap, or null with failure() saying why when our checks refused the file
    // (left empty when FreeImage's own load failed).
    FIBITMAP* decode(Codec::FreeImageContext& context, FREE_IMAGE_FORMAT fif);
    // PNG files go through libpng directly, without FreeImage's copies of the image.
    [[nodiscard]] bool writePng(const Surfaces::Surface& surface, Surfaces::SurfaceFormat format,
                  const Codec::SurfaceCodecOptions* options);
    FIBITMAP* prepareBitmap(const std::shared_ptr<Surfaces::Surface>& surface, FREE_IMAGE_FORMAT fif,
                            FREE_IMAGE_TYPE imageType, Surfaces::SurfaceFormat format);

    QWeakPointer<Codec::FreeImageContext> context;
    QIODevice* device;
    QByteArray formatId;
};

} // namespace Zelk::Image::Plugins
