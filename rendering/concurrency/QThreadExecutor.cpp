#include "rendering/concurrency/QThreadExecutor.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <memory>

namespace Dyx::Concurrency {

namespace {

// One call: owns its context object. Run, it runs the task and deletes the context at
// once; dropped unrun (the thread stopped processing events), it drops both.
class Call
{
public:
    Call(QObject* context, zentask::v1::task<void()> work)
        : m_context(context)
        , m_work(std::move(work))
    {
    }
    ~Call() { delete m_context; }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    void run()
    {
        zentask::v1::task<void()> work = std::move(m_work);
        work();
        delete std::exchange(m_context, nullptr);
    }

private:
    QObject* m_context;
    zentask::v1::task<void()> m_work;
};

} // namespace

QThreadExecutor::QThreadExecutor(QThread* thread)
    : m_thread(thread)
{
}

void QThreadExecutor::operator()(zentask::v1::task<void()> work) const
{
    auto* context = new QObject;
    context->moveToThread(m_thread);
    auto call = std::make_shared<Call>(context, std::move(work));
    // Automatic connection: inline on the target thread, else a queued call.
    QMetaObject::invokeMethod(context, [call] { call->run(); }, Qt::AutoConnection);
}

} // namespace Dyx::Concurrency
