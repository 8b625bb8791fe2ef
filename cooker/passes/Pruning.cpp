/*
 * Trims a cooked graph to what its outputs use, hands out value-processor slots and resolves
 * inherited parameters. Pruning and parameter evaluation are depth-first walks from the output
 * nodes with an explicit stack, so a deep graph does not use up the call stack. The passes share
 * flags on the nodes: ReachableMark, set while pruning, is read again when parameter dependencies
 * are gathered, so pruning has to come first. Slots are handed out in the order of the node list,
 * which pruning rewrites.
 */
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/passes/CookPasses.h"
#include "cooker/passes/CookPassContext.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/TypeCodes.h"
#include "package/nodes/Filters.h"

#include <boost/container/small_vector.hpp>

#include <utility>

namespace Zelk::Cooker::Detail {

namespace {

using EvaluationStack = std::vector<std::pair<CompNodeStruct*, bool>>;

// Pushes what the node's inherited values may be taken from, so those are resolved first:
// the instance node of its graph, its size source, its primary-input source, the source on
// its filter's primary input and the sources of all its connections. The last one pushed
// is the first one resolved.
void pushParameterDependencies(EvaluationStack& stack, CompNodeStruct& node)
{
    boost::container::small_vector<CompNodeStruct*, 8> candidates;
    if (node.graph && node.graph->instanceParent)
        candidates.push_back(node.graph->instanceParent->node);
    candidates.push_back(node.passValue);
    candidates.push_back(node.primaryConnection.source);
    if (node.filter) {
        const auto set = node.filter->getMainParametersSet();
        if (set && set->distinguishedParameter())
            candidates.push_back(node.getInputNode(set->distinguishedParameter()->identifier.c_str()));
    }
    for (const Connection& connection : node.inputs)
        candidates.push_back(connection.source);
    for (CompNodeStruct* candidate : candidates) {
        if (!candidate)
            continue;
        // An unreachable candidate is followed only for a node without cached values; a node that
        // has them pulls in reachable nodes alone.
        if (!candidate->hasFlag(CompNodeStruct::ReachableMark) && node.cachedValues)
            continue;
        stack.emplace_back(candidate, false);
    }
}

} // namespace

// Nodes are marked when pushed, not when popped, so a node with several consumers enters the list
// once. ReachableMark must be clear on entry: a node that already carries it is neither followed
// nor kept.
void pruneUnreachableNodes(CookPassContext& pass)
{
    GraphStruct& cooked = *pass.root;
    std::vector<CompNodeStruct*> stack;
    stack.reserve(cooked.nodes.size());
    for (const auto& entry : cooked.outputNodes) {
        if (!entry.node->hasFlag(CompNodeStruct::ReachableMark)) {
            entry.node->setFlag(CompNodeStruct::ReachableMark);
            stack.push_back(entry.node.get());
        }
    }
    std::vector<boost::intrusive_ptr<CompNodeStruct>> kept;
    kept.reserve(cooked.nodes.size());
    while (!stack.empty()) {
        CompNodeStruct* node = stack.back();
        stack.pop_back();
        kept.emplace_back(node);
        // The overridden node itself stays, but the nodes feeding it survive only if something
        // else reaches them.
        if (node->kind == CompNodeStruct::OverriddenNode)
            continue;
        for (const Connection& connection : node->inputs) {
            CompNodeStruct* source = connection.source;
            if (source && !source->hasFlag(CompNodeStruct::ReachableMark)) {
                source->setFlag(CompNodeStruct::ReachableMark);
                stack.push_back(source);
            }
        }
    }
    // This has to run while the old list is in place, because the unreached bridges are found only
    // there.
    for (const auto& node : cooked.nodes) {
        const bool bridge = node->kind == CompNodeStruct::InputBridge || node->kind == CompNodeStruct::OverriddenNode;
        if (bridge && !node->hasFlag(CompNodeStruct::ReachableMark))
            cooked.inputs.erase(node->bridgeUid);
    }
    cooked.nodes = std::move(kept);
}

// A source keeps the first slot it gets, so all its readers share it. Sources of 4, 1 and 2
// components get slots 0, 4 and 5.
void assignValueSlots(CookPassContext& pass)
{
    int offset = 0;
    for (const auto& node : pass.root->nodes) {
        if (node->inputValues.empty())
            continue;
        for (const Connection& connection : node->inputs) {
            CompNodeStruct* source = connection.source;
            if (!source || !source->filter || source->filter->typeId != QLMData::Desc::VALUEPROCESSOR ||
                source->slotIndex != -1)
                continue;
            source->slotIndex = offset;
            offset += componentCount(source->type);
        }
    }
}

void evaluateNodeParameters(CookPassContext& pass)
{
    GraphStruct& cooked = *pass.root;
    EvaluationStack stack;
    stack.reserve(cooked.nodes.size());
    for (const auto& entry : cooked.outputNodes)
        stack.emplace_back(entry.node.get(), false);
    while (!stack.empty()) {
        // Copied, not referenced, because pushing dependencies can reallocate the stack.
        auto [node, expanded] = stack.back();
        if (expanded) {
            pass.values.computeNodeInheritedValues(*node);
            stack.pop_back();
        } else if (node->hasFlag(CompNodeStruct::VisitedMark)) {
            // The node was reached by a second path, or by a cycle back to a node still being
            // expanded; dropping the entry is what ends a cycle.
            stack.pop_back();
        } else {
            stack.back().second = true;
            node->setFlag(CompNodeStruct::VisitedMark);
            pushParameterDependencies(stack, *node);
        }
    }
}

} // namespace Zelk::Cooker::Detail
