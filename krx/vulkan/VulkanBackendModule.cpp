/*
 * Loads and unloads the Vulkan back end on behalf of the component manager, which drives it
 * through one entry point and a phase number. Loading publishes the Vulkan API, loads the units
 * that take services of their own, has the shared service table filled, clears the back end state
 * and then publishes the tables hosts call. Unloading withdraws those tables, releases the state
 * while the services are still in place, and empties the service table last. One flag carries over
 * from load to unload whether the default back end name belongs to this module.
 */
#include "krx/vulkan/VulkanBackendModule.h"
#include "krx/vulkan/pipelines/PipelineStateBlock.h"

#include <cstring>

#include "krx/shaders/ShaderReflection.h"
#include "krx/vulkan/submissions/ObjectPool.h"
#include "krx/vulkan/submissions/SubmissionSlot.h"
#include "krx/vulkan/VulkanAPI.h"
#include "krx/vulkan/VulkanBackend.h"
#include "krx/vulkan/VulkanBackendUtils.h"

namespace {

constexpr const char* renderBackendName = "IKRXRenderBackend";
constexpr const char* backendUtilsName = "IKRXVulkanBackendUtils";
constexpr const char* moltenUtilsName = "IKRXMoltenVKUtils";

// Whether this module registered "IKRXRenderBackend" (another back end may have been first).
bool vulkanRegisteredBackend = false;

// One row of the request table: the name asked for, the number of bytes expected behind it, and
// the address of the pointer that receives the answer.
struct VulkanServiceRequest {
    const char* name;
    uint64_t size;
    void** slot;
};

// The slots are addresses inside the shared service table, not locals, so they stay valid after
// this returns. Answers are not examined here; code that can do without a service tests its
// pointer first, as the debug messenger callback does with the logger.
void requestVulkanServices(const IKRXComponentManager* manager)
{
    KRXVulkanBackendServices& s = Zelk::KRX::Vulkan::backendServices();
    s.manager = manager;
    // A row can name plain data as well as a function table: 4 bytes cannot hold a function
    // pointer on a 64-bit platform.
    const VulkanServiceRequest requests[] = {
        {"IKRXLogger", 24, reinterpret_cast<void**>(&s.logger)},
        {"IKRXSpinLock", 24, reinterpret_cast<void**>(&s.spinLock)},
        {"IKRXMemory", 40, reinterpret_cast<void**>(&s.memory)},
        {"IKRXHasher", 32, reinterpret_cast<void**>(&s.hasher)},
        {"IKRXPixelFormatHelpers", 232, reinterpret_cast<void**>(&s.pixelFormats)},
        {"IKRXReadbackDeviceInterface", 16, reinterpret_cast<void**>(&s.readbacks)},
        {"IKRXCommandSorter", 16, reinterpret_cast<void**>(&s.commandSorter)},
        {"IKRXResourceContextHelper", 16, reinterpret_cast<void**>(&s.resourceContexts)},
        {"IKRXLayeredResourceTable", 88, reinterpret_cast<void**>(&s.resourceTable)},
        {"IKRXRenderer", 120, reinterpret_cast<void**>(&s.renderer)},
        {"IKRXVulkanAPI", 32, reinterpret_cast<void**>(&s.vulkanAPI)},
        {"IKRXParallel", 8, reinterpret_cast<void**>(&s.parallel)},
        {"IKRXFileSystemUtils", 32, reinterpret_cast<void**>(&s.fileSystem)},
        {"KRXPipelineCacheConfig", 32, &s.pipelineCacheConfig},
        {"IKRXNVidiaAftermath", 8, &s.aftermath},
        {"IKRXThreadUtils", 56, reinterpret_cast<void**>(&s.threadUtils)},
        {"IKRXShaderReflection", sizeof(IKRXShaderReflection), reinterpret_cast<void**>(&s.reflection)},
        {"disableVkViewportFlip", 4, reinterpret_cast<void**>(&s.disableViewportFlip)},
        {"swapchainTimeout", 8, reinterpret_cast<void**>(&s.swapchainTimeout)},
    };
    for (const VulkanServiceRequest& request : requests)
        manager->getInterface(request.name, request.size, request.slot);
}

void loadVulkanBackend(const IKRXComponentManager* manager)
{
    // The service request further down asks for "IKRXVulkanAPI", which this call publishes, so it
    // has to come first.
    publishVulkanAPI(manager, 0);
    Zelk::KRX::Vulkan::loadObjectPoolUnit(manager);
    Zelk::KRX::Vulkan::loadSubmissionSlotUnit(manager);
    requestVulkanServices(manager);
    // The graphics pipeline state block logs and allocates through services of its own.
    KRXVkPipelineState::loadPipelineStateUnit(manager);
    // Zero bytes mean "nothing yet" to the readers of the state: ensureInstance takes a null
    // instance as not created, releaseInstanceConfig takes null copies as none stored. This comes
    // before the tables are published, because clearing later would drop whatever a host had
    // stored through them.
    std::memset(&Zelk::KRX::Vulkan::backendState(), 0, sizeof(KRXVulkanBackendState));
    // If another back end holds the name, it stays the default and the flag stays false; unloading
    // then leaves that registration alone.
    if (!manager->hasInterface(renderBackendName)) {
        manager->registerInterface(renderBackendName, sizeof(IKRXRenderBackend), &Zelk::KRX::Vulkan::renderBackendTable());
        vulkanRegisteredBackend = true;
    }
    // Every back end is reachable among the listeners; the first one loaded is also the default.
    manager->addListener(renderBackendName, sizeof(IKRXRenderBackend), &Zelk::KRX::Vulkan::renderBackendTable());
    manager->registerInterface(backendUtilsName, sizeof(IKRXVulkanBackendUtils), &Zelk::KRX::Vulkan::backendUtilsTable());
    manager->registerInterface(moltenUtilsName, sizeof(IKRXMoltenVKUtils), &Zelk::KRX::Vulkan::moltenVKUtilsTable());
}

void unloadVulkanBackend(const IKRXComponentManager* manager)
{
    publishVulkanAPI(manager, 1);
    if (vulkanRegisteredBackend) {
        manager->unregisterInterface(renderBackendName, sizeof(IKRXRenderBackend));
        // Cleared so that a later load decides afresh whether the name is free.
        vulkanRegisteredBackend = false;
    }
    manager->unregisterInterface(moltenUtilsName, sizeof(IKRXMoltenVKUtils));
    manager->unregisterInterface(backendUtilsName, sizeof(IKRXVulkanBackendUtils));
    // Loading adds the listener whether or not the default name was free, so this removal does not
    // depend on the flag. It passes the same table address that was added.
    manager->removeListener(renderBackendName, sizeof(IKRXRenderBackend), &Zelk::KRX::Vulkan::renderBackendTable());
    Zelk::KRX::Vulkan::releaseBackendState();
    // The manager frees a block once its interface is withdrawn: none is kept past the unload,
    // so that what runs without the module (image descriptions, say) finds no stale logger.
    Zelk::KRX::Vulkan::backendServices() = {};
}

} // namespace

// Phases other than 0 and 1 go to the Vulkan API unit unchanged and leave the back end alone. The
// load and unload functions make that call themselves, so a phase reaches the unit once.
void krxVulkanBackendModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0)
        loadVulkanBackend(manager);
    else if (phase == 1)
        unloadVulkanBackend(manager);
    else
        publishVulkanAPI(manager, phase);
}
