#pragma once
// Finds the values and links of an MDL graph that a package gives but the graph cannot use as written.

#include <QString>
#include <QStringList>

#include <optional>

namespace Zelk::Data {
class BaseObject;
}
namespace Dyx::MDLData::Content {
struct MDLOperandList;
struct MDLGraph;
}

namespace Dyx::MDLDataControl {

class MDLGraphController;

// The operands a node's implementation holds (a constant's, an instance's arguments); null for
// the kinds that hold none.
const MDLData::Content::MDLOperandList* nodeOperands(const Zelk::Data::BaseObject* implementation);

// The first value or link of the graph, or of an MDL graph it instances, that would otherwise
// be dropped or read as something else, as one line "MDL Graph '<path>': node <uid> ...";
// none when there is none. Refused are: an operand value (of a node, an annotation or the
// graph's annotations) that its type cannot read whole, or an array or struct operand of a
// type whose values are none; an operand typed otherwise than the
// parameter it sets; two nodes of one uid and two output bridgings of one uid; a link from a
// node the graph lacks, into an input the node does not have, into an input linked twice; a
// link's output ("connRefOutput") that its source does not bridge, one given to a source of a
// single output, or none from a source that bridges several; an output naming a root node the graph
// lacks; a parameter of an instance without a
// default given neither a link nor a value (an empty resource path counts as none).
[[nodiscard]] std::optional<QString> findReadFailure(MDLGraphController* graph);
// An output (mdl_output) naming a root node the graph does not have, named with the graph's nodes.
[[nodiscard]] std::optional<QString> findUnknownRoot(const MDLData::Content::MDLGraph& graph);

// Lines for what a package gives that the graph leaves out but can do without: an operand
// that names no parameter of its node's definition (its value is not used), and a value or an
// input bridging of a compositing-graph instance naming an input its graph lacks, with the
// nearest names.
QStringList findReadWarnings(MDLGraphController* graph);

} // namespace Dyx::MDLDataControl
