#include "control/mdl/exporters/MDLGraphExportData.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/checks/DownstreamInputs.h"
#include "control/mdl/parameters/MDLAnnotationListController.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <vector>

namespace Dyx::MDLDataControl {

namespace {

// Depth first upstream from the node, links in connector then link order; a constant is
// listed when exposed and its inputs are followed like any other node's.
void collectExposedConstants(Zelk::QLMDataControl::BaseNodeController* node,
                             std::unordered_set<const Zelk::QLMDataControl::BaseNodeController*>& visited,
                             std::vector<MDLGraphNodeControllerConstant*>& result)
{
    if (!node || !visited.insert(node).second)
        return;
    if (auto* constant = dynamic_cast<MDLGraphNodeControllerConstant*>(node); constant && constant->isExposed())
        result.push_back(constant);
    for (const auto* input : node->getInputConnectors())
        for (const auto* linked : input->getLinkedConnectors())
            collectExposedConstants(linked->getOwner(), visited, result);
}

bool compareUiOrder(const Zelk::IRay::ExposedParameter& a, const Zelk::IRay::ExposedParameter& b)
{
    return a.displayOrder && b.displayOrder && *a.displayOrder < *b.displayOrder;
}

int modifierOf(const MDLGraphNodeControllerConstant& constant)
{
    const int bits = constant.getOutputTypeModifier(0);
    if (bits & MDLData::Content::UniformTypeModifier)
        return MDLData::Content::UniformTypeModifier;
    return (bits & MDLData::Content::VaryingTypeModifier) ? MDLData::Content::VaryingTypeModifier : 0;
}

} // namespace

Zelk::IRay::AnnotationList makeAnnotationDescs(const MDLAnnotationListController* list)
{
    Zelk::IRay::AnnotationList descs;
    const auto* annotations = list ? list->getAnnotationList().get() : nullptr;
    if (!annotations)
        return descs;
    for (const auto* element : *annotations) {
        const auto* annotation = static_cast<const MDLData::Content::MDLAnnotation*>(element);
        Zelk::IRay::AnnotationDesc desc{Zelk::IRay::toDBName(annotation->mdlPath.value()), {}};
        // Read from the operand itself: a controller would watch five of its attributes for a
        // moment, and the export reads the annotations of every exposed constant.
        for (auto* item : annotation->operands) {
            auto* operand = static_cast<MDLData::Content::MDLOperandBase*>(item);
            desc.arguments.push_back({operand->name.value(), createIRayDataFromOperand(*operand)});
        }
        descs.push_back(std::move(desc));
    }
    return descs;
}

MDLGraphExportData::MDLGraphExportData(const GraphBox& graph_, const std::shared_ptr<MDLGraphNodeEvaluationContext>& context)
    : graph(graph_)
{
    evaluateRoot(context);
    collectExposedParameters(context);
    if (const auto* controller = getGraphController())
        annotations = makeAnnotationDescs(controller->getAnnotationListController().get());
    instance = rootEvaluator ? rootEvaluator->getDefinitionInstance(std::string()) : nullptr;
    failure = findEvaluatorFailure(rootEvaluator);
    if (!failure)
        failure = search.failure;
}

MDLGraphExportData::~MDLGraphExportData() = default;
MDLGraphExportData::MDLGraphExportData(const MDLGraphExportData&) = default;
MDLGraphExportData& MDLGraphExportData::operator=(const MDLGraphExportData&) = default;

MDLGraphController* MDLGraphExportData::getGraphController() const
{
    return graph ? MDLGraphController::sGetController(graph) : nullptr;
}

bool MDLGraphExportData::releaseEvaluators()
{
    // The record's evaluators, then everything upstream of them (one listed twice only
    // holds its objects twice).
    std::vector<ModuleDataControl::ModuleNodeEvaluator::SPtr> evaluators(search.evaluators.begin(), search.evaluators.end());
    if (rootEvaluator)
        evaluators.push_back(rootEvaluator);
    ModuleDataControl::collectInputEvaluators(evaluators, std::vector<ModuleDataControl::ModuleNodeEvaluator::SPtr>(evaluators));
    HeldRuntimeObjects objects;
    for (const auto& evaluator : evaluators) {
        const auto* node = dynamic_cast<const MDLGraphNodeEvaluator*>(evaluator.get());
        if (!node || !node->collectHeldObjects(objects))
            return false;
    }
    held.calls.insert(held.calls.end(), std::make_move_iterator(objects.calls.begin()),
                      std::make_move_iterator(objects.calls.end()));
    held.resources.insert(held.resources.end(), std::make_move_iterator(objects.resources.begin()),
                          std::make_move_iterator(objects.resources.end()));
    rootEvaluator.reset();
    search.evaluators.clear();
    return true;
}

void MDLGraphExportData::releaseCalls()
{
    const auto unneeded = [](const std::shared_ptr<Zelk::IRay::DefinitionInstance>& call) {
        return !call || !call->holdsResources();
    };
    if (unneeded(instance))
        instance.reset();
    std::erase_if(held.calls, unneeded);
    // Assigned empty: a cleared list keeps its storage.
    search = {};
    parameters = {};
    annotations = {};
}

bool MDLGraphExportData::evaluateRoot(const std::shared_ptr<MDLGraphNodeEvaluationContext>& context)
{
    const auto* controller = getGraphController();
    const auto* root = controller ? controller->getRootNodeController() : nullptr;
    if (!root)
        return false;
    rootEvaluator = MDLGraphNodeEvaluatorComponent::sGetEvaluator(Zelk::Data::NodeInstancePath(root->getData().get()), context);
    ModuleDataControl::ModuleNodeEvaluator::waitForEvaluation(rootEvaluator);
    return true;
}

void MDLGraphExportData::collectExposedParameters(const std::shared_ptr<MDLGraphNodeEvaluationContext>& context)
{
    const auto* controller = getGraphController();
    auto* root = controller ? controller->getRootNodeController() : nullptr;
    if (!root)
        return;
    // A set: the graph's nodes are many, and the walk meets most of them.
    std::unordered_set<const Zelk::QLMDataControl::BaseNodeController*> visited;
    std::vector<MDLGraphNodeControllerConstant*> constants;
    collectExposedConstants(root, visited, constants);
    if (constants.empty())
        return;

    const std::vector<MDLGraphNodeController*> inputOrder = controller->getInputNodeControllers();
    int nextOrder = static_cast<int>(inputOrder.size());
    int unnamedCount = 0;
    for (MDLGraphNodeControllerConstant* constant : constants) {
        if (constant->getOutputConnectors().isEmpty() || !constant->getOutputConnectors().constFirst()
            || !search.claim(*constant))
            continue;
        const auto found = std::find_if(inputOrder.begin(), inputOrder.end(), [constant](const MDLGraphNodeController* input) {
            return input && input->getUid() == constant->getUid();
        });
        // Made once per constant. The module declares a parameter with the annotations of the
        // first entry of its name, and a named constant's entries all have its name (no other
        // constant has it, see claim): once one is bound, the others carry just the display
        // order that the sort below reads. An unnamed constant's entries are named apart,
        // each a parameter of its own. The order's annotation is made by the generation,
        // for the declared entries only.
        const Zelk::IRay::AnnotationList constantDescs = makeAnnotationDescs(constant->getAnnotationListController().get());
        const bool named = !constant->getOperandName().empty();
        bool declared = false;
        for (const DownstreamInput& downstream : getLinkedInputs(constant)) {
            std::string name = named ? constant->getOperandName() : "param_" + std::to_string(++unnamedCount);
            const int order = found != inputOrder.end() ? static_cast<int>(found - inputOrder.begin()) : nextOrder++;
            const std::size_t bound = search.parameters.size();
            search.bind(name, downstream, context, declared ? Zelk::IRay::AnnotationList() : constantDescs,
                        modifierOf(*constant) == MDLData::Content::UniformTypeModifier, order);
            declared = declared || (named && search.parameters.size() > bound);
        }
    }
    // Moved: a package's records would otherwise hold each parameter and its annotations twice.
    parameters = QList<Zelk::IRay::ExposedParameter>(std::make_move_iterator(search.parameters.begin()),
                                                     std::make_move_iterator(search.parameters.end()));
    search.parameters.clear();
    // Stable, so that equal orders (one constant feeding several nodes) keep walk order.
    std::stable_sort(parameters.begin(), parameters.end(), compareUiOrder);
}

} // namespace Dyx::MDLDataControl
