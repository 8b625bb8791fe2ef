/*
 * Overwrites a device's content and then restores its open state, so a caller that holds it open
 * can go on using it.
 */
#include "qlm/updaters/UpdaterTools.h"

#include <QIODevice>

namespace Zelk::QLMDataControl::UpdaterTools {

bool replaceDeviceContent(QIODevice* device, const QByteArray& bytes)
{
    if (!device)
        return false;
    // Read before close(), which resets the mode to NotOpen.
    const QIODevice::OpenMode mode = device->openMode();
    const bool wasOpen = device->isOpen();
    if (wasOpen)
        device->close();
    bool written = false;
    if (device->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        written = device->write(bytes) > 0;
        device->close();
    }
    if (wasOpen)
        device->open(mode);
    return written;
}

} // namespace Zelk::QLMDataControl::UpdaterTools
