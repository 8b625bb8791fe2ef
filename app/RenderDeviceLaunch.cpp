#include "app/RenderDeviceLaunch.h"

#include "core/cpus/ThreadSignalStack.h"
#include "app/AppLog.h"
#include "rendering/vumo/VumoComponent.h"

#include <QThread>

#include <exception>
#include <system_error>

namespace Vornik {

RenderDeviceLaunch::RenderDeviceLaunch()
    : RenderDeviceLaunch([] { return std::make_unique<Zelk::VumoUtils::VumoComponent>(std::nullopt, false); })
{
}

RenderDeviceLaunch::RenderDeviceLaunch(Start start)
{
    QThread* const owner = QThread::currentThread();
    try {
        // The thread gets a copy: without a thread, the start runs here.
        thread = std::thread([this, owner, start] {
            const Zelk::Core::ThreadSignalStack signalStack;
            const Zelk::Core::Log::HeldLog::Scope held(heldLog);
            run(start);
            // A QObject belongs to the thread that made it; this one ends here.
            if (component)
                component->moveToThread(owner);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the engine comes up here, its lines logged as they come.
        run(start);
    }
}

RenderDeviceLaunch::~RenderDeviceLaunch()
{
    join();
    heldLog.deliver();
}

void RenderDeviceLaunch::run(const Start& start)
{
    try {
        component = start();
    } catch (const std::exception& error) {
        vornikLog.error(QStringLiteral("Render engine start failed: %1").arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        vornikLog.error(QStringLiteral("Render engine start failed"));
    }
}

void RenderDeviceLaunch::join()
{
    if (thread.joinable())
        thread.join();
}

Zelk::VumoUtils::VumoComponent* RenderDeviceLaunch::take()
{
    join();
    heldLog.deliver();
    return component.release();
}

} // namespace Vornik
