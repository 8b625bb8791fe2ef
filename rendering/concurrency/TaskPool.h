#pragma once
// The process's worker threads, one priority queue each, idle workers taking work from the others.

#include "rendering/concurrency/Task.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zentask::v1::detail {

struct pool_entry
{
    uint32_t priority;
    task<void()> work;
};

// One worker's queue: a heap on priority, smallest first.
struct pool_queue
{
    std::vector<pool_entry> heap;
    bool done = false;
    std::mutex mutex;
    std::condition_variable ready;

    // The caller holds the mutex and the heap is not empty.
    task<void()> pop_front();
    void push(pool_entry entry);
};

// The process's worker threads, one queue each; idle workers take work from other queues.
// Made on first use, shut down at exit after every queue has been drained. A worker the
// system cannot start for want of resources throws std::bad_alloc.
class task_pool
{
public:
    explicit task_pool(uint32_t workerCount);
    ~task_pool();
    task_pool(const task_pool&) = delete;
    task_pool& operator=(const task_pool&) = delete;

    // Queues the task with the default executor's priority and wakes one worker.
    void execute(task<void()> work);
    // Runs at most one pending task on the calling thread; never blocks on a queue.
    bool run_one();

    uint32_t size() const { return m_count; }

private:
    void run(uint32_t index);
    void shutdown();
    // Takes the front task of the first queue, from `first` on, that locks at once and is not empty.
    task<void()> steal(uint32_t first);

    uint32_t m_count;
    std::vector<std::thread> m_threads;
    std::vector<pool_queue> m_queues;
    std::atomic<uint32_t> m_nextQueue{0};
};

// The default pool: one worker per CPU the process may use (Zelk::Core::usableCpuCount).
task_pool& default_pool();

} // namespace zentask::v1::detail
