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
// task's message; nested tasks that follow each other under one step of unchanged progress
// share its span as the run's steps share the run (each starts where the one before it ended
// and takes its share of what is left), and a nested step's progress is its task's value
// within its range mapped into its part (a task of an empty range, a busy indicator, stays at
// its start). When the tasks change, the nested steps from the first one that differs are
// popped and pushed again. The feed should be the manager's only user; it pops its steps when
// it ends.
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
        // A nested step's part of its parent's span.
        float start = 0.0f;
        float end = 1.0f;
    };

    void onTaskAdded(const QPointer<ProgressTask>& task);
    void onTaskRemoved(const QPointer<ProgressTask>& task);
    // Under the lock: brings the manager's steps in line with the listed tasks.
    void sync();
    std::vector<Step> listedSteps() const;
    void popTo(std::size_t count);
    // Pushes a nested step at the next level, in its part of the parent's span.
    void pushNested(Step step);
    // The part of the parent's span a nested step of the progress shows.
    static float shownProgress(const Step& step) { return step.start + (step.end - step.start) * step.progress; }
    // The run's step becomes the task's, in the part of the run after the previous step.
    void startRunStep(const Step& step);
    // The run's step shows its task's progress within its part of the run.
    void showRunProgress();

    AbstractProgressManager& manager;
    // Tasks may report from the thread that made them.
    QMutex mutex;
    std::vector<QPointer<ProgressTask>> listed;
    std::vector<Step> pushed;
    // By level, the nested step last popped there: the next one at that level starts where it
    // ended, or takes its part again when it is the same. Forgotten when the level above changes.
    std::vector<Step> popped;
    // The part of the run the current step fills.
    float runStart = 0.0f;
    float runEnd = 0.0f;
};

} // namespace Zelk::Core
