#include "tests/export/EvaluationTestSupport.h"

#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"
#include "export/MDLGraphNodeEvaluatorCache.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/values/MDLData.h"

using namespace Dyx::MDLDataControl;

namespace EvaluationTest {

void EvaluationFixture::SetUp()
{
    MDLControlFixture::SetUp();
    if (HasFatalFailure())
        return;
    Zelk::Core::ComponentsTable::instance()->add(new Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorCache);
    // Taken from the component table, so the base SetUp has to succeed before this point.
    const auto manager = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>();
    context = std::make_shared<Dyx::MDLDataControl::MDLGraphNodeEvaluationContext>(manager->getContext());
    Zelk::Core::Log::LogMgr::addDelegate(log);
}

void EvaluationFixture::TearDown()
{
    // The delegate and the context go before the base fixture takes down what they were built on.
    Zelk::Core::Log::LogMgr::removeDelegate(log);
    context.reset();
    MDLControlFixture::TearDown();
}

std::string EvaluationFixture::mdlRoot() const
{
    return VornikTest::dataDir() + "/mdl_export/mdl";
}

Zelk::Data::NodeInstancePath EvaluationFixture::pathOf(MDLGraphController* graph, unsigned int uid)
{
    MDLGraphNodeController* controller = node(graph, uid);
    // An unknown uid gives a path over a null node, not a null dereference here.
    return Zelk::Data::NodeInstancePath(controller ? controller->getMDLGraphNode().get() : nullptr);
}

std::shared_ptr<MDLGraphNodeEvaluator> EvaluationFixture::evaluator(MDLGraphController* graph, unsigned int uid) const
{
    return Dyx::MDLDataControl::MDLGraphNodeEvaluatorComponent::sGetEvaluator(pathOf(graph, uid), context);
}

std::string EvaluationFixture::argument(const std::shared_ptr<Zelk::IRay::DefinitionInstance>& instance,
                                        const std::string& name)
{
    const std::shared_ptr<Zelk::IRay::Data> value = instance ? instance->getParameterValue(name) : nullptr;
    return value ? value->toString() : "<none>";
}

std::string EvaluationFixture::callName(const std::shared_ptr<Zelk::IRay::Data>& value)
{
    // The cast of a null pointer is null as well, so an empty value and a value of another kind
    // share one answer.
    const auto* call = dynamic_cast<const Zelk::IRay::MDLCall*>(value.get());
    return call ? call->getText() : "<none>";
}

std::shared_ptr<int> EvaluationFixture::countOutputChanges(const std::shared_ptr<MDLGraphNodeEvaluator>& evaluator)
{
    // The lambda holds its own share of the counter, so a signal arriving after the caller has
    // dropped the pointer still increments a live integer.
    auto count = std::make_shared<int>(0);
    QObject::connect(evaluator.get(), &MDLGraphNodeEvaluator::signalOutputValueChanged, [count](int) { ++*count; });
    return count;
}

void EvaluationFixture::wait(const std::shared_ptr<MDLGraphNodeEvaluator>& evaluator)
{
    Dyx::ModuleDataControl::ModuleNodeEvaluator::waitForEvaluation(evaluator);
}

} // namespace EvaluationTest
