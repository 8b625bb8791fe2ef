#include "core/BlockingWait.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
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
    uint64_t elapsed = 0;
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(stepMilliseconds);
        elapsed += stepMilliseconds;
        if (timeoutMilliseconds != 0 && elapsed > timeoutMilliseconds)
            return false;
    }
    return true;
}

} // namespace Zelk::Core
