#pragma once
// The codec of uncompressed DirectDraw Surface files, one 2D image at the top mip level.

#include "image/codecs/DeviceSurfaceCodec.h"

// Uncompressed DirectDraw Surface files: one 2D image, top mip level only.
class DDSSurfaceCodec : public Zelk::Image::Codec::DeviceSurfaceCodec
{
public:
    using DeviceSurfaceCodec::DeviceSurfaceCodec;
    // The output is set only once the whole image has been read.
    bool read(std::shared_ptr<Zelk::Surfaces::Surface>& surface,
              Zelk::Image::Codec::SurfaceCodecOptions* options) override;
    // Fails when the device takes less than the whole file.
    [[nodiscard]] bool write(const std::shared_ptr<Zelk::Surfaces::Surface>& surface,
                             const Zelk::Image::Codec::SurfaceCodecOptions* options) override;
};

class DDSSurfaceCodecFactory : public Zelk::Image::Codec::DeviceSurfaceCodecFactory<DDSSurfaceCodec>
{
public:
    int capabilities(QIODevice* device, const QByteArray& format) override;
    Zelk::Image::Codec::FormatList writableFormats() override;
};
