// Progress tasks made on any thread are added to and removed from the handler in the main
// thread, in that order, once each; without a handler nothing happens.

#include "core/components/ComponentsTable.h"
#include "core/progress/ProgressHandler.h"
#include "core/progress/ProgressTask.h"
#include "rendering/graph/MainThreadProgressTask.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Dyx::DataRendering::MainThreadProgressTask;
using Zelk::Core::ProgressHandler;
using Zelk::Core::ProgressTask;

namespace {

// Records what the progress handler announces as strings, "+" and the message for an added task,
// "-" and the message for a removed one, so that a test compares order and number in one step. The
// handler is reached through the components table, which is where SetUp puts it and TearDown
// clears it. Tests with a worker join it first and then deliver the posted calls with
// sendPostedEvents(), which makes the moment of delivery exact without an event loop.
class MainThreadProgressTaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        handler = Zelk::Core::ComponentsTable::instance()->add(new ProgressHandler);
        // Connected without a context object, so the lambda runs in whichever thread emits the
        // signal; that is what makes the thread check below meaningful.
        QObject::connect(handler.data(), &ProgressHandler::taskAdded, [this](QPointer<ProgressTask> task) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            events.push_back("+" + (task ? task->getMessage() : QStringLiteral("?")).toStdString());
        });
        QObject::connect(handler.data(), &ProgressHandler::taskRemoved, [this](QPointer<ProgressTask> task) {
            events.push_back("-" + (task ? task->getMessage() : QStringLiteral("?")).toStdString());
        });
    }
    void TearDown() override
    {
        // Delivers calls still posted while the handler exists, so that they do not run during a
        // later test.
        QCoreApplication::sendPostedEvents();
        handler.reset();
        Zelk::Core::ComponentsTable::instance()->clear();
    }

    QSharedPointer<ProgressHandler> handler;
    std::vector<std::string> events;
};

TEST_F(MainThreadProgressTaskTest, OnTheMainThreadTheTaskIsListedWhileItLives)
{
    {
        MainThreadProgressTask task(QStringLiteral("Cooking..."));
        EXPECT_EQ(events, std::vector<std::string>{"+Cooking..."});
        ASSERT_TRUE(handler->lastTask());
        EXPECT_EQ(handler->lastTask()->getMessage(), QStringLiteral("Cooking..."));
        // Called inside the scope, so the removal is seen before the destructor has had its turn.
        task.end();
        EXPECT_EQ(events, (std::vector<std::string>{"+Cooking...", "-Cooking..."}));
        EXPECT_FALSE(handler->lastTask());
    }
    EXPECT_EQ(events.size(), 2u) << "the destructor after end() removes nothing more";
}

TEST_F(MainThreadProgressTaskTest, FromAWorkerTheCallsWaitForTheMainThread)
{
    std::thread worker([] {
        MainThreadProgressTask task(QStringLiteral("Linking..."));
        // Two objects are destroyed here for one task; a moved-from object that still removed it
        // would add a second "-Linking...".
        MainThreadProgressTask moved(std::move(task));
    });
    worker.join();
    EXPECT_TRUE(events.empty()) << "nothing before the main thread processes events";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(events, (std::vector<std::string>{"+Linking...", "-Linking..."}));
    EXPECT_FALSE(handler->lastTask());
}

// How far a step got reaches its task in the main thread, after the task's announcement; once
// the task has ended, nothing more is posted.
TEST_F(MainThreadProgressTaskTest, ProgressFromAWorkerReachesTheTaskInOrder)
{
    std::thread worker([] {
        MainThreadProgressTask task(QStringLiteral("Rendering outputs..."));
        task.setProgress(0, 2);
        task.setProgress(1, 2);
        task.end();
        task.setProgress(2, 2);
    });
    worker.join();
    std::vector<std::pair<int, int>> seen;
    // Connected before the posted calls run, so it sees the announcement and can attach to the
    // task before its progress calls arrive.
    QObject::connect(handler.data(), &ProgressHandler::taskAdded, handler.data(), [&seen](const QPointer<ProgressTask>& task) {
        QObject::connect(task.data(), &ProgressTask::progressChanged, task.data(),
                [&seen, task](int value) { seen.emplace_back(value, task->getMaximum()); });
    });
    QCoreApplication::sendPostedEvents();
    // Of the three calls, 0 of 2 adds no entry, 1 of 2 gives {1, 2}, and the one after end() adds
    // nothing.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(events, (std::vector<std::string>{"+Rendering outputs...", "-Rendering outputs..."}));
}

TEST_F(MainThreadProgressTaskTest, HandlerGoneBeforeThePostedCallsRun)
{
    std::thread worker([] { MainThreadProgressTask task(QStringLiteral("Rendering outputs...")); });
    worker.join();
    Zelk::Core::ComponentsTable::instance()->clear();
    // The fixture's reference has to go as well as the table's, or the test itself would keep the
    // handler alive.
    handler.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(events.empty());
}

TEST_F(MainThreadProgressTaskTest, WithoutAHandlerNothingIsPosted)
{
    handler.reset();
    Zelk::Core::ComponentsTable::instance()->clear();
    ASSERT_FALSE(Zelk::Core::ComponentsTable::get<ProgressHandler>());
    std::thread worker([] { MainThreadProgressTask task(QStringLiteral("Linking...")); });
    worker.join();
    // The same on the main thread, where a task does not wait for events: the constructor and
    // end() both have to cope with no handler.
    MainThreadProgressTask mainTask(QStringLiteral("Cooking..."));
    mainTask.end();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(events.empty());
}

} // namespace
