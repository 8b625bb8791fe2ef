/*
 * Waits for a future by alternating between a timed wait on a flag, set by a continuation, and
 * running one pending task of the default pool.
 */
#include "rendering/concurrency/BlockingGet.h"

#include "rendering/concurrency/Executors.h"
#include "rendering/concurrency/TaskPool.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>

namespace zentask::v1 {

namespace {

using Clock = std::chrono::steady_clock;

// now + backoff, saturating at the clock's end.
Clock::time_point deadlineAfter(int64_t backoff)
{
    const Clock::time_point now = Clock::now();
    if (backoff <= 0)
        return now;
    // Measured against the ticks left, so the addition below cannot overflow.
    if (backoff > (Clock::time_point::max() - now).count())
        return Clock::time_point::max();
    return now + Clock::duration(backoff);
}

} // namespace

void blocking_get(future<void> waited)
{
    bool ready = false;
    std::mutex mutex;
    std::condition_variable condition;
    // Must stay held: it alone owns the continuation's state, and without it the wait would never
    // end.
    future<void> hold = waited.recover(detail::immediate_executor_type{}, [&](future<void> resolved) {
        waited = std::move(resolved);
        std::lock_guard lock(mutex);
        ready = true;
        condition.notify_one();
    });

    int64_t backoff = 0;
    {
        std::unique_lock lock(mutex);
        while (!condition.wait_until(lock, deadlineAfter(backoff), [&] { return ready; })) {
            // The task may resolve the future on this very thread, and the continuation locks the
            // mutex.
            lock.unlock();
            const bool ran = detail::default_pool().run_one();
            // Poll at once after work, ever less often without it.
            backoff = ran ? 0 : (backoff == 0 ? 1 : backoff * 2);
            lock.lock();
        }
    }
    waited.try_get();
}

} // namespace zentask::v1
