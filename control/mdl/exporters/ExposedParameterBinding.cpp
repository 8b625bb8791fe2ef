/*
 * Finds, for exposed constants, the arguments of runtime calls that take their values. One part
 * reserves each parameter name for a single constant; the other follows a linked input to the call
 * behind it, going down through instances of other graphs. Results gather in the search object:
 * bound arguments with the evaluators behind them, notes on inputs left out, and the first
 * failure, which later ones do not replace.
 */
#include "control/mdl/exporters/ExposedParameterBinding.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/nodes/MDLGraphNodeControllerMDLGraphInstance.h"
#include "control/mdl/nodes/MDLGraphNodeControllerQLMGraphInstance.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluator.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"

#include <QObject>

namespace Dyx::MDLDataControl {

// True when the constant may use its name: it has none, or no other node claimed it before. Asking
// again for the same constant stays true.
bool ExposedParameterSearch::claim(const MDLGraphNodeControllerConstant& constant)
{
    const std::string& name = constant.getOperandName();
    if (name.empty())
        return true;
    // emplace leaves an existing entry alone, so the result shows the first claimant. If node 4
    // claimed a name and node 7 asks for it, the entry still says 4, the failure names both nodes
    // and the answer is false.
    const auto owner = owners.emplace(name, constant.getUid()).first;
    if (owner->second == constant.getUid())
        return true;
    const auto node = constant.getMDLGraphNode();
    if (!failure && node)
        failure = describeNodeFailure(*node, QObject::tr("is an exposed parameter named '%1', as node %2 is: the material would "
                                                         "have one parameter for both")
                                                 .arg(QString::fromStdString(name))
                                                 .arg(owner->second));
    return false;
}

// Handles one linked input and may record several arguments, as an instanced graph can feed the
// value to more than one place. Each call ends in a bound argument, a note in skipped, a failure,
// or nothing when the node has no data.
void ExposedParameterSearch::bind(const std::string& name, const DownstreamInput& input,
                                  const std::shared_ptr<MDLGraphNodeEvaluationContext>& context,
                                  Zelk::IRay::AnnotationList annotations, bool enforceUniform,
                                  std::optional<std::int32_t> displayOrder)
{
    MDLGraphNodeController* node = input.node;
    const auto data = node ? node->getMDLGraphNode() : ModuleDataControl::ModuleNodeController::NodeBox();
    if (!data)
        return;
    const QString parameterName = QString::fromStdString(name);
    const QString inputName = QString::fromStdString(input.inputIdentifier);
    const auto leaveOut = [&](const QString& why) {
        skipped.append(describeNodeFailure(*data, QObject::tr("leaves out the exposed parameter '%1' linked to its input '%2': %3")
                                                      .arg(parameterName, inputName, why)));
    };
    // A QLM graph renders what it is given into textures: no argument of the material takes it.
    if (dynamic_cast<MDLGraphNodeControllerQLMGraphInstance*>(node)) {
        leaveOut(QObject::tr("the QLM graph's render takes it, no argument of the material"));
        return;
    }
    // The call and the referenced root are read from the evaluator below, so its evaluation has to
    // be finished first.
    const auto evaluator = MDLGraphNodeEvaluatorComponent::sGetEvaluator(Zelk::Data::NodeInstancePath(data.get()), context);
    if (evaluator)
        ModuleDataControl::ModuleNodeEvaluator::waitForEvaluation(evaluator);
    std::shared_ptr<Zelk::IRay::DefinitionInstance> call;
    std::string argument;
    if (auto* graphInstance = dynamic_cast<MDLGraphNodeControllerMDLGraphInstance*>(node)) {
        // Every input the referenced constant of that name feeds, in the instance's own
        // evaluation of the referenced graph (instances of instances the same way).
        MDLGraphNodeControllerConstant* referenced = graphInstance->getReferencedInputNodeController(input.inputIdentifier);
        const std::vector<DownstreamInput> fed = referenced ? getLinkedInputs(referenced) : std::vector<DownstreamInput>();
        // Left out rather than failed: the constant exists, but no input in the referenced graph
        // would receive the value.
        if (referenced && fed.empty()) {
            leaveOut(QObject::tr("the referenced graph's constant feeds nothing"));
            return;
        }
        const auto referencedRoot = evaluator ? evaluator->getReferencedRootEvaluator() : nullptr;
        if (referenced && referencedRoot) {
            evaluators.push_back(evaluator);
            // The outer name is passed down unchanged, so a constant that feeds two inputs in the
            // referenced graph gives two entries under the same parameter name. The annotations
            // are copied for each of them.
            for (const DownstreamInput& inner : fed)
                bind(name, inner, referencedRoot->context, annotations, enforceUniform, displayOrder);
            return;
        }
    } else if (evaluator) {
        call = evaluator->getDefinitionInstance(std::string());
        if (!call) {
            // A resource or constant node reads the value itself.
            leaveOut(QObject::tr("the node makes no call that could take it"));
            return;
        }
        const auto callParameters = call->getParametersController();
        // The connector's index serves as the parameter's position in the call, so both must have
        // the same order. A negative index means the input was not found and leaves the argument
        // empty.
        const int index = node->getInputConnectorIndex(input.inputIdentifier);
        // Read from the call itself, which makes no parameter table for a name.
        if (callParameters && index >= 0)
            argument = callParameters->getParameterName(std::size_t(index));
    }
    // Also reached by a graph instance whose referenced constant or root evaluator was not found,
    // since its call is still empty, and by a node without an evaluator.
    if (!call || argument.empty()) {
        if (!failure)
            failure = describeNodeFailure(
                *data, QObject::tr("cannot bind the exposed parameter '%1' linked to its input '%2'").arg(parameterName, inputName));
        return;
    }
    // The evaluator is stored along with the call it made, so that it stays held as long as the
    // search keeps its results.
    evaluators.push_back(evaluator);
    parameters.push_back({name, std::move(call), argument, std::move(annotations), enforceUniform, displayOrder});
}

} // namespace Dyx::MDLDataControl
