/*
 * Runs tasks one at a time, in order, on another executor. Enqueuing onto an idle queue hands out
 * one drain, which runs a task or a batch and hands out the next while tasks remain.
 */
#include "rendering/concurrency/SerialQueue.h"

namespace zentask::v1 {

namespace detail {

serial_instance_t::serial_instance_t(executor_function executor, schedule_mode mode)
    : m_executor(std::move(executor))
    , m_drain(mode == schedule_mode::all ? &serial_instance_t::all : &serial_instance_t::single)
{
}

serial_instance_t::~serial_instance_t()
{
    // Unrun tasks go last enqueued first; a packaged one reports a broken promise.
    while (!m_queue.empty())
        m_queue.pop_back();
}

bool serial_instance_t::idle()
{
    std::lock_guard lock(m_mutex);
    return !m_running && m_queue.empty();
}

void serial_instance_t::enqueue(task<void()> work)
{
    bool wasRunning;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
        // Exchanged under the lock of the push, so one caller alone sees false and at most one
        // drain is out.
        wasRunning = std::exchange(m_running, true);
    }
    if (!wasRunning)
        handOutDrain();
}

void serial_instance_t::handOutDrain()
{
    // The captured pointer keeps the instance alive until the drain has run.
    m_executor([self = shared_from_this()] { (self.get()->*self->m_drain)(); });
}

void serial_instance_t::continueDraining()
{
    bool more;
    {
        std::lock_guard lock(m_mutex);
        more = !m_queue.empty();
        // Cleared under the lock that saw the queue empty; otherwise a task enqueued in between
        // would wait with no drain to run it.
        if (!more)
            m_running = false;
    }
    if (more)
        handOutDrain();
}

void serial_instance_t::single()
{
    task<void()> work;
    {
        std::lock_guard lock(m_mutex);
        // Never empty here: a drain is handed out only with a task queued, and only the one drain
        // removes tasks.
        work = std::move(m_queue.front());
        m_queue.pop_front();
    }
    work();
    continueDraining();
}

void serial_instance_t::all()
{
    std::deque<task<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_queue);
    }
    while (!batch.empty()) {
        task<void()> work = std::move(batch.front());
        batch.pop_front();
        work();
    }
    // Tasks enqueued meanwhile found the queue running and form the next batch.
    continueDraining();
}

} // namespace detail

serial_queue_t::serial_queue_t(executor_function executor, schedule_mode mode)
    : m_instance(std::make_shared<detail::serial_instance_t>(std::move(executor), mode))
{
}

executor_function serial_queue_t::executor() const
{
    return [instance = m_instance](task<void()> work) { instance->enqueue(std::move(work)); };
}

} // namespace zentask::v1
