/*
 * Turns an MDL graph into the single material request that the MDLE generation takes. A
 * breadth-first walk from the root finds the exposed constants, each one is claimed by name and
 * bound to the inputs it feeds, and the resulting parameters join the root's instance and the
 * graph's identifier. The caller's search must live until the module is made, since it owns the
 * evaluators behind the parameters' calls.
 */
#include "control/mdl/exporters/MDLEMaterialRequest.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/checks/DownstreamInputs.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluator.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <deque>
#include <unordered_set>
#include <vector>

namespace Dyx::MDLDataControl {

namespace {

std::vector<MDLGraphNodeControllerConstant*> findExposedConstants(MDLGraphController* graph)
{
    std::vector<MDLGraphNodeControllerConstant*> constants;
    auto* root = graph->getRootNodeController();
    if (!root)
        return constants;
    const auto nodeCount = static_cast<std::size_t>(graph->getNodeControllers().size());
    constants.reserve(nodeCount);
    std::unordered_set<const Zelk::QLMDataControl::BaseNodeController*> visited;
    visited.reserve(nodeCount);
    std::deque<Zelk::QLMDataControl::BaseNodeController*> queue{root};
    while (!queue.empty()) {
        auto* node = queue.front();
        queue.pop_front();
        // Nodes are marked when taken, not when queued: one feeding three inputs is queued three
        // times and handled once.
        if (!visited.insert(node).second)
            continue;
        if (auto* constant = dynamic_cast<MDLGraphNodeControllerConstant*>(node); constant && constant->isExposed()) {
            constants.push_back(constant);
            // The walk stops here: with root <- A <- B, both exposed, only A is listed unless B
            // also reaches the root another way.
            continue;
        }
        for (const auto* input : node->getInputConnectors())
            if (const auto* output = input->getConnectedOutput())
                queue.push_back(output->getOwner());
    }
    return constants;
}

} // namespace

ExposedParameterSearch findExposedParameters(MDLGraphController* graph,
                                             const std::shared_ptr<MDLGraphNodeEvaluationContext>& context)
{
    ExposedParameterSearch search;
    if (!graph)
        return search;
    for (MDLGraphNodeControllerConstant* constant : findExposedConstants(graph)) {
        // A refused constant binds nothing, but the loop goes on: the caller learns of the refusal
        // from search.failure.
        if (!search.claim(*constant))
            continue;
        const bool enforceUniform = constant->getTypeModifier() == MDLData::Content::UniformTypeModifier;
        // A constant feeding two inputs is bound twice under the same name.
        for (const DownstreamInput& downstream : getLinkedInputs(constant))
            search.bind(constant->getOperandName(), downstream, context, {}, enforceUniform);
    }
    return search;
}

Zelk::IRay::MaterialToGenerate makeMaterialToGenerate(const std::shared_ptr<MDLGraphNodeEvaluator>& rootEvaluator,
                                                      ExposedParameterSearch& search)
{
    Zelk::IRay::MaterialToGenerate material;
    // The caller's search is left untouched here; past this point it is replaced whole.
    if (!rootEvaluator)
        return material;
    const auto* node = rootEvaluator->getNodeController();
    auto* graph = node ? dynamic_cast<MDLGraphController*>(node->getGraphController()) : nullptr;
    material.instance = rootEvaluator->getDefinitionInstance(std::string());
    search = findExposedParameters(graph, rootEvaluator->context);
    // Copied, so the search keeps its own list.
    material.exposedParameters = search.parameters;
    if (graph)
        material.name = graph->getIdentifier().toStdString();
    return material;
}

} // namespace Dyx::MDLDataControl
