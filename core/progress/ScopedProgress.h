#pragma once
// A progress step pushed on a manager for the lifetime of a scope.

#include <QString>
#include <QtGlobal>

namespace Zelk::Core {

class AbstractProgressManager;

// Pushes a step for its lifetime; without a manager every call does nothing.
class ScopedProgressStep
{
public:
    ScopedProgressStep(const QString& message, AbstractProgressManager* manager);
    ~ScopedProgressStep();
    ScopedProgressStep(const ScopedProgressStep&) = delete;
    ScopedProgressStep& operator=(const ScopedProgressStep&) = delete;

    void beginPhase(float end, const QString& message);
    void setProgress(float value);
    // False, doing nothing, once cancellation is requested: the caller leaves its work.
    bool tryBeginPhase(float end, const QString& message);
    bool trySetProgress(quint64 done, quint64 total);

private:
    AbstractProgressManager* manager;
};

// Pushes a step for a loop over a known number of items and reports about 50 times.
class ScopedProgressCounter
{
public:
    ScopedProgressCounter(quint64 total, const QString& message, AbstractProgressManager* manager);
    ~ScopedProgressCounter();
    ScopedProgressCounter(const ScopedProgressCounter&) = delete;
    ScopedProgressCounter& operator=(const ScopedProgressCounter&) = delete;

    void advance(quint64 n);
    void setCount(quint64 n);

private:
    void report();

    AbstractProgressManager* manager;
    quint64 stride;
    quint64 tick = 0;
    quint64 count = 0;
};

} // namespace Zelk::Core
