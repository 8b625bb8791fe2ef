#pragma once
// vornik-graph inspect: the dump of a compiled assembly or a linked buffer.

#include <QString>

namespace VornikGraph {

// vornik-graph inspect FILE: the dump of a compiled assembly or of a linked buffer (told
// apart by their first bytes) on stdout, exit code 0; a file that cannot be read or is
// damaged gives one line on stderr and exit code 1.
int inspectAssembly(const QString& file);

} // namespace VornikGraph
