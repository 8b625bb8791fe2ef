/*
 * Connects the "surface" format to the codec interface: the factory matches the format name and
 * reports what the device allows, and the codec it creates hands the work to the raw surface
 * stream. Reading and writing both secure a suitably open device first and pass the reason for a
 * refusal to fail. A device that was closed when the codec was constructed is closed again after
 * use.
 */
#include "image/raw/RawSurfaceCodec.h"

#include "image/codecs/DeviceRefusal.h"
#include "image/raw/RawSurfaceStream.h"

#include <QIODevice>

namespace Zelk::Image::Codec {

int RawSurfaceCodecFactory::capabilities(QIODevice* device, const QByteArray& format)
{
    if (QString::fromUtf8(format) != QLatin1String("surface") || !device)
        return 0;
    // A closed device is opened here and stays open, so a codec created on it afterwards leaves it
    // open too. If opening fails, neither flag below is set.
    if (!device->isOpen())
        device->open(QIODevice::ReadWrite);
    return (device->isWritable() ? CanWrite : 0) | (device->isReadable() ? CanRead : 0);
}

QSharedPointer<SurfaceCodec> RawSurfaceCodecFactory::create(QIODevice* device, const QByteArray&)
{
    return QSharedPointer<SurfaceCodec>(new RawSurfaceCodec(device));
}

FormatList RawSurfaceCodecFactory::readableFormats()
{
    return {{QStringLiteral("surface"), QStringLiteral("Raw surface")}};
}

FormatList RawSurfaceCodecFactory::writableFormats()
{
    return readableFormats();
}

RawSurfaceCodec::RawSurfaceCodec(QIODevice* d)
    : device(d), closeAfterUse(d && !d->isOpen())
{
}

bool RawSurfaceCodec::ensureOpen(QIODevice::OpenModeFlag mode)
{
    if (!device)
        return false;
    // An open device is not reopened in another mode: one opened read-only is refused for writing.
    if (device->isOpen())
        return device->openMode().testFlag(mode);
    return device->open(mode);
}

bool RawSurfaceCodec::read(std::shared_ptr<Surfaces::Surface>& surface, SurfaceCodecOptions*)
{
    if (!ensureOpen(QIODevice::ReadOnly))
        return fail(QStringLiteral("the device cannot be opened for reading"));
    QString reason;
    const bool ok = Surfaces::readRawSurface(device, surface, reason) || fail(reason);
    if (closeAfterUse)
        device->close();
    return ok;
}

bool RawSurfaceCodec::write(const std::shared_ptr<Surfaces::Surface>& surface, const SurfaceCodecOptions*)
{
    if (!ensureOpen(QIODevice::WriteOnly))
        return fail(QStringLiteral("the device cannot be opened for writing"));
    const bool ok = Surfaces::writeRawSurface(device, surface) || fail(deviceRefusal(*device));
    if (closeAfterUse)
        device->close();
    return ok;
}

} // namespace Zelk::Image::Codec
