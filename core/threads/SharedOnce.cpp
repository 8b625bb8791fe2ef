#include "core/threads/SharedOnce.h"

#include "core/cpus/ThreadSignalStack.h"
#include "core/threads/PoolTasks.h"

#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <utility>

namespace Zelk::Core {

// A set of jobs, held by every thread that may take one: a pool task can start after the set
// has ended, and then finds no job left.
struct SharedOnce::Jobs
{
    Jobs(const Body& body, unsigned count) : body(body), count(count) {}

    // Takes jobs until none is left; false when there was none to take.
    bool take()
    {
        std::unique_lock lock(mutex);
        bool took = false;
        while (next < count) {
            const unsigned job = next++;
            took = true;
            lock.unlock();
            std::exception_ptr thrown;
            try {
                body(job); // a job taken holds the maker in share, so the body lives
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            if (thrown && !failure)
                failure = thrown;
            if (++ended == count)
                allEnded.notify_all();
        }
        return took;
    }

    const Body& body;
    const unsigned count;
    std::mutex mutex;
    std::condition_variable allEnded;
    unsigned next = 0; // the first job nobody has taken
    unsigned ended = 0;
    std::exception_ptr failure;
};

void SharedOnce::call(const std::function<void(const Share& share)>& make)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (state_ == State::made)
            return;
        if (state_ == State::unmade) {
            state_ = State::making;
            lock.unlock();
            try {
                make([this](unsigned count, const Body& body) { share(count, body); });
            } catch (...) {
                lock.lock();
                state_ = State::unmade;
                changed_.notify_all();
                throw;
            }
            lock.lock();
            state_ = State::made;
            changed_.notify_all();
            return;
        }
        const std::shared_ptr<Jobs> jobs = shared_;
        lock.unlock();
        const bool took = jobs && jobs->take();
        lock.lock();
        if (!took)
            changed_.wait(lock, [&] { return state_ != State::making || shared_ != jobs; });
    }
}

void SharedOnce::share(unsigned count, const Body& body)
{
    if (count == 0)
        return;
    const auto jobs = std::make_shared<Jobs>(body, count);
    {
        std::lock_guard lock(mutex_);
        shared_ = jobs;
    }
    changed_.notify_all();
    // Threads of the pool that wait for nothing take jobs as well.
    QThreadPool* pool = programThreadPool();
    const unsigned helpers = pool ? std::min(count, unsigned(std::max(pool->maxThreadCount(), 1))) - 1 : 0;
    for (unsigned k = 0; k < helpers; ++k)
        pool->start([jobs] {
            holdThreadSignalStack();
            jobs->take();
        });
    jobs->take();
    std::exception_ptr failure;
    {
        std::unique_lock lock(jobs->mutex);
        jobs->allEnded.wait(lock, [&] { return jobs->ended == count; });
        failure = std::exchange(jobs->failure, nullptr);
    }
    {
        std::lock_guard lock(mutex_);
        shared_.reset();
    }
    changed_.notify_all();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Zelk::Core
