/*
 * Runs the serial queue, the Qt thread executor, the task pool, the blocking read and the stop
 * tokens, mostly against real threads. Tasks go to an event thread or to the pool while the test
 * thread polls a future or a flag, and then the order, thread and count they noted are checked.
 * Tasks capture the test's locals by reference, so a test waits for them before it returns; state
 * that may be needed longer is held by a shared pointer.
 */
#include "rendering/concurrency/BlockingGet.h"
#include "rendering/concurrency/Executors.h"
#include "rendering/concurrency/QThreadExecutor.h"
#include "rendering/concurrency/SerialQueue.h"
#include "rendering/concurrency/StopToken.h"
#include "rendering/concurrency/TaskPool.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace zentask::v1;
using Dyx::Concurrency::QThreadExecutor;

namespace {

// A started thread with an event loop, stopped and joined at the end of the test.
class EventThread
{
public:
    EventThread() { thread.start(); }
    ~EventThread()
    {
        // A QThread must not be destroyed while it runs: quit ends its event loop, wait joins it.
        // Tests declare this object before the queue, so it goes after the queue.
        thread.quit();
        thread.wait();
    }
    QThread thread;
};

// Polls once a millisecond and has no time limit. The predicate runs on the calling thread while
// tasks are still at work, so it should read only atomics, futures or what a finished task has
// left.
template <typename Predicate>
void waitFor(Predicate predicate)
{
    while (!predicate())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(SerialQueue, runsTasksOnTheTargetThreadInEnqueueOrderWithoutOverlap)
{
    EventThread target;
    serial_queue_t queue(QThreadExecutor(&target.thread), schedule_mode::single);
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    bool allOnTarget = true;
    std::vector<future<void>> results;
    for (int i = 0; i < 20; ++i) {
        results.push_back(async(queue.executor(), [&, i] {
            // fetch_add returns the count from before the call, so anything but 0 means that
            // another task was still running.
            overlapped = overlapped || running.fetch_add(1) != 0;
            std::lock_guard lock(mutex);
            order.push_back(i);
            allOnTarget = allOnTarget && QThread::currentThread() == &target.thread;
            running.fetch_sub(1);
        }));
    }
    // Tasks run in order, so the last result being ready means that all twenty have run and their
    // notes can be read.
    waitFor([&] { return results.back().ready(); });
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(allOnTarget);
    // The last result can be ready a moment before the queue itself comes to rest, hence polling
    // instead of a single check.
    waitFor([&] { return queue.idle(); });
}

TEST(SerialQueue, aTaskEnqueuedFromATaskRunsAfterIt)
{
    EventThread target;
    serial_queue_t queue(QThreadExecutor(&target.thread), schedule_mode::single);
    std::vector<int> order;
    future<void> inner;
    auto outer = async(queue.executor(), [&] {
        // This runs on the target thread already. Were the inner task run inline, 2 would be noted
        // before 1.
        inner = async(queue.executor(), [&] { order.push_back(2); });
        order.push_back(1);
    });
    // The outer future is asked first: once it is ready, inner has been assigned and may be read
    // from this thread.
    waitFor([&] { return outer.ready() && inner.valid() && inner.ready(); });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(SerialQueue, droppedQueueBreaksThePromisesOfUnrunTasks)
{
    // Futures made by async keep the queue alive through their executor; these states
    // belong to another executor and are only handed to the queue.
    std::vector<task<void()>> held;
    future<void> first, second;
    bool ran = false;
    {
        // The target executor only stores the queue's drain, so none of the queued work runs.
        serial_queue_t queue([&](task<void()> work) { held.push_back(std::move(work)); }, schedule_mode::all);
        auto [firstPromise, firstResult] = make_packaged<void()>(immediate_executor, [&] { ran = true; });
        auto [secondPromise, secondResult] = make_packaged<void()>(immediate_executor, [&] { ran = true; });
        first = firstResult;
        second = secondResult;
        queue.executor()(task<void()>(std::move(firstPromise)));
        queue.executor()(task<void()>(std::move(secondPromise)));
    }
    held.clear(); // the drain goes unrun, and with it the last reference to the queue
    EXPECT_FALSE(ran);
    for (const future<void>* result : {&first, &second}) {
        ASSERT_TRUE(result->ready());
        EXPECT_THROW(result->try_get(), future_error);
    }
}

TEST(QThreadExecutorTest, runsInlineOnItsOwnThread)
{
    bool ran = false;
    // No event loop turns between the call and the check, so the function must have run inside the
    // call.
    QThreadExecutor(QThread::currentThread())([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(TaskPool, singleWorkerSpreadAndRunOne)
{
    // Asking for no workers still gives one; with nothing queued, run_one reports false instead of
    // waiting.
    zentask::v1::detail::task_pool pool(0);
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_FALSE(pool.run_one());

    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i)
        pool.execute([&] { ++done; });
    waitFor([&] { return done == 50; });
}

TEST(BlockingGet, runsTheWaitedForPoolTaskItselfWhenEveryWorkerIsBlocked)
{
    zentask::v1::detail::task_pool& pool = zentask::v1::detail::default_pool();
    // Shared with the blockers, which may outlive the test when one waited in a queue.
    struct Blocking
    {
        // Evaluated when the object is made, so this is the id of the test thread.
        std::thread::id waiter = std::this_thread::get_id();
        std::atomic<bool> release{false};
        std::atomic<unsigned> blocked{0};
    };
    const auto shared = std::make_shared<Blocking>();
    // A task may land in the queue of a busy worker and wait there; one that the waiting
    // thread picks up itself returns at once instead of blocking it.
    for (unsigned i = 0; i < pool.size(); ++i)
        pool.execute([shared] {
            if (std::this_thread::get_id() == shared->waiter)
                return;
            ++shared->blocked;
            waitFor([&] { return shared->release.load(); });
        });
    // A blocker may sit behind another one in a busy worker's queue, so full blocking is not
    // certain. After two seconds the test goes on, and the check of the running thread is skipped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (shared->blocked < pool.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool allBlocked = shared->blocked == pool.size();

    bool ranHere = false;
    auto result = async(zentask::v1::detail::executor_type<1>{}, [&] { ranHere = std::this_thread::get_id() == shared->waiter; });
    blocking_get(result);
    // Set only after the blocking read: a worker released earlier could take the task, and ranHere
    // would be false. The workers belong to the default pool and must be freed for later tasks.
    shared->release = true;
    if (allBlocked) {
        EXPECT_TRUE(ranHere);
    }

    auto failed = async(zentask::v1::detail::executor_type<1>{}, [] { throw std::runtime_error("failed"); });
    EXPECT_THROW(blocking_get(failed), std::runtime_error);
    EXPECT_NO_THROW(blocking_get(make_ready_future(0, immediate_executor).then(immediate_executor, [](int) {})));
}

TEST(StopToken, requestsOnceAndRunsCallbacksInOrder)
{
    Dyx::Concurrency::stop_token none;
    EXPECT_FALSE(none.stop_requested());
    {
        bool called = false;
        Dyx::Concurrency::stop_callback callback(none, [&] { called = true; });
        EXPECT_FALSE(called);
    }

    Dyx::Concurrency::stop_source source;
    auto token = source.get_token();
    std::vector<int> order;
    Dyx::Concurrency::stop_callback first(token, [&] { order.push_back(1); });
    Dyx::Concurrency::stop_callback second(token, [&] { order.push_back(2); });
    auto removed = std::make_unique<Dyx::Concurrency::stop_callback<std::function<void()>>>(
        token, std::function<void()>([&] { order.push_back(99); }));
    // Destroying a callback before the request unregisters it, so 99 stays out of the order.
    removed.reset();
    EXPECT_FALSE(token.stop_requested());
    // The first request runs the callbacks before it returns and reports true; a repeated one does
    // nothing and reports false.
    EXPECT_TRUE(source.request_stop());
    EXPECT_FALSE(source.request_stop());
    EXPECT_TRUE(token.stop_requested());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    bool late = false;
    // Attached after the request, the function runs inside the constructor.
    Dyx::Concurrency::stop_callback after(token, [&] { late = true; });
    EXPECT_TRUE(late);
}

TEST(StopToken, aDroppedSourceStopsTokensWithoutCallingCallbacks)
{
    auto source = std::make_unique<Dyx::Concurrency::stop_source>();
    auto token = source->get_token();
    bool called = false;
    Dyx::Concurrency::stop_callback callback(token, [&] { called = true; });
    // Polling the token reports a stop once the source is gone, but callbacks run only for an
    // actual request.
    source.reset();
    EXPECT_TRUE(token.stop_requested());
    EXPECT_FALSE(called);
}

TEST(StopToken, destroyingACallbackWaitsForItsFunctionOnAnotherThread)
{
    Dyx::Concurrency::stop_source source;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    auto callback = std::make_unique<Dyx::Concurrency::stop_callback<std::function<void()>>>(
        source.get_token(), std::function<void()>([&] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        }));
    std::thread requester([&] { source.request_stop(); });
    // Waiting for the start makes sure that the reset meets a running function instead of
    // unregistering it beforehand. The reset must then block through the 50 ms, or the function
    // would be destroyed while it is executing.
    waitFor([&] { return started.load(); });
    callback.reset();
    EXPECT_TRUE(finished);
    requester.join();
}

} // namespace
