#pragma once
// Why the root of an MDL graph gives a value and no instance of an MDL definition.

#include <QString>

namespace Dyx::MDLDataControl {

class MDLGraphController;

// For a graph whose evaluated root has no definition instance: where the root's value comes
// from, followed through dots and instanced MDL graphs to the node that gives it ("node 11 is
// a dot fed by node 10, which is a constant: a value, not an instance of an MDL definition").
// Empty for a graph without root.
QString describeValueRoot(MDLGraphController* graph);

} // namespace Dyx::MDLDataControl
