#include "rendering/EngineComponent.h"

#include "core/cpus/ThreadSignalStack.h"
#include "rendering/concurrency/QThreadExecutor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

#include <cstring>
#include <new>

namespace Dyx::DataRendering {

EngineComponent::EngineComponent(QSharedPointer<IRenderDevice> renderDevice)
    : EngineComponent(std::move(renderDevice), new QThread)
{
    m_thread->setParent(this);
    m_thread->setObjectName(QString::fromLatin1(threadName));
    m_thread->setStackSize(threadStackSize);
    // First on the new thread, before its event loop runs the queue's work.
    QObject::connect(m_thread, &QThread::started, [] { Zelk::Core::holdThreadSignalStack(); });
    // A plain event loop: the queue's work arrives as queued calls.
    m_thread->start(QThread::InheritPriority);
    // No memory for its stack: nothing would run the queue, and the end would wait for it.
    if (!m_thread->isRunning())
        throw std::bad_alloc();
}

EngineComponent::EngineComponent(QSharedPointer<IRenderDevice> renderDevice, QThread* thread)
    : m_renderDevice(std::move(renderDevice))
    , m_thread(thread)
    , m_queue(Concurrency::QThreadExecutor(thread), zentask::v1::schedule_mode::single)
{
}

EngineComponent::~EngineComponent()
{
    // Runs after every function posted before it. Its end posts to this thread, so the loop
    // sleeps until then instead of spinning while the render thread gets to it.
    bool released = false;
    const zentask::v1::future<void> woken = releaseEngineContextAsync().recover(
        Concurrency::QThreadExecutor(QThread::currentThread()), [&released](zentask::v1::future<void>) { released = true; });
    while (!released)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    if (m_thread->parent() == this) {
        m_thread->exit(0);
        m_thread->wait(QDeadlineTimer(QDeadlineTimer::Forever));
    }
}

zentask::v1::future<void> EngineComponent::releaseEngineContextAsync()
{
    return zentask::v1::async(m_queue.executor(), [component = QPointer<EngineComponent>(this)] {
        if (component)
            component->m_engineContext.reset();
    });
}

void EngineComponent::setHardResourcesField(uint64_t value)
{
    static_assert(offsetof(QuelmHardResources_, memoryBudget) == 80);
    m_hardResources.memoryBudget = value;
}

} // namespace Dyx::DataRendering
