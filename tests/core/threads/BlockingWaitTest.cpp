// Blocking waits: how often waitUntil looks at its condition, and that queued work reaches it.
#include "core/threads/BlockingWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <thread>

using namespace Zelk::Core;

namespace {

// Queued events need the thread's event dispatcher, which the application object brings;
// it lives as long as the process, as in the other core tests.
void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "core_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

} // namespace

TEST(BlockingWaitTest, ConditionIsPolledAtEveryStepUpToTheTimeout)
{
    struct Case
    {
        const char* what;
        int trueFromCall; // 0: never
        uint32_t step, timeout;
        bool result;
        int calls;
    };
    const Case cases[] = {
        {"true at once: no sleep", 1, 50, 100, true, 1},
        {"never true: at 0, 50 and 100 ms", 0, 50, 100, false, 3},
        {"true on the third look", 3, 1, 100, true, 3},
        {"no timeout waits as long as it takes", 40, 1, 0, true, 40},
        {"a timeout that is not a multiple of the step", 0, 30, 100, false, 4},
    };
    // On a thread of its own, which has no event dispatcher whatever an earlier test of this
    // program made on the main one (an application object, events it left queued): only the
    // steps wake the wait, so the counts are exact.
    std::thread([&cases] {
        ASSERT_FALSE(QAbstractEventDispatcher::instance());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            int calls = 0;
            const bool result = waitUntil([&] { return ++calls == c.trueFromCall; }, c.step, c.timeout);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(calls, c.calls);
        }
    }).join();
    EXPECT_FALSE(waitUntil({}, 1, 10));
    sleepMilliseconds(0);
    sleepMilliseconds(-5);
}

TEST(BlockingWaitTest, QueuedWorkCanEndTheWait)
{
    ensureApplication();
    QObject receiver;
    bool done = false;
    QMetaObject::invokeMethod(&receiver, [&] { done = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(done);
    EXPECT_TRUE(waitUntil([&] { return done; }, 1, 0));
}
