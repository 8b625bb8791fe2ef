#pragma once
// Starts the render engine and its device on a thread of their own, holding what it logs.

#include "app/HeldLogRescue.h"
#include "core/log/HeldLog.h"

#include <functional>
#include <memory>
#include <thread>

namespace Zelk::VumoUtils {
class VumoComponent;
}

namespace Vornik {

// Brings the render engine and its device up on a thread of its own while the services before
// it are built: loading the Vulkan driver and listing its adapters takes as long as the MDL
// runtime's start. What the thread logs is held and logged by take(), so the log reads as if
// the engine had come up in its place. Nothing it logged is lost: a start that throws logs
// why after its lines and yields no component, and a process that dies meanwhile (a driver
// that crashes, an abort) writes the held lines out first.
class RenderDeviceLaunch
{
public:
    using Start = std::function<std::unique_ptr<Zelk::VumoUtils::VumoComponent>()>;

    // The program's engine: no cache folder, so the pipeline and shader caches stay off.
    RenderDeviceLaunch();
    explicit RenderDeviceLaunch(Start start);
    // Joins the thread; a component never taken is released here, on the calling thread.
    ~RenderDeviceLaunch();
    RenderDeviceLaunch(const RenderDeviceLaunch&) = delete;
    RenderDeviceLaunch& operator=(const RenderDeviceLaunch&) = delete;

    // Waits for the engine, logs what its start logged and hands the component over, owned by
    // the calling thread; null when the start failed. Once only.
    Zelk::VumoUtils::VumoComponent* take();

private:
    void run(const Start& start);
    void join();

    Zelk::Core::Log::HeldLog heldLog;
    HeldLogRescue rescue{heldLog};
    std::unique_ptr<Zelk::VumoUtils::VumoComponent> component;
    std::thread thread;
};

} // namespace Vornik
