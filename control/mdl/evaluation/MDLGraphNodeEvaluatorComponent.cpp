/*
 * Passes a request for an evaluator on to the component found in the components table, so callers
 * depend on the abstract service alone.
 */
#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"

#include "core/components/ComponentsTable.h"

namespace Dyx::MDLDataControl {

MDLGraphNodeEvaluatorComponent::MDLGraphNodeEvaluatorComponent()
    : QObject(nullptr)
{
}

MDLGraphNodeEvaluatorComponent::~MDLGraphNodeEvaluatorComponent() = default;

std::shared_ptr<MDLGraphNodeEvaluator> MDLGraphNodeEvaluatorComponent::sGetEvaluator(
    const Zelk::Data::NodeInstancePath& nodePath, const std::shared_ptr<MDLGraphNodeEvaluationContext>& context)
{
    // The lookup takes the registry's lock; the component runs without it.
    const QSharedPointer<MDLGraphNodeEvaluatorComponent> component =
        Zelk::Core::ComponentsTable::get<MDLGraphNodeEvaluatorComponent>();
    if (!component)
        return {};
    // The shared pointer held here keeps the component alive during the call, even if it leaves
    // the table meanwhile.
    return component->getEvaluator(nodePath, context);
}

} // namespace Dyx::MDLDataControl
