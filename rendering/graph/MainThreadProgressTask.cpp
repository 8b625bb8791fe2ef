#include "rendering/graph/MainThreadProgressTask.h"

#include "core/components/ComponentsTable.h"
#include "core/progress/ProgressHandler.h"
#include "core/progress/ProgressTask.h"

#include <QCoreApplication>
#include <QPointer>

#include <functional>

namespace Dyx::DataRendering {

using Zelk::Core::ProgressHandler;
using Zelk::Core::ProgressTask;

struct MainThreadProgressTask::State
{
    QPointer<ProgressHandler> handler;
    std::shared_ptr<ProgressTask> task;
};

namespace {

// Runs the handler operation in the main thread: at once when called there, else when that
// thread next processes events; calls posted from one thread run in posting order. The call's
// copy of the task keeps it alive until the handler's list no longer holds it.
void postToHandler(const QPointer<ProgressHandler>& handler, std::shared_ptr<ProgressTask> task,
                   const std::function<void(ProgressHandler&, ProgressTask&)>& operation)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [handler, task = std::move(task), operation] {
            if (ProgressHandler* live = handler.data())
                operation(*live, *task);
        },
        Qt::AutoConnection);
}

} // namespace

MainThreadProgressTask::MainThreadProgressTask(const QString& text, float shareOfRest)
    : m_state(std::make_unique<State>())
{
    const QSharedPointer<ProgressHandler> handler = Zelk::Core::ComponentsTable::get<ProgressHandler>();
    if (!handler)
        return;
    m_state->handler = handler.data();
    m_state->task = std::make_shared<ProgressTask>(0, 0);
    m_state->task->setMessage(text);
    m_state->task->setShareOfRest(shareOfRest);
    // The task may be released last by a posted call in the main thread: it lives there.
    if (QCoreApplication* application = QCoreApplication::instance())
        m_state->task->moveToThread(application->thread());
    postToHandler(m_state->handler, m_state->task, [](ProgressHandler& live, ProgressTask& task) { live.addTask(&task); });
}

MainThreadProgressTask::~MainThreadProgressTask()
{
    end();
}

MainThreadProgressTask::MainThreadProgressTask(MainThreadProgressTask&&) noexcept = default;

MainThreadProgressTask& MainThreadProgressTask::operator=(MainThreadProgressTask&& other) noexcept
{
    if (this != &other) {
        end();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void MainThreadProgressTask::setProgress(int done, int total)
{
    if (!m_state || !m_state->handler)
        return;
    postToHandler(m_state->handler, m_state->task, [done, total](ProgressHandler&, ProgressTask& task) {
        task.setRange(0, total);
        task.setProgress(done);
    });
}

void MainThreadProgressTask::end()
{
    if (!m_state)
        return;
    if (m_state->handler)
        postToHandler(m_state->handler, m_state->task,
                      [](ProgressHandler& live, ProgressTask& task) { live.removeTask(&task); });
    m_state.reset();
}

} // namespace Dyx::DataRendering
