#pragma once

#include <QString>
#include <QStringList>

namespace Zelk::QLMData::Content {
struct Package;
}

namespace VornikGraph {

// Opens the package with its dependencies as the QLM actions do (qlm:// paths resolve in
// the libraries); null after the loader's failure lines.
Zelk::QLMData::Content::Package* openPackage(const QString& packageFile, const QStringList& libraries);

} // namespace VornikGraph
