/*
 * Builds the request for one generated material from the evaluator of its root node. A walk up the
 * graph first collects the exposed constants; each is then matched, link by link, with the call
 * parameter it feeds, which means waiting for the evaluation of the node at the other end. The
 * evaluation context of the root evaluator is used for those nodes too, so instance and parameters
 * come from the same evaluation.
 */
#include "mdl/control/MDLEMaterialRequest.h"

#include "mdl/content/MDLGraph.h"
#include "mdl/control/DownstreamInputs.h"
#include "mdl/control/MDLGraphController.h"
#include "mdl/control/MDLGraphNodeControllerConstant.h"
#include "mdl/control/MDLGraphNodeEvaluatorComponent.h"
#include "mdl/sdk/DefinitionInstance.h"
#include "mdl/sdk/ParametersController.h"
#include "qlm/control/controllers/ConnectorControllers.h"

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
        // Nodes are marked when they leave the queue, so one that feeds several inputs may be
        // queued more than once but is handled once. This also ends the walk when links form a
        // cycle.
        if (!visited.insert(node).second)
            continue;
        if (auto* constant = dynamic_cast<MDLGraphNodeControllerConstant*>(node); constant && constant->isExposed()) {
            constants.push_back(constant);
            continue;
        }
        for (const auto* input : node->getInputConnectors())
            if (const auto* output = input->getConnectedOutput())
                queue.push_back(output->getOwner());
    }
    return constants;
}

} // namespace

std::list<Zelk::IRay::ExposedParameter> findExposedParameters(
    MDLGraphController* graph, const std::shared_ptr<MDLGraphNodeEvaluationContext>& context)
{
    std::list<Zelk::IRay::ExposedParameter> parameters;
    if (!graph)
        return parameters;
    for (MDLGraphNodeControllerConstant* constant : findExposedConstants(graph)) {
        const std::string name = constant->getOperandName();
        const bool enforceUniform = constant->getTypeModifier() == MDLData::Content::UniformTypeModifier;
        for (const DownstreamInput& downstream : getLinkedInputs(constant)) {
            // The connector index is also the index into the call's parameter table below, so both
            // have to keep the same order: the input at index 2 is bound to the name in table
            // entry 2.
            const int index = downstream.node->getInputConnectorIndex(downstream.inputIdentifier);
            if (index < 0)
                continue;
            const auto evaluator = MDLGraphNodeEvaluatorComponent::sGetEvaluator(
                Zelk::Data::NodeInstancePath(downstream.node->getData().get()), context);
            if (!evaluator)
                continue;
            // Has to come before the definition instance is read, because that instance is a
            // result of the evaluation.
            ModuleDataControl::ModuleNodeEvaluator::waitForEvaluation(evaluator);
            const auto call = evaluator->getDefinitionInstance(std::string());
            const auto callParameters = call ? call->getParametersController() : nullptr;
            // Guards the table access: with three parameters, index 3 is skipped instead of read
            // past the end.
            if (!callParameters || static_cast<std::size_t>(index) >= callParameters->getParameterTable().size())
                continue;
            parameters.push_back(
                {name, call, callParameters->getParameterTable()[static_cast<std::size_t>(index)]->name, {}, enforceUniform});
        }
    }
    return parameters;
}

Zelk::IRay::MaterialToGenerate makeMaterialToGenerate(const std::shared_ptr<MDLGraphNodeEvaluator>& rootEvaluator)
{
    Zelk::IRay::MaterialToGenerate material;
    if (!rootEvaluator)
        return material;
    const auto* node = rootEvaluator->getNodeController();
    // Stays null when the root has no controller or its graph is of another kind. The request then
    // has an instance but no exposed parameters, and its name is left unset.
    auto* graph = node ? dynamic_cast<MDLGraphController*>(node->getGraphController()) : nullptr;
    const std::shared_ptr<MDLGraphNodeEvaluationContext> context = rootEvaluator->context;
    material.instance = rootEvaluator->getDefinitionInstance(std::string());
    material.exposedParameters = findExposedParameters(graph, context);
    if (graph)
        material.name = graph->getIdentifier().toStdString();
    return material;
}

} // namespace Dyx::MDLDataControl
