/*
 * Puts the device's latest error text, read at call time, into a sentence.
 */
#include "image/codecs/DeviceRefusal.h"

#include <QIODevice>

namespace Zelk::Image::Codec {

QString deviceRefusal(const QIODevice& device)
{
    return QStringLiteral("the device refused the bytes: %1").arg(device.errorString());
}

} // namespace Zelk::Image::Codec
