// What a file that holds no package format version holds instead.
#pragma once

#include <QString>

class QIODevice;

namespace Zelk::QLMDataControl {

// One line saying what the file's first bytes are (empty, an image, an archive, not XML, XML
// without a format version, or none in the first MiB of a longer file), read without moving
// the device; a package is an XML document
// with a "formatVersion" element.
QString unversionedFileCause(QIODevice* device);

} // namespace Zelk::QLMDataControl
