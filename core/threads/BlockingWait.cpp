#include "core/threads/BlockingWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMutex>
#include <QTimer>
#include <QWaitCondition>

namespace Zelk::Core {

void sleepMilliseconds(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // Nothing wakes the condition: the wait ends at its timeout.
    QMutex mutex;
    QWaitCondition never;
    mutex.lock();
    never.wait(&mutex, QDeadlineTimer(milliseconds));
    mutex.unlock();
}

bool waitUntil(const std::function<bool()>& condition, uint32_t stepMilliseconds, uint32_t timeoutMilliseconds)
{
    if (!condition)
        return false;
    if (condition())
        return true;
    uint64_t elapsed = 0;
    const auto timedOut = [&] {
        elapsed += stepMilliseconds;
        return timeoutMilliseconds != 0 && elapsed > timeoutMilliseconds;
    };
    // Without an event dispatcher nothing is delivered on this thread: only the steps remain.
    if (!QAbstractEventDispatcher::instance()) {
        do {
            sleepMilliseconds(int(stepMilliseconds));
            if (timedOut())
                return false;
        } while (!condition());
        return true;
    }
    // The thread sleeps until its next event: one that makes the condition true ends the wait
    // at once. The ticker's steps count the time and catch a condition another thread
    // changes without posting anything.
    uint64_t ticks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(int(stepMilliseconds));
    do {
        const uint64_t before = ticks;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        for (uint64_t tick = before; tick < ticks; ++tick)
            if (timedOut())
                return false;
    } while (!condition());
    return true;
}

} // namespace Zelk::Core
