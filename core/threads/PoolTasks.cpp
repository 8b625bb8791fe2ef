#include "core/threads/PoolTasks.h"

#include "core/cpus/UsableCpus.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <utility>

namespace Zelk::Core {

QThreadPool* programThreadPool()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    static const bool sized = [pool] {
        // Qt counts the affinity mask, not a cgroup's CPU quota.
        if (pool)
            pool->setMaxThreadCount(int(std::min<unsigned>(usableCpuCount(), INT_MAX)));
        return pool != nullptr;
    }();
    (void)sized;
    return pool;
}

struct PoolTasks::Task final : QRunnable
{
    Task(PoolTasks& owner, unsigned index) : owner(owner), index(index) {}
    void run() override
    {
        std::exception_ptr failure;
        try {
            owner.body_(index);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(owner.mutex_);
        if (failure && !owner.failure_)
            owner.failure_ = failure;
        finished = true;
        owner.finishedOne_.notify_all();
    }
    PoolTasks& owner;
    unsigned index;
    bool held = false; // kept from the pool for the waiting thread, until it runs it
    bool finished = false; // under the owner's mutex
};

PoolTasks::PoolTasks(std::function<void(unsigned)> body) : body_(std::move(body)) {}

PoolTasks::~PoolTasks()
{
    for (unsigned index = 0; index < tasks_.size(); ++index)
        finish(index);
}

void PoolTasks::start(unsigned count)
{
    QThreadPool* pool = programThreadPool();
    if (count == 1 || (pool && pool->maxThreadCount() <= 1)) {
        for (unsigned index = 0; index < count; ++index) {
            tasks_.push_back(std::make_unique<Task>(*this, index));
            tasks_.back()->held = true;
        }
        return;
    }
    for (unsigned index = 0; index < count; ++index) {
        tasks_.push_back(std::make_unique<Task>(*this, index));
        tasks_.back()->setAutoDelete(false);
        if (pool)
            pool->start(tasks_.back().get());
        else
            tasks_.back()->run(); // no pool while the program ends
    }
}

void PoolTasks::wait(unsigned index)
{
    finish(index);
    std::lock_guard lock(mutex_);
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void PoolTasks::run(unsigned count)
{
    start(count);
    for (unsigned index = 0; index < count; ++index)
        wait(index);
}

bool PoolTasks::runHere(unsigned index)
{
    Task& task = *tasks_[index];
    if (task.held) {
        task.held = false;
        task.run();
        return true;
    }
    QThreadPool* pool = programThreadPool();
    if (!pool || !pool->tryTake(&task))
        return false;
    task.run();
    return true;
}

void PoolTasks::finish(unsigned index)
{
    if (runHere(index))
        return;
    // Running elsewhere: the tasks after it that nobody has started are run here meanwhile.
    for (nextUnstarted_ = std::max(nextUnstarted_, index + 1); nextUnstarted_ < tasks_.size(); ++nextUnstarted_) {
        {
            std::lock_guard lock(mutex_);
            if (tasks_[index]->finished)
                return;
        }
        runHere(nextUnstarted_);
    }
    std::unique_lock lock(mutex_);
    finishedOne_.wait(lock, [&] { return tasks_[index]->finished; });
}

} // namespace Zelk::Core
