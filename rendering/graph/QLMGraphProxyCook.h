#pragma once

// Cooking the whole of a live graph for its QLM graph proxy: the options the proxy gives the
// cooker, and the cooker's input and output lists as the proxy's records.

#include "rendering/graph/CookOutputs.h"
#include "rendering/graph/CookedGraph.h"

#include "data/object/SecuredObject.h"

#include <optional>
#include <utility>
#include <vector>

namespace Zelk::Cooker {
class GraphCooker;
}
namespace Zelk::QLMData::Content {
struct Graph;
}

namespace Dyx::DataRendering {

// The user preference that replaces the cooker's size limit ("preferences/cooker/sizeLimit");
// unset when it is absent, or not a number (logged).
inline constexpr const char* CookSizeLimitPreference = "preferences/cooker/sizeLimit";
std::optional<int> readCookSizeLimit();

// The cooker's defaults for sizes and tile, the preference's size limit, and the built-in
// inputs "$outputsize", "$pixelsize" and "$randomseed" exposed.
CookOptions proxyCookOptions();

std::vector<CookedGraphInput> collectCookedInputs(const Zelk::Cooker::GraphCooker& cooker);
std::vector<CookedGraphOutput> collectCookedOutputs(const Zelk::Cooker::GraphCooker& cooker);

// Cooks every output of the graph on the calling (main) thread under the progress text
// "Cooking...", at the output size (log2 width and height) when one is given: the engine
// takes node sizes as cooked, so a size that the graph's relative sizes follow is set here
// rather than through the "$outputsize" input. A graph gone or out of the data tree gives an
// empty result at once; a failed cook (logged by the cooker) gives empty lists and an empty
// binary.
[[nodiscard]] CookedGraph cookProxiedGraph(const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>& graph,
                             std::optional<std::pair<int, int>> outputSize = std::nullopt);

} // namespace Dyx::DataRendering
