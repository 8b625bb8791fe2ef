/*
 * Lists a task with the registered progress handler from construction to destruction, and turns
 * reported fractions into the task's percents.
 */
#include "core/progress/ScopedProgressTask.h"

#include "core/components/ComponentsTable.h"
#include "core/progress/ProgressHandler.h"

namespace Zelk::Core {

ScopedProgressTask::ScopedProgressTask(const QString& message, float shareOfRest) : task(0, 100)
{
    task.setRange(0, 100);
    // Message and share are set before addTask, so whoever hears of the task finds both in place.
    task.setMessage(message);
    task.setShareOfRest(shareOfRest);
    if (const QSharedPointer<ProgressHandler> handler = ComponentsTable::get<ProgressHandler>())
        handler->addTask(&task);
}

ScopedProgressTask::~ScopedProgressTask()
{
    // The handler was given the member's address, so the task is unlisted before that member is
    // destroyed.
    if (const QSharedPointer<ProgressHandler> handler = ComponentsTable::get<ProgressHandler>())
        handler->removeTask(&task);
}

void ScopedProgressTask::setProgress(float fraction)
{
    task.setProgress(int(fraction * 100.0f));
}

} // namespace Zelk::Core
