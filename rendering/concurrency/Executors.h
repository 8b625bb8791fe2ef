#pragma once
// The executors tasks run on: the calling thread, the application thread or the default pool.

#include "rendering/concurrency/Task.h"

#include <QEvent>
#include <QObject>

#include <utility>

namespace zentask::v1::detail {

// Runs the task at once on the calling thread; the caller destroys what is left of it.
struct immediate_executor_type
{
    template <typename F>
    void operator()(F&& work) const
    {
        work();
    }
};

// Posts the task as an event to the application thread; it runs when that thread next
// processes posted events, never inside the call. Needs the application object.
struct main_executor_type
{
    // Exists only to receive its one event; lives exactly as long as that event.
    class event_receiver : public QObject
    {
    public:
        ~event_receiver() override;
        bool event(QEvent* event) override;
    };

    class executor_event : public QEvent
    {
    public:
        static constexpr QEvent::Type eventType = QEvent::Type(QEvent::User);

        executor_event();
        ~executor_event() override;
        executor_event(const executor_event&) = delete;
        executor_event& operator=(const executor_event&) = delete;

        task<void()> work;
        event_receiver* receiver;
    };

    void operator()(task<void()> work) const;
};

// Hands the task to the process's default pool.
template <int Priority>
struct executor_type;

template <>
struct executor_type<1>
{
    void operator()(task<void()> work) const;
};

} // namespace zentask::v1::detail

namespace zentask::v1 {

inline constexpr detail::immediate_executor_type immediate_executor{};
inline constexpr detail::main_executor_type main_executor{};
inline constexpr detail::executor_type<1> default_executor{};

} // namespace zentask::v1
