/*
 * Carries tasks to the application thread as Qt events, each with a receiver of its own, or passes
 * them to the default pool.
 */
#include "rendering/concurrency/Executors.h"

#include "rendering/concurrency/TaskPool.h"

#include <QCoreApplication>

namespace zentask::v1::detail {

main_executor_type::event_receiver::~event_receiver() = default;

bool main_executor_type::event_receiver::event(QEvent* event)
{
    auto* posted = dynamic_cast<executor_event*>(event);
    if (!posted)
        return false;
    posted->work();
    return true;
}

main_executor_type::executor_event::executor_event()
    : QEvent(eventType)
    , receiver(new event_receiver)
{
    // Qt delivers a posted event on its receiver's thread, so the move makes the task run on the
    // application thread.
    receiver->moveToThread(QCoreApplication::instance()->thread());
}

main_executor_type::executor_event::~executor_event()
{
    // The receiver first: an undelivered task then goes unrun with the event.
    delete receiver;
}

void main_executor_type::operator()(task<void()> work) const
{
    auto* event = new executor_event;
    event->work = std::move(work);
    // Qt owns the event from here and deletes it after delivery, which deletes the receiver too.
    QCoreApplication::postEvent(event->receiver, event, Qt::NormalEventPriority);
}

void executor_type<1>::operator()(task<void()> work) const
{
    default_pool().execute(std::move(work));
}

} // namespace zentask::v1::detail
