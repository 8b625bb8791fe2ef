/*
 * Chooses a Vulkan adapter and creates or destroys render devices through function tables fetched
 * from the component manager. Selection and creation first look up the helper table, then the
 * Vulkan back end, and give up with a log entry when either is missing; destruction needs the
 * helper table alone. Selection reads the adapters into local arrays, logs them, scores them and
 * copies out the winner, whose record the caller then passes to creation. Nothing is cached
 * between calls, so each one looks its tables up again. The name functions at the end turn ids
 * into text for the listing.
 */
#include "platform/graphics/VumoDeviceHelper.h"

#include <cstring>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>

#include "krx/nimbrel/NimbrelDeviceCapabilities.h"

namespace virel::vumo::device_helper {
namespace {

constexpr const char* helperFunction = "virel::vumo::device_helper";
// One result for a missing table, a missing back end and an empty listing; the log tells which it
// was.
constexpr int selectFailed = -3;

// Does nothing when spdlog has no default logger. The source location is that of this helper, so
// records are told apart by their text and not by their line.
template <typename... Args>
void helperLog(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args)
{
    if (spdlog::logger* logger = spdlog::default_logger_raw())
        logger->log(spdlog::source_loc{__FILE__, __LINE__, helperFunction}, level, format,
                    std::forward<Args>(args)...);
}

// The engine's device helper table, or null after logging that it is missing.
const IKRXRenderDeviceHelper* findDeviceHelper(const IKRXComponentManager* manager)
{
    // Starts as null so that a null manager or an unknown interface, which both skip the request,
    // end in the same test below.
    IKRXRenderDeviceHelper* table = nullptr;
    if (manager && manager->hasInterface("IKRXRenderDeviceHelper"))
        krxRequest(manager, "IKRXRenderDeviceHelper", sizeof(IKRXRenderDeviceHelper), &table);
    if (!table)
        helperLog(spdlog::level::err, "Missing required Vumo interface: `IKRXRenderDeviceHelper`.");
    return table;
}

const IKRXRenderBackend* vulkanBackend(const IKRXRenderDeviceHelper* helper)
{
    // Null covers two cases, a table without this entry and an engine without a Vulkan back end;
    // callers treat them alike.
    return helper->getRenderBackend ? helper->getRenderBackend(KRX_BACKEND_VULKAN) : nullptr;
}

// A fixed-size text of the adapter record, read up to its terminating zero.
std::string_view boundedText(const char (&text)[256])
{
    // strnlen stops at 256, so a text that fills the whole array without a zero is still read
    // within bounds. The view points into the adapter record and must not outlive it.
    return {text, strnlen(text, sizeof text)};
}

// The name lookups run before the line that uses them is logged, so an unlisted id puts its
// warning just above the line that shows "Unknown".
void logAdapter(unsigned index, const KRXAdapter& adapter, const KRXNimbrelDeviceCapabilities& nimbrel)
{
    const KRXAdapterFeatures& features = adapter.features;
    const auto info = spdlog::level::info;
    helperLog(info, "\t{0}: {1}", index, adapter.desc.name ? adapter.desc.name : "");
    helperLog(info, "\t\tVendor: {0}", getVendorName(adapter.desc.vendorID));
    helperLog(info, "\t\tDevice type: {0}", getDeviceTypeName(adapter.deviceType));
    helperLog(info, "\t\tGraphics queue count: {0}", adapter.desc.graphicsQueueCount);
    helperLog(info, "\t\tCompute queue count: {0}", adapter.desc.computeQueueCount);
    helperLog(info, "\t\tCopy queue count: {0}", adapter.desc.transferQueueCount);
    helperLog(info, "\t\tDriver type: {0}", getDriverTypeName(adapter.driver.driverID));
    helperLog(info, "\t\tDriver name: {0}", boundedText(adapter.driver.name));
    helperLog(info, "\t\tDriver info: {0}", boundedText(adapter.driver.info));
    helperLog(info, "\t\tray pipeline: {0}", toYesNo(int(features.rayTracingPipeline)));
    helperLog(info, "\t\tray queries: {0}", toYesNo(int(features.rayQuery)));
    helperLog(info, "\t\tconservative rasterization: {0}", toYesNo(int(features.conservativeRasterization)));
    helperLog(info, "\t\tgeometry shader: {0}", toYesNo(int(features.geometryShader)));
    helperLog(info, "\t\ttessellation shader: {0}", toYesNo(int(features.tessellationShader)));
    helperLog(info, "\t\tmesh shader: {0}", toYesNo(int(features.meshShader)));
    helperLog(info, "\t\ttask shader: {0}", toYesNo(int(features.taskShader)));
    helperLog(info, "\t\tsparse texture 2D: {0}", toYesNo(int(features.sparseTextures2D)));
    helperLog(info, "\t\tsparse texture 3D: {0}", toYesNo(int(features.sparseTextures3D)));
    helperLog(info, "\t\ttransformFeedback: {0}", toYesNo(int(features.transformFeedback)));
    helperLog(info, "\t\ttexture usage transient: {0}", toYesNo(int(features.transientTextures)));
    helperLog(info, "\t\traytracing max recursion depth: {0}", adapter.maxRayRecursionDepth);
    helperLog(info, "\t\tNimbrel raytracing: {0}", toYesNo(int(nimbrel.raytracing)));
    helperLog(info, "\t\tNimbrel rasterizer: {0}", toYesNo(int(nimbrel.rasterizer)));
    helperLog(info, "\t\tNimbrel ray traced shadows: {0}", toYesNo(int(nimbrel.rayTracedShadows)));
    helperLog(info, "\t\tNimbrel denoising: {0}", toYesNo(int(nimbrel.denoising)));
    helperLog(info, "\t\tNimbrel displacement: {0}", toYesNo(int(nimbrel.displacement)));
}

// Adds up independent bonuses. An NVIDIA adapter at index 0 with Nimbrel raytracing gets 20 + 100
// + 5 = 125. The vendor outweighs the first place: AMD at index 0 with raytracing reaches 20 + 50
// + 5 = 75 and, if not discrete, loses to a plain NVIDIA adapter at index 1 with 100.
uint32_t scoreAdapter(const IKRXRenderBackend* backend, unsigned index, const KRXAdapter& adapter,
                      const KRXNimbrelDeviceCapabilities& nimbrel)
{
    uint32_t score = 0;
    if (index == 0)
        score += 20;
    if (adapter.desc.vendorID == 0x10DE)
        score += 100;
    if (adapter.desc.vendorID == 0x1002)
        score += 50;
    // Preset so that a missing or failing query counts as not discrete. The type is asked of the
    // back end here, not taken from adapter.deviceType, which the listing shows.
    uint32_t type = KRX_ADAPTER_OTHER;
    if (backend->getAdapterInfo && backend->getAdapterInfo(index, KRX_ADAPTER_INFO_TYPE, &type) == 0 &&
        type == KRX_ADAPTER_DISCRETE)
        score += index; // the adapter's own index, not a fixed bonus
    if (nimbrel.raytracing == 1)
        score += 5;
    return score;
}

} // namespace

int selectDevice(const IKRXComponentManager* manager, KRXAdapter* adapter, unsigned* outIndex, int* outVendorId,
                 bool* outNimbrelRaytracing)
{
    const IKRXRenderDeviceHelper* helper = findDeviceHelper(manager);
    if (!helper)
        return selectFailed;
    const IKRXRenderBackend* backend = vulkanBackend(helper);
    if (!backend) {
        helperLog(spdlog::level::err, "Missing required IKRXRenderBackend implementation.");
        return selectFailed;
    }

    // The back end never reports more than KRX_MAX_ADAPTERS; the listing is bounded all the same.
    const uint32_t reported = helper->getAdapterCount ? helper->getAdapterCount(backend) : 0;
    helperLog(spdlog::level::info, "{0} KRXAdapter(s) found:", reported);
    // The log line above gives the reported number; from here on the bounded one is used, so the
    // arrays cannot be overrun.
    const unsigned count = reported < KRX_MAX_ADAPTERS ? reported : KRX_MAX_ADAPTERS;
    KRXAdapter adapters[KRX_MAX_ADAPTERS];
    KRXNimbrelDeviceCapabilities nimbrel[KRX_MAX_ADAPTERS];
    // Cleared first, so that an adapter whose query fills nothing in is listed with zeros and
    // empty texts rather than stack garbage. It still takes part in the scoring.
    std::memset(adapters, 0, sizeof adapters);
    std::memset(nimbrel, 0, sizeof nimbrel);
    // Every listed adapter is a candidate.
    for (unsigned i = 0; i < count; ++i) {
        // Both records of adapter i are asked for in one call, each item giving the record's type,
        // its size and where to put it. The array position is the engine's adapter index, which
        // scoring and outIndex rely on.
        const KRXAdapterQuery items[2] = {{KRX_ADAPTER_TYPE_ID, sizeof(KRXAdapter), &adapters[i]},
                                          {KRX_NIMBREL_DEVICE_CAPABILITIES_TYPE_ID,
                                           sizeof(KRXNimbrelDeviceCapabilities), &nimbrel[i]}};
        if (helper->forEachAdapter)
            helper->forEachAdapter(backend, i, 2, items);
        logAdapter(i, adapters[i], nimbrel[i]);
    }
    if (count == 0) {
        // Not an error of the caller's: it runs without a device, and says so itself.
        helperLog(spdlog::level::info, "No device found matching requested Virel requirements.");
        return selectFailed;
    }

    // In index order; only a strictly higher score replaces the kept one, so a tie keeps the lower index.
    unsigned chosen = 0;
    // Zero is a sufficient start: index 0 scores at least 20, and chosen already names a valid
    // entry.
    uint32_t best = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t score = scoreAdapter(backend, i, adapters[i], nimbrel[i]);
        if (score > best) {
            best = score;
            chosen = i;
        }
    }
    helperLog(spdlog::level::info, "Selected device: {0}.", adapters[chosen].desc.name ? adapters[chosen].desc.name : "");

