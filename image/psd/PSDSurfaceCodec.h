#pragma once
// The PSD codec: writes one-layer PSD files and reads the merged image of any.

#include "image/codecs/DeviceSurfaceCodec.h"

// Writes a surface as a one-layer PSD file ("Layer"); reads the merged image of PSD files
// (PSDReader), recognised by their content.
class PSDSurfaceCodec : public Zelk::Image::Codec::DeviceSurfaceCodec
{
public:
    using DeviceSurfaceCodec::DeviceSurfaceCodec;
    // The merged image; false, with one warning naming what is wrong, for files it does not read.
    bool read(std::shared_ptr<Zelk::Surfaces::Surface>& surface,
              Zelk::Image::Codec::SurfaceCodecOptions* options) override;
    // Reports the writer's result: a file the device did not take is a failed save.
    [[nodiscard]] bool write(const std::shared_ptr<Zelk::Surfaces::Surface>& surface,
                             const Zelk::Image::Codec::SurfaceCodecOptions* options) override;
};

class PSDSurfaceCodecFactory : public Zelk::Image::Codec::DeviceSurfaceCodecFactory<PSDSurfaceCodec>
{
public:
    int capabilities(QIODevice* device, const QByteArray& format) override;
    Zelk::Image::Codec::FormatList writableFormats() override;
};
