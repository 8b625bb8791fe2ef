/*
 * Finds filter nodes whose constant parameters make them hand one input through unchanged, and
 * takes them out of the cooked graph. bypassNeutralNodes first only marks such nodes through
 * replacedBy, then applyReplacements redirects connections and output entries in one sweep and
 * drops the marked nodes. A neutral node whose size or format differs from its source cannot
 * vanish, so it becomes a plain transformation instead. The comparison uses resolved base
 * parameters, so evaluateNodeParameters has to run before.
 */
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/passes/CookPasses.h"
#include "cooker/passes/CookPassContext.h"
#include "cooker/structures/CompNodeStruct.h"
#include "package/nodes/Filters.h"
#include "package/content/descriptions/DescType.h"

#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

namespace BypassDesc = QLMData::Desc;

// Readings of constants: changes-only clear, so an absent parameter gives its default.
constexpr unsigned int constantFloatFlags = 6;
constexpr unsigned int constantIntFlags = 2;
constexpr int constantResult = 1;

// Blending modes that leave the background out at full opacity.
constexpr int copyMode = 0;
constexpr int switchMode = 7;

// Chains arise when neutral nodes feed each other. They end, because bypassNeutralNodes links a
// node only to the end of another chain and never to itself.
CompNodeStruct* endOfReplacement(CompNodeStruct* node)
{
    while (node->replacedBy)
        node = node->replacedBy;
    return node;
}

// The input whose source the node passes through unchanged, or null when its constant
// parameters do not make it neutral.
const char* passThroughInput(CookPassContext& pass, CompNodeStruct& node)
{
    const int id = node.filter ? node.filter->typeId : -1;
    if (id == BypassDesc::BLEND) {
        // With an image wired to "opacity" the result varies per pixel, so the constant multiplier
        // alone proves nothing.
        if (node.getInputNode("opacity"))
            return nullptr;
        float opacity = 0.0f;
        if (pass.values.evaluateParameter(node, constantFloatFlags, "opacitymult", opacity, nullptr) != constantResult)
            return nullptr;
        // At zero opacity only the background is left, whatever the blending mode or mask, so this
        // is decided before the mode is read.
        if (opacity <= 0.0f)
            return "destination";
        int mode = 0;
        if (pass.values.evaluateParameter(node, constantIntFlags, "blendingmode", mode, nullptr) != constantResult)
            return nullptr;
        // At opacity 1 without a mask, mode 0 passes "source" through for a grayscale node but not
        // for a colour one; mode 7 does so for both.
        const bool opaqueMode = mode == switchMode || (mode == copyMode && node.type == BypassDesc::Type::GRAYSCALE);
        const bool masked = node.findParameter("maskvectorresourcepath") || node.findParameter("maskrectangle");
        if (opacity >= 1.0f && opaqueMode && !masked)
            return "source";
        return nullptr;
    }
    // A range test over enumerators: a filter whose id falls between these two is treated as a
    // warp with an "intensity" and an "input1".
    if (id >= BypassDesc::WARP && id <= BypassDesc::DIRECTIONALWARP) {
        float intensity = 1.0f;
        // Both conditions count: an intensity that is not constant may be nonzero at run time even
        // if the value read here is 0.
        if (pass.values.evaluateParameter(node, constantFloatFlags, "intensity", intensity, nullptr) == constantResult &&
            intensity == 0.0f)
            return "input1";
    }
    return nullptr;
}

bool sameSizeAndFormat(CookPassContext& pass, CompNodeStruct& a, CompNodeStruct& b)
{
    const auto sizeA = pass.values.getCachedNodeValue<Data::Vec<int, 2>>(a, "outputsize");
    const auto sizeB = pass.values.getCachedNodeValue<Data::Vec<int, 2>>(b, "outputsize");
    return sizeA == sizeB &&
           pass.values.getCachedNodeValue<int>(a, "format") == pass.values.getCachedNodeValue<int>(b, "format");
}

// Redirects connections and output entries past the bypassed nodes and drops those from
// the node list.
void applyReplacements(GraphStruct& cooked)
{
    for (const auto& node : cooked.nodes) {
        if (node->kind != CompNodeStruct::FilterNode)
            continue;
        const char* primary = nullptr;
        if (node->filter) {
            if (const auto set = node->filter->getParametersSet("__main__"); set && set->distinguishedParameter())
                primary = set->distinguishedParameter()->identifier.c_str();
        }
        for (Connection& connection : node->inputs) {
            if (!connection.source || !connection.source->replacedBy)
                continue;
            // Stores the direct source before the redirection below, so primaryConnection names
            // the bypassed node and not its replacement. A primary source that is already set is
            // kept.
            if (primary && connection.identifier && std::strcmp(connection.identifier, primary) == 0 &&
                !node->primaryConnection.source)
                node->primaryConnection.source = connection.source;
            connection.source = endOfReplacement(connection.source);
        }
    }
    for (auto& entry : cooked.outputNodes) {
        if (entry.node->replacedBy)
            entry.node = endOfReplacement(entry.node.get());
    }
    std::vector<boost::intrusive_ptr<CompNodeStruct>> kept;
    kept.reserve(cooked.nodes.size());
    for (auto& node : cooked.nodes) {
        // The marks from the first pruning are cleared so that another pruning can tell afresh
        // which nodes are reachable.
        node->clearFlag(CompNodeStruct::ReachableMark);
        if (!node->replacedBy)
            kept.push_back(std::move(node));
    }
    cooked.nodes = std::move(kept);
}

} // namespace

bool bypassNeutralNodes(CookPassContext& pass)
{
    GraphStruct& cooked = *pass.root;
    if (cooked.nodes.empty())
        return false;
    bool bypassed = false;
    bool reprune = false;
    for (const auto& node : cooked.nodes) {
        if (node->kind != CompNodeStruct::FilterNode)
            continue;
        const char* input = passThroughInput(pass, *node);
        if (!input)
            continue;
        CompNodeStruct* source = node->getInputNode(input);
        if (!source)
            continue;
        // The source may have been bypassed earlier in this loop. If A feeds B and both are
        // neutral, visiting A first links B straight to A's source; visiting B first links B to A,
        // and the chain is followed later.
        CompNodeStruct* target = endOfReplacement(source);
        // A node that reads itself is no pass-through (the front end refuses such cycles).
        if (target == node.get())
            continue;
        reprune = bypassed || node->inputs.size() > 1;
        if (sameSizeAndFormat(pass, *node, *target)) {
            node->replacedBy = target;
            bypassed = true;
        } else {
            // The node keeps its uid, size and format and changes only its filter, so its
            // consumers need no redirection. All its former inputs give way to a single "input1"
            // from the target.
            node->filter = pass.filters.getFilter(BypassDesc::TRANSFORMATION).get();
            Connection connection;
            connection.identifier = "input1";
            connection.sourceUid = target->uid;
            connection.source = target;
            node->inputs.assign(1, connection);
        }
    }
    if (!bypassed) {
        if (!reprune)
            return false;
        // No connection needs redirecting when nodes were only converted, but the inputs they lost
        // may leave sources unread, so the marks are reset for the next pruning.
        for (const auto& node : cooked.nodes)
            node->clearFlag(CompNodeStruct::ReachableMark);
        return true;
    }
    applyReplacements(cooked);
    return reprune;
}

} // namespace Zelk::Cooker::Detail
