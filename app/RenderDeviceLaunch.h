#pragma once

#include "core/HeldLog.h"

#include <memory>
#include <thread>

namespace Zelk::VumoUtils {
class VumoComponent;
}

namespace Vornik {

// Brings the render engine and its device up on a thread of its own while the services before
// it are built: loading the Vulkan driver and listing its adapters takes as long as the MDL
// runtime's start. What the thread logs is held and logged by take(), so the log reads as if
// the engine had come up in its place.
class RenderDeviceLaunch
{
public:
    RenderDeviceLaunch();
    // Joins the thread; a component never taken is released here, on the calling thread.
    ~RenderDeviceLaunch();
    RenderDeviceLaunch(const RenderDeviceLaunch&) = delete;
    RenderDeviceLaunch& operator=(const RenderDeviceLaunch&) = delete;

    // Waits for the engine, logs what its start logged and hands the component over, owned by
    // the calling thread. Once only.
    Zelk::VumoUtils::VumoComponent* take();

private:
    void join();

    Zelk::Core::Log::HeldLog heldLog;
    std::unique_ptr<Zelk::VumoUtils::VumoComponent> component;
    std::thread thread;
};

} // namespace Vornik
