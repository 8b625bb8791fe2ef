#pragma once
// Feeds the tasks of a ProgressHandler into a progress manager as nested steps.

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace Zelk::Core {

class AbstractProgressManager;
class ProgressHandler;
class ProgressTask;

// Feeds the tasks a ProgressHandler lists into a progress manager while it lives, as one
// figure for the run. The first listed task is the run's current step: the manager's first
// step carries its message, and its progress fills the step's part of the run, which starts
// where the previous step ended and takes the task's share of what is left
// (ProgressTask::getShareOfRest), so that the figure rises from step to step to 100 % and
// the line stays between steps. The tasks listed after it become nested steps, each with its
// task's message and, as its progress, the task's value within its range (a task of an empty
// range, a busy indicator, stays at 0). When the tasks change, the nested steps from the first
// one that differs are popped and pushed again. The feed should be the manager's only user; it
// pops its steps when it ends.
class ProgressTaskFeed : public QObject
{
    Q_OBJECT

public:
    ProgressTaskFeed(ProgressHandler& handler, AbstractProgressManager& manager);
    ~ProgressTaskFeed() override;
    ProgressTaskFeed(const ProgressTaskFeed&) = delete;
    ProgressTaskFeed& operator=(const ProgressTaskFeed&) = delete;

private:
    struct Step
    {
        const ProgressTask* task = nullptr;
        QString message;
        float progress = 0.0f;
        float shareOfRest = 1.0f;
    };

    void onTaskAdded(const QPointer<ProgressTask>& task);
    void onTaskRemoved(const QPointer<ProgressTask>& task);
    // Under the lock: brings the manager's steps in line with the listed tasks.
    void sync();
    std::vector<Step> listedSteps() const;
    void popTo(std::size_t count);
    // The run's step becomes the task's, in the part of the run after the previous step.
    void startRunStep(const Step& step);
    // The run's step shows its task's progress within its part of the run.
    void showRunProgress();

    AbstractProgressManager& manager;
    // Tasks may report from the thread that made them.
    QMutex mutex;
    std::vector<QPointer<ProgressTask>> listed;
    std::vector<Step> pushed;
    // The part of the run the current step fills.
    float runStart = 0.0f;
    float runEnd = 0.0f;
};

} // namespace Zelk::Core