    // Has to come before the vendor id is read below, which is taken from the caller's copy. The
    // copy is shallow: pointers such as desc.name still refer to the engine's text. adapter must
    // not be null.
    std::memcpy(adapter, &adapters[chosen], sizeof(KRXAdapter));
    if (outIndex)
        *outIndex = chosen;
    if (outVendorId)
        *outVendorId = int(adapter->desc.vendorID);
    if (outNimbrelRaytracing)
        *outNimbrelRaytracing = nimbrel[chosen].raytracing == 1;
    return 0;
}

// adapter must not be null once the tables are found, while options may be. Null comes back for a
// missing table, back end or entry as well as for the engine's own refusal.
KRXDevice* createDevice(const IKRXComponentManager* manager, unsigned slot, const KRXAdapter* adapter,
                        const DeviceOptions* options)
{
    const IKRXRenderDeviceHelper* helper = findDeviceHelper(manager);
    if (!helper)
        return nullptr;
    const IKRXRenderBackend* backend = vulkanBackend(helper);
    if (!backend) {
        helperLog(spdlog::level::err, "Missing required Vumo interface: `IKRXRenderBackend`.");
        return nullptr;
    }
    // A copy, so the cache override below leaves the caller's adapter record as it was.
    KRXDeviceDesc desc = adapter->device;
    // Size and data are replaced as a pair. With a size of 0 the adapter's own pair stays, even if
    // a data pointer is given.
    if (options && options->pipelineCacheSize != 0) {
        desc.initialPipelineCacheSize = options->pipelineCacheSize;
        desc.initialPipelineCacheData = options->pipelineCacheData;
    }
    // The engine checks the slot and logs its own failures.
    return helper->createDevice ? helper->createDevice(slot, backend, &desc) : nullptr;
}

