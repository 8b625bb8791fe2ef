#include "core/threads/PoolTasks.h"

#include "core/cpus/ThreadSignalStack.h"
#include "core/cpus/UsableCpus.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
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
        holdThreadSignalStack();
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

namespace {

// Threads outside the pool running its tasks at this moment, across every PoolTasks.
std::atomic<unsigned> outsideRunners{0};

// A CPU for a thread outside the pool to run the pool's tasks on while the seat lives: one of
// those the pool's own threads leave, so that the runners never outnumber the CPUs.
class OutsideSeat
{
public:
    explicit OutsideSeat(const QThreadPool& pool)
    {
        const unsigned cpus = usableCpuCount(), poolThreads = unsigned(std::max(pool.maxThreadCount(), 0));
        const unsigned seats = cpus > poolThreads ? cpus - poolThreads : 0;
        unsigned taken = outsideRunners.load();
        while (taken < seats && !outsideRunners.compare_exchange_weak(taken, taken + 1)) {
        }
        held_ = taken < seats;
    }
    OutsideSeat(const OutsideSeat&) = delete;
    OutsideSeat& operator=(const OutsideSeat&) = delete;
    ~OutsideSeat()
    {
        if (held_)
            --outsideRunners;
    }
    bool held() const { return held_; }

private:
    bool held_ = false;
};

} // namespace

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

void PoolTasks::finish(unsigned index)
{
    Task& task = *tasks_[index];
    if (task.held) {
        task.held = false;
        task.run();
        return;
    }
    // Without a pool, start ran every task. A thread of the pool runs tasks on the CPU the pool
    // counts it on; any other thread only on a seat of its own, else it sleeps.
    if (QThreadPool* pool = programThreadPool()) {
        if (pool->contains(QThread::currentThread()))
            runWhileWaiting(*pool, index);
        else if (const OutsideSeat seat(*pool); seat.held())
            runWhileWaiting(*pool, index);
    }
    std::unique_lock lock(mutex_);
    finishedOne_.wait(lock, [&] { return task.finished; });
}

void PoolTasks::runWhileWaiting(QThreadPool& pool, unsigned index)
{
    if (pool.tryTake(tasks_[index].get())) {
        tasks_[index]->run();
        return;
    }
    // Running elsewhere: the tasks after it that nobody has started are run here meanwhile.
    for (nextUnstarted_ = std::max(nextUnstarted_, index + 1); nextUnstarted_ < tasks_.size(); ++nextUnstarted_) {
        {
            std::lock_guard lock(mutex_);
            if (tasks_[index]->finished)
                return;
        }
        Task& later = *tasks_[nextUnstarted_];
        if (pool.tryTake(&later))
            later.run();
    }
}

} // namespace Zelk::Core
