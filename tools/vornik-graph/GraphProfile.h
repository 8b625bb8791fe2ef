#pragma once
// vornik-graph profile: the profiling data of a graph rendered once.

#include <QStringList>

namespace VornikGraph {

// vornik-graph profile PACKAGE --graph PATH [--size W H] [--qlm-library FOLDER]...: renders
// every output of the compositing graph once through the graph render manager with render
// timings on and prints the graph's profiling data (README.md).
int profileCommand(const QStringList& arguments);

} // namespace VornikGraph
