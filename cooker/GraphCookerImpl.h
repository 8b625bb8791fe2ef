#pragma once

// The state of one cook, shared by the cook driver, the passes and the assembly writer.

#include "cooker/CookContext.h"
#include "cooker/GraphCooker.h"
#include "cooker/ObjectPathCache.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "cooker/structures/RequestedOutput.h"
#include "cooker/writers/DataBlockBuilder.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Zelk::QLMData::Desc {
class Filters;
class Functions;
class ParametersSet;
} // namespace Zelk::QLMData::Desc

namespace Zelk::Cooker::Detail {
class Frontend;
class ParameterEvaluator;
} // namespace Zelk::Cooker::Detail

namespace Zelk::Cooker {

class GraphCooker::Impl
{
public:
    Impl(CookContext& context, Core::ObjectPathCache&& cache);
    ~Impl();

    bool loadGraph(const OutList& outputs, const std::list<Data::NodeInstancePath>& paths);
    bool cook();
    bool writeAssembly(std::string& out, std::uint32_t& contentId, std::uint32_t buildNumber);

    bool isDeterministic() const { return context->hasOption(CookContext::OptionDeterministic); }

    CookContext* context;
    const QLMData::Desc::Functions* functions;
    const QLMData::Desc::Filters* filters;
    const QLMData::Desc::ParametersSet* baseParameters;
    const QLMData::Desc::ParametersSet* inputParameters;
    std::list<Data::NodeInstancePath> instancePaths;
    // The node outputs the output list asks for, numbered by their output-table uids.
    std::vector<Detail::RequestedOutput> requestedOutputs;
    std::vector<Data::DataPointerBox<Data::BaseObject>> loadedPackages;
    std::unique_ptr<Detail::Frontend> frontend;
    // Package functions that instance nodes of function graphs use, by canonical URL; loaded
    // once per cook.
    Detail::FunctionMap functionCache;
    std::vector<std::shared_ptr<Detail::GraphStruct>> loadedGraphs;
    // The cooked graph, built by the merge pass.
    std::unique_ptr<Detail::GraphStruct> root;
    std::shared_ptr<Detail::GraphStruct> postFilterGraph1;
    std::shared_ptr<Detail::GraphStruct> postFilterGraph2;
    // Uids of the graph inputs the assembly keeps.
    std::vector<std::uint32_t> referencedInputs;
    std::optional<Detail::DataBlockBuilder> blockBuilder;
    std::optional<std::uint32_t> formatVersion;
    std::uint64_t bitmapDataSize = 0;
    // Blobs stored once and shared by every record that uses them.
    std::map<std::uint32_t, Detail::DataBlockBuilder::Block> sharedBlocks;
    Core::ObjectPathCache objectPathCache;
    // Typed evaluation and the inherited base parameters, for the passes and the writer.
    std::unique_ptr<Detail::ParameterEvaluator> parameters;
};

} // namespace Zelk::Cooker
