/*
 * Settles on 2, 8 or 9 by looking for features that need more than the base format. Input defaults
 * are tested first and can give 8; the filter nodes follow, and the first one that needs 9 ends
 * the search. Function graphs and FX-maps are walked from their output or root node with a stack
 * and a visited set, so shared nodes cost nothing extra and cycles end. Parameter values come
 * through the evaluator, which also supplies the functions that instance nodes call.
 */
#include "cooker/records/AssemblyVersion.h"

#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/CurveStruct.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "cooker/structures/FxMapStruct.h"
#include "cooker/structures/GradientStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescFunction.h"

#include <boost/variant/get.hpp>

#include <algorithm>
#include <set>
#include <vector>

namespace Zelk::Cooker::Detail {

namespace {

// Read as the features are tested: dynamic (2) or the constant given.
constexpr unsigned Evaluate = 6;

// The default counts only if its stored type fits the engine type: a float for 5, four floats for
// 255. Any other pairing falls through to false. A colour of (0, 0, 0, 1) is set because one
// component is enough, while -0.0 compares equal to zero and is not.
bool imageDefaultIsSet(const ParamInputStruct& input)
{
    const ParamStruct* value = input.defaultValue.get();
    if (!value)
        return false;
    // A NaN counts as set: only an exact zero is not.
    if (input.engineType == 5)
        if (const float* gray = boost::get<float>(&value->value))
            return !(*gray == 0.0f);
    if (input.engineType == 255)
        if (const auto* colour = boost::get<Data::Vec<float, 4>>(&value->value))
            return std::any_of(colour->values, colour->values + 4, [](float c) { return !(c == 0.0f); });
    return false;
}

// While loops, "pow" and samplers of more than one level need the newest format. The walk
// follows instance nodes into the package functions they call, in the same walk: each node
// and each function is looked at once, so a function reached twice costs nothing more.
bool functionGraphNeedsVersion9(const FuncGraphStruct* graph, const FunctionMap* functions)
{
    using namespace QLMData::Desc;
    if (!graph || !graph->outputNode)
        return false;
    // Only nodes that lead to the output node are examined; a loop left unconnected in the graph
    // does not raise the version.
    std::vector<const FuncNodeStruct*> stack{graph->outputNode};
    std::set<const FuncNodeStruct*> visited{graph->outputNode};
    while (!stack.empty()) {
        const FuncNodeStruct* node = stack.back();
        stack.pop_back();
        switch (node->kind()) {
        case FUNCTION_WHILE:
        case FUNCTION_POW:
            return true;
        case FUNCTION_SAMPLELUM:
        case FUNCTION_SAMPLECOL:
            if (node->data)
                if (const auto* levels = boost::get<Data::Vec<int, 2>>(&node->data->value))
                    if (levels->values[1] > 1)
                        return true;
            break;
        case FUNCTION_INSTANCE:
            // The stored value must be a string before the lookup is made. Without a function map
            // the call is not followed, though the instance node's own inputs still are.
            if (functions && node->data && boost::get<std::string>(&node->data->value)) {
                const auto called = FuncNodeStruct::findByAdditionalData(*functions, *node);
                // The visited set is keyed by the called graph's output node, so a function that
                // calls itself is not entered again. The stack keeps bare pointers, so the
                // function map has to keep the called graphs alive during the walk.
                if (called && called->graph && called->graph->outputNode
                    && visited.insert(called->graph->outputNode).second)
                    stack.push_back(called->graph->outputNode);
            }
            break;
        default:
            break;
        }
        for (const auto& input : node->inputs)
            if (input.source && visited.insert(input.source).second)
                stack.push_back(input.source);
    }
    return false;
}

bool anyFunctionGraphNeedsVersion9(const ParametersBaseStruct& holder, const FunctionMap* functions)
{
    for (const auto& [identifier, parameter] : holder.parameters) {
        if (!parameter || parameter->type != DynamicParamValue)
            continue;
        // The pointer form of get yields null when the value holds something other than a function
        // graph, so such a parameter is skipped instead of throwing.
        if (const auto* graph = boost::get<std::shared_ptr<FuncGraphStruct>>(&parameter->value))
            if (functionGraphNeedsVersion9(graph->get(), functions))
                return true;
    }
    return false;
}

// The "hemisphere" pattern (18) anywhere in the FX-map, or a data parameter whose function graph
// needs the newest format; each node is looked at once.
bool fxMapNeedsVersion9(const FxMapStruct* fxMap, ParameterEvaluator& parameters)
{
    if (!fxMap || !fxMap->root)
        return false;
    std::vector<const FxMapNodesStruct*> stack{fxMap->root};
    std::set<const FxMapNodesStruct*> visited{fxMap->root};
    while (!stack.empty()) {
        const FxMapNodesStruct* fxNode = stack.back();
        stack.pop_back();
        if (fxNode->data) {
            const ParamStruct* pattern = fxNode->data->findParameter("patterntype");
            // The value is read only when the parameter's type is 16. With another type the
            // pattern test is passed over and only the function graphs below can decide.
            if (pattern && pattern->type == 16 && parameters.readParameter<int>(*fxNode->data, "patterntype") == 18)
                return true;
            if (anyFunctionGraphNeedsVersion9(*fxNode->data, parameters.functions()))
                return true;
        }
        for (const auto& input : fxNode->inputs)
            if (input.source && visited.insert(input.source).second)
                stack.push_back(input.source);
    }
    return false;
}

bool needsVersion9(CompNodeStruct& node, ParameterEvaluator& parameters)
{
    const int kind = node.filter ? node.filter->typeId : -1;
    if (kind == 14) {
        // The local starts at the setting that needs nothing newer, so a parameter that leaves it
        // unwritten counts as off. A dynamic result needs the newest format whatever the local
        // holds, since its value is not fixed at cook time.
        bool punchThrough = false;
        return parameters.evaluateParameter(node, Evaluate, "punchthrough", punchThrough) == 2 || punchThrough;
    }
    if (kind == 8 || kind == 13) {
        bool warpFilter = false;
        if (parameters.evaluateParameter(node, Evaluate, "warpfilter", warpFilter) == 2 || warpFilter)
            return true;
        if (kind == 13) {
            float offset = 0.0f;
            return parameters.evaluateParameter(node, Evaluate, "intensityoffset", offset) == 2 || !(offset == 0.0f);
        }
    }
    // Only the first FX-map of the node is examined.
    if (kind == 5 && !node.fxMap.empty() && fxMapNeedsVersion9(node.fxMap.front().get(), parameters))
        return true;
    if (kind == 0 && parameters.readParameter<int>(node, "interpmode") == 3)
        return true;
    return anyFunctionGraphNeedsVersion9(node, parameters.functions());
}

// Curves shown instead of applied, gradients with Bezier-like or per-key midpoints.
bool needsVersion8(CompNodeStruct& node, ParameterEvaluator& parameters)
{
    const int kind = node.filter ? node.filter->typeId : -1;
    if (kind == 23) {
        int mode = 0;
        // Asked only after needsVersion9 has said no, so a dynamic value or any mode but 0 settles
        // on 8.
        return parameters.evaluateParameter(node, Evaluate, "distancemode", mode) == 2 || mode != 0;
    }
    if (kind == 24)
        return node.curve && node.curve->exposed;
    if (kind == 0) {
        const int mode = parameters.readParameter<int>(node, "interpmode");
        if (mode == 2)
            return true;
        // Mode 1 depends on the keys: midpoints 0 and 0 need nothing, 0 and 0.25 need version 8.
        // Mode 2 needs it whatever the keys hold, and mode 3 has been answered by needsVersion9.
        if (mode == 1 && node.gradient)
            return std::any_of(node.gradient->keys.begin(), node.gradient->keys.end(),
                               [](const GradientNodeKey& key) { return !(key.midpoint == 0.0f); });
    }
    return false;
}

} // namespace

uint32_t computeAssemblyVersion(GraphStruct& graph, ParameterEvaluator& parameters)
{
    uint32_t version = 2;
    for (const auto& [uid, input] : graph.inputs)
        if (imageDefaultIsSet(*input))
            version = 8;
    for (const auto& node : graph.nodes) {
        if (node->kind != CompNodeStruct::FilterNode)
            continue;
        if (needsVersion9(*node, parameters))
            return 9;
        // Once 8 is reached this test can add nothing and is skipped, but the loop goes on because
        // a later node may still need 9.
        if (version < 8 && needsVersion8(*node, parameters))
            version = 8;
    }
    return version;
}

} // namespace Zelk::Cooker::Detail
