#pragma once

#include "image/codecs/SurfaceCodecFactory.h"

// Uncompressed DirectDraw Surface files: one 2D image, top mip level only.
class DDSSurfaceCodecFactory : public Zelk::Image::Codec::SurfaceCodecFactory
{
public:
    int capabilities(QIODevice* device, const QByteArray& format) override;
    QSharedPointer<Zelk::Image::Codec::SurfaceCodec> create(QIODevice* device, const QByteArray& format) override;
    Zelk::Image::Codec::FormatList readableFormats() override;
    Zelk::Image::Codec::FormatList writableFormats() override;
};

class DDSSurfaceCodec : public Zelk::Image::Codec::SurfaceCodec
{
public:
    DDSSurfaceCodec(QIODevice* device, const QByteArray& format);
    // The output is set only once the whole image has been read.
    bool read(std::shared_ptr<Zelk::Surfaces::Surface>& surface,
              Zelk::Image::Codec::SurfaceCodecOptions* options) override;
    // Fails when the device takes less than the whole file.
    bool write(const std::shared_ptr<Zelk::Surfaces::Surface>& surface,
               const Zelk::Image::Codec::SurfaceCodecOptions* options) override;

private:
    QIODevice* device;
    QByteArray format;
};
