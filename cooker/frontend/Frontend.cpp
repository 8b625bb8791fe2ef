/*
 * Turns the entries of a cook's output list into graph and resource structures, which are looked
 * up by package URL so that repeated requests share one structure. Packages and groups are walked
 * recursively by loadContentList, which hands graphs to loadGraphStruct and resources to
 * loadResource. A graph is registered, loaded by loadCompGraph and, unless its node content is
 * deferred, finalised at once. A request for a single node's output loads its graph deferred and
 * joins that graph's request list. finishLoading must therefore run after the whole list, once all
 * the requests are known.
 */
#include "cooker/frontend/Frontend.h"

#include "cooker/CookerLog.h"
#include "cooker/Errors.h"
#include "cooker/structures/ResourceStruct.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/Content.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/resources/ResourceListener.h"

#include <QCoreApplication>

namespace Zelk::Cooker::Detail {

using namespace QLMData;
using QLMDataControl::PkgUrl;

namespace {

// A requested graph carries both marks that the cook passes read: `requested` and the
// loaded mark (first byte of loadState).
void setRequested(GraphStruct& graph, bool requested)
{
    graph.requested = requested ? 1 : 0;
    // Clearing touches only the low byte: 0x0301 becomes 0x0300, so whatever the high byte holds
    // survives a withdrawn request.
    if (requested)
        graph.setLoaded();
    else
        graph.loadState = static_cast<std::uint16_t>(graph.loadState & 0xFF00);
}

} // namespace

Frontend::Frontend(Errors& errors, std::uint32_t options, Core::ObjectPathCache* cache)
    : m_errors(errors)
    , m_options(options)
    , m_filters(QLMDataControl::DataDescAccessor::instance()->getFilters())
    , m_commonParams(QLMDataControl::DataDescAccessor::instance()->getBaseParameters().get())
    , m_inputParams(QLMDataControl::DataDescAccessor::instance()->getInputParameters().get())
    , m_cache(cache)
    , m_bridges(m_commonParams)
    , m_funcGraphs(errors, QLMDataControl::DataDescAccessor::instance()->getFunctions(), m_ownFunctions)
{
    // Names of variables that function graphs read reach the input bridges through this hook. It
    // captures this, which stays valid because the front end cannot be copied or moved.
    m_funcGraphs.setVariableReadHook([this](const std::string& name) { m_bridges.referenceVariable(name); });
}

Frontend::~Frontend() = default;

void Frontend::addError(int level, int code, const QString& message, const Data::BaseObject* object)
{
    m_errors.add(level, code, message, const_cast<Data::BaseObject*>(object));
}

Frontend::GraphPtr Frontend::findGraphStruct(const QString& url) const
{
    // An empty URL identifies nothing, so it must not match a structure whose own URL is empty.
    if (url.isEmpty())
        return {};
    for (const GraphPtr& graph : m_graphs)
        if (graph->url == url)
            return graph;
    return {};
}

bool Frontend::loadPackagesListContent(Root root, const Content::PackagesList& list)
{
    for (auto* item : list.content)
        if (!loadPackageContent(root, *static_cast<const Content::Package*>(item)))
            return false;
    return true;
}

bool Frontend::loadPackageContent(Root root, const Content::Package& package)
{
    return loadContentList(root, package.content);
}

bool Frontend::loadGroupContent(Root root, const Content::Group& group)
{
    return loadContentList(root, group.content);
}

bool Frontend::loadContentList(Root root, const Data::BaseObject& content)
{
    // Children of other types are passed over. A failing graph or nested group ends the walk with
    // false, while the result of a resource is not looked at.
    for (auto* child : static_cast<const Content::Content&>(content)) {
        if (auto* graph = dynamic_cast<const Content::Graph*>(child)) {
            if (graph->root.disabled.value())
                continue;
            if (!loadGraphStruct(root, *graph, false))
                return false;
        } else if (auto* resource = dynamic_cast<const Content::Resource*>(child)) {
            loadResource(root, *resource);
        } else if (auto* group = dynamic_cast<const Content::Group*>(child)) {
            if (!loadGroupContent(root, *group))
                return false;
        }
    }
    return true;
}

bool Frontend::loadGraphStruct(Root root, const Content::Graph& graph, bool deferNodeContent)
{
    const QString url = PkgUrl::fromObject(&graph);
    // A repeated request reuses the structure as it stands, whatever deferNodeContent says, and
    // only sets its marks again, which loadPostFilterGraph may have withdrawn.
    if (GraphPtr known = findGraphStruct(url)) {
        setRequested(*known, true);
        return true;
    }
    auto structure = std::make_shared<GraphStruct>(m_commonParams);
    // finishLoading gets back to the content through this pointer when finalisation is deferred.
    structure->sourceContent.emplace(const_cast<Content::Graph*>(&graph));
    setRequested(*structure, true);
    // Registered before its nodes load, so that a lookup by URL made meanwhile finds this
    // structure.
    m_graphs.push_back(structure);
    const bool loaded = loadCompGraph(root, structure, graph, deferNodeContent);
    if (loaded && !deferNodeContent)
        finalizeGraph(structure, root, graph, false);
    return loaded;
}

bool Frontend::loadNodeOutput(Root root, const RequestedOutput& output)
{
    m_nodeRequests.push_back(output);
    // With an instance path, the outermost instance decides which graph is loaded, since the node
    // itself sits in a graph nested below it. For the path A, B and the node N, that is the graph
    // holding A.
    const Data::BaseObject* first =
        output.path.instancePath.empty() ? output.path.node.get() : output.path.instancePath.front().get();
    if (!first || !first->isInDataTree())
        return false;
    const auto* graph = Data::findAncestor<Content::Graph>(first);
    if (!graph)
        return false;
    GraphPtr structure = findGraphStruct(PkgUrl::fromObject(graph));
    // A graph that already has a structure keeps its graph outputs; only one created here for the
    // request loses them.
    if (!structure) {
        if (!loadGraphStruct(root, *graph, true))
            return false;
        structure = m_graphs.back();
        // A graph loaded only for a node output cooks none of its own graph outputs.
        for (auto& entry : structure->outputNodes) {
            entry.node->setFlag(UnrequestedMark);
            entry.output = nullptr;
        }
        structure->outputs.clear();
    }
    setRequested(*structure, true);
    structure->nodeOutputRequests.push_back(output);
    // A graph finalised already (loaded earlier for its graph outputs) would never attach the
    // request, and the requested output would be missing from the cook: attach it now.
    const auto* node = dynamic_cast<const Content::CompNode*>(output.path.node.get());
    // Finalisation has already resolved this graph's connections, so the one just added, the last
    // input of the last output node, is resolved here separately.
    if (structure->finalized && output.path.instancePath.empty() && node
        && addRequestedOutputNode(*structure, *node, output.outputUid, output.requestId))
        resolveConnection(structure->outputNodes.back().node->inputs.back(), structure->nodeByUid, false);
    return true;
}

bool Frontend::loadPostFilterGraph(Root root, const Content::Package& package)
{
    // Taken before loading, so that only graphs appended by this package are examined below.
    const std::size_t first = m_graphs.size();
    loadPackageContent(root, package);
    bool found = false;
    for (std::size_t index = first; index < m_graphs.size(); ++index) {
        GraphStruct& graph = *m_graphs[index];
        if (graph.requested != 1)
            continue;
        // The request is withdrawn whether or not the graph qualifies, so that the cook passes do
        // not take it for a requested graph.
        setRequested(graph, false);
        if (graph.outputNodes.size() != 1 || graph.inputNodes.size() != 1)
            continue;
        // A filter has exactly one input and one output. Input type 1 makes it the colour filter
        // and type 2 the greyscale one; other types are ignored. If several graphs qualify for the
        // same slot, the last one wins.
        const std::uint32_t type = graph.inputNodes.front()->type;
        if (type == 1) {
            m_colorPostFilter = m_graphs[index];
            found = true;
        } else if (type == 2) {
            m_grayscalePostFilter = m_graphs[index];
            found = true;
        }
    }
    if (!found)
        addError(2, 3, tr("No post filter graph found"), nullptr);
    return found;
}

std::shared_ptr<ResourceStruct> Frontend::loadResource(Root, const Content::Resource& resource)
{
    const QString url = PkgUrl::fromObject(&resource);
    // One structure per URL: later calls get the first one back without reading the resource
    // again.
    if (auto known = m_resources.find(url); known != m_resources.end())
        return known->second;
    auto structure = std::make_shared<ResourceStruct>();
    structure->url = url;
    structure->type = resource.type.value();
    // The resource's controller, attached when it has none yet (a detached resource gets none).
    structure->listener =
        Data::SecuredPtr<QLMDataControl::ResourceListener>(QLMDataControl::ResourceListener::sGetListener(
            QLMDataControl::ResourceListener::ResourceBox(const_cast<Content::Resource*>(&resource))));
    structure->cookedFormat = resource.cookedFormat.value();
    // Only the first component of the quality value is used.
    structure->cookedQuality = resource.cookedQuality.value()[0];
    structure->colorSpace = resource.colorSpace.value();
    structure->premultipliedAlpha = resource.premultipliedAlpha.value();
    m_resources.emplace(url, structure);
    return structure;
}

bool Frontend::finishLoading(Root root)
{
    // By index, so that a graph appended meanwhile is visited too.
    for (std::size_t index = 0; index < m_graphs.size(); ++index) {
        // A pointer of its own, not a reference into m_graphs, which an append could invalidate by
        // reallocating.
        GraphPtr graph = m_graphs[index];
        if (graph->finalized)
            continue;
        // Without content there is nothing to finalise from; the graph is still marked, so that a
        // further call skips it.
        const auto* content = graph->sourceContent ? graph->sourceContent->get() : nullptr;
        if (content)
            finalizeGraph(graph, root, *content, true);
        else
            graph->finalized = 1;
    }
    // Failures met while loading or finalising are kept as flags and reach the caller here, after
    // every graph has been visited.
    return !hasFailed();
}

} // namespace Zelk::Cooker::Detail
