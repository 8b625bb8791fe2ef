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
            steps.push_back({task.data(), task->getMessage(), fractionOf(*task)});
    return steps;
}

void ProgressTaskFeed::sync()
{
    const std::vector<Step> wanted = listedSteps();
    std::size_t same = 0;
    while (same < pushed.size() && same < wanted.size() && sameStep(pushed[same], wanted[same])
           && pushed[same].progress == wanted[same].progress)
        ++same;
    if (same == pushed.size() && same == wanted.size())
        return;
    // Only the innermost step's progress moved: the manager sets it in place.
    const bool innermostMoved = same + 1 == pushed.size() && same + 1 == wanted.size() && sameStep(pushed[same], wanted[same]);
    if (innermostMoved) {
        manager.setProgress(wanted[same].progress);
        pushed[same].progress = wanted[same].progress;
        return;
    }
    popTo(same);
    for (std::size_t index = same; index < wanted.size(); ++index) {
        manager.pushStep(wanted[index].message);
        if (wanted[index].progress > 0.0f)
            manager.setProgress(wanted[index].progress);
        pushed.push_back(wanted[index]);
    }
}

void ProgressTaskFeed::popTo(std::size_t count)
{
    if (pushed.size() <= count)
        return;
    while (pushed.size() > count) {
        manager.popStep();
        pushed.pop_back();
    }
    // A pop counts the popped step's phase as done: the step left innermost shows its own again.
    if (!pushed.empty())
        manager.setProgress(pushed.back().progress);
}

} // namespace Zelk::Core
