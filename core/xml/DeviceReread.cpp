/*
 * Feeds a seekable device's bytes to a callback in parts of at most 1 MiB, then returns the device
 * to where it stood.
 */
#include "core/xml/DeviceReread.h"

#include <QByteArray>
#include <QIODevice>

namespace Zelk::Core {

namespace {

constexpr qint64 DevicePart = 1 << 20;

} // namespace

Reread rereadDevice(QIODevice& device, const std::function<bool(QByteArrayView)>& part)
{
    const qint64 position = device.pos();
    if (device.isSequential() || !device.seek(0))
        return Reread::Stream;
    while (!device.atEnd()) {
        const QByteArray read = device.read(DevicePart);
        // An empty read ends the loop too, or a failing device could keep it spinning.
        if (read.isEmpty() || !part(read))
            break;
    }
    return device.seek(position) ? Reread::Done : Reread::NotRestored;
}

} // namespace Zelk::Core
