#pragma once

#include "image/codecs/SurfaceCodecFactory.h"

// Writes a surface as a one-layer PSD file ("Layer"); reads the merged image of PSD files
// (PSDReader), recognised by their content.
class PSDSurfaceCodecFactory : public Zelk::Image::Codec::SurfaceCodecFactory
{
public:
    int capabilities(QIODevice* device, const QByteArray& format) override;
    QSharedPointer<Zelk::Image::Codec::SurfaceCodec> create(QIODevice* device, const QByteArray& format) override;
    Zelk::Image::Codec::FormatList readableFormats() override;
    Zelk::Image::Codec::FormatList writableFormats() override;
};

class PSDSurfaceCodec : public Zelk::Image::Codec::SurfaceCodec
{
public:
    PSDSurfaceCodec(QIODevice* device, const QByteArray& format);
    // The merged image; false, with one warning naming what is wrong, for files it does not read.
    bool read(std::shared_ptr<Zelk::Surfaces::Surface>& surface,
              Zelk::Image::Codec::SurfaceCodecOptions* options) override;
    // Reports the writer's result: a file the device did not take is a failed save.
    bool write(const std::shared_ptr<Zelk::Surfaces::Surface>& surface,
               const Zelk::Image::Codec::SurfaceCodecOptions* options) override;

private:
    QIODevice* device;
    QByteArray format;
};
