#pragma once
// The cooked and linked state of one sub-graph, shared by a render job's cache and its sub-graphs.

#include "cooker/ObjectPathCache.h"
#include "cooker/OutList.h"
#include "cooker/writers/AssemblyQueries.h"
#include "rendering/graph/Linking.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Dyx::DataRendering::details {

// The cooked (and later linked) state of one sub-graph, shared between the render job's
// cache and its sub-graphs.
struct CookedLinkedData
{
    // Empty while not cooked, and after a failed cook.
    std::string assembly;
    // Per node of the cooked graph: its uid, then the uids of the instance nodes leading to it.
    std::vector<std::vector<std::uint32_t>> outputUidPaths;
    // The cooked graph's inputs, in the cooker's order; found by uid when rendering.
    QList<Zelk::Cooker::Detail::InputDescription> inputDescriptions;
    // The cooked graph's outputs (identifier and engine uid of each).
    QList<Zelk::Cooker::Detail::OutputDescription> outputDescriptions;
    // The cooker's cache after the cook, for the render job to merge into its own.
    Zelk::Core::ObjectPathCache pathCache;
    // Empty while not linked, and after a failed link.
    LinkedBuffer linked;
    // The platform `linked` was built for.
    QuelmEngineIDEnum linkedEngineId = 0;
    // Entry k: the position in outputUidPaths of the cooked output that became output k of
    // the linked binary, or 0xFFFFFFFF.
    std::vector<std::uint32_t> outputIndexTable;
};

// One sub-graph of a render request: what to cook and, once cooked, the result.
struct SubGraph
{
    // Cooks once: a cooked sub-graph, or one without entries, is left alone (the cache is
    // dropped unread). A failed cook leaves the assembly empty, to be tried again.
    void cook(std::optional<int> sizeLimit, std::uint32_t widthLog2, std::uint32_t heightLog2, const int* uvTile,
              Zelk::Core::ObjectPathCache cache);
    // Links the assembly unless it is linked for that platform already; a failed link, or
    // another platform, links again.
    void link(QuelmEngineIDEnum engineId);

    Zelk::Cooker::OutList outList;
    // The key under which a render job keeps the cooked data for reuse: the output list's key,
    // or for a sub-graph of a split its digest with the split's own text.
    QByteArray key;
    std::shared_ptr<CookedLinkedData> cookedData;
};

} // namespace Dyx::DataRendering::details
