/*
 * Works out which nodes must be cooked for a request and packs them into at most two sub-graphs.
 * From the requested nodes, visit walks upstream, stops at nodes whose cached results are still
 * fresh, and sorts what it meets into member sets that the later steps share. When exactly one
 * node is outdated, split tries to move what lies downstream of it into a second sub-graph, fed by
 * images. The first sub-graph has to be rendered before the second. Since split does not begin by
 * emptying the sets, a splitter serves one call.
 */
#include "rendering/graph/SubGraphSplitter.h"

#include "cooker/NodeBitmap.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompInstanceNodeController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "rendering/graph/SubGraph.h"

#include <boost/container_hash/hash.hpp>

#include <QCryptographicHash>
#include <QIODevice>
#include <QTextStream>

#include <algorithm>

namespace Dyx::DataRendering::details {

namespace {

using Zelk::QLMDataControl::CompGraphController;
using Zelk::QLMDataControl::CompInputNodeController;
using Zelk::QLMDataControl::CompInstanceNodeController;
using Zelk::QLMDataControl::CompNodeController;
using Zelk::QLMDataControl::ConnectorController;
using Zelk::QLMDataControl::GraphRenderCache;
using Zelk::QLMDataControl::OutputConnectorController;

// Boundary outputs of these types cannot be handed to the region as images.
constexpr int unsplittableTypes = 0xFF4;

// Null for a key without controller or node, and for a node outside the data tree; visit passes
// over all of these.
Zelk::QLMData::Content::CompNode* nodeOf(const NodeKey& key)
{
    Zelk::QLMData::Content::CompNode* node = key.controller ? key.controller->getNode().get() : nullptr;
    return node && node->isInDataTree() ? node : nullptr;
}

// The key must have a controller: unlike nodeOf, this does not check it.
Zelk::Data::NodeInstancePath instanceOf(const NodeKey& key)
{
    return Zelk::Data::NodeInstancePath(key.controller->getNode().get(), key.instancePath);
}

// Null when the connector belongs to something other than a compositing node; callers skip such
// connections.
CompNodeController* compOwner(const ConnectorController* connector)
{
    return dynamic_cast<CompNodeController*>(connector->getOwner());
}

// True when the node instances a graph with compiled data, directly or through the nodes that feed
// the outputs of the instanced graph. From each output it goes on to the node connected to the
// output node's first input, and from there only if that node is an instance itself.
bool instancesCompiledGraph(const CompNodeController* controller,
                            std::unordered_set<const CompGraphController*>& seen)
{
    const auto* instance = dynamic_cast<const CompInstanceNodeController*>(controller);
    if (!instance)
        return false;
    const auto* graph = dynamic_cast<const CompGraphController*>(instance->getReferencedGraphController());
    // A graph met again (instances that loop) adds nothing new.
    if (!graph || !seen.insert(graph).second)
        return false;
    if (graph->hasCompiledData())
        return true;
    for (const auto* output : graph->getOutputControllers()) {
        const auto& graphOutput = output->getGraphOutput();
        if (!graphOutput)
            continue;
        const CompNodeController* outputNode =
            CompNodeController::sGetController(graph->getOutputNodeData(graphOutput->uid.value()));
        if (!outputNode || outputNode->getInputConnectors().isEmpty())
            continue;
        const OutputConnectorController* feeding = outputNode->getInputConnectors().first()->getConnectedOutput();
        if (feeding && instancesCompiledGraph(compOwner(feeding), seen))
            return true;
    }
    return false;
}

// Same order for the same set, whatever its insertion history: stable cook keys.
std::vector<const NodeKey*> ordered(const NodeKeySet& keys)
{
    // The pointers refer to the set's own keys, so the set must stay unchanged while the result is
    // in use.
    std::vector<const NodeKey*> result;
    result.reserve(keys.size());
    for (const NodeKey& key : keys)
        result.push_back(&key);
    std::sort(result.begin(), result.end(), [](const NodeKey* a, const NodeKey* b) {
        const unsigned int uidA = a->controller->getUid();
        const unsigned int uidB = b->controller->getUid();
        if (uidA != uidB)
            return uidA < uidB;
        // One node reached through two instance nodes gives two keys with the same uid, so the
        // path has to decide. std::less gives a total order even for pointers to unrelated
        // objects, which the sort needs.
        return std::lexicographical_compare(
            a->instancePath.begin(), a->instancePath.end(), b->instancePath.begin(), b->instancePath.end(),
            [](const auto& x, const auto& y) { return std::less<const void*>()(x.get(), y.get()); });
    });
    return result;
}

} // namespace

bool NodeKey::operator==(const NodeKey& other) const
{
    // Handles compare by the objects they point at.
    return controller == other.controller && instancePath == other.instancePath;
}

// Built from the same pointers that operator== compares, so equal keys have equal hashes.
std::size_t NodeKeyHash::operator()(const NodeKey& key) const
{
    std::size_t seed = 0;
    boost::hash_combine(seed, static_cast<const void*>(key.controller));
    for (const auto& box : key.instancePath)
        boost::hash_combine(seed, static_cast<const void*>(box.get()));
    return seed;
}

// Compares the render cache entry and the cooker's value of a node with the node's present state.
// Both have to be usable for the node to count as fresh, since a supplied node is not cooked
// again.
Freshness checkFreshness(const GraphRenderCache* entry, const Zelk::Core::ObjectPathCache::Value& cookerValue,
                         const CompNodeController* controller)
{
    // Both flags are set when there is nothing to reuse: no entry, a valid entry that holds
    // something other than a shared result, a missing or stale cooker value, or an instanced
    // compiled graph. The null tests come first because the later ones dereference.
    if (!entry || !controller || (entry->isValid() && !std::holds_alternative<GraphRenderCache::SharedResult>(entry->data))
        || !cookerValue || Zelk::Core::ObjectPathCache::isEntryStale(cookerValue) || instancesCompiledGraph(controller))
        return {true, true};
    // The second flag compares stamps: an entry requested at 4 is behind a node last invalidated
    // at 5, while one requested at 5 is not.
    return {!entry->isValid(), entry->requestStamp < controller->getLastInvalidationId()};
}

bool instancesCompiledGraph(const CompNodeController* controller)
{
    std::unordered_set<const CompGraphController*> seen;
    return instancesCompiledGraph(controller, seen);
}

// Nodes that are not compositing nodes or have no controller are dropped, and a node given twice
// with the same path is kept once.
SubGraphSplitter::SubGraphSplitter(Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> graph,
                                   const std::vector<Zelk::Data::NodeInstancePath>& nodes)
    : graph(std::move(graph))
{
    requested.reserve(nodes.size());
    for (const Zelk::Data::NodeInstancePath& node : nodes)
        if (CompNodeController* controller = CompNodeController::sGetController(
                CompNodeController::NodeBox(dynamic_cast<Zelk::QLMData::Content::CompNode*>(node.node.get()))))
            requested.insert({controller, node.instancePath});
}

// Null without a path cache, which makes checkFreshness set both flags. An instance node is looked
// up per output uid, other nodes by node and path alone.
Zelk::Core::ObjectPathCache::Value SubGraphSplitter::cookerValue(const NodeKey& key, bool isInstance,
                                                                 unsigned int outputUid) const
{
    if (!pathCache)
        return nullptr;
    const Zelk::Core::ObjectPathCache::Key cacheKey(key.controller->getNode().get(), &key.instancePath);
    return isInstance ? pathCache->findByOutput(cacheKey, static_cast<int>(outputUid)) : pathCache->find(cacheKey);
}

// Walks upstream depth first. A fresh node goes into supplied and ends the walk there; any other
// goes into toCook and the walk goes on through its inputs.
void SubGraphSplitter::visit(const NodeKey& key, NodeKeySet& visited)
{
    Zelk::QLMData::Content::CompNode* node = nodeOf(key);
    // The visited set keeps a node shared by several branches from being handled twice and ends
    // the walk on a loop.
    if (!node || !visited.insert(key).second)
        return;
    if (dynamic_cast<const CompInstanceNodeController*>(key.controller)) {
        if (node->compOutputs.size() == 0) {
            supplied.insert(key);
            return;
        }
        // Freshness is gathered over all outputs, because an instance is cooked as a whole: one
        // output that is not fresh sends the node to toCook.
        Freshness freshness;
        for (std::size_t index = 0; index < node->compOutputs.size(); ++index) {
            Zelk::QLMData::Content::CompOutput* output = node->compOutputs.itemAt(index);
            freshness |= checkFreshness(
                Zelk::QLMDataControl::findRenderCacheEntry(Zelk::Data::NodeInstancePath(output, key.instancePath)),
                cookerValue(key, true, output->uid.value()), key.controller);
        }
        if (freshness.isFresh()) {
            supplied.insert(key);
            return;
        }
        toCook.insert(key);
        if (freshness.outdated)
            outdated.insert(key);
    } else {
        const Freshness freshness = checkFreshness(Zelk::QLMDataControl::findRenderCacheEntry(instanceOf(key)),
                                                   cookerValue(key, false, 0), key.controller);
        if (freshness.isFresh()) {
            supplied.insert(key);
            return;
        }
        if (freshness.outdated)
            outdated.insert(key);
        // A node with a bitmap for this tile is in both sets: it is supplied, yet stays in toCook
        // and its inputs are still visited.
        if (Zelk::Cooker::nodeBitmap(key.controller, tile))
            supplied.insert(key);
        toCook.insert(key);
    }

    for (const auto* input : key.controller->getInputConnectors())
        for (const ConnectorController* connected : input->getConnectedConnectors())
            if (CompNodeController* owner = compOwner(connected))
                visit({owner, key.instancePath}, visited);

    // An input node inside an instanced graph is fed by what feeds the instance node.
    if (!dynamic_cast<const CompInputNodeController*>(key.controller) || key.instancePath.empty())
        return;
    // The last path entry is the instance node itself, which lives one level up: for the path A, B
    // the node B is looked up and its feeders are visited with the path A.
    std::vector<Zelk::Data::NodeInstancePath::Box> parentPath(key.instancePath.begin(), key.instancePath.end() - 1);
    const CompNodeController* instance = CompNodeController::sGetController(CompNodeController::NodeBox(
        dynamic_cast<Zelk::QLMData::Content::CompNode*>(key.instancePath.back().get())));
    if (!instance)
        return;
    // The instance's input is matched to the input node by identifier; without a match the walk
    // ends here.
    const auto* connector = instance->getInputConnectorByIdentifier(key.controller->getIdentifier().toStdString());
    if (!connector)
        return;
    for (const ConnectorController* connected : connector->getConnectedConnectors())
        if (CompNodeController* owner = compOwner(connected))
            visit({owner, parentPath}, visited);
}

// Collects the nodes fed by the key, directly or through others, as far as they are in toCook. The
// walk keeps to one instance path and stops at nodes already in the region. With excludeStart the
// starting node stays outside, so that it can be rendered by the first sub-graph.
void SubGraphSplitter::collectDownstream(const NodeKey& key, bool excludeStart)
{
    if (changedRegion.contains(key))
        return;
    if (!excludeStart)
        changedRegion.insert(key);
    for (const auto* output : key.controller->getOutputConnectors())
        for (const ConnectorController* connected : output->getConnectedConnectors())
            if (CompNodeController* owner = compOwner(connected)) {
                const NodeKey below{owner, key.instancePath};
                if (toCook.contains(below))
                    collectDownstream(below, false);
            }
}

// Collects the nodes outside the region that feed it. Returns false when one of them cannot be
// supplied; the boundary may then be half filled, and the caller clears it together with the
// region.
bool SubGraphSplitter::collectBoundary()
{
    const NodeKeySet region = changedRegion;
    for (const NodeKey& inside : region)
        for (const auto* input : inside.controller->getInputConnectors())
            for (const ConnectorController* connected : input->getConnectedConnectors()) {
                CompNodeController* owner = compOwner(connected);
                if (!owner)
                    continue;
                const NodeKey upstream{owner, inside.instancePath};
                if (changedRegion.contains(upstream))
                    continue;
                const auto* output = dynamic_cast<const OutputConnectorController*>(connected);
                if (output && (output->getTypeFlags() & unsplittableTypes))
                    return false;
                const bool isInstance = dynamic_cast<const CompInstanceNodeController*>(owner) != nullptr;
                const Zelk::Core::ObjectPathCache::Value value =
                    cookerValue(upstream, isInstance, output ? output->getOutputUid() : 0);
                // Only a value that exists and is stale forbids the split; a missing one is
                // accepted.
                if (value && Zelk::Core::ObjectPathCache::isEntryStale(value))
                    return false;
                boundary.insert(upstream);
            }
    return true;
}

// Returns nothing when all requested nodes are fresh. For a chain A, B, C in which all three need
// cooking and only A is outdated, the region becomes B and C and the boundary A: the first
// sub-graph cooks A, the second cooks B and C with A supplied.
std::vector<std::shared_ptr<SubGraph>> SubGraphSplitter::split(const Zelk::Core::UVTileCoordinate* tileArgument,
                                                               const Zelk::Core::ObjectPathCache* pathCacheArgument)
{
    // Kept as plain pointers for visit, cookerValue and makeSubGraph, so both objects must outlive
    // the call.
    tile = tileArgument;
    pathCache = pathCacheArgument;
    NodeKeySet visited;
    bool requestedInsideInstance = false;
    const NodeKeySet roots = requested;
    for (const NodeKey& key : roots) {
        visit(key, visited);
        requestedInsideInstance = requestedInsideInstance || !key.instancePath.empty();
    }

    // This text goes into the key of every sub-graph, so cooked data kept under a key is found
    // again only while the graph's invalidation id is the same.
    QTextStream text(&keyText, QIODevice::WriteOnly);
    if (const CompGraphController* controller =
            Zelk::QLMDataControl::GraphControllerListener::sGetCompGraphController(graph))
        text << static_cast<qulonglong>(controller->getInvalidationId());

    // With no outdated node, or more than one, everything in toCook goes into a single sub-graph.
    if (outdated.size() == 1) {
        const NodeKey changed = *outdated.begin();
        // visit never lengthens a path, so with no requested node inside an instance all visited
        // keys have an empty path. The region and boundary walks rely on this, as they do not
        // cross from an instanced graph to its parent.
        if (!requestedInsideInstance && !instancesCompiledGraph(changed.controller)) {
            collectDownstream(changed, true);
            if (!collectBoundary()) {
                changedRegion.clear();
                boundary.clear();
            }
            // Nodes of the region leave the first sub-graph, so that each is cooked once; after a
            // refused split the region is empty and toCook stays whole.
            for (const NodeKey& key : changedRegion)
                toCook.erase(key);
            for (const auto* output : changed.controller->getOutputConnectors())
                text << output->getTypeFlags();
        }
    }
    // The first sub-graph renders the images that feed the region.
    for (const NodeKey& key : boundary)
        if (toCook.contains(key))
            requested.insert(key);
    // QTextStream buffers its output, so the text must reach keyText before makeSubGraph hashes
    // it.
    text.flush();

    std::vector<std::shared_ptr<SubGraph>> result;
    if (!toCook.empty())
        result.push_back(makeSubGraph(toCook, supplied));
    if (!changedRegion.empty())
        result.push_back(makeSubGraph(changedRegion, boundary));
    return result;
}

// Turns a set of nodes and their supplied inputs into an output list and its key. Call it after
// the boundary has been added to requested, because that set decides which nodes are marked as
// requested in the list.
std::shared_ptr<SubGraph> SubGraphSplitter::makeSubGraph(const NodeKeySet& nodes, const NodeKeySet& suppliedNodes) const
{
    auto subGraph = std::make_shared<SubGraph>();
    for (const NodeKey* key : ordered(nodes))
        subGraph->outList.addNode(instanceOf(*key), requested.contains(*key));
    for (const NodeKey* key : ordered(suppliedNodes))
        subGraph->outList.addSuppliedNode(instanceOf(*key), tile);
    subGraph->key = QCryptographicHash::hash(subGraph->outList.key() + keyText, QCryptographicHash::Sha1);
    return subGraph;
}

} // namespace Dyx::DataRendering::details
