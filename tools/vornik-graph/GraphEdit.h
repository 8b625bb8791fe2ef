#pragma once
// vornik-graph edit: edits of a package through the controllers.

#include <QStringList>

namespace VornikGraph {

// vornik-graph edit PACKAGE [--qlm-library FOLDER]... [--conversions] EDIT...: the edits in
// order, each one command through the controllers (README.md).
int editCommand(const QStringList& arguments);

} // namespace VornikGraph
