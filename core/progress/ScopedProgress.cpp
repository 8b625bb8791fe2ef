/*
 * Ties a step of a progress manager to a C++ scope: construction pushes it and destruction pops
 * it, so nested scopes pop in the reverse order of their pushes. The manager is borrowed and must
 * outlive these objects.
 */
#include "core/progress/ScopedProgress.h"

#include "core/progress/ProgressManager.h"

#include <algorithm>

namespace Zelk::Core {

ScopedProgressStep::ScopedProgressStep(const QString& message, AbstractProgressManager* manager) : manager(manager)
{
    if (manager)
        manager->pushStep(message);
}

ScopedProgressStep::~ScopedProgressStep()
{
    if (manager)
        manager->popStep();
}

void ScopedProgressStep::beginPhase(float end, const QString& message)
{
    if (manager)
        manager->beginPhase(end, message);
}

void ScopedProgressStep::setProgress(float value)
{
    if (manager)
        manager->setProgress(value);
}

bool ScopedProgressStep::tryBeginPhase(float end, const QString& message)
{
    // Without a manager nobody can cancel, so the caller is told to go on.
    if (!manager)
        return true;
    if (manager->isCancelRequested())
        return false;
    manager->beginPhase(end, message);
    return true;
}

bool ScopedProgressStep::trySetProgress(quint64 done, quint64 total)
{
    if (!manager)
        return true;
    if (manager->isCancelRequested())
        return false;
    manager->setProgress(float(done) / float(total));
    return true;
}

// The stride is a fiftieth of the total, at least 1 so that report can divide by it: 1000 items
// give 20, 30 items give 1.
ScopedProgressCounter::ScopedProgressCounter(quint64 total, const QString& message, AbstractProgressManager* manager)
    : manager(manager), stride(std::max<quint64>(total / 50, 1))
{
    if (manager)
        manager->pushStep(message);
}

ScopedProgressCounter::~ScopedProgressCounter()
{
    if (manager)
        manager->popStep();
}

void ScopedProgressCounter::advance(quint64 n)
{
    count += n;
    report();
}

void ScopedProgressCounter::setCount(quint64 n)
{
    count = n;
    report();
}

void ScopedProgressCounter::report()
{
    // Unsigned on purpose: a count set below the last tick wraps and reports at once.
    if (count - stride * tick < stride)
        return;
    // Whole strides only: with a stride of 20, a count of 45 gives tick 2, a phase end of 0.04,
    // and the next report at 60. A jump over several strides reports once. With 99 items the
    // stride is 1 and ticks pass 50, hence the cap at 1.0.
    tick = count / stride;
    if (manager)
        manager->beginPhase(std::min(double(tick) / 50.0, 1.0), QString());
}

} // namespace Zelk::Core
