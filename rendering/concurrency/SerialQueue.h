#pragma once
// A first-in first-out queue in front of an executor: its tasks never overlap and run in order.

#include "rendering/concurrency/Future.h"

#include <deque>
#include <memory>
#include <mutex>

namespace zentask::v1 {

// How a serial queue drains: one task per hand-out, or every queued task per hand-out.
enum class schedule_mode : int {
    single = 0,
    all = 1,
};

namespace detail {

class serial_instance_t : public std::enable_shared_from_this<serial_instance_t>
{
public:
    serial_instance_t(executor_function executor, schedule_mode mode);
    ~serial_instance_t();
    serial_instance_t(const serial_instance_t&) = delete;
    serial_instance_t& operator=(const serial_instance_t&) = delete;

    void enqueue(task<void()> work);

    // Idle: not running and nothing queued.
    bool idle();

private:
    void single();
    void all();
    // Empty queue: stop running; otherwise hand the next drain to the executor.
    void continueDraining();
    void handOutDrain();

    std::mutex m_mutex;
    bool m_running = false;
    std::deque<task<void()>> m_queue;
    executor_function m_executor;
    void (serial_instance_t::*m_drain)();
};

} // namespace detail

// A first-in first-out queue in front of an executor: its tasks never overlap and run in
// the order of their enqueue calls, whatever the executor does. Copies share the queue.
class serial_queue_t
{
public:
    serial_queue_t(executor_function executor, schedule_mode mode);

    // An executor that enqueues what it is given; it keeps the queue alive.
    executor_function executor() const;

    bool idle() const { return m_instance->idle(); }

private:
    std::shared_ptr<detail::serial_instance_t> m_instance;
};

} // namespace zentask::v1
