#include "cooker/records/AssemblyVersion.h"

#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/CurveStruct.h"
#include "cooker/structures/FxMapStruct.h"
#include "cooker/structures/GradientStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "qlm/content/DescFilter.h"

#include <boost/variant/get.hpp>

#include <algorithm>
#include <set>
#include <vector>

namespace Zelk::Cooker::Detail {

namespace {

// Read as the features are tested: dynamic (2) or the constant given.
constexpr unsigned Evaluate = 6;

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

// The "hemisphere" pattern (18) anywhere in the FX-map; each node is looked at once.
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
            if (pattern && pattern->type == 16 && parameters.readParameter<int>(*fxNode->data, "patterntype") == 18)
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
    if (kind == 5)
        return !node.fxMap.empty() && fxMapNeedsVersion9(node.fxMap.front().get(), parameters);
    if (kind == 0)
        return parameters.readParameter<int>(node, "interpmode") == 3;
    // Distance nodes and function-graph parameters are refused by the record writer before
    // anything is written, so their features are not looked at here.
    return false;
}

// Curves shown instead of applied, gradients with Bezier-like or per-key midpoints.
bool needsVersion8(CompNodeStruct& node, ParameterEvaluator& parameters)
{
    const int kind = node.filter ? node.filter->typeId : -1;
    if (kind == 24)
        return node.curve && node.curve->exposed;
    if (kind == 0) {
        const int mode = parameters.readParameter<int>(node, "interpmode");
        if (mode == 2)
            return true;
        if (mode == 1 && node.gradient)
            return std::any_of(node.gradient->keys.begin(), node.gradient->keys.end(),
                               [](const GradientKey& key) { return !(key.midpoint == 0.0f); });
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
        if (version < 8 && needsVersion8(*node, parameters))
            version = 8;
    }
    return version;
}

} // namespace Zelk::Cooker::Detail
