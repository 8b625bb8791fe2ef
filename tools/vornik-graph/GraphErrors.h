#pragma once
// vornik-graph errors: the error checks of packages, as a host sees them.

#include <QStringList>

namespace VornikGraph {

// vornik-graph errors PACKAGE... [--qlm-library FOLDER]... [--wait-ms N] [--copy FILE DESTINATION]...
// Registers an error manager as a host would, opens the packages with their dependencies,
// builds the controllers of their function graphs, lets the checks settle and prints the
// findings and the packages' aggregates (README.md); with --copy, copies the files and
// prints them again. arguments are the whole command line, program name first.
int errorsCommand(const QStringList& arguments);

} // namespace VornikGraph
