// Finalisation of a loaded graph: requested outputs become output nodes, deferred content
// of the needed nodes is loaded, every connection is resolved to its source node, and a
// connection cycle is refused.

#include "cooker/frontend/Frontend.h"

#include "cooker/CookerLog.h"
#include "cooker/Errors.h"
#include "cooker/import/AssemblyDocument.h"
#include "package/content/descriptions/DescType.h"
#include "package/io/description/BuildingBlocks.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"

#include <QCoreApplication>

#include <unordered_map>
#include <utility>
#include <vector>

namespace Zelk::Cooker::Detail {

using namespace QLMData;

namespace {

bool hasSourceToResolve(const Connection& connection)
{
    // A connection without an identifier counts as unused, and one with a source is already
    // resolved; neither is looked up again.
    return connection.identifier && !connection.source;
}

QString missingSourceMessage(const GraphStruct& graph, const CompNodeStruct& node, const Connection& connection)
{
    // Each arg call fills the lowest markers still open, so the calls must follow the numbering of
    // the text. The call with two strings fills %2 and %3 in one pass.
    return QCoreApplication::translate("Zelk::Cooker",
                                       "Node %1 of graph %2: input \"%3\" is connected to node %4, which does not exist")
        .arg(node.uid)
        .arg(graph.name(), QString::fromUtf8(connection.identifier))
        .arg(connection.sourceUid);
}

QString missingOutputMessage(const GraphStruct& graph, const CompNodeStruct& node, const Connection& connection)
{
    // Here the output uid comes before the node uid, matching %4 and %5.
    return QCoreApplication::translate("Zelk::Cooker",
                                       "Node %1 of graph %2: input \"%3\" is connected to output %4 of node %5, "
                                       "which has no output of that uid")
        .arg(node.uid)
        .arg(graph.name(), QString::fromUtf8(connection.identifier))
        .arg(connection.sourceOutputUid)
        .arg(connection.sourceUid);
}

} // namespace

// The order of the steps matters: requests add output nodes and marks, marks decide which content
// is loaded, instances are flattened or replaced, and only then are connections resolved and
// checked for cycles. Failures don't stop it; they are recorded as errors and as members such as
// m_missingSource and m_cycle.
void Frontend::finalizeGraph(GraphPtr graph, Root root, const Content::Graph& contentGraph, bool deferred)
{
    GraphStruct& g = *graph;
    g.finalized = 1;
    InstancePath instancePath;
    g.getInstancePath(instancePath);

    // Requested node outputs of this graph (seen through the same instances) become requests
    // of their nodes, which records of earlier cooks may serve.
    for (const RequestedOutput& request : m_nodeRequests) {
        // The whole instance path must match, so the same package graph reached through another
        // instance doesn't pick up this request.
        if (request.path.instancePath != instancePath)
            continue;
        const auto* contentNode = dynamic_cast<const Content::CompNode*>(request.path.node.get());
        if (!contentNode)
            continue;
        if (const auto found = g.nodeByUid.find(contentNode->uid.value()); found != g.nodeByUid.end())
            found->second->outputRequests.push_back({request.outputUid, request.requestId});
    }

    // Requests of node outputs. Those through graph instances go to the instance node (its
    // subgraph loads only what they need); non-deferred loads passed them down already.
    for (const RequestedOutput& request : g.nodeOutputRequests) {
        const auto* contentNode = dynamic_cast<const Content::CompNode*>(request.path.node.get());
        if (request.path.instancePath.empty()) {
            // A node missing is the cook's error, recorded already: the other requests go on.
            if (contentNode)
                (void)addRequestedOutputNode(g, *contentNode, request.outputUid, request.requestId);
            continue;
        }
        // Only a deferred load still has to hand the request to the instance.
        if (!deferred)
            continue;
        const auto* first = dynamic_cast<const Content::CompNode*>(request.path.instancePath.front().get());
        if (!first || !first->compImplementation.valueAs<Content::CompInstance>())
            continue;
        const auto found = g.nodeByUid.find(first->uid.value());
        if (found == g.nodeByUid.end())
            continue;
        CompNodeStruct& instance = *found->second;
        // The copy loses its first step because it is now relative to the instance's subgraph. A
        // request through instances [A, B] is stored on A with the path [B]; once the path is
        // empty, the requested node belongs to the graph itself.
        RequestedOutput inner = request;
        inner.path.instancePath.erase(inner.path.instancePath.begin());
        instance.nodeOutputRequests.push_back(std::move(inner));
        // NeededMark gets the instance's content loaded below, and LoadVisitedMark allows it to be
        // served from cached outputs if it ends up without a subgraph.
        instance.setFlag(NeededMark | LoadVisitedMark);
        // The instance is marked by hand above, so the nodes feeding it have to be marked here.
        // Sources already carrying LoadVisitedMark are skipped, as happens when several requests
        // go through one instance.
        for (const Connection& connection : instance.inputs) {
            if (!hasSourceToResolve(connection))
                continue;
            const auto source = g.nodeByUid.find(connection.sourceUid);
            if (source != g.nodeByUid.end() && !source->second->hasFlag(LoadVisitedMark))
                markUsedNodes(*source->second, connection.sourceOutputUid, g.nodeByUid);
        }
    }

    if (deferred) {
        // Output nodes already needed are not walked again, and those flagged UnrequestedMark
        // don't pull in their sources.
        for (const OutputNodeEntry& entry : g.outputNodes)
            if (!entry.node->hasFlag(NeededMark) && !entry.node->hasFlag(UnrequestedMark))
                markUsedNodes(*entry.node, 0, g.nodeByUid);
        // Runs after both marking steps, since a node marked later would stay without its content.
        for (auto* item : contentGraph.compNodes) {
            const auto& contentNode = *static_cast<const Content::CompNode*>(item);
            const auto found = g.nodeByUid.find(contentNode.uid.value());
            if (found != g.nodeByUid.end() && found->second->hasFlag(NeededMark))
                loadNodeContent(root, contentNode, *found->second);
        }
    }

    // Instances: flattened (their subgraphs are finalised and flattened already), or served
    // from an earlier cook's records. Nodes appended here are not visited again.
    const std::size_t loadedCount = g.nodes.size();
    for (std::size_t index = 0; index < loadedCount; ++index) {
        // The pointer is copied, not referenced: flattening can append to g.nodes, and a
        // reallocation would leave a reference dangling.
        const NodePtr node = g.nodes[index];
        if (node->kind != CompNodeStruct::InstanceNode)
            continue;
        // An instance with neither a subgraph nor LoadVisitedMark is left as it is.
        if (node->instancedGraph)
            flattenInstance(g, node);
        else if (node->hasFlag(LoadVisitedMark))
            replaceInstanceByCachedOutputs(g, *node);
    }

    // A connection whose source node does not exist fails the cook of what needs the node: the
    // input would silently read a default instead of what the graph connects.
    for (const NodePtr& node : g.nodes) {
        for (Connection& connection : node->inputs) {
            // In a deferred load, a broken connection on a node that isn't needed is no error.
            const bool checked = !deferred || node->hasFlag(NeededMark);
            // resolveConnection comes before checked in the condition, so connections of unneeded
            // nodes are resolved as well; checked only decides whether a failure is reported. The
            // loop goes on after an error, so one cook lists every broken input it checks.
            if (hasSourceToResolve(connection) && !resolveConnection(connection, g.nodeByUid, false) && checked) {
                addError(2, 3, missingSourceMessage(g, *node, connection), nullptr);
                m_missingSource = true;
            } else if (connection.identifier && checked && namesMissingOutput(connection, g.nodeByUid)) {
                // Reached when the connection didn't fail on its source node but names an output
                // uid which that node lacks.
                addError(2, 3, missingOutputMessage(g, *node, connection), nullptr);
                m_missingSource = true;
            }
        }
        // The result is dropped on purpose of the flow here: an unresolved primary connection adds
        // no error and simply keeps no source.
        if (hasSourceToResolve(node->primaryConnection))
            resolveConnection(node->primaryConnection, g.nodeByUid, false);
        // What feeds each subgraph input from this graph, stored there by flattening.
        if (node->instancedGraph)
            for (const NodePtr& bridge : node->instancedGraph->inputNodes)
                if (hasSourceToResolve(bridge->primaryConnection))
                    resolveConnection(bridge->primaryConnection, g.nodeByUid, false);
    }
    // Comes after the resolution above, so the inputs of the instances have their sources by now.
    // The bound is loadedCount again, which leaves out nodes appended by flattening.
    if (deferred)
        for (std::size_t index = 0; index < loadedCount; ++index)
            if (g.nodes[index]->kind == CompNodeStruct::InstanceNode && g.nodes[index]->instancedGraph)
                recordInstanceOutputs(*g.nodes[index]);
    // For these two kinds the last input is the one that must have a source. No NeededMark is
    // asked for here, so a missing source is an error in deferred loads too. The empty test has to
    // precede back().
    for (const OutputNodeEntry& entry : g.outputNodes) {
        const std::uint32_t kind = entry.node->kind;
        if ((kind == CompNodeStruct::OutputBridge || kind == CompNodeStruct::OutputRequestNode)
            && !entry.node->inputs.empty() && !resolveConnection(entry.node->inputs.back(), g.nodeByUid, false)) {
            addError(2, 3, missingSourceMessage(g, *entry.node, entry.node->inputs.back()), nullptr);
            m_missingSource = true;
        }
    }
    // The cycle check comes last because it follows source pointers, which exist only once
    // connections are resolved, and because the import may still change the graph.
    importCompiledGraph(g, contentGraph);
    if (!checkAcyclic(g))
        m_cycle = true;
}

// Attaches the precompiled form of a graph, when its content carries one, and rebuilds the graph
// from it. A refusal sets m_refusedInstance and adds an error; the caller continues either way.
void Frontend::importCompiledGraph(GraphStruct& graph, const Content::Graph& contentGraph)
{
    // A graph without a listener, document or assembly data is an ordinary case and returns
    // without an error.
    const QLMDataControl::CompiledGraphListener* listener = QLMDataControl::findCompiledGraphListener(&contentGraph);
    if (!listener || !listener->document() || listener->document()->assemblyData.isNull())
        return;
    const QByteArray& bytes = listener->document()->assemblyData;
    // The document receives a raw address and a size. The QByteArray stored in keepAlive shares
    // the same buffer instead of duplicating it, so that address stays valid for as long as the
    // document holds it.
    auto document = std::make_shared<AssemblyDocument>(m_filters, m_funcGraphs.functions(), &m_bridges,
                                                       reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                       std::uint64_t(bytes.size()));
    // The rebuilt nodes point into the bytes: the document keeps its own copy of them alive.
    document->keepAlive = bytes;
    // Stored before the checks, so the graph holds the document even when it is refused below.
    graph.compiledGraph = document;
    if (document->empty()) {
        m_refusedInstance = true;
        addError(2, 3, tr("QLMASM with invalid format and/or version (graph %1)").arg(graph.name()), nullptr);
        return;
    }
    // The formats must be in place before rebuildGraph runs on this document. Outputs whose
    // channels are neither COLOR nor GRAYSCALE get no entry.
    for (const auto* item : contentGraph.graphOutputs) {
        const auto& output = *static_cast<const Content::GraphOutput*>(item);
        const unsigned int channels = output.channels.value();
        if (channels == Desc::Type::COLOR || channels == Desc::Type::GRAYSCALE)
            document->wantedFormats[output.uid.value()] = channels;
    }
    if (!document->rebuildGraph(graph, 0)) {
        m_refusedInstance = true;
        // The separator is part of the reason, so an empty failure text leaves no dangling colon
        // at the end of the message.
        const QString reason = document->failure().isEmpty() ? QString() : QStringLiteral(": ") + document->failure();
        addError(2, 3, tr("Can not retrieve graph from QLMASM (graph %1)%2").arg(graph.name(), reason), nullptr);
    }
}

// Only inputs are followed, not primaryConnection. The colours are kept between starting nodes, so
// each node's inputs are examined once and the cost grows with nodes plus connections.
bool Frontend::checkAcyclic(const GraphStruct& graph)
{
    // Iterative depth-first walk over resolved sources: white (absent), grey (on the path),
    // black (done). A source met while grey closes a cycle.
    enum : std::uint8_t { Grey = 1, Black = 2 };
    std::unordered_map<const CompNodeStruct*, std::uint8_t> colour;
    colour.reserve(graph.nodes.size() + graph.outputNodes.size());
    std::vector<std::pair<const CompNodeStruct*, std::size_t>> stack;
    const auto walkFrom = [&](const CompNodeStruct* start) -> const CompNodeStruct* {
        // Between walks the stack is empty and nothing is grey, so a coloured start is black and
        // its sources are known to hold no cycle.
        if (colour.count(start))
            return nullptr;
        colour[start] = Grey;
        stack.emplace_back(start, 0);
        while (!stack.empty()) {
            // These are references into the vector, which the emplace_back below may reallocate;
            // neither is used after that push.
            auto& [node, next] = stack.back();
            // All inputs are done, so no path from this node leads back to it. Black lets shared
            // sources pass: if B and C both read D, the second visit finds D black, not grey.
            if (next == node->inputs.size()) {
                colour[node] = Black;
                stack.pop_back();
                continue;
            }
            // The index advances before the source is pushed, so the walk resumes at the next
            // input when it returns to this node. Without that it would take the same input again.
            const CompNodeStruct* source = node->inputs[next++].source;
            if (!source)
                continue;
            const auto seen = colour.find(source);
            if (seen == colour.end()) {
                colour[source] = Grey;
                stack.emplace_back(source, 0);
            } else if (seen->second == Grey) {
                // With A reading B and B reading A, both are grey when A is met again, and A is
                // returned as the node to report.
                stack.clear();
                return source;
            }
        }
        return nullptr;
    };
    std::vector<const CompNodeStruct*> starts;
    for (const OutputNodeEntry& entry : graph.outputNodes)
        starts.push_back(entry.node.get());
    // Starting from all nodes, not just the outputs, also finds cycles in parts of the graph that
    // no output reads.
    for (const NodePtr& node : graph.nodes)
        starts.push_back(node.get());
    for (const CompNodeStruct* start : starts) {
        // The first cycle found ends the check, so one error is added per graph even if it holds
        // several cycles.
        if (const CompNodeStruct* onCycle = walkFrom(start)) {
            // A node without content is still reported, by its uid, with no object attached to the
            // error.
            const Data::BaseObject* object = onCycle->content ? onCycle->content->get() : nullptr;
            addError(2, 3,
                     tr("Connection cycle through node %1 of graph %2").arg(QString::number(onCycle->uid), graph.name()),
                     object);
            return false;
        }
    }
    return true;
}

} // namespace Zelk::Cooker::Detail
