#pragma once
// Finds the first link of an MDL graph that carries a varying value into a uniform input.

#include <QString>

#include <optional>

namespace Dyx::MDLDataControl {

class MDLGraphController;

// Looks for the first link of the graph that carries a varying value into a uniform input of
// a definition instance: the value of an exposed varying constant, or of a node whose result
// has a varying type or follows a varying value on one of its non-uniform inputs (dot nodes,
// selectors and array constructors pass their inputs on). Answers its one error line,
// "MDL Graph '<path in package>': node <uid> [(<user id>)] [(exposed parameter '<name>')]
// carries a varying value into the uniform parameter '<input>' of node <uid> [(<user id>)]
// (<definition>)", or none.
// The results of MDL-graph and QLM-graph instances count as uniform: what they deliver is
// known only once evaluated. Functions declared varying (the ::state functions) do not say so
// in their result type, so a value that is varying only through them is not found.
[[nodiscard]] std::optional<QString> findVaryingIntoUniform(MDLGraphController* graph);

} // namespace Dyx::MDLDataControl
