#pragma once

#include "image/SurfaceCodecFactory.h"

// Writes a surface as a one-layer PSD file ("Layer"); never reads.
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
    bool read(std::shared_ptr<Zelk::Surfaces::Surface>& surface,
              Zelk::Image::Codec::SurfaceCodecOptions* options) override;
    // Reports the writer's result: a file the device did not take is a failed save.
    bool write(const std::shared_ptr<Zelk::Surfaces::Surface>& surface,
               const Zelk::Image::Codec::SurfaceCodecOptions* options) override;

private:
    QIODevice* device;
    QByteArray format;
};
