#pragma once
// A progress task of range 0..100 listed with the progress handler for the lifetime of a scope.

#include "core/progress/ProgressCB.h"
#include "core/progress/ProgressTask.h"

#include <QString>

namespace Zelk::Core {

// A task of range 0..100 listed with the registered ProgressHandler (if any) while it
// lives; fractions reported through ProgressCB become percents.
class ScopedProgressTask : public ProgressCB
{
public:
    // shareOfRest: the task's share of what is left of the run (ProgressTask::setShareOfRest).
    explicit ScopedProgressTask(const QString& message, float shareOfRest = 1.0f);
    ~ScopedProgressTask() override;
    ScopedProgressTask(const ScopedProgressTask&) = delete;
    ScopedProgressTask& operator=(const ScopedProgressTask&) = delete;

    // Truncated toward zero and not clamped: 1.5 gives 150.
    void setProgress(float fraction) override;

    ProgressTask& getTask() { return task; }

private:
    ProgressTask task;
};

} // namespace Zelk::Core
