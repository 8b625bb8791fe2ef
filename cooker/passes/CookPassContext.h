#pragma once
// What the cook passes share with the cook driver.

#include <cstdint>
#include <memory>
#include <vector>

namespace Zelk::QLMData::Desc {
class Filters;
class ParametersSet;
} // namespace Zelk::QLMData::Desc

namespace Zelk::Cooker {
class CookContext;
}

namespace Zelk::Cooker::Detail {

struct GraphStruct;
class ParameterEvaluator;

// What the cook passes share with the cook driver: the driver's own members, by reference.
struct CookPassContext
{
    CookContext& context;
    const QLMData::Desc::Filters& filters;
    // The parameters common to all filter nodes; every node and graph the passes make is
    // built over it.
    const QLMData::Desc::ParametersSet* baseParameters;
    // Every loaded graph, in load order; the passes work on those with the loaded mark.
    std::vector<std::shared_ptr<GraphStruct>>& loadedGraphs;
    // The cooked graph, built by the merge pass.
    std::unique_ptr<GraphStruct>& root;
    // Uids of the graph inputs the assembly keeps.
    std::vector<std::uint32_t>& referencedInputs;
    // The resolution and reading of the nodes' inherited base parameters.
    ParameterEvaluator& values;
    // Converter nodes made in this cook; with OptionDeterministic their uids come from it.
    std::uint32_t converterCount = 0;
};

} // namespace Zelk::Cooker::Detail
