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

// Feeds the tasks a ProgressHandler lists into a progress manager while it lives: the tasks
// in order of arrival become nested steps, each with its task's message and, as its progress,
// the task's value within its range (a task of an empty range, a busy indicator, stays at 0).
// When the tasks change, the steps from the first one that differs are popped and pushed
// again. The feed should be the manager's only user; it pops its steps when it ends.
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
    };

    void onTaskAdded(const QPointer<ProgressTask>& task);
    void onTaskRemoved(const QPointer<ProgressTask>& task);
    // Under the lock: brings the manager's steps in line with the listed tasks.
    void sync();
    std::vector<Step> listedSteps() const;
    void popTo(std::size_t count);

    AbstractProgressManager& manager;
    // Tasks may report from the thread that made them.
    QMutex mutex;
    std::vector<QPointer<ProgressTask>> listed;
    std::vector<Step> pushed;
};

} // namespace Zelk::Core
