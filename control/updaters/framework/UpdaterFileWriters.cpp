/*
 * Both writers end in a QSaveFile, whose temporary file takes the target's name only on commit;
 * the device variant first reads everything into memory.
 */
#include "control/updaters/framework/UpdaterFileWriters.h"

#include <QIODevice>
#include <QSaveFile>

namespace Zelk::QLMDataControl::UpdaterTools {

bool writeBytesToFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeDeviceToFile(const QString& path, QIODevice* device)
{
    // A null, closed or sequential device fails here, before the target is touched.
    if (!device || !device->seek(0))
        return false;
    const QByteArray bytes = device->readAll();
    const bool written = writeBytesToFile(path, bytes);
    device->seek(0);
    return written;
}

} // namespace Zelk::QLMDataControl::UpdaterTools
