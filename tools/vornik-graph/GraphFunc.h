#pragma once
// vornik-graph func: a function graph edited and printed as its controllers see it.

#include <QStringList>

namespace VornikGraph {

// vornik-graph func PACKAGE --graph PATH [--node UID] [--param IDENTIFIER] [--qlm-library FOLDER]...
//     [--link SRC:DST:INPUT | --unlink DST:INPUT | --set-output UID | --remove UID[:bridge]
//      | --set-data UID=TEXT | --undo | --redo]... [--variable NAME]...
// Builds the controllers of one function or FX-map graph, applies the edits in order (each one
// undoable command) and prints the graph as its controllers see it (README.md). arguments
// are the whole command line, program name first.
int funcCommand(const QStringList& arguments);

} // namespace VornikGraph
