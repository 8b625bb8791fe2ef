#pragma once
// Finds the nodes of a function graph whose type, constant or links its function cannot take as written.

#include <QString>

#include <optional>

namespace Zelk::QLMData::Content {
struct FuncGraph;
}

namespace Zelk::QLMDataControl {

// The first slip of the function graph that would otherwise be read as something else, as the
// part of a line after its parameter ("function node <uid> ('<function>') ..."), or "the root
// node ..."; none when there is none. Refused are: a root node the graph lacks; a type code
// that is no single type (257); a constant of another type than its function stores; a
// swizzle index outside the vector it reads; a link into an input the function does not have
// (with the nearest names) or into an input linked twice; a link from a node whose type the
// input does not take (a FLOAT2 into the FLOAT1 inputs of a FLOAT1 node). Nodes of unknown
// functions are left to the cook, which names them.
[[nodiscard]] std::optional<QString> funcGraphReadFault(const QLMData::Content::FuncGraph& graph);

} // namespace Zelk::QLMDataControl
