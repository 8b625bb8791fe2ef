// Requested-output nodes, the marking of the nodes that requested outputs need, and the
// resolution of connections to node pointers.

#include "cooker/frontend/Frontend.h"

#include "cooker/CookerLog.h"
#include "cooker/Errors.h"
#include "package/content/graphs/CompNode.h"

#include <boost/container/small_vector.hpp>

#include <QCoreApplication>

#include <utility>

namespace Zelk::Cooker::Detail {

using namespace QLMData;

// Turns a request for a node's output into an OutputRequestNode in graph.outputNodes, flags the
// nodes upstream of a start node that have to be cooked, and turns the uids in links into node
// pointers. These steps share the map of nodes by uid. The marking walk follows links whose source
// pointer is still null, so links resolved before it are not followed.
bool Frontend::addRequestedOutputNode(GraphStruct& graph, const Content::CompNode& contentNode, std::uint32_t outputUid,
                                      std::int32_t requestId)
{
    const auto found = graph.nodeByUid.find(contentNode.uid.value());
    if (found == graph.nodeByUid.end()) {
        addError(2, 3, tr("UID '%1' of node is unknown").arg(contentNode.uid.value()), &contentNode);
        return false;
    }
    NodePtr source(found->second);
    NodePtr output;
    if (source->kind == CompNodeStruct::OutputBridge) {
        output = new CompNodeStruct(*source);
    } else {
        // Flattening does not copy input bridges, so a passthrough takes the bridge's place as
        // source. It needs a free uid and an entry in nodeByUid because the request links to it by
        // uid. The requested uid named an output of the bridge, hence the reset to 0.
        if (source->kind == CompNodeStruct::InputBridge) {
            insertPassthroughAfter(source);
            source->uid = replacementDraw(source->uid, graph.nodeByUid);
            graph.nodeByUid.emplace(source->uid, source.get());
            graph.nodes.push_back(source);
            outputUid = 0;
        }
        output = new CompNodeStruct(m_commonParams);
        output->content.emplace(const_cast<Content::CompNode*>(&contentNode));
        output->graph = &graph;
        output->uid = RequestedOutputNodeUid;
        output->type = 0;
        output->inputs.push_back({"", source->uid, outputUid, nullptr});
        source->bridgeUid = static_cast<std::uint32_t>(requestId);
    }
    output->bridgeUid = static_cast<std::uint32_t>(requestId);
    // This also changes the kind of a copied output bridge: flattenInstance skips OutputBridge
    // nodes but passes requested ones to the parent, and loadInstanceNode reads the entry's output
    // description, null here, for OutputBridge nodes only.
    output->kind = CompNodeStruct::OutputRequestNode;
    output->clearFlag(UnrequestedMark);
    graph.outputNodes.push_back({output, requestId, nullptr});
    return true;
}

void Frontend::markUsedNodes(CompNodeStruct& start, std::uint32_t outputUid, const NodesByUid& nodesByUid)
{
    struct Pending
    {
        CompNodeStruct* node;
        std::uint32_t outputUid;
    };
    boost::container::small_vector<Pending, 32> stack;
    // Marked when pushed, not when popped, so a node is pushed at most once per walk and a cycle
    // ends. The marks stay set, so later walks do not follow links into these nodes again.
    start.setFlag(LoadVisitedMark);
    stack.push_back({&start, outputUid});
    while (!stack.empty()) {
        const Pending pending = stack.back();
        stack.pop_back();
        CompNodeStruct* node = pending.node;
        // A requested output that an earlier cook's record covers is not cooked again, nor
        // is anything upstream of it through this node.
        const std::uint32_t tested = node->kind == CompNodeStruct::InstanceNode ? pending.outputUid : 0;
        if (node->findOutputRequest(tested) != 0 && isOutputCached(*node, tested))
            continue;
        node->setFlag(NeededMark);
        for (const Connection& connection : node->inputs) {
            if (!connection.identifier || connection.source)
                continue;
            const auto found = nodesByUid.find(connection.sourceUid);
            if (found == nodesByUid.end() || found->second->hasFlag(LoadVisitedMark))
                continue;
            found->second->setFlag(LoadVisitedMark);
            stack.push_back({found->second, connection.sourceOutputUid});
        }
    }
}

// True means the uid is known, not that source was set: for an instance, source stays as it was
// when keepInstance is true or the output has no entry.
bool Frontend::resolveConnection(Connection& connection, const NodesByUid& nodesByUid, bool keepInstance)
{
    const auto found = nodesByUid.find(connection.sourceUid);
    if (found == nodesByUid.end())
        return false; // the caller names the node and input
    CompNodeStruct* node = found->second;
    if (node->kind != CompNodeStruct::InstanceNode) {
        connection.source = node;
    } else if (!keepInstance) {
        // With outputs 5 and 9 mapped, a link to 9 takes that producer, a link to 7 takes none,
        // and 0 takes the first entry, if there is one.
        const auto& outputs = node->outputSources;
        const auto entry = connection.sourceOutputUid == 0 ? outputs.begin() : outputs.find(connection.sourceOutputUid);
        if (entry != outputs.end())
            connection.source = entry->second;
    }
    return true;
}

// Judges only nodes with exactly one output: if its uid is 20, a link to 21 gives true, while 20
// and 0 give false. Instances, nodes without content and unknown uids also give false.
bool Frontend::namesMissingOutput(const Connection& connection, const NodesByUid& nodesByUid)
{
    const auto found = nodesByUid.find(connection.sourceUid);
    if (connection.sourceOutputUid == 0 || found == nodesByUid.end())
        return false;
    const CompNodeStruct& node = *found->second;
    const Content::CompNode* content = node.content ? node.content->get() : nullptr;
    if (node.kind == CompNodeStruct::InstanceNode || !content || content->compOutputs.size() != 1)
        return false;
    return content->compOutputs.itemAt(0)->uid.value() != connection.sourceOutputUid;
}

} // namespace Zelk::Cooker::Detail
