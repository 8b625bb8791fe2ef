#include "app/RenderDeviceLaunch.h"

#include "rendering/vumo/VumoComponent.h"

#include <QThread>

namespace Vornik {

RenderDeviceLaunch::RenderDeviceLaunch()
{
    QThread* const owner = QThread::currentThread();
    thread = std::thread([this, owner] {
        const Zelk::Core::Log::HeldLog::Scope held(heldLog);
        // No cache folder, so the pipeline and shader caches stay off.
        component = std::make_unique<Zelk::VumoUtils::VumoComponent>(std::nullopt, false);
        // A QObject belongs to the thread that made it; this one ends here.
        component->moveToThread(owner);
    });
}

RenderDeviceLaunch::~RenderDeviceLaunch()
{
    join();
    heldLog.deliver();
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
