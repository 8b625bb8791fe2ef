// Flattening: the nodes of an instance's (already flattened) subgraph are
// copied into the instantiating graph, their connections inlined, and the
// instance's outputs redirected to the copies. Every walk here is a loop over
// lists; nothing recurses.

#include "cooker/frontend/Frontend.h"

#include "cooker/CookerLog.h"
#include "cooker/structures/NodeParameter.h"
#include "package/nodes/Filters.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescType.h"

#include <boost/variant/get.hpp>

#include <cmath>
#include <cstring>

namespace Zelk::Cooker::Detail {

using namespace QLMData;

namespace {

bool sameIdentifier(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// The identifier of the filter's primary image input, or null.
const char* mainInputOf(const CompNodeStruct& node)
{
    if (!node.filter || !node.filter->anyParametersSetLinked())
        return nullptr;
    const auto mainSet = node.filter->getMainParametersSet();
    const QLMData::Desc::DescParameter* primary = mainSet ? mainSet->distinguishedParameter() : nullptr;
    return primary ? primary->identifier.c_str() : nullptr;
}

// The colour a uniform node must produce for an unconnected image input; none
// when the default is absent, black and transparent (grayscale 0), or of
// another kind than the input's.
std::optional<Data::Vec<float, 4>> uniformDefaultOf(const ParamInputStruct& input)
{
    const ParamStruct* value = input.defaultValue.get();
    if (!value)
        return std::nullopt;
    if (input.type == QLMData::Desc::Type::GRAYSCALE) {
        const float* grey = boost::get<float>(&value->value);
        if (!grey || *grey == 0.0f)
            return std::nullopt;
        return Data::Vec<float, 4>{{*grey, *grey, *grey, 1.0f}};
    }
    if (input.type == QLMData::Desc::Type::COLOR) {
        const auto* colour = boost::get<Data::Vec<float, 4>>(&value->value);
        if (!colour)
            return std::nullopt;
        if ((*colour)[0] == 0.0f && (*colour)[1] == 0.0f && (*colour)[2] == 0.0f && (*colour)[3] == 0.0f)
            return std::nullopt;
        return *colour;
    }
    return std::nullopt;
}

} // namespace

std::uint32_t Frontend::additiveDraw(const NodesByUid& nodesByUid)
{
    std::uint32_t candidate = drawUid();
    while (candidate == 0 || nodesByUid.count(candidate))
        candidate += drawUid() & 0xFFu;
    return candidate;
}

void Frontend::flattenInstance(GraphStruct& parent, const NodePtr& instancePtr)
{
    CompNodeStruct& instance = *instancePtr;
    GraphStruct& sub = *instance.instancedGraph;

    // Outputs wired straight from a subgraph input are served by a passthrough
    // node, which can be copied; the input bridge itself never is.
    for (auto& entry : instance.outputSources) {
        if (!entry.second || entry.second->kind != CompNodeStruct::InputBridge)
            continue;
        NodePtr passthrough(entry.second);
        insertPassthroughAfter(passthrough);
        sub.nodes.push_back(passthrough);
        entry.second = passthrough.get();
    }
    for (OutputNodeEntry& entry : sub.outputNodes) {
        CompNodeStruct& output = *entry.node;
        if (output.kind != CompNodeStruct::OutputRequestNode || output.inputs.empty())
            continue;
        CompNodeStruct* source = output.inputs.front().source;
        if (!source || source->kind != CompNodeStruct::InputBridge)
            continue;
        NodePtr passthrough(source);
        insertPassthroughAfter(passthrough);
        sub.nodes.push_back(passthrough);
        passthrough->bridgeUid = output.bridgeUid;
        entry.node = passthrough;
        entry.requestedOutput = static_cast<int>(passthrough->bridgeUid);
    }

    // Copies, keeping their uids where the parent leaves them free.
    for (const NodePtr& node : sub.nodes) {
        if (node->kind == CompNodeStruct::InputBridge || node->kind == CompNodeStruct::InstanceNode)
            continue;
        NodePtr copy(new CompNodeStruct(*node));
        copy->setFlag(NeededMark);
        copy->uid = replacementDraw(node->uid, parent.nodeByUid);
        node->replacedBy = copy.get();
        parent.nodeByUid[copy->uid] = copy.get();
        parent.nodes.push_back(copy);
    }

    for (const NodePtr& node : sub.nodes) {
        CompNodeStruct* copy = node->replacedBy;
        if (!copy)
            continue;
        const char* mainInput = mainInputOf(*copy);
        for (std::size_t index = 0; index < copy->inputs.size();) {
            inlineConnection(parent, instance, *copy, copy->inputs[index], mainInput);
            if (copy->inputs[index].identifier)
                ++index;
            else
                copy->inputs.erase(copy->inputs.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }

    for (auto& [outputUid, source] : instance.outputSources) {
        source = source ? source->replacedBy : nullptr;
        if (!source) {
            cookerLog.error(QStringLiteral("Compositing: Flatten failed"));
            continue;
        }
        for (const OutputRequest& request : instance.outputRequests)
            if (request.outputUid == outputUid && request.requestId != 0)
                source->outputRequests.push_back({0, request.requestId});
    }

    // Requested outputs of nodes inside become outputs of the parent, at the
    // copies.
    for (const OutputNodeEntry& entry : sub.outputNodes) {
        CompNodeStruct& output = *entry.node;
        if (output.kind == CompNodeStruct::OutputBridge)
            continue;
        CompNodeStruct* target = &output;
        if (output.kind == CompNodeStruct::OutputRequestNode) {
            if (!output.inputs.empty() && output.inputs.front().source)
                target = output.inputs.front().source->replacedBy;
        } else {
            target = output.replacedBy;
        }
        if (!target) {
            cookerLog.error(QStringLiteral("Compositing: Flatten failed"));
            continue;
        }
        parent.outputNodes.push_back({NodePtr(target), entry.requestedOutput, entry.output});
    }
}

void Frontend::inlineConnection(
    GraphStruct& parent, CompNodeStruct& instance, CompNodeStruct& copy, Connection& connection, const char* mainInput)
{
    CompNodeStruct* bridge = connection.source;
    if (!bridge) {
        // Its uid names a node of the subgraph: resolved against the parent it could reach an
        // unrelated node (or close a cycle through the instance), so it is dropped instead.
        cookerLog.error(QStringLiteral("Compositing: Try to inline unsolved connection"));
        connection.identifier = nullptr;
        return;
    }
    if (bridge->kind != CompNodeStruct::InputBridge) {
        connection.source = bridge->replacedBy;
        return;
    }
    GraphStruct& sub = *instance.instancedGraph;
    const auto found = sub.inputs.find(bridge->bridgeUid);
    if (found == sub.inputs.end()) {
        cookerLog.error(QStringLiteral("Compositing: Input bridge not found"));
        connection.identifier = nullptr;
        return;
    }
    const ParamInputStruct& input = *found->second;
    if (!copy.primaryConnection.source && sameIdentifier(mainInput, connection.identifier))
        copy.primaryConnection.source = bridge;

    if (const Connection* feed = instance.findInputConnection(input.identifier)) {
        connection.sourceUid = feed->sourceUid;
        connection.sourceOutputUid = feed->sourceOutputUid;
        connection.source = nullptr;
        resolveConnection(connection, parent.nodeByUid, true);
        if (sameIdentifier(sub.primaryInput, feed->identifier))
            instance.primaryConnection = *feed;
    } else if (const auto colour = uniformDefaultOf(input)) {
        // The unconnected input's default, produced by a uniform node of its own.
        NodePtr uniform(new CompNodeStruct(m_commonParams));
        uniform->uid = additiveDraw(parent.nodeByUid);
        uniform->kind = CompNodeStruct::FilterNode;
        uniform->setFlag(NeededMark);
        uniform->filter = filterByEnum(QLMData::Desc::UNIFORM);
        uniform->graph = &sub;
        uniform->parameters = bridge->parameters;
        uniform->parameters.erase("outputcolor"); // a shared value is never written through
        setNodeParameter(*uniform, "outputcolor", *colour);
        uniform->type
            = input.type == QLMData::Desc::Type::COLOR ? QLMData::Desc::Type::COLOR : QLMData::Desc::Type::GRAYSCALE;
        if (copy.primaryConnection.source == bridge)
            copy.primaryConnection.source = uniform.get();
        connection.source = uniform.get();
        parent.nodes.push_back(uniform);
    } else {
        // A zero, absent or non-image default: nothing reads the input.
        connection.identifier = nullptr;
        connection.source = nullptr;
    }
    bridge->primaryConnection = connection;
}

} // namespace Zelk::Cooker::Detail