void destroyDevice(const IKRXComponentManager* manager, unsigned slot)
{
    const IKRXRenderDeviceHelper* helper = findDeviceHelper(manager);
    if (!helper || !helper->destroyDevices)
        return;
    // The engine takes a bit mask of slots: slot 3 becomes 1u << 3 = 8. The range test also keeps
    // the shift defined, since shifting by 32 or more is not.
    helper->destroyDevices(slot < KRX_MAX_DEVICES ? 1u << slot : 0u);
}

const char* getVendorName(uint32_t vendorId)
{
    switch (vendorId) {
    case 0x1002: return "AMD";
    case 0x106B: return "Apple";
    case 0x10DE: return "NVIDIA";
    case 0x1414: return "Microsoft";
    case 0x8086: return "Intel";
    case 0x10000: return "Khronos";
    case 0x10001: return "VIV";
    case 0x10002: return "VSI";
    case 0x10003: return "Kazan";
    case 0x10004: return "Codeplay";
    case 0x10005: return "Mesa";
    case 0x10006: return "PoCL";
    case 0x10007: return "Mobileye";
    default: break;
    }
    helperLog(spdlog::level::warn, "Unexpected vendor ID: {:#0x}", vendorId);
    return "Unknown";
}

// KRX_ADAPTER_OTHER has no case here, so it too logs the warning and shows as "Unknown".
const char* getDeviceTypeName(uint32_t deviceType)
{
    switch (deviceType) {
    case KRX_ADAPTER_INTEGRATED: return "IntegratedGPU";
    case KRX_ADAPTER_DISCRETE: return "DiscreteGPU";
    case KRX_ADAPTER_VIRTUAL: return "VirtualGPU";
    case KRX_ADAPTER_CPU: return "CPU";
    default: break;
    }
    helperLog(spdlog::level::warn, "Unexpected device type: {:#0x}", deviceType);
    return "Unknown";
}

