// What a file that holds no package format version holds instead.
#pragma once

#include <QString>

class QIODevice;

namespace Zelk::QLMDataControl {

// One line saying that the file is no package and what its first bytes are instead (empty,
// an image, an archive, UTF-16, not XML, XML whose formatVersion is of another form, XML
// without a format version, or none in the first MiB of a longer file), read without moving the device; a package is an
// XML document with a "formatVersion" element.
QString unversionedFileLine(const QString& file, QIODevice* device);

} // namespace Zelk::QLMDataControl
