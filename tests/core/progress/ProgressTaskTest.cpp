/*
 * Checks progress tasks from a single value up to the list of running tasks. A ProgressTask holds
 * an integer value, a range and a message and signals their changes; a ProgressHandler lists tasks
 * and announces arrivals and removals. ScopedProgressTask joins the two: it owns a task, turns
 * fractions into percents, and is listed with the handler registered in ComponentsTable for as
 * long as it lives. The two recorder structs collect the signals, so they have to be connected
 * before the changes a test wants to see.
 */
#include "core/components/ComponentsTable.h"
#include "core/progress/ProgressHandler.h"
#include "core/progress/ProgressTask.h"
#include "core/progress/ScopedProgressTask.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Zelk::Core;

namespace {

struct TaskSignals
{
    std::vector<int> progress;
    std::vector<std::pair<int, int>> ranges;
    std::vector<QString> messages;

    // The lambdas capture this and the connections name no receiver, so the recorder has to stay
    // in place, and the task must not signal once the recorder is gone.
    explicit TaskSignals(ProgressTask& task)
    {
        QObject::connect(&task, &ProgressTask::progressChanged, [this](int v) { progress.push_back(v); });
        QObject::connect(&task, &ProgressTask::rangeChanged, [this](int a, int b) { ranges.emplace_back(a, b); });
        QObject::connect(&task, &ProgressTask::messageChanged, [this](const QString& m) { messages.push_back(m); });
    }
};

struct HandlerSignals
{
    int added = 0;
    int removed = 0;

    explicit HandlerSignals(ProgressHandler& handler)
    {
        QObject::connect(&handler, &ProgressHandler::taskAdded, [this](QPointer<ProgressTask>) { ++added; });
        QObject::connect(&handler, &ProgressHandler::taskRemoved, [this](QPointer<ProgressTask> task) {
            ++removed;
            // A QPointer turns null when its object is destroyed, so this fails if the removal is
            // announced too late for listeners to use the task.
            EXPECT_FALSE(task.isNull()) << "announced while the task still exists";
        });
    }
};

} // namespace

TEST(ProgressTask, ValueRangeAndMessage)
{
    ProgressTask task;
    TaskSignals seen(task);

    // With the bounds reversed, the maximum is raised to the minimum, giving 10 to 10, while the
    // signal still carries 10 and 5 as passed.
    task.setRange(10, 5);
    EXPECT_EQ(task.getMinimum(), 10);
    EXPECT_EQ(task.getMaximum(), 10);
    EXPECT_EQ(seen.ranges, (std::vector<std::pair<int, int>>{{10, 5}}));
    EXPECT_EQ(seen.progress, std::vector<int>{10}) << "the value follows into the range";

    task.setRange(0, 100);
    task.setRange(0, 100);
    EXPECT_EQ(seen.ranges.size(), 3u) << "the same range is still announced";
    EXPECT_EQ(task.getValue(), 10);

    task.setProgress(98);
    // 98 + 5 = 103 is cut to the maximum of 100.
    task.advance(5);
    EXPECT_EQ(task.getValue(), 100);
    task.setProgress(0);
    task.advance(-5);
    EXPECT_EQ(task.getValue(), -5) << "no lower bound";
    // The value is already -5, so this adds no entry to the list checked below.
    task.setProgress(-5);
    EXPECT_EQ(seen.progress, (std::vector<int>{10, 98, 100, 0, -5}));

    task.setMessage("a");
    task.setMessage("a");
    EXPECT_EQ(seen.messages, std::vector<QString>{"a"});
}

TEST(ProgressHandler, ListsTasksInArrivalOrder)
{
    ProgressHandler handler;
    HandlerSignals seen(handler);
    ProgressTask first;
    ProgressTask second;

    // A null task is ignored, which is why four calls count as three arrivals.
    handler.addTask(nullptr);
    handler.addTask(&first);
    handler.addTask(&second);
    handler.addTask(&first);
    EXPECT_EQ(seen.added, 3);
    EXPECT_EQ(handler.lastTask(), &first);

    // The list is first, second, first. The earliest entry goes, which leaves second, first, so
    // the last task stays the same.
    handler.removeTask(&first);
    EXPECT_TRUE(handler.hasTask(&first)) << "one entry of two removed";
    EXPECT_EQ(handler.lastTask(), &first);
    handler.removeTask(&first);
    EXPECT_EQ(handler.lastTask(), &second);
    handler.removeTask(&first);
    EXPECT_EQ(seen.removed, 2) << "removing a task not listed says nothing";
    handler.removeTask(&second);
    EXPECT_EQ(handler.lastTask(), nullptr);
}

TEST(ScopedProgressTask, FractionsBecomeUnclampedPercents)
{
    ScopedProgressTask scoped("Save");
    TaskSignals seen(scoped.getTask());
    EXPECT_EQ(scoped.getTask().getMessage(), "Save");
    // 0.999 is cut down to 99, not rounded to 100, and its repeat signals nothing. 1.5 passes as
    // 150.
    for (float fraction : {0.999f, 0.999f, 1.0f, 1.5f})
        scoped.setProgress(fraction);
    EXPECT_EQ(seen.progress, (std::vector<int>{99, 100, 150}));
}

TEST(ScopedProgressTask, ListedWithTheRegisteredHandlerWhileItLives)
{
    auto* registry = ComponentsTable::instance();
    // Registered before the scoped task is built, so that the task finds a handler to be listed
    // with.
    const QSharedPointer<ProgressHandler> handler = registry->add(new ProgressHandler);
    HandlerSignals seen(*handler);
    {
        ScopedProgressTask scoped("Compute");
        EXPECT_EQ(handler->lastTask(), &scoped.getTask());
        EXPECT_EQ(seen.added, 1);
    }
    EXPECT_EQ(handler->lastTask(), nullptr);
    EXPECT_EQ(seen.removed, 1);
    // The table outlives this test, so a handler left in it would go on listing the tasks of later
    // tests.
    registry->remove(handler);
}
