#pragma once
// Whole-file writes of bytes or a device's content, the former file kept until complete.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace Zelk::QLMDataControl::UpdaterTools {

// Writes the bytes as the file's whole content (text mode: line feeds as the platform
// writes them). The file is replaced only once every byte is written, so a failure leaves
// the former file, or none, under the name; false when the file cannot be opened, written or
// committed.
bool writeBytesToFile(const QString& path, const QByteArray& bytes);
// The device's whole content, read from its start, written as writeBytesToFile does; the
// device is left at its start.
bool writeDeviceToFile(const QString& path, QIODevice* device);

} // namespace Zelk::QLMDataControl::UpdaterTools
