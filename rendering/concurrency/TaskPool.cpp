#include "rendering/concurrency/TaskPool.h"

#include "core/cpus/ThreadSignalStack.h"
#include "core/cpus/UsableCpus.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace zentask::v1::detail {

namespace {

constexpr uint32_t defaultPriority = 1;

// Smaller priorities come to the front of the heap.
bool laterThan(const pool_entry& a, const pool_entry& b)
{
    return a.priority > b.priority;
}

} // namespace

task<void()> pool_queue::pop_front()
{
    std::pop_heap(heap.begin(), heap.end(), laterThan);
    task<void()> work = std::move(heap.back().work);
    heap.pop_back();
    return work;
}

void pool_queue::push(pool_entry entry)
{
    heap.push_back(std::move(entry));
    std::push_heap(heap.begin(), heap.end(), laterThan);
}

task_pool::task_pool(uint32_t workerCount)
    : m_count(std::max<uint32_t>(1, workerCount))
    , m_queues(m_count)
{
    m_threads.reserve(m_count);
    try {
        for (uint32_t i = 0; i < m_count; ++i)
            m_threads.emplace_back([this, i] {
                const Zelk::Core::ThreadSignalStack signalStack;
                run(i);
            });
    } catch (const std::system_error& error) {
        // Workers already started must end before the failure leaves. A thread the system
        // has no resources for (its stack cannot be mapped) is a want of memory: the run ends
        // with the out-of-memory line, not by an abort.
        shutdown();
        if (error.code() == std::errc::resource_unavailable_try_again)
            throw std::bad_alloc();
        throw;
    } catch (...) {
        shutdown();
        throw;
    }
}

task_pool::~task_pool()
{
    shutdown();
}

void task_pool::shutdown()
{
    for (pool_queue& queue : m_queues) {
        {
            std::lock_guard lock(queue.mutex);
            queue.done = true;
        }
        queue.ready.notify_all();
    }
    for (std::thread& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

void task_pool::execute(task<void()> work)
{
    const uint32_t first = m_nextQueue.fetch_add(1);
    for (uint32_t k = 0; k < m_count; ++k) {
        pool_queue& queue = m_queues[(first + k) % m_count];
        std::unique_lock lock(queue.mutex, std::try_to_lock);
        if (!lock.owns_lock())
            continue;
        queue.push({defaultPriority, std::move(work)});
        lock.unlock();
        queue.ready.notify_one();
        return;
    }
    pool_queue& queue = m_queues[first % m_count];
    {
        std::lock_guard lock(queue.mutex);
        queue.push({defaultPriority, std::move(work)});
    }
    queue.ready.notify_one();
}

task<void()> task_pool::steal(uint32_t first)
{
    for (uint32_t k = 0; k < m_count; ++k) {
        pool_queue& queue = m_queues[(first + k) % m_count];
        std::unique_lock lock(queue.mutex, std::try_to_lock);
        if (lock.owns_lock() && !queue.heap.empty())
            return queue.pop_front();
    }
    return {};
}

bool task_pool::run_one()
{
    task<void()> work = steal(0);
    if (!work)
        return false;
    work();
    return true;
}

void task_pool::run(uint32_t index)
{
    pool_queue& own = m_queues[index];
    for (;;) {
        task<void()> work = steal(index);
        if (!work) {
            std::unique_lock lock(own.mutex);
            own.ready.wait(lock, [&] { return !own.heap.empty() || own.done; });
            if (own.heap.empty())
                return;
            work = own.pop_front();
        }
        work();
    }
}

task_pool& default_pool()
{
    static task_pool pool(Zelk::Core::usableCpuCount());
    return pool;
}

} // namespace zentask::v1::detail
