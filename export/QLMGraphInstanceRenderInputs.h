#pragma once
// The input values a QLM graph instance node gives its graph's render.

#include "rendering/EngineInputValue.h"

#include <QSharedPointer>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Dyx::DataRendering {
class QLMGraphProxy;
struct CookedGraphInput;
} // namespace Dyx::DataRendering
namespace Dyx::MDLData::Content {
struct MDLParameter;
}
namespace Zelk::Surfaces {
class Surface;
}

namespace Dyx::MDLDataEvaluation {

class MDLGraphNodeEvaluatorBase;

// The values a QLM graph instance node gives its graph's inputs, never the graph's own
// defaults: for each input of the proxied graph, in the proxy's order, the first parameter of
// that identifier with a value usable by the engine in the node's common QLM parameters, else
// in its QLM parameters, else, for an image input, the pixels of the texture node linked to
// the node input bridged to it. An input with none of these is left out. Empty (no render)
// when the node is gone.
std::optional<DataRendering::EngineInputTable> collectQLMGraphInstanceInputs(const MDLGraphNodeEvaluatorBase& evaluator,
                                                                            const DataRendering::QLMGraphProxy& proxy);

// The output size (log2 width and height) the node's common parameter "$outputsize" gives its
// graph; none without that parameter (or node). The graph is cooked at that size: the engine
// takes node sizes as cooked.
std::optional<std::pair<int, int>> instanceOutputSize(const MDLGraphNodeEvaluatorBase& evaluator);

// The engine value of one parameter for the input: bool and int vectors as integers, float
// vectors as floats, strings as text; null for an empty or other value.
QSharedPointer<DataRendering::EngineInputValue> makeParameterInput(const DataRendering::CookedGraphInput& input,
                                                                   const MDLData::Content::MDLParameter& parameter);

// The first node input bridged to an image input of the graph whose link brings no image the
// engine can take: a link from a node other than a texture_2d constant or constructor, or
// from a texture whose non-empty URL names no package image that can be read (no decoder, a
// missing file). The render leaves such an input out, so the graph would use its own default
// in place of the linked image. None when every linked image input is fed.
[[nodiscard]] std::optional<std::string> findUnusableImageLink(const MDLGraphNodeEvaluatorBase& evaluator);

// The budget's refusal of the image a texture node links to a graph's image input, none when
// it can be held with its copies within the decode budget: the decoded image, the copy the
// texture's canvas makes of it (for a conversion or packing) and the engine's own copy, which
// a render holds at once, count as a bitmap node's conversions do beside its decode.
[[nodiscard]] std::optional<std::string> imageLinkBudgetRefusal(const Zelk::Surfaces::Surface& image);

// The first node input bridged to an image input of the graph whose linked image is over the
// decode budget (imageLinkBudgetRefusal), with the refusal; none when there is none. No
// render is made while there is one.
[[nodiscard]] std::optional<std::pair<std::string, std::string>>
findOverBudgetImageLink(const MDLGraphNodeEvaluatorBase& evaluator);

// The engine uids of the outputs whose connector on the node has a link, in output order;
// positions without a cooked output are dropped.
std::vector<std::uint32_t> outputUidsToRender(const MDLGraphNodeEvaluatorBase& evaluator,
                                              const DataRendering::QLMGraphProxy& proxy);

} // namespace Dyx::MDLDataEvaluation
