/*
 * Drives a cook from requested outputs to an assembly and its description. Loading resolves the
 * requests to package roots and lets the frontend build the graph structures; cooking runs the
 * passes over them; the write and query methods then read the cooked root. The calls are meant to
 * come in that order: without a root, writing reports an error and queries give an empty or false
 * result. Problems go to the error list of the context, which must outlive the cooker because only
 * its address is kept.
 */
#include "cooker/GraphCookerImpl.h"

#include "cooker/CookerLog.h"
#include "cooker/OutList.h"
#include "cooker/frontend/Frontend.h"
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/passes/CookPasses.h"
#include "cooker/passes/CookPassContext.h"
#include "cooker/writers/AssemblyQueries.h"
#include "cooker/writers/AssemblyWriter.h"
#include "cooker/writers/DescriptionWriter.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"

#include <algorithm>
#include <QCoreApplication>

namespace Zelk::Cooker {

namespace {

// A null object gives null, so callers can pass the result of a failed cast or an expired pointer
// and test only the root.
const Data::BaseObject* packagesRoot(const Data::BaseObject* object)
{
    return object ? Data::findAncestor<QLMData::Content::PackagesList>(object) : nullptr;
}

} // namespace

// The context must have data descriptions, since the function, filter and parameter tables are
// fetched from them here.
GraphCooker::Impl::Impl(CookContext& context, Core::ObjectPathCache&& cache)
    : context(&context)
    , functions(&context.dataDescriptions->getFunctions())
    , filters(&context.dataDescriptions->getFilters())
    , baseParameters(context.dataDescriptions->getBaseParameters().get())
    , inputParameters(context.dataDescriptions->getInputParameters().get())
    , objectPathCache(std::move(cache))
    , parameters(std::make_unique<Detail::ParameterEvaluator>(context, baseParameters, &objectPathCache,
                                                              referencedInputs, formatVersion))
{
    // The evaluator gets the address of the cache that loadGraph later attaches to the frontend,
    // so both work with the same functions.
    parameters->setFunctions(&functionCache);
}

GraphCooker::Impl::~Impl() = default;

bool GraphCooker::Impl::loadGraph(const OutList& outputs, const std::list<Data::NodeInstancePath>& paths)
{
    // The caller may pass the stored list itself, which then needs no copy.
    if (&paths != &instancePaths)
        instancePaths = paths;
    // Requests and cook-time inputs of an earlier load are dropped, as both the cooker and the
    // context can serve several loads.
    requestedOutputs.clear();
    context->cookTimeInputs.clear();
    for (const auto& entry : outputs.entries())
        if (const auto* node = dynamic_cast<const OutList::CompNodeOut*>(entry.get()))
            requestedOutputs.push_back(Detail::RequestedOutput{node->node, node->outputUid, node->uid});
    // A new frontend is made for each load, while the path and function caches stay in the Impl
    // and carry over.
    frontend = std::make_unique<Detail::Frontend>(context->errors, static_cast<std::uint32_t>(context->mode),
                                                  &objectPathCache);
    frontend->attachFunctionCache(functionCache);

    const Data::BaseObject* lastRoot = nullptr;
    // Index into requestedOutputs, which was filled in entry order and holds node outputs only.
    // For the entries graph, node A, node B, it is 0 at A and 1 at B. Both loops must therefore
    // select the same entries in the same order.
    std::size_t request = 0;
    for (const auto& entry : outputs.entries()) {
        bool loaded = true;
        if (const auto* graphOut = dynamic_cast<const OutList::GraphOut*>(entry.get())) {
            const auto* graph = dynamic_cast<const QLMData::Content::Graph*>(graphOut->graph.get());
            const Data::BaseObject* root = packagesRoot(graph);
            // A graph outside a packages list is refused like a missing one, because the frontend
            // loads relative to that list.
            if (!graph || !root) {
                context->errors.add(Errors::ErrorLevel, Errors::GraphCode, tr("Cannot find the graph to cook"));
                return false;
            }
            lastRoot = root;
            loaded = frontend->loadGraphStruct(root, *graph, false);
        } else if (entry->kind() == OutList::OutEntry::CompNodeKind) {
            const Detail::RequestedOutput& output = requestedOutputs[request++];
            const Data::BaseObject* root = packagesRoot(output.path.node.get());
            if (!root) {
                context->errors.add(Errors::ErrorLevel, Errors::GraphCode, tr("Cannot find the node to cook"));
                return false;
            }
            lastRoot = root;
            loaded = frontend->loadNodeOutput(root, output);
        }
        if (!loaded)
            return false;
    }
    // Finishing runs once, after all entries, with the root of the last one. An empty output list
    // has no root, so this step is skipped and the load can still succeed.
    if (lastRoot && !frontend->finishLoading(lastRoot))
        return false;
    // Reached only when everything loaded: after a failure, loadedGraphs and the post filters
    // still hold the values of the previous load.
    loadedGraphs.assign(frontend->graphs().begin(), frontend->graphs().end());
    postFilterGraph1 = frontend->colorPostFilter();
    postFilterGraph2 = frontend->grayscalePostFilter();
    return true;
}

bool GraphCooker::Impl::cook()
{
    Detail::CookPassContext pass{*context, *filters, baseParameters, loadedGraphs, root, referencedInputs, *parameters};
    // The passes fail only on a graph that cannot be ordered (a cycle), which they report:
    // writing it would give an assembly the engine cannot run.
    return Detail::runCookPasses(pass);
}

bool GraphCooker::Impl::writeAssembly(std::string& out, std::uint32_t& contentId, std::uint32_t buildNumber)
{
    // The results are reset before the root is tested, so a call with nothing cooked leaves an
    // empty assembly, id 0 and bitmap size 0, not values from an earlier write.
    out.clear();
    contentId = 0;
    bitmapDataSize = 0;
    if (!root) {
        context->errors.add(Errors::ErrorLevel, Errors::GraphCode, tr("Nothing was cooked to write"));
        return false;
    }
    Detail::AssemblyWriter writer(*context, *root, *parameters, referencedInputs, blockBuilder, formatVersion);
    const bool written = writer.write(out, contentId, buildNumber);
    // Taken before the writer goes out of scope, and also when writing failed.
    bitmapDataSize = writer.jpegBitmapBytes();
    return written;
}

GraphCooker::GraphCooker(CookContext& context, Core::ObjectPathCache&& cache)
    : m_impl(std::make_unique<Impl>(context, std::move(cache)))
{
}

GraphCooker::~GraphCooker() = default;

bool GraphCooker::loadGraph(const OutList& outputs, const std::list<Data::NodeInstancePath>& instancePaths)
{
    return m_impl->loadGraph(outputs, instancePaths);
}

bool GraphCooker::cook()
{
    return m_impl->cook();
}

bool GraphCooker::writeAssembly(std::string& out, std::uint32_t& contentId)
{
    return m_impl->writeAssembly(out, contentId, BuildNumber);
}

bool GraphCooker::writeAssembly(std::string& out, std::uint32_t& contentId, std::uint32_t buildNumber)
{
    return m_impl->writeAssembly(out, contentId, buildNumber);
}

Detail::ExternalFiles GraphCooker::writeDescription(std::ostream& out, std::uint32_t asmuid)
{
    return writeDescription(out, asmuid, BuildNumber);
}

Detail::ExternalFiles GraphCooker::writeDescription(std::ostream& out, std::uint32_t asmuid, std::uint32_t cookerBuild)
{
    // Without a root nothing is written to the stream and the returned file set is empty.
    if (!m_impl->root) {
        m_impl->context->errors.add(Errors::ErrorLevel, Errors::GraphCode, tr("Nothing was cooked to describe"));
        return {};
    }
    // The package metadata comes from the package of the first loaded graph.
    Data::DataPointerBox<QLMData::Content::Package> package;
    for (const auto& graph : m_impl->loadedGraphs)
        if (const QLMData::Content::Graph* content = graph->content.get()) {
            package = Data::findAncestor<QLMData::Content::Package>(content);
            // Graphs whose content is null are passed over. If none has content, the package stays
            // null and is handed on that way.
            break;
        }
    return Detail::writeDescription(out, *m_impl->root, *m_impl->context, package, asmuid, cookerBuild);
}

void GraphCooker::getOutputUidPaths(std::vector<std::vector<std::uint32_t>>& paths) const
{
    paths.clear();
    if (!m_impl->root)
        return;
    for (const auto& node : m_impl->root->nodes) {
        // Added before the kind is tested, so nodes of another kind get an empty path and paths[i]
        // keeps matching root->nodes[i].
        std::vector<std::uint32_t>& path = paths.emplace_back();
        if (node->kind != 0)
            continue;
        path.push_back(node->bridgeUid);
        // Climbs from the node's graph to the instance that holds it, so the path runs from the
        // inside out. A node with bridge uid 5 in a graph instanced by node 9 of the top graph
        // gives {5, 9}; a node directly in the top graph gives {5}.
        for (const Detail::GraphStruct* graph = node->graph; graph && graph->instanceParent;) {
            const Detail::CompNodeStruct* instance = graph->instanceParent->node;
            if (!instance)
                break;
            path.push_back(instance->bridgeUid);
            graph = instance->graph;
        }
    }
}

bool GraphCooker::getInputDescriptions(QList<Detail::InputDescription>& out, const std::string& graphUrl) const
{
    // False when nothing was cooked; the list is then left as the caller passed it.
    return m_impl->root && Detail::getInputDescriptions(*m_impl->root, out, graphUrl);
}

bool GraphCooker::getOutputDescriptions(QList<Detail::OutputDescription>& out, const std::string&) const
{
    return m_impl->root && Detail::getOutputDescriptions(*m_impl->root, out);
}

std::map<std::string, std::set<std::string>> GraphCooker::getCookTimeInputs() const
{
    // Keyed by identifier, not uid: if two inputs share an identifier, their parameters merge into
    // one set. An input whose uid is in referencedInputs is left out.
    std::map<std::string, std::set<std::string>> inputs;
    for (const auto& [uid, input] : m_impl->context->cookTimeInputs)
        // An input the assembly also reads when rendering takes a value there.
        if (std::find(m_impl->referencedInputs.begin(), m_impl->referencedInputs.end(), uid) ==
            m_impl->referencedInputs.end())
            inputs[input.first].insert(input.second.begin(), input.second.end());
    return inputs;
}

std::vector<std::uint32_t> GraphCooker::getOutputUids() const
{
    // Follows the order of the root's output nodes; empty when there is no root.
    std::vector<std::uint32_t> uids;
    if (m_impl->root)
        for (const auto& entry : m_impl->root->outputNodes)
            uids.push_back(entry.requestedOutput);
    return uids;
}

std::uint64_t GraphCooker::getBitmapDataSize() const
{
    // The JPEG bitmap bytes of the latest assembly write, so it is meaningful only after
    // writeAssembly.
    return m_impl->bitmapDataSize;
}

Core::ObjectPathCache GraphCooker::takeObjectPathCache()
{
    // Moves the cache out to the caller. The evaluator and the frontend were given the address of
    // this member, so take it only once loading, cooking and writing are over.
    return std::move(m_impl->objectPathCache);
}

} // namespace Zelk::Cooker
