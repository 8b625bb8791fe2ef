#include "control/module/ModuleNodeEvaluator.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <unordered_set>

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

void collectUpstream(std::vector<ModuleNodeEvaluator::SPtr>& list, std::unordered_set<const ModuleNodeEvaluator*>& listed,
                     const ModuleNodeEvaluator::SPtr& evaluator)
{
    for (const ModuleNodeEvaluator::SPtr& input : evaluator->getInputEvaluators()) {
        if (!input || !listed.insert(input.get()).second)
            continue;
        list.push_back(input);
        collectUpstream(list, listed, input);
    }
}

} // namespace

void collectInputEvaluators(std::vector<ModuleNodeEvaluator::SPtr>& list, const ModuleNodeEvaluator::SPtr& evaluator)
{
    collectInputEvaluators(list, std::vector<ModuleNodeEvaluator::SPtr>{evaluator});
}

void collectInputEvaluators(std::vector<ModuleNodeEvaluator::SPtr>& list, const std::vector<ModuleNodeEvaluator::SPtr>& evaluators)
{
    // A set of what the list holds: a graph's evaluators are thousands, and a scan of the
    // list per input made the walk quadratic.
    std::unordered_set<const ModuleNodeEvaluator*> listed;
    listed.reserve(list.size());
    for (const ModuleNodeEvaluator::SPtr& entry : list)
        listed.insert(entry.get());
    for (const ModuleNodeEvaluator::SPtr& evaluator : evaluators)
        if (evaluator)
            collectUpstream(list, listed, evaluator);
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
