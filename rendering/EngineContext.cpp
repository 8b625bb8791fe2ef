#include "rendering/EngineContext.h"

#include "rendering/EngineCallbacks.h"
#include "rendering/GraphHandle.h"
#include "rendering/engine/CurrentBackEnd.h"

namespace Dyx::DataRendering {

namespace {

constexpr uint32_t noRenderSlot = 0xFFFFFFFFu;

template <typename Function>
void installCallback(QuelmContext_* context, QuelmCallbackType type, Function function)
{
    Engine::contextSetCallback(context, type, reinterpret_cast<QuelmCallbackFn>(function));
}

void releaseContext(QuelmContext_* context)
{
    Engine::contextRestoreStates(context);
    Engine::contextRelease(context);
}

} // namespace

EngineContext::EngineContext(QuelmEngineIDEnum /*engineId*/, const IKRXComponentManager* componentManager,
                             const std::optional<unsigned>& renderSlot, unsigned /*gpuNumber*/,
                             const std::optional<QuelmHardResources_>& hardResources)
    : m_hardResources(hardResources)
{
    // The GPU number picks a DXGI adapter for the Direct3D 11 back ends only; those do not
    // exist on this platform, so every engine gets adapter 0.
    QuelmDeviceInit_ device{};
    device.adapter = 0;
    device.platform = componentManager;
    device.renderSlot = renderSlot ? *renderSlot : noRenderSlot;

    QuelmContext_* context = nullptr;
    Engine::contextInit(&context, &device, QUELM_API_VERSION, 0);
    if (context) {
        installCallback(context, QuelmCallback_Malloc, &Engine::alignedMalloc);
        installCallback(context, QuelmCallback_Free, &Engine::alignedFree);
        installCallback(context, QuelmCallback_OutOfMemory, &onQuelmCallbackOutOfMemory);
        installCallback(context, QuelmCallback_Error, &onQuelmCallbackError);
        installCallback(context, QuelmCallback_OutputCompleted, &onQuelmCallbackOutputCompleted);
        installCallback(context, QuelmCallback_InputImageLock, &onQuelmCallbackInputImageLock);
        installCallback(context, QuelmCallback_InputImageUnlock, &onQuelmCallbackInputImageUnlock);
        installCallback(context, QuelmCallback_Cache, &onQuelmCallbackCache);
    }
    m_context = decltype(m_context)(context, &releaseContext);
}

GraphHandle EngineContext::createHandle(const LinkedBuffer& linked) const
{
    return GraphHandle(*this, linked, m_hardResources);
}

} // namespace Dyx::DataRendering