const char* getDriverTypeName(uint32_t driverType)
{
    // The Vulkan driver ids 1 to 26, in their numbering.
    static const char* const vulkanDrivers[] = {
        "Vulkan (AMD_PROPRIETARY)",
        "Vulkan (AMD_OPEN_SOURCE)",
        "Vulkan (MESA_RADV)",
        "Vulkan (NVIDIA_PROPRIETARY)",
        "Vulkan (INTEL_PROPRIETARY_WINDOWS)",
        "Vulkan (INTEL_OPEN_SOURCE_MESA)",
        "Vulkan (IMAGINATION_PROPRIETARY)",
        "Vulkan (QUALCOMM_PROPRIETARY)",
        "Vulkan (ARM_PROPRIETARY)",
        "Vulkan (GOOGLE_SWIFTSHADER)",
        "Vulkan (GGP_PROPRIETARY)",
        "Vulkan (BROADCOM_PROPRIETARY)",
        "Vulkan (MESA_LLVMPIPE)",
        "Vulkan (MOLTENVK)",
        "Vulkan (COREAVI_PROPRIETARY)",
        "Vulkan (JUICE_PROPRIETARY)",
        "Vulkan (VERISILICON_PROPRIETARY)",
        "Vulkan (MESA_TURNIP)",
        "Vulkan (MESA_V3DV)",
        "Vulkan (MESA_PANVK)",
        "Vulkan (SAMSUNG_PROPRIETARY)",
        "Vulkan (MESA_VENUS)",
        "Vulkan (MESA_DOZEN)",
        "Vulkan (MESA_NVK)",
        "Vulkan (IMAGINATION_OPEN_SOURCE_MESA)",
        "Vulkan (MESA_AGXV)",
    };
    // Taken from the array, so a name appended at the end widens the accepted range by itself. The
    // order of the names must not change, since position is the id.
    constexpr uint32_t vulkanDriverCount = sizeof vulkanDrivers / sizeof vulkanDrivers[0];
    // Ids start at 1 and the array at 0: id 4 reads entry 3, "Vulkan (NVIDIA_PROPRIETARY)". An id
    // of 0, as in a cleared record, falls through to the warning.
    if (driverType >= 1 && driverType <= vulkanDriverCount)
        return vulkanDrivers[driverType - 1];
    if (driverType == 0x100000)
        return "Metal";
    if (driverType == 0x100001)
        return "WebGPU";
    helperLog(spdlog::level::warn, "Unexpected driver type: {:#0x}", driverType);
    return "Unknown";
}

const char* toYesNo(int flag)
{
    // Exactly 1 counts as yes, and other nonzero values give "no". Scoring and
    // outNimbrelRaytracing test raytracing the same way, so the listing agrees with them.
    return flag == 1 ? "yes" : "no";
}

} // namespace virel::vumo::device_helper
