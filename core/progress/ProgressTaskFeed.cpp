#include "core/progress/ProgressTaskFeed.h"

#include "core/progress/ProgressHandler.h"
#include "core/progress/ProgressManager.h"
#include "core/progress/ProgressTask.h"

#include <QMutexLocker>

#include <algorithm>

namespace Zelk::Core {

namespace {

float fractionOf(const ProgressTask& task)
{
    if (task.getMaximum() <= task.getMinimum())
        return 0.0f;
    const float fraction = static_cast<float>(task.getValue() - task.getMinimum())
                         / static_cast<float>(task.getMaximum() - task.getMinimum());
    return std::clamp(fraction, 0.0f, 1.0f);
}

bool sameStep(const auto& a, const auto& b)
{
    return a.task == b.task && a.message == b.message;
}

} // namespace

ProgressTaskFeed::ProgressTaskFeed(ProgressHandler& handler, AbstractProgressManager& target)
    : manager(target)
{
    // Direct: the handler's thread may run no event loop.
    connect(&handler, &ProgressHandler::taskAdded, this, &ProgressTaskFeed::onTaskAdded, Qt::DirectConnection);
    connect(&handler, &ProgressHandler::taskRemoved, this, &ProgressTaskFeed::onTaskRemoved, Qt::DirectConnection);
}

ProgressTaskFeed::~ProgressTaskFeed()
{
    QMutexLocker lock(&mutex);
    for (const QPointer<ProgressTask>& task : listed)
        if (task)
            disconnect(task.data(), nullptr, this, nullptr);
    popTo(0);
}

void ProgressTaskFeed::onTaskAdded(const QPointer<ProgressTask>& task)
{
    if (!task)
        return;
    QMutexLocker lock(&mutex);
    if (std::find(listed.begin(), listed.end(), task) == listed.end()) {
        const auto changed = [this] {
            QMutexLocker changeLock(&mutex);
            sync();
        };
        connect(task.data(), &ProgressTask::progressChanged, this, changed, Qt::DirectConnection);
        connect(task.data(), &ProgressTask::messageChanged, this, changed, Qt::DirectConnection);
        connect(task.data(), &ProgressTask::rangeChanged, this, changed, Qt::DirectConnection);
    }
    listed.push_back(task);
    sync();
}

void ProgressTaskFeed::onTaskRemoved(const QPointer<ProgressTask>& task)
{
    QMutexLocker lock(&mutex);
    const auto entry = std::find(listed.begin(), listed.end(), task);
    if (entry == listed.end())
        return;
    listed.erase(entry);
    if (task && std::find(listed.begin(), listed.end(), task) == listed.end())
        disconnect(task.data(), nullptr, this, nullptr);
    sync();
}

std::vector<ProgressTaskFeed::Step> ProgressTaskFeed::listedSteps() const
{
    std::vector<Step> steps;
    for (const QPointer<ProgressTask>& task : listed)
        if (task)
            steps.push_back({task.data(), task->getMessage(), fractionOf(*task), task->getShareOfRest()});
    return steps;
}

void ProgressTaskFeed::sync()
{
    const std::vector<Step> wanted = listedSteps();
    if (wanted.empty()) {
        // Between two steps of the run the line stays, at the end of the step that ended.
        if (!pushed.empty() && pushed.front().task) {
            popTo(1);
            pushed.front().task = nullptr;
            pushed.front().progress = 1.0f;
            showRunProgress();
        }
        return;
    }
    if (pushed.empty() || !sameStep(pushed.front(), wanted.front())) {
        popTo(1);
        popped.clear();
        startRunStep(wanted.front());
    }
    std::size_t same = 1;
    while (same < pushed.size() && same < wanted.size() && sameStep(pushed[same], wanted[same])
           && pushed[same].progress == wanted[same].progress)
        ++same;
    const bool runMoved = pushed.front().progress != wanted.front().progress;
    if (!runMoved && same == pushed.size() && same == wanted.size())
        return;
    if (runMoved) {
        // The manager sets the innermost step only: the run's step is that once the nested
        // ones are popped, and they are pushed again after it.
        popTo(1);
        popped.clear();
        pushed.front().progress = wanted.front().progress;
        showRunProgress();
        same = 1;
    } else if (same + 1 == pushed.size() && same + 1 == wanted.size() && sameStep(pushed[same], wanted[same])) {
        // Only the innermost step's progress moved: the manager sets it in place.
        pushed[same].progress = wanted[same].progress;
        manager.setProgress(shownProgress(pushed[same]));
        return;
    }
    popTo(same);
    for (std::size_t index = same; index < wanted.size(); ++index)
        pushNested(wanted[index]);
}

void ProgressTaskFeed::pushNested(Step step)
{
    const std::size_t level = pushed.size();
    // What the levels below this one did belongs to the step this one follows or replaces.
    if (popped.size() > level + 1)
        popped.resize(level + 1);
    if (level < popped.size() && sameStep(popped[level], step)) {
        step.start = popped[level].start;
        step.end = popped[level].end;
    } else {
        step.start = level < popped.size() ? popped[level].end : 0.0f;
        step.end = step.start + (1.0f - step.start) * std::clamp(step.shareOfRest, 0.0f, 1.0f);
    }
    manager.pushStep(step.message);
    if (shownProgress(step) > 0.0f)
        manager.setProgress(shownProgress(step));
    pushed.push_back(step);
}

void ProgressTaskFeed::startRunStep(const Step& step)
{
    const bool first = pushed.empty();
    runStart = first ? 0.0f : runEnd;
    runEnd = runStart + (1.0f - runStart) * std::clamp(step.shareOfRest, 0.0f, 1.0f);
    if (first)
        manager.pushStep(step.message);
    // The phase starts at the end of the one before it (0 for the first) and takes the message.
    manager.beginPhase(runEnd, step.message);
    Step started = step;
    started.progress = 0.0f;
    if (first)
        pushed.push_back(started);
    else
        pushed.front() = started;
}

void ProgressTaskFeed::showRunProgress()
{
    manager.setProgress(runStart + (runEnd - runStart) * pushed.front().progress);
}

void ProgressTaskFeed::popTo(std::size_t count)
{
    if (pushed.size() <= count)
        return;
    while (pushed.size() > count) {
        manager.popStep();
        if (pushed.size() > 1) {
            const std::size_t level = pushed.size() - 1;
            if (popped.size() <= level)
                popped.resize(level + 1);
            popped[level] = pushed.back();
        }
        pushed.pop_back();
    }
    // A pop counts the popped step's phase as done: the step left innermost shows its own again.
    if (pushed.size() == 1)
        showRunProgress();
    else if (!pushed.empty())
        manager.setProgress(shownProgress(pushed.back()));
}

} // namespace Zelk::Core
