#include "control/module/ModuleNodeEvaluator.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>

namespace Dyx::ModuleDataControl {

ModuleNodeEvaluationContext::~ModuleNodeEvaluationContext() = default;

ModuleNodeEvaluator::ModuleNodeEvaluator(const std::shared_ptr<ModuleNodeEvaluationContext>& context_,
                                         const Zelk::Data::NodeInstancePath& nodePath_)
    : context(context_)
    , nodePath(nodePath_)
{
    Zelk::Data::BaseObject* target = nodePath.node.get();
    if (target && target->isInDataTree())
        node = dynamic_cast<MDLData::Content::MDLGraphNode*>(target);
}

ModuleNodeEvaluator::~ModuleNodeEvaluator() = default;

std::shared_ptr<void> ModuleNodeEvaluator::getExtraData() const
{
    return {};
}

void ModuleNodeEvaluator::waitForEvaluation(const SPtr& evaluator)
{
    if (!evaluator)
        return;
    waitForEvaluators({evaluator});
}

namespace {

std::atomic<std::uint64_t> waitSleeps{0};

bool contains(const std::vector<ModuleNodeEvaluator::SPtr>& list, const ModuleNodeEvaluator* evaluator)
{
    return std::any_of(list.begin(), list.end(),
                       [evaluator](const ModuleNodeEvaluator::SPtr& listed) { return listed.get() == evaluator; });
}

} // namespace

void collectInputEvaluators(std::vector<ModuleNodeEvaluator::SPtr>& list, const ModuleNodeEvaluator::SPtr& evaluator)
{
    if (!evaluator)
        return;
    for (const ModuleNodeEvaluator::SPtr& input : evaluator->getInputEvaluators()) {
        if (!input || contains(list, input.get()))
            continue;
        list.push_back(input);
        collectInputEvaluators(list, input);
    }
}

void waitForEvaluators(const std::vector<ModuleNodeEvaluator::SPtr>& evaluators)
{
    // Gathered once: evaluators that appear upstream while waiting are not waited for.
    std::vector<ModuleNodeEvaluator::SPtr> list;
    for (const ModuleNodeEvaluator::SPtr& evaluator : evaluators) {
        if (!evaluator)
            continue;
        collectInputEvaluators(list, evaluator);
        list.push_back(evaluator);
    }
    const auto pending = [&list] {
        return std::any_of(list.begin(), list.end(),
                           [](const ModuleNodeEvaluator::SPtr& evaluator) { return evaluator->isEvaluationPending(); });
    };
    // Pending work ends through an event of this thread (a timer, a posted result): the
    // thread sleeps until the next one arrives and looks again after delivering it.
    constexpr QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
    while (pending()) {
        QCoreApplication::processEvents(flags);
        if (!pending())
            break;
        QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
        waitSleeps.fetch_add(1, std::memory_order_relaxed);
    }
}

std::uint64_t evaluationWaitSleepCount()
{
    return waitSleeps.load(std::memory_order_relaxed);
}

} // namespace Dyx::ModuleDataControl
