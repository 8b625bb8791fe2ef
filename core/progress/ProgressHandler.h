#pragma once
// The list of running progress tasks, found in the component registry.

#include "core/progress/ProgressTask.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace Zelk::Core {

// The running tasks, found in the component registry. It neither owns nor watches them:
// whoever adds a task removes it before destroying it.
class ProgressHandler : public QObject
{
    Q_OBJECT

public:
    ProgressHandler();

    void addTask(ProgressTask* task);
    void removeTask(ProgressTask* task);
    bool hasTask(ProgressTask* task) const;
    ProgressTask* lastTask() const;

signals:
    void taskAdded(QPointer<Zelk::Core::ProgressTask> task);
    void taskRemoved(QPointer<Zelk::Core::ProgressTask> task);

private:
    QList<ProgressTask*> tasks;
};

} // namespace Zelk::Core

Q_DECLARE_METATYPE(QPointer<Zelk::Core::ProgressTask>)
