// Records of earlier cooks in the object path cache: a node whose inherited
// values an earlier cook left (and that are not stale) is not cooked again from
// its sources, a graph instance whose outputs an earlier cook recorded is
// served without its subgraph, and each flattened instance records which node
// now provides each of its outputs.

#include "cooker/frontend/Frontend.h"

#include "cooker/ObjectPathCache.h"
#include "package/nodes/Filters.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescType.h"

namespace Zelk::Cooker::Detail {

using namespace QLMData;

namespace {

using CacheKey = Core::ObjectPathCache::Key;

bool isLive(const Data::NodeInstancePath& path)
{
    const Data::BaseObject* object = path.node.get();
    return object && object->isInDataTree() && Data::areAllInDataTree(path.instancePath);
}

} // namespace

bool Frontend::isOutputCached(CompNodeStruct& node, std::uint32_t outputUid)
{
    if (node.cachedValues && outputUid == 0)
        return true;
    if (!node.content || !node.content->get() || !m_cache)
        return false;
    const std::vector<Data::NodeInstancePath::Box> noPath;
    const CacheKey key(node.content->get(), &noPath);
    if (outputUid != 0) {
        const auto record = m_cache->findByOutput(key, static_cast<int>(outputUid));
        return record && !Core::ObjectPathCache::isEntryStale(record);
    }
    auto record = m_cache->find(key);
    if (!record || Core::ObjectPathCache::isEntryStale(record))
        return false;
    node.cachedValues = std::move(record);
    return true;
}

void Frontend::replaceInstanceByCachedOutputs(GraphStruct& graph, CompNodeStruct& instance)
{
    if (!instance.content || !instance.content->get() || !m_cache)
        return;
    InstancePath path;
    instance.getInstancePath(path);
    const Core::ObjectPathCache::OutputSources* list
        = m_cache->findOutputSources(CacheKey(instance.content->get(), &path));
    if (!list)
        return;
    // Copied: a lookup below may not change the cache, but the list is only valid
    // until it does.
    const Core::ObjectPathCache::OutputSources sources = *list;
    for (const auto& source : sources) {
        if ((source.type & (QLMData::Desc::Type::COLOR | QLMData::Desc::Type::GRAYSCALE)) == 0)
            continue;
        const std::uint32_t outputUid = static_cast<std::uint32_t>(source.outputUid);
        const std::int32_t requestId = instance.findOutputRequest(outputUid);
        if (requestId == 0 || !isLive(source.producer))
            continue;
        auto record = m_cache->find(CacheKey(source.producer));
        if (!record || Core::ObjectPathCache::isEntryStale(record))
            continue;
        NodePtr served(new CompNodeStruct(m_commonParams));
        served->graph = &graph;
        served->filter = filterByEnum(QLMData::Desc::TRANSFORMATION);
        served->kind = CompNodeStruct::FilterNode;
        served->type = static_cast<std::uint32_t>(source.type);
        served->cachedValues = std::move(record);
        graph.nodes.push_back(served);
        served->outputRequests.push_back({0, requestId});
        instance.outputSources[outputUid] = served.get();
        served->uid = replacementDraw(drawUid(), graph.nodeByUid);
        graph.nodeByUid.emplace(served->uid, served.get());
    }
    // Served from the cache entirely, even when no entry qualified.
    instance.inputs.clear();
}

void Frontend::recordInstanceOutputs(CompNodeStruct& instance)
{
    if (!instance.content || !instance.content->get() || !m_cache)
        return;
    Core::ObjectPathCache::OutputSources sources;
    sources.reserve(instance.outputSources.size());
    for (const auto& [outputUid, producer] : instance.outputSources) {
        // Up a chain of single-input nodes without content (passthroughs, copies of
        // them).
        for (const CompNodeStruct* node = producer; node;) {
            if (node->content && node->content->get()) {
                InstancePath path;
                node->getInstancePath(path);
                sources.push_back({static_cast<int>(outputUid),
                    Data::NodeInstancePath(node->content->get(), std::move(path)), static_cast<int>(node->type)});
                break;
            }
            node = node->inputs.size() == 1 ? node->inputs.front().source : nullptr;
        }
    }
    const std::vector<Data::NodeInstancePath::Box> noPath;
    m_cache->insertOutputSources(CacheKey(instance.content->get(), &noPath), std::move(sources));
}

} // namespace Zelk::Cooker::Detail
