#pragma once
// A device's whole content read again from its start, in parts, its position kept.

#include <QByteArrayView>

#include <functional>

class QIODevice;

namespace Zelk::Core {

enum class Reread {
    Done,
    Stream,     // a stream read once, which cannot be read again
    NotRestored // read, but the device's position could not be set back
};

// Calls `part` with each part of the device's content from its start until it returns false
// or the content ends, then sets the position back: the byte scans before a parse read the
// reader's own device.
[[nodiscard]] Reread rereadDevice(QIODevice& device, const std::function<bool(QByteArrayView)>& part);

} // namespace Zelk::Core
