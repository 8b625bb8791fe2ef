/*
 * Bounds the memory an image read may take. Random-access devices are judged by the bytes between
 * position and end, streams by a ceiling. Claimed dimensions are checked on their own, without a
 * device.
 */
#include "image/codecs/ImageLimits.h"

#include "image/decoders/DecodeBudget.h"

#include <QByteArray>
#include <QDebug>
#include <QFileDevice>
#include <QIODevice>

#include <algorithm>

namespace Zelk::Image {

bool deviceCanHold(QIODevice* device, uint64_t bytes)
{
    if (device->isSequential())
        return bytes <= kMaxStreamedBlockBytes;
    const qint64 remaining = device->size() - device->pos();
    // A position past the end makes the difference negative; the sign is tested first because the
    // cast would turn it into a huge room.
    return remaining >= 0 && bytes <= uint64_t(remaining);
}

bool readForDecoder(QIODevice* device, QByteArray& bytes, QString& reason)
{
    const uint64_t budget = Checks::maxDecodeBytes();
    bytes.clear();
    if (!device->isSequential()) {
        const qint64 remaining = std::max<qint64>(0, device->size() - device->pos());
        if (uint64_t(remaining) <= budget) {
            bytes = device->read(remaining);
            return true;
        }
    } else {
        // A stream's length is known only once it is read: in parts, up to one byte past the budget.
        constexpr qint64 part = qint64(1) << 20;
        // With a budget of 10 MiB, ten full parts are followed by a read of one byte: holding
        // budget + 1 bytes proves the excess and ends the loop.
        while (uint64_t(bytes.size()) <= budget) {
            const QByteArray read = device->read(std::min<qint64>(part, qint64(budget) + 1 - bytes.size()));
            if (read.isEmpty())
                return true;
            bytes += read;
        }
        bytes.clear();
    }
    reason = QStringLiteral("the file is larger than the decode budget of %1 MiB").arg(budget >> 20);
    return false;
}

bool plausibleImageSize(uint64_t width, uint64_t height)
{
    // The side limits are tested first and keep the product within 2^32, so it cannot wrap: 65536
    // x 4096 just passes, 65536 x 4097 does not.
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
