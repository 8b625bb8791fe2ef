#pragma once
// Instance values a graph cannot take: inputs its cook made constants of.

#include <QString>

#include <optional>

namespace Dyx::DataRendering {
class QLMGraphProxy;
}

namespace Dyx::MDLDataControl {
class MDLGraphNodeControllerQLMGraphInstance;
}

namespace Dyx::MDLDataEvaluation {

// The first value the instance gives one of its graph's inputs, other than the input's
// default, where the cooked graph took the default as a constant (of a choice such as a
// blending mode, fixed when the graph is cooked): the render would leave the value out. Said
// naming the input, the graph, the value's parameters and the fix; none when every value
// reaches the render.
[[nodiscard]] std::optional<QString>
findCookTimeInstanceValue(const MDLDataControl::MDLGraphNodeControllerQLMGraphInstance& controller,
                          const DataRendering::QLMGraphProxy& proxy);

} // namespace Dyx::MDLDataEvaluation
