#pragma once
// An executor that posts tasks to the event loop of a Qt thread.

#include "rendering/concurrency/Task.h"

class QThread;

namespace Dyx::Concurrency {

// Posts tasks to the event loop of a thread it does not own; called on that thread, it
// runs the task at once. The thread must outlive every copy and every call in flight.
class QThreadExecutor
{
public:
    explicit QThreadExecutor(QThread* thread);

    void operator()(zentask::v1::task<void()> work) const;

    QThread* thread() const { return m_thread; }

private:
    QThread* m_thread;
};

} // namespace Dyx::Concurrency
