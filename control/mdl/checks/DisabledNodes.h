#pragma once
// One warning line per disabled node of an MDL graph, which is written as it is.

#include <QStringList>

namespace Dyx::MDLDataControl {

class MDLGraphController;

// One warning line per disabled node upstream of the graph's root ("MDL Graph '<path>':
// node <uid> is disabled, ..."), naming the first input it feeds. MDL graphs have no
// disabled state of their own: such a node is evaluated and written as it is, and the line
// tells the user so instead of leaving the flag without effect in silence.
QStringList findDisabledNodes(MDLGraphController* graph);

} // namespace Dyx::MDLDataControl
