/*
 * Checks the task wrapper, futures with their packaged promises, and the executor of the main
 * thread. Calling a promise runs its function, resolves the state shared with the future and hands
 * out the continuations. The tests choose that moment themselves, by holding the promise or by
 * giving async a HeldExecutor. Under immediate_executor a continuation runs within the call that
 * resolves or attaches it, so results can be checked without waiting.
 */
#include "rendering/concurrency/Executors.h"
#include "rendering/concurrency/Future.h"
#include "rendering/concurrency/TaskWithQObjectContext.h"

#include <QPointer>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zentask::v1;

namespace {

// An executor that keeps what it is given until the test runs or drops it.
struct HeldExecutor
{
    // Held through a shared pointer so that copies of the executor fill one list, which the test's
    // own copy can run or drop.
    std::shared_ptr<std::vector<task<void()>>> held = std::make_shared<std::vector<task<void()>>>();
    void operator()(task<void()> work) const { held->push_back(std::move(work)); }
    void runAll() const
    {
        // The list is taken out first, so work queued by a running task lands in a fresh list and
        // waits for the next runAll.
        auto tasks = std::move(*held);
        held->clear();
        for (auto& work : tasks)
            work();
    }
};

TEST(ZentaskTask, storesSmallCallablesInlineAndLargeOnesOnTheHeap)
{
    int calls = 0;
    task<int(int)> small([&calls](int v) { ++calls; return v + 1; });
    // Captured by value, the array makes the callable at least 100 bytes large.
    std::array<char, 100> big{};
    big[0] = 5;
    task<int(int)> large([big](int v) { return v + big[0]; });
    task<int(int)> moved(std::move(large));
    EXPECT_FALSE(bool(large)); // the heap form leaves nothing behind
    EXPECT_EQ(small(1), 2);
    EXPECT_EQ(moved(1), 6);
    EXPECT_EQ(calls, 1);

    task<void()> empty;
    EXPECT_FALSE(bool(empty));
    EXPECT_EQ(empty.target_type(), typeid(void));
    EXPECT_THROW(empty(), std::bad_function_call);

    auto owned = std::make_shared<int>(3);
    task<void()> holder([owned] {});
    // One reference is the test's, one the stored callable's. Assigning an empty task has to
    // destroy that callable, which brings the count back to 1.
    EXPECT_EQ(owned.use_count(), 2);
    holder = task<void()>();
    EXPECT_EQ(owned.use_count(), 1);
}

TEST(ZentaskFuture, continuationsAreHandedOutInAttachmentOrderOnTheResolvingThread)
{
    auto [promise, result] = make_packaged<int()>(immediate_executor, [] { return 7; });
    std::vector<std::string> order;
    std::thread::id ranOn;
    auto a = result.then(immediate_executor, [&](int v) { order.push_back("A" + std::to_string(v)); ranOn = std::this_thread::get_id(); });
    auto b = result.then(immediate_executor, [&](int v) { order.push_back("B" + std::to_string(v)); });
    EXPECT_TRUE(order.empty());
    // A structured binding cannot be captured by its plain name in C++17, hence the reference made
    // in the capture. The join lets the notes be read without a lock.
    std::thread resolver([&promise = promise] { promise(); });
    resolver.join();
    EXPECT_EQ(order, (std::vector<std::string>{"A7", "B7"}));
    EXPECT_NE(ranOn, std::this_thread::get_id());

    // Already resolved: runs inside the attaching call.
    bool ran = false;
    auto c = result.then(immediate_executor, [&](int) { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(c.ready());
}

TEST(ZentaskFuture, anExceptionSkipsThenFunctionsAndReachesRecover)
{
    auto [promise, result] = make_packaged<int()>(immediate_executor, []() -> int { throw std::runtime_error("boom"); });
    bool thenCalled = false;
    std::exception_ptr seen;
    auto last = result.then(immediate_executor, [&](int v) { thenCalled = true; return v; })
                    .then(immediate_executor, [&](int v) { thenCalled = true; return v; });
    // Recover is handed the failed future, not a value, and the 0 it returns becomes the value of
    // the new future.
    auto recovered = last.recover(immediate_executor, [&](future<int> failed) {
        seen = failed.exception();
        return 0;
    });
    promise();
    EXPECT_FALSE(thenCalled);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen, result.exception()); // the same exception object all the way
    EXPECT_THROW(last.try_get(), std::runtime_error);
    EXPECT_EQ(*recovered.try_get(), 0);
}

TEST(ZentaskFuture, brokenPromiseAndCancellation)
{
    // The promise goes unrun while the future lives: broken promise.
    future<int> orphan;
    {
        auto [promise, result] = make_packaged<int()>(immediate_executor, [] { return 1; });
        orphan = result;
    }
    // The scope's end destroyed the promise; the copied future kept the state, now resolved with
    // an error.
    ASSERT_TRUE(orphan.ready());
    try {
        orphan.try_get();
        FAIL() << "no exception";
    } catch (const future_error& error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_STREQ(error.what(), "broken promise");
    }

    // The future goes first: running the promise later does nothing.
    HeldExecutor held;
    bool ran = false;
    {
        // This future is the only one and dies with the scope, while the held executor still has
        // the work.
        auto dropped = async(held, [&] { ran = true; });
    }
    held.runAll();
    EXPECT_FALSE(ran);

    // Running twice runs once; dropping an already run promise changes nothing.
    int runs = 0;
    auto [promise, result] = make_packaged<int()>(immediate_executor, [&] { return ++runs; });
    promise();
    promise();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(*result.try_get(), 1);
}

TEST(ZentaskFuture, readyFuturesAndTheMovingRead)
{
    auto ready = make_ready_future(std::vector<int>{1, 2, 3}, immediate_executor);
    ASSERT_TRUE(ready.ready());
    std::vector<int> first, second;
    auto a = ready.then(immediate_executor, [&](std::vector<int> v) { first = v; });
    // The variable ready still refers to the state, so each continuation must get a copy; a value
    // moved into the first would leave the second empty.
    auto b = ready.then(immediate_executor, [&](std::vector<int> v) { second = v; });
    EXPECT_EQ(first, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(second, first);

    // A sole owner given up moves the value out of the state.
    HeldExecutor held;
    // A unique_ptr cannot be copied, so this works only because the sole future is given up by the
    // move.
    auto pending = async(held, [] { return std::make_unique<int>(42); });
    int seen = 0;
    auto moved = std::move(pending).then(immediate_executor, [&](std::unique_ptr<int> value) { seen = *value; });
    held.runAll();
    EXPECT_EQ(seen, 42);

    // Asking a future that is not resolved gives an empty optional and does not run the held work.
    EXPECT_FALSE(async(held, [] { return 1; }).try_get().has_value());
}

TEST(ZentaskFuture, detachedStatesLiveUntilTheyResolve)
{
    HeldExecutor held;
    bool ran = false;
    // Without detach the temporary future would end with this statement, and the held work would
    // be skipped.
    async(held, [&] { ran = true; }).detach();
    held.runAll();
    EXPECT_TRUE(ran);
}

TEST(ZentaskFuture, aContextTaskDeletesItsContextOnceItHasRun)
{
    Dyx::Concurrency::TaskWithQObjectContext work([](int value) { return value * 2; });
    QPointer<QObject> context = work.context();
    auto [promise, result] = make_packaged<int(int)>(immediate_executor, std::move(work));
    EXPECT_FALSE(context.isNull());
    // 21 is doubled to 42, and the context object is gone by the time the call returns, which the
    // QPointer shows by turning null.
    promise(21);
    EXPECT_EQ(*result.try_get(), 42);
    EXPECT_TRUE(context.isNull());
}

TEST(ZentaskMainExecutor, runsPostedTasksOnlyWhenEventsAreProcessed)
{
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            main_executor([&order, i] { order.push_back(i); });
    });
    poster.join();
    // Posted even from the main thread itself, so it waits for the events and keeps its place
    // behind the three earlier tasks.
    main_executor([&] { order.push_back(3); });
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));

    zentask::v1::detail::main_executor_type::event_receiver receiver;
    QEvent other(QEvent::Timer);
    EXPECT_FALSE(receiver.event(&other));
    EXPECT_EQ(zentask::v1::detail::main_executor_type::executor_event::eventType, QEvent::Type(1000));
}

} // namespace
