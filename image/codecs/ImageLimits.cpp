#include "image/codecs/ImageLimits.h"

#include <QDebug>
#include <QFileDevice>
#include <QIODevice>

namespace Zelk::Image {

bool deviceCanHold(QIODevice* device, uint64_t bytes)
{
    if (device->isSequential())
        return bytes <= kMaxStreamedBlockBytes;
    const qint64 remaining = device->size() - device->pos();
    return remaining >= 0 && bytes <= uint64_t(remaining);
}

bool plausibleImageSize(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
           width * height <= kMaxImagePixels;
}

void logImageRefusal(QIODevice* device, const QString& reason)
{
    const auto* file = qobject_cast<QFileDevice*>(device);
    const QString name = file ? QStringLiteral("'%1' ").arg(file->fileName()) : QString();
    qWarning().noquote() << QStringLiteral("Image %1refused: %2").arg(name, reason);
}

} // namespace Zelk::Image
