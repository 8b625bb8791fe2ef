// The main-thread half of a render job's request: its targets become sub-graphs (or are
// answered from valid render caches), and the sub-graphs are cooked.
#include "core/log/Log.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/renders/GraphRenderCache.h"
#include "rendering/graph/GraphRenderImpl.h"
#include "rendering/graph/GraphRenderOptions.h"
#include "rendering/graph/GraphRenderRequest.h"
#include "rendering/graph/CookOutputs.h"
#include "rendering/graph/SubGraphSplitter.h"

namespace Dyx::DataRendering {

namespace {

using Zelk::QLMDataControl::GraphRenderCache;

const Zelk::Core::Log::ChannelLogger s_renderTargetLog("GraphRender");

// A rendered value as the result hands it on: a module value is cloned, an image shared.
OutputValue outputValueOf(const GraphRenderCache::CachedData& data)
{
    if (const auto* owned = std::get_if<GraphRenderCache::OwnedValue>(&data))
        return *owned ? Zelk::Module::Value((*owned)->clone()) : Zelk::Module::Value();
    if (const auto* image = std::get_if<GraphRenderCache::SharedResult>(&data))
        return *image;
    return std::monostate();
}

} // namespace

bool GraphRender::Impl::setTargets(GraphRenderOptions options)
{
    auto next = std::make_unique<RenderJobState>();
    next->result = QSharedPointer<GraphRenderResult>::create();
    next->result->request = request;
    if (request)
        next->result->path = request->path();
    next->targets = std::move(options.targets);
    next->inputTable = std::move(options.inputTable);
    next->mode = static_cast<std::uint32_t>(options.mode);
    next->flags = options.profiling ? 1 : 0;
    if (options.maxNodeSize)
        next->maxNodeSize = static_cast<std::uint32_t>(*options.maxNodeSize);
    state = std::move(next);

    std::vector<Zelk::Data::NodeInstancePath> toRender;
    for (const Zelk::Data::NodeInstancePath& target : state->targets) {
        const GraphRenderCache* cache = isLive(target) ? Zelk::QLMDataControl::findRenderCacheEntry(target) : nullptr;
        if (cache && cache->isValid()) {
            std::shared_ptr<Zelk::Data::NodeInstancePath> locator;
            if (target.node && Zelk::Data::areAllSet(target.instancePath))
                locator = std::make_shared<Zelk::Data::NodeInstancePath>(target);
            state->result->outputs.append({std::move(locator), outputValueOf(cache->data)});
        } else {
            toRender.push_back(target);
        }
    }

    using Zelk::QLMData::Content::CompNode;
    using Zelk::QLMData::Content::Graph;
    using Zelk::QLMData::Content::GraphOutput;
    std::vector<Zelk::Data::BaseObject*> graphOutputs;
    std::vector<Zelk::Data::BaseObject*> graphs;
    std::vector<Zelk::Data::NodeInstancePath> compNodes;
    graphOutputs.reserve(toRender.size());
    graphs.reserve(toRender.size());
    compNodes.reserve(toRender.size());
    for (const Zelk::Data::NodeInstancePath& target : toRender) {
        Zelk::Data::BaseObject* object = target.node.get();
        if (!object || !object->isInDataTree())
            continue;
        if (dynamic_cast<GraphOutput*>(object))
            graphOutputs.push_back(object);
        else if (dynamic_cast<Graph*>(object))
            graphs.push_back(object);
        else if (dynamic_cast<CompNode*>(object))
            compNodes.emplace_back(object, target.instancePath, target.second.get());
    }
    const std::size_t count = toRender.size();
    if (graphOutputs.size() != count && graphs.size() != count && compNodes.size() != count)
        s_renderTargetLog.warning(QStringLiteral("Mix graphOutputs and compNodes isn't supported !"));

    Zelk::Data::BaseObject* graph = path.node.get();
    if (!graphs.empty()) {
        auto subGraph = std::make_shared<details::SubGraph>();
        subGraph->outList.addGraph(graph);
        subGraph->key = subGraph->outList.key();
        state->subGraphs.push_back(std::move(subGraph));
    } else if (graphOutputs.empty() && !compNodes.empty()) {
        const Zelk::Core::UVTileCoordinate tile = request ? request->uvTile : Zelk::Core::UVTileCoordinate();
        details::SubGraphSplitter splitter(
            Zelk::Data::DataPointerBox<Graph>(dynamic_cast<Graph*>(graph)), compNodes);
        state->subGraphs = splitter.split(&tile, &objectPathCache);
        for (const auto& subGraph : state->subGraphs) {
            const auto cached = linkedCache.constFind(subGraph->key);
            if (cached != linkedCache.constEnd())
                subGraph->cookedData = cached.value();
        }
    } else if (!graphOutputs.empty()) {
        auto subGraph = std::make_shared<details::SubGraph>();
        subGraph->outList.addGraph(graph);
        for (Zelk::Data::BaseObject* output : graphOutputs) {
            const Zelk::Data::NodeInstancePath outputPath(output);
            // Bit 0: rendered in the output pass and reported in the result.
            subGraph->outList.addGraphOutput(outputPath, 0, Zelk::QLMDataControl::getRenderCacheEntry(outputPath), 0, 1);
        }
        subGraph->key = subGraph->outList.key();
        state->subGraphs.push_back(std::move(subGraph));
    }
    return !state->subGraphs.empty();
}

void GraphRender::Impl::cook(std::optional<int> sizeLimit)
{
    if (!state)
        return;
    const std::uint32_t widthLog2 = request ? request->widthLog2() : 0xFFFFFFFFu;
    const std::uint32_t heightLog2 = request ? request->heightLog2() : 0xFFFFFFFFu;
    int tile[2] = {CookOptions::NoTile, CookOptions::NoTile};
    if (request) {
        tile[0] = request->uvTile.u;
        tile[1] = request->uvTile.v;
    }
    for (const std::shared_ptr<details::SubGraph>& subGraph : state->subGraphs) {
        emit q->progressChanged(GraphRenderProgress::of(GraphRenderProgress::Cooking, 0, 0, 0));
        subGraph->cook(sizeLimit, widthLog2, heightLog2, tile, Zelk::Core::ObjectPathCache(objectPathCache));
        emit q->progressChanged(GraphRenderProgress::of(GraphRenderProgress::Cooking, 0, 1, 1));
        if (subGraph->cookedData) {
            // The cook's entries win over the job's.
            objectPathCache.update(std::move(subGraph->cookedData->pathCache));
            subGraph->cookedData->pathCache = Zelk::Core::ObjectPathCache();
            mapGraphOutputRecords(*subGraph);
        }
        emit q->inheritedParamsChanged();
    }
    rememberCookedData();
}

void GraphRender::Impl::mapGraphOutputRecords(const details::SubGraph& subGraph)
{
    if (!subGraph.outList.hasGraphEntries())
        return;
    auto& records = state->graphOutputRecords[&subGraph];
    records.clear();
    for (const auto& [key, record] : subGraph.outList.outputs()) {
        const auto* output = dynamic_cast<const Zelk::QLMData::Content::GraphOutput*>(record.object.get());
        if (!output)
            continue;
        for (const auto& description : subGraph.cookedData->outputDescriptions)
            if (description.identifier == output->identifier.value())
                records[description.uid] = key;
    }
}

void GraphRender::Impl::rememberCookedData()
{
    for (const std::shared_ptr<details::SubGraph>& subGraph : state->subGraphs) {
        if (!subGraph->cookedData || linkedCache.contains(subGraph->key))
            continue;
        if (linkedCache.size() >= linkedCacheCapacity) {
            // Oldest insertion first; reuse does not refresh a key's place.
            linkedCache.remove(linkedCacheOrder.front());
            linkedCacheOrder.pop_front();
        }
        linkedCache.insert(subGraph->key, subGraph->cookedData);
        linkedCacheOrder.push_back(subGraph->key);
    }
}

} // namespace Dyx::DataRendering
