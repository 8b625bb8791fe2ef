#pragma once
// The compositing graphs of a package by their URLs, for a line that names a path none has.

#include <QString>
#include <QStringList>

namespace Zelk::QLMData::Content {
struct Package;
}

namespace Zelk::QLMDataControl {

// The "pkg:///" URLs of the package's compositing graphs, its folders' included, in content order.
QStringList compositingGraphUrls(const QLMData::Content::Package& package);
// The same each quoted, the
// first `shown` joined by ", " and " and <n> more" after them; empty when it holds none.
QString listedCompositingGraphs(const QLMData::Content::Package& package, qsizetype shown = 20);

} // namespace Zelk::QLMDataControl
