#pragma once
// The codec of our own lossless "surface" format.

#include "image/codecs/SurfaceCodecFactory.h"

#include <QIODevice>

namespace Zelk::Image::Codec {

// The system's own lossless format, suffix "surface": every pixel format, row direction,
// alpha format and colour space comes back bit for bit.
class RawSurfaceCodecFactory : public SurfaceCodecFactory
{
public:
    int capabilities(QIODevice* device, const QByteArray& format) override;
    QSharedPointer<SurfaceCodec> create(QIODevice* device, const QByteArray& format) override;
    FormatList readableFormats() override;
    FormatList writableFormats() override;
};

class RawSurfaceCodec : public SurfaceCodec
{
public:
    explicit RawSurfaceCodec(QIODevice* device);
    bool read(std::shared_ptr<Surfaces::Surface>& surface, SurfaceCodecOptions* options) override;
    [[nodiscard]] bool write(const std::shared_ptr<Surfaces::Surface>& surface, const SurfaceCodecOptions* options) override;

private:
    bool ensureOpen(QIODevice::OpenModeFlag mode);

    QIODevice* device;
    bool closeAfterUse;
};

} // namespace Zelk::Image::Codec
