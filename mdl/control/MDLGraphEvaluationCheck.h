#pragma once

#include <QString>

namespace Dyx::MDLDataControl {

class MDLGraphController;

// Looks, before anything is evaluated, for the first node upstream of the graph's root that
// this build cannot evaluate: links are followed depth first in link order, and so are the
// graphs that MDL-graph-instance nodes reference. Answers that node's one error line,
// "MDL Graph '<path in package>': node <uid> [(<user id>)] ...", or an empty text when
// every node can be evaluated (or the graph has no root). Refused are QLM-graph instances,
// nodes that need a resource, nodes without controller or implementation, instances of
// definitions that are not loaded, and links or graph instances that close a cycle.
QString findEvaluationFailure(MDLGraphController* graph);

} // namespace Dyx::MDLDataControl
