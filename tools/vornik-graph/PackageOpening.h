#pragma once
// How vornik-graph opens a package and reports a failure.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace Zelk::QLMData::Content {
struct Package;
}

namespace VornikGraph {

// Writes "vornik-graph: <line>" on standard error; 1, the exit code of a failure.
int toolFail(const QString& line);

// Opens the package with its dependencies as the QLM actions do (qlm:// paths resolve in
// the libraries, then the aliases "<alias>://<folder>" of vornik's --qlm-alias, a later one
// replacing an earlier alias); null after the loader's failure lines.
Zelk::QLMData::Content::Package* openPackage(const QString& packageFile, const QStringList& libraries,
                                             const QStringList& aliases = {});

// Runs the subcommand with the program's services (the MDL runtime from the given library,
// else the default one), then closes the packages it opened and deletes what they left for
// later deletion; run's result.
int runWithServices(const std::function<int()>& run, const std::string& sdkLibraryPath = std::string());

} // namespace VornikGraph
