#pragma once

#include <QByteArray>

class QIODevice;

namespace Zelk::QLMDataControl::UpdaterTools {

// Replaces the whole content of the device: closes it, writes the bytes through a fresh
// write-only truncating open and reopens it in its former mode when it was open. True when
// more than 0 bytes were written; empty bytes give false (the device is left empty).
bool replaceDeviceContent(QIODevice* device, const QByteArray& bytes);

} // namespace Zelk::QLMDataControl::UpdaterTools
