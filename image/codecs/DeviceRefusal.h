#pragma once
// Why a device refused the bytes of a save, in the device's own words.

#include <QString>

class QIODevice;

namespace Zelk::Image::Codec {

// "the device refused the bytes: <the device's error>": a file names the system's reason
// ("No space left on device", "File too large").
QString deviceRefusal(const QIODevice& device);

} // namespace Zelk::Image::Codec
