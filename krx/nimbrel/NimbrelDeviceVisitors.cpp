// The Nimbrel adapter and device visitors: which Nimbrel features an adapter, or the device at
// a renderer slot, can run.
#include <algorithm>
#include <cstring>

#include "krx/renderer/Device.h"
#include "krx/nimbrel/NimbrelDeviceCapabilities.h"
#include "krx/nimbrel/NimbrelDiagnostics.h"
#include "krx/nimbrel/NimbrelLoaderModule.h"
#include "krx/vulkan/VulkanBackendUtils.h"

namespace KRXNimbrelEffectDescLoaderModule {
namespace {

constexpr uint32_t vendorNvidia = 0x10DE;
constexpr uint32_t vendorAmd = 0x1002;
constexpr uint32_t vendorIntel = 0x8086;
// Vulkan packs a version as major << 22 | minor << 12, so 1.2 is 0x400000 + 0x2000. Packed
// versions compare as plain integers; 1.1 is 0x401000 and lies below.
constexpr uint32_t vulkan12 = 0x402000;

struct VisitorRecords {
    KRXAdapterVisitor adapter;
    KRXDeviceVisitor device;
};

// The records of the current registration. Their context is the manager they were added
// with, never one of an earlier load, which may be gone; unloading removes exactly these (the
// manager keeps copies and removes the equal one), whichever manager the unload is given.
VisitorRecords registeredRecords{};

IKRXLogger* visitorLogger = nullptr; // held while the module is loaded

// The first capabilities entry of the chain, or null when there is none or it is too large.
const KRXChainEntry* findCapabilities(uint32_t count, const KRXChainEntry* chain)
{
    for (uint32_t i = 0; chain && i < count; ++i) {
        if (chain[i].typeId == KRX_NIMBREL_DEVICE_CAPABILITIES_TYPE_ID)
            return chain[i].size <= sizeof(KRXNimbrelDeviceCapabilities) ? &chain[i] : nullptr;
    }
    return nullptr;
}

// The record is built whole and copied up to the entry's size, never past the caller's buffer.
void store(const KRXChainEntry& entry, const KRXNimbrelDeviceCapabilities& capabilities)
{
    // An entry may be shorter than the record: one of 12 bytes receives just the first three
    // flags. The copy relies on findCapabilities having refused sizes above 28.
    if (entry.data)
        std::memcpy(entry.data, &capabilities, entry.size);
}

// Gives the number of usable entries in the array, 0 without a back end. The clamp keeps indices
// below the result within the array even if the back end reports more adapters than it holds.
uint32_t enumerate(const IKRXRenderBackend* backend, KRXAdapterDesc (&adapters)[KRX_MAX_ADAPTERS])
{
    uint32_t count = 0;
    if (backend && backend->enumerateAdapters)
        backend->enumerateAdapters(&count, adapters);
    return std::min(count, KRX_MAX_ADAPTERS);
}

const IKRXRenderBackend* backendOf(const KRXDevice* device)
{
    return static_cast<const IKRXRenderBackend*>(device->getBackend ? device->getBackend(device->userData)
                                                                          : nullptr);
}

void warnRaytracingDisabled(const IKRXLogger* logger, uint32_t vendor)
{
    // A vendor of 0, which the caller passes when the adapter index is unknown, ends up with the
    // neutral wording.
    const char* gpu = vendor == vendorAmd     ? "AMD GPU device"
                      : vendor == vendorIntel ? "Intel GPU device"
                                              : "this GPU device";
    logWarning(logger, deviceVisitorCategory,
               "Selected device reports to be raytracing capable, but Nimbrel raytracing capabilities will be "
               "disabled because they are not production ready on {} yet.",
               gpu);
}

// The Vulkan half of the device visitor: API version, enabled extensions and the vendor gate.
// Answers false when the device cannot be asked, and then every flag is 0.
bool checkDeviceExtensions(const IKRXComponentManager* manager, const KRXDevice* device,
                           KRXNimbrelDeviceCapabilities& capabilities)
{
    const IKRXRenderBackend* backend = backendOf(device);
    KRXAdapterDesc adapters[KRX_MAX_ADAPTERS] = {};
    // Enumerated because the vendor ID is found in the adapter description, which the device only
    // refers to by index.
    const uint32_t adapterCount = enumerate(backend, adapters);

    IKRXVulkanBackendUtils* utils = nullptr;
    // The extension query is made only if this interface was obtained; without it the function
    // answers false.
    if (manager->hasInterface("IKRXVulkanBackendUtils"))
        krxRequest(manager, "IKRXVulkanBackendUtils", sizeof(IKRXVulkanBackendUtils), &utils);
    const auto* extensions = static_cast<const IKRXDeviceExtensionQuery*>(
        utils && device->queryInterface ? device->queryInterface(device->userData, KRX_DEVICE_EXTENSION_QUERY_ID)
                                        : nullptr);
    // Past this point utils is not null either, because extensions is only queried when utils is
    // set. The use of utils below depends on that.
    if (!extensions || !extensions->isExtensionEnabled)
        return false;
    const auto enabled = [extensions](const char* name) {
        return extensions->isExtensionEnabled(extensions->device, name) != 0;
    };

    KRXVulkanDeviceInfo info;
    // If the device info cannot be read, the version stays 0 and counts as older than 1.2.
    std::memset(&info, 0, sizeof info);
    if (utils->getVulkanDeviceInfo)
        utils->getVulkanDeviceInfo(const_cast<KRXDevice*>(device), &info);
    // Clearing the rasterizer here also brings displacement down in the last step, so
    // fragmentShaderInterlock is the one flag that can survive an older API version.
    if (info.apiVersion < vulkan12) {
        capabilities.raytracing = 0;
        capabilities.invocationReorder = 0;
        capabilities.rasterizer = 0;
        capabilities.rayTracedShadows = 0;
    }

    // Asked once, as both ray tracing pipelines and ray queries need it.
    const bool accelerationStructure = enabled("VK_KHR_acceleration_structure");
    if (capabilities.raytracing &&
        !(accelerationStructure && enabled("VK_KHR_ray_tracing_pipeline") && enabled("VK_EXT_robustness2")))
        capabilities.raytracing = 0;
    // The vendor gate comes after the version and extension checks, so the warning is logged only
    // for a device that would otherwise have kept ray tracing.
    if (capabilities.raytracing) {
        const uint32_t adapterIndex = device->getAdapterIndex ? device->getAdapterIndex(device->userData) : 0xFFFFFFFFu;
        const auto* logger =
            static_cast<const IKRXLogger*>(getStaticComponent(manager, "IKRXLogger", sizeof(IKRXLogger), nullptr, true));
        // The fallback index 0xFFFFFFFF fails the range test and gives vendor 0, which the next
        // check treats like any other vendor that is not accepted.
        const uint32_t vendor = adapterIndex < adapterCount ? adapters[adapterIndex].vendorID : 0;
        if (vendor != vendorNvidia) {
            warnRaytracingDisabled(logger, vendor);
            capabilities.raytracing = 0;
        }
    }
    // invocationReorder and denoising start at 0, and no extension can raise them.
    if (!enabled("VK_EXT_fragment_shader_interlock"))
        capabilities.fragmentShaderInterlock = 0;
    if (!(accelerationStructure && enabled("VK_KHR_ray_query")))
        capabilities.rayTracedShadows = 0;
    // Runs last because shadows and displacement depend on the final rasterizer flag; ray tracing
    // does not.
    if (!capabilities.rasterizer) {
        capabilities.rayTracedShadows = 0;
        capabilities.displacement = 0;
    }
    return true;
}

} // namespace

// Fills the capabilities entry from what the back end reports about an adapter, before any device
// is involved. It returns 0 on every path, and without a matching entry, a back end or a valid
// index the caller's buffer is left as it was.
int32_t visitAdapter(void*, const IKRXRenderBackend* backend, uint32_t adapterIndex, uint32_t count,
                     const KRXChainEntry* chain)
{
    const KRXChainEntry* entry = findCapabilities(count, chain);
    if (!entry || !backend)
        return 0;
    KRXAdapterDesc adapters[KRX_MAX_ADAPTERS] = {};
    if (adapterIndex >= enumerate(backend, adapters))
        return 0;
    KRXAdapterFeatures features{};
    uint32_t recursionDepth = 0;
    // An info query counts as answered only when it returns 0; the flags that rest on an
    // unanswered one become 0.
    const bool haveFeatures =
        backend->getAdapterInfo && backend->getAdapterInfo(adapterIndex, KRX_ADAPTER_INFO_FEATURES, &features) == 0;
    const bool haveDepth = backend->getAdapterInfo &&
                           backend->getAdapterInfo(adapterIndex, KRX_ADAPTER_INFO_MAX_RAY_RECURSION, &recursionDepth) == 0;

    KRXNimbrelDeviceCapabilities capabilities{};
    // Needs a recursion depth of at least 2: an adapter that supports the pipeline but reports
    // depth 1 gets 0.
    capabilities.raytracing = haveFeatures && features.rayTracingPipeline == 1 && haveDepth && recursionDepth >= 2;
    capabilities.invocationReorder = 0;
    capabilities.rasterizer = 1;
    capabilities.rayTracedShadows = haveFeatures && features.rayQuery == 1;
    capabilities.denoising = 0;
    capabilities.displacement = haveFeatures && features.tessellationShader == 1;
    // Set without asking the adapter; visitDevice is where this flag is checked against the
    // enabled extension.
    capabilities.fragmentShaderInterlock = 1;
    // The same vendor gate as for devices, but without a warning.
    if (adapters[adapterIndex].vendorID != vendorNvidia)
        capabilities.raytracing = 0;
    store(*entry, capabilities);
    return 0;
}

// The context is the component manager stored in the visitor record at registration. Like
// visitAdapter it returns 0 on every path; the result is in the entry alone.
int32_t visitDevice(void* context, KRXDevice* device, uint32_t count, const KRXChainEntry* chain)
{
    const KRXChainEntry* entry = findCapabilities(count, chain);
    if (!entry || !device)
        return 0;
    // Starts from the best case in field order, with invocationReorder and denoising at 0. The
    // checks that follow only lower flags, so each one can be applied independently of the others.
    KRXNimbrelDeviceCapabilities capabilities = {1, 0, 1, 1, 0, 1, 1};
    const auto* deviceCapabilities = static_cast<const KRXDeviceCapabilities*>(
        device->queryInterface ? device->queryInterface(device->userData, KRX_DEVICE_CAPABILITIES_ID) : nullptr);
    if (!deviceCapabilities) {
        // Zeros are stored explicitly, so the caller reads "nothing available" and not whatever
        // its buffer held before.
        store(*entry, KRXNimbrelDeviceCapabilities{});
        return 0;
    }
    if (deviceCapabilities->rayTracingPipeline != 1)
        capabilities.raytracing = 0;
    if (deviceCapabilities->rayQuery != 1)
        capabilities.rayTracedShadows = 0;
    if (deviceCapabilities->tessellationShader != 1)
        capabilities.displacement = 0;
    // On false the flags may still hold their optimistic values, so they are replaced as a whole
    // here.
    if (!checkDeviceExtensions(static_cast<const IKRXComponentManager*>(context), device, capabilities))
        capabilities = KRXNimbrelDeviceCapabilities{};
    store(*entry, capabilities);
    return 0;
}

// Phase 0 adds both visitors and phase 1 removes them in reverse order; other phases do nothing.
void registerDeviceVisitors(const IKRXComponentManager* manager, uint32_t phase)
{
    VisitorRecords& records = registeredRecords;
    if (phase == 0) {
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &visitorLogger);
        // Filled before the listeners are added, and kept unchanged until phase 1, because removal
        // looks for records equal to these.
        records = {{const_cast<IKRXComponentManager*>(manager), visitAdapter},
                   {const_cast<IKRXComponentManager*>(manager), visitDevice}};
        manager->addListener("KRXAdapterVisitor", sizeof records.adapter, &records.adapter);
        manager->addListener("KRXDeviceVisitor", sizeof records.device, &records.device);
    } else if (phase == 1) {
        manager->removeListener("KRXDeviceVisitor", sizeof records.device, &records.device);
        manager->removeListener("KRXAdapterVisitor", sizeof records.adapter, &records.adapter);
        // Cleared only after both removals have read the records.
        records = {};
        visitorLogger = nullptr;
    }
}

} // namespace KRXNimbrelEffectDescLoaderModule
