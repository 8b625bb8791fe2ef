#pragma once
// Finds the values a compositing-graph instance of an MDL graph gives that its graph cannot take.

#include <QString>

#include <optional>

namespace Dyx::MDLData::Content {
struct MDLGraphNodeImplementationQLMInstance;
}
namespace Zelk::QLMData::Content {
struct Graph;
}

namespace Dyx::MDLDataControl {

// The first value of the instance that the render would drop, read as another or refuse in the
// engine, as the rest of a line after "node N": a common parameter ("$outputsize",
// "$pixelsize", "$randomseed") of another name (with the nearest), given twice, of another
// type, or an "$outputsize" outside 0 to the largest size; an input bridging into an input of
// `graph` (when known) of values, which takes no image; a value of an image input of `graph`,
// which takes only a bridged image; a value of an input of `graph` of another type than the
// input's. None when every value is one the graph takes.
[[nodiscard]] std::optional<QString>
qlmInstanceValueFault(const MDLData::Content::MDLGraphNodeImplementationQLMInstance& instance,
                      const Zelk::QLMData::Content::Graph* graph);

} // namespace Dyx::MDLDataControl
