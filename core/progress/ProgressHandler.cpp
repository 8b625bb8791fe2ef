/*
 * Keeps running tasks as raw pointers in the order they were added and signals each addition and
 * successful removal.
 */
#include "core/progress/ProgressHandler.h"

#include <QMetaType>

namespace Zelk::Core {

ProgressHandler::ProgressHandler() : QObject(nullptr)
{
    // Lets the signals cross threads through queued connections.
    qRegisterMetaType<QPointer<Zelk::Core::ProgressTask>>("QPointer<Zelk::Core::ProgressTask>");
}

void ProgressHandler::addTask(ProgressTask* task)
{
    if (!task)
        return;
    // Duplicates are kept, so a task added twice needs two removals.
    tasks.append(task);
    emit taskAdded(QPointer<ProgressTask>(task));
}

void ProgressHandler::removeTask(ProgressTask* task)
{
    if (!tasks.removeOne(task))
        return;
    emit taskRemoved(QPointer<ProgressTask>(task));
}

bool ProgressHandler::hasTask(ProgressTask* task) const
{
    return tasks.contains(task);
}

ProgressTask* ProgressHandler::lastTask() const
{
    // Null means the list is empty, since addTask refuses null.
    return tasks.isEmpty() ? nullptr : tasks.last();
}

} // namespace Zelk::Core
