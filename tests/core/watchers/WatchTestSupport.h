#pragma once
// What the watcher tests share: waiting for a notification with a bound, so a missed one fails.

#include "tests/support/TestFiles.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace VornikTest {

// Processes events until the condition holds; gives up after the time the harness allows
// a step, so a missed notification fails the test instead of hanging it.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

// Lets queued events and short timers run for a while, for "nothing more arrives" checks.
inline void settle(int milliseconds = 300)
{
    waitFor([] { return false; }, milliseconds);
}

} // namespace VornikTest
