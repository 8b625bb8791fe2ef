#pragma once
// Finds the values and links of a compositing graph that name what its filters and outputs do not have.

#include <QString>

#include <optional>

namespace Zelk::QLMData::Content {
struct Graph;
struct Package;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

// The first slip of the graph that would otherwise be dropped or read as something else, as
// one line naming the graph (`where`, "Graph '<path>'"), the node or output and the element;
// none when there is none. Refused are: a usage colour space that is no known name (known
// names match without regard to case); a choice parameter's value outside its choices (of a
// filter node or of the graph's base parameters); a relativeTo outside the size modes; a
// filter node's link into an input the filter does not have (with the nearest names) or
// into an input linked twice; a slip of a function graph a parameter computes
// (FuncGraphReadCheck.h).
[[nodiscard]] std::optional<QString> compGraphReadFault(const QLMData::Content::Graph& graph, const QString& where);

// The first cell of a gradient or curve of the graph that leaves out a value of its set without
// a default (a gradient key's colour, a curve point's handle), which the cook would read as
// zeros, as one line after `where`; none when every cell gives them. Judged where a graph is
// rendered, since the updaters read and rewrite older packages that hold such cells.
[[nodiscard]] std::optional<QString> missingCellValueFault(const QLMData::Content::Graph& graph, const QString& where);

// The first instance node of the graph, of a graph of the package named by a "pkg:///" path,
// that gives one of its graph's inputs a value of a type the input does not take, or bridges
// an output the graph lacks or under a uid none of the node's outputs has, as one line after
// `where`; none when there is none. Judged on the whole package, once it is read.
[[nodiscard]] std::optional<QString> instancesFault(const QLMData::Content::Graph& graph,
                                                    const QLMData::Content::Package& package, const QString& where);

} // namespace Zelk::QLMDataControl
