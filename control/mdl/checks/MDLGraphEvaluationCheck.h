#pragma once
// Finds, before evaluation, the first node of an MDL graph this build cannot evaluate.

#include <QString>

#include <cstddef>
#include <optional>

namespace Dyx::MDLDataControl {

class MDLGraphController;

// The evaluators recurse once per node of a chain of linked nodes (a graph instance adding
// its graph's chain), and the MDL runtime builds argument trees at most 1000 calls deep: a
// longer chain is refused here, naming its node, with room left for the calls an export
// adds around the graph's (the material, its surface, conversions).
constexpr std::size_t MaxEvaluationDepth = 960;

// Looks, before anything is evaluated, for the first node upstream of the graph's root that
// this build cannot evaluate: links are followed depth first in link order, and so are the
// graphs that MDL-graph-instance nodes reference. Answers that node's one error line,
// "MDL Graph '<path in package>': node <uid> [(<user id>)] ...", or none when
// every node can be evaluated (or the graph has no root). Refused are non-empty texture,
// light-profile or measured-BSDF references that do not resolve (a "pkg://" URL naming no
// resource of that kind, a missing or unreadable file), nodes without controller or
// implementation, instances of definitions that are not loaded, links or graph instances
// that close a cycle, and nodes fed through more than MaxEvaluationDepth nodes in a row.
// Instances of QLM graphs pass unless their graph instances itself (named as the render
// would): whether it renders is known only once evaluated. Needs the MDL runtime to try the
// resources.
[[nodiscard]] std::optional<QString> findEvaluationFailure(MDLGraphController* graph);

// For a graph exported as a material on its own: the error line when its root calls a
// function that returns no material ("MDL Graph '<path>': the root node <uid> calls
// '<definition>', which returns no material ..."), else none. Graphs that others
// instance may have any root.
[[nodiscard]] std::optional<QString> findRootMaterialFailure(MDLGraphController* graph);

// What an export of the graph as a material checks before it evaluates anything: the failure
// findEvaluationFailure answers, else the one of findReadFailure (MDLGraphReadCheck.h), else
// the one of findRootMaterialFailure, else none.
[[nodiscard]] std::optional<QString> findMaterialExportFailure(MDLGraphController* graph);

} // namespace Dyx::MDLDataControl
