#pragma once

// The local files among the URLs of a clipboard or drag-and-drop payload.

#include <QStringList>

class QMimeData;

namespace Zelk::QLMData {

// The local paths of the "file" URLs, in order; empty without a "text/uri-list" format.
QStringList localFilesFromMimeData(const QMimeData& mimeData);
// Whether one of those paths ends with ".qlm" (case-sensitive).
bool mimeDataHasPackageFile(const QMimeData& mimeData);

} // namespace Zelk::QLMData
