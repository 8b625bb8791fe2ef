/*
 * Cooks an output list into an assembly and links that assembly for an engine, keeping both in
 * data that several owners may share. Run cook before link, which returns at once while there is
 * no assembly. An empty assembly or buffer marks a step as not done, so a failed step is tried
 * again on the next call.
 */
#include "rendering/graph/SubGraph.h"

#include "cooker/GraphCooker.h"
#include "core/Profiler.h"
#include "rendering/graph/CookOutputs.h"

#include <QSize>

namespace Dyx::DataRendering::details {

void SubGraph::cook(std::optional<int> sizeLimit, std::uint32_t widthLog2, std::uint32_t heightLog2,
                    const int* uvTile, Zelk::Core::ObjectPathCache cache)
{
    if (!cookedData)
        cookedData = std::make_shared<CookedLinkedData>();
    if (!cookedData->assembly.empty() || outList.entries().empty())
        return;
    CookOptions options;
    options.outputSize = QSize(static_cast<int>(widthLog2), static_cast<int>(heightLog2));
    if (uvTile) {
        options.uvTile[0] = uvTile[0];
        options.uvTile[1] = uvTile[1];
    }
    options.sizeLimit = sizeLimit;
    options.exposedParameters.emplace();
    Zelk::Core::profileBegin("Cook");
    CookResult result = cookOutputs(outList, &outList.suppliedOutputs(), options, std::move(cache));
    Zelk::Core::profileEnd("Cook");
    if (!result.cooker || result.assembly.empty())
        return;
    cookedData->assembly = std::move(result.assembly);
    // These queries and the cache need the cooker, so they come before it is released.
    result.cooker->getOutputUidPaths(cookedData->outputUidPaths);
    result.cooker->getInputDescriptions(cookedData->inputDescriptions, {});
    result.cooker->getOutputDescriptions(cookedData->outputDescriptions, {});
    cookedData->pathCache = result.cooker->takeObjectPathCache();
    result.cooker.reset();
}

void SubGraph::link(QuelmEngineIDEnum engineId)
{
    if (!cookedData || cookedData->assembly.empty()
        || (!cookedData->linked.empty() && cookedData->linkedEngineId == engineId))
        return;
    Zelk::Core::profileBegin("Link");
    LinkResult result = linkAssembly(cookedData->assembly, engineId);
    Zelk::Core::profileEnd("Link");
    // Set after a failed link too; the empty buffer is what makes the next call link again.
    cookedData->linkedEngineId = engineId;
    cookedData->linked = result.buffer;
    // The map is read through the linker handle, so this must precede the reset.
    cookedData->outputIndexTable = readLinkerOutputMap(result.handle.get());
    result.handle.reset();
}

} // namespace Dyx::DataRendering::details
