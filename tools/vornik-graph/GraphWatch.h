#pragma once
// vornik-graph watch: changes applied to a graph one by one, its renders followed.

#include <QString>
#include <QStringList>

namespace Zelk::QLMData::Content {
struct Graph;
}

namespace VornikGraph {

// Opens the package with its dependencies and finds the compositing graph; null after its
// failure line.
using GraphOpener = Zelk::QLMData::Content::Graph* (*)(const QString& packageFile, const QString& graphPath,
                                                     const QStringList& libraries);

// "watch": applies the changes of the command line in their order, each one undoable edit
// through the controllers, and prints after each which nodes of the graph were invalidated
// (README.md gives the lines). arguments are the program's, "watch" second.
int watchGraph(const QStringList& arguments, GraphOpener openGraph);

} // namespace VornikGraph
