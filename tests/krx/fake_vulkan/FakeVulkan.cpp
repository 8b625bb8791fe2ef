// The scripted loader: one instance object, physical devices as pointers into the configured
// table, everything answered from the configuration.
#include "FakeVulkan.h"

#include <cstring>
#include <iterator>

namespace {

// Answers Vulkan's global and instance-level commands from a table the test supplies, and notes
// what the caller asked for. krxFakeVulkanConfigure replaces config and empties record;
// vkGetInstanceProcAddr then hands out the fake functions by name, and these read config and write
// record. Physical device handles are addresses inside physicalDeviceObjects, which deviceOf turns
// back into the config entry of the same index. List queries go through enumerate, which keeps
// Vulkan's two-call protocol. The krxFakeMemory hooks add device creation, heap indices and memory
// features to these answers.
struct DispatchableObject {
    void* loaderData; // dispatchable handles point at a loader word
};

KrxFakeVulkanConfig config{};
KrxFakeVulkanRecord record{};
DispatchableObject instanceObject{};
// Only the addresses matter: element i is the handle of config.devices[i]. Both arrays have
// KRX_FAKE_MAX_DEVICES elements, so a handle keeps its value and its index across configurations.
DispatchableObject physicalDeviceObjects[KRX_FAKE_MAX_DEVICES]{};
// One slot for the whole library: creating a second messenger replaces the callback and user data
// of the first.
PFN_vkDebugUtilsMessengerCallbackEXT messengerCallback = nullptr;
void* messengerUserData = nullptr;
bool messengerAlive = false;

// Maps a handle to its configuration by comparing addresses over the full table, not just the
// first deviceCount entries. The result points into config, so the next krxFakeVulkanConfigure
// changes what it shows. Callers dereference it directly, so a handle has to be one that
// fakeEnumeratePhysicalDevices gave out.
const KrxFakePhysicalDevice* deviceOf(VkPhysicalDevice handle)
{
    for (uint32_t i = 0; i < KRX_FAKE_MAX_DEVICES; ++i)
        if (reinterpret_cast<DispatchableObject*>(handle) == &physicalDeviceObjects[i])
            return &config.devices[i];
    return nullptr;
}

// Copies at most size - 1 characters and ends the text itself, because strncpy writes no
// terminator when the source fills the limit. For a 32-byte field that is 31 characters and a zero
// in to[31]. A null source gives an empty name; size must be at least 1.
void copyName(char* to, const char* from, size_t size)
{
    std::strncpy(to, from ? from : "", size - 1);
    to[size - 1] = 0;
}

// Count-then-data enumeration of `total` records made by `fill`.
template <typename T, typename Fill>
VkResult enumerate(uint32_t total, uint32_t* count, T* out, Fill fill)
{
    // The first call of the pair passes no array and learns the total; the value already in *count
    // is not looked at.
    if (!out) {
        *count = total;
        return VK_SUCCESS;
    }
    // On the data call *count holds the array's capacity. With total 3 and *count 2, two records
    // are written, *count stays 2 and the result is VK_INCOMPLETE; with *count 5, three are
    // written, *count becomes 3 and the result is VK_SUCCESS.
    const uint32_t written = *count < total ? *count : total;
    for (uint32_t i = 0; i < written; ++i) {
        // Clears the record so that fields the filler leaves alone read as zero. A record type
        // with a pNext chain would lose the caller's chain here; the types used in this file have
        // none.
        out[i] = T{};
        fill(i, out[i]);
    }
    *count = written;
    return written < total ? VK_INCOMPLETE : VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fakeEnumerateInstanceLayerProperties(uint32_t* count, VkLayerProperties* out)
{
    // Counts the size query and the data query separately, so one complete enumeration adds 2.
    ++record.enumerateLayersCalls;
    return enumerate(config.layerCount, count, out, [](uint32_t i, VkLayerProperties& layer) {
        copyName(layer.layerName, config.layers[i], sizeof(layer.layerName));
    });
}

// The layer name is ignored: asking for one layer's extensions gives the same configured list as
// asking for the instance's.
VKAPI_ATTR VkResult VKAPI_CALL fakeEnumerateInstanceExtensionProperties(const char*, uint32_t* count,
                                                                        VkExtensionProperties* out)
{
    ++record.enumerateInstanceExtensionsCalls;
    return enumerate(config.instanceExtensionCount, count, out, [](uint32_t i, VkExtensionProperties& extension) {
        copyName(extension.extensionName, config.instanceExtensions[i], sizeof(extension.extensionName));
    });
}

// Fixed at 1.3 rather than configured, the same version fillProperties reports for each device.
VKAPI_ATTR VkResult VKAPI_CALL fakeEnumerateInstanceVersion(uint32_t* version)
{
    *version = VK_API_VERSION_1_3;
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fakeCreateInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks*,
                                                  VkInstance* instance)
{
    // The request is recorded before the configured result is returned, so a test can examine what
    // was asked for even when creation is set to fail.
    ++record.createInstanceCalls;
    // Vulkan allows a null pApplicationInfo; the three application fields of the record then keep
    // their previous values.
    if (info->pApplicationInfo) {
        copyName(record.applicationName, info->pApplicationInfo->pApplicationName, sizeof(record.applicationName));
        record.applicationVersion = info->pApplicationInfo->applicationVersion;
        record.apiVersion = info->pApplicationInfo->apiVersion;
    }
    record.instanceFlags = info->flags;
    // The count is stored as given while the names are limited to the record's two rows: three
    // layers give a count of 3 and the first two names.
    record.enabledLayerCount = info->enabledLayerCount;
    for (uint32_t i = 0; i < info->enabledLayerCount && i < 2; ++i)
        copyName(record.enabledLayers[i], info->ppEnabledLayerNames[i], VK_MAX_EXTENSION_NAME_SIZE);
    record.enabledExtensionCount = info->enabledExtensionCount;
    // The same rule with KRX_FAKE_MAX_NAMES rows: ten extensions give a count of 10 and eight
    // names. A reader of the record has to apply that limit when looping over the names.
    for (uint32_t i = 0; i < info->enabledExtensionCount && i < KRX_FAKE_MAX_NAMES; ++i)
        copyName(record.enabledExtensions[i], info->ppEnabledExtensionNames[i], VK_MAX_EXTENSION_NAME_SIZE);
    // Each structure in a pNext chain begins with sType and pNext, which lets VkBaseInStructure
    // walk structures of unknown type; the cast to the real type follows the sType check.
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT) {
            record.validationFeaturesChained = 1;
            record.validationEnabledCount =
                reinterpret_cast<const VkValidationFeaturesEXT*>(next)->enabledValidationFeatureCount;
        }
    }
    // On failure *instance is left untouched. VK_SUCCESS is 0, so a zero-initialised configuration
    // lets creation succeed.
    if (config.createInstanceResult != VK_SUCCESS)
        return config.createInstanceResult;
    *instance = reinterpret_cast<VkInstance>(&instanceObject);
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL fakeDestroyInstance(VkInstance, const VkAllocationCallbacks*)
{
    ++record.destroyInstanceCalls;
    // Compares the totals at the moment of destruction: two created and one destroyed gives 0.
    // With no messenger created the totals are 0 and 0, and the flag is 1.
    record.messengerDestroyedBeforeInstance = record.messengersDestroyed == record.messengersCreated ? 1 : 0;
}

// Stores the callback for krxFakeVulkanEmitMessage. The severity and type masks are recorded for
// the test and do not filter what is emitted later. The handle is one non-null constant shared by
// all messengers.
VKAPI_ATTR VkResult VKAPI_CALL fakeCreateDebugUtilsMessengerEXT(VkInstance,
                                                                 const VkDebugUtilsMessengerCreateInfoEXT* info,
                                                                 const VkAllocationCallbacks*,
                                                                 VkDebugUtilsMessengerEXT* messenger)
{
    ++record.messengersCreated;
    record.messengerSeverities = info->messageSeverity;
    record.messengerTypes = info->messageType;
    messengerCallback = info->pfnUserCallback;
    messengerUserData = info->pUserData;
    messengerAlive = true;
    *messenger = reinterpret_cast<VkDebugUtilsMessengerEXT>(uintptr_t(0x5e55));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL fakeDestroyDebugUtilsMessengerEXT(VkInstance, VkDebugUtilsMessengerEXT,
                                                              const VkAllocationCallbacks*)
{
    // The handle is not examined: destroying any messenger silences the single callback slot.
    ++record.messengersDestroyed;
    messengerAlive = false;
}

VKAPI_ATTR VkResult VKAPI_CALL fakeEnumeratePhysicalDevices(VkInstance, uint32_t* count, VkPhysicalDevice* out)
{
    ++record.enumeratePhysicalDevicesCalls;
    // Vulkan error codes are negative, so only errors end the call here, with *count unchanged.
    // Zero or a positive status goes on to the normal enumeration, which decides the result
    // itself.
    if (config.enumerateResult < 0)
        return config.enumerateResult;
    return enumerate(config.deviceCount, count, out, [](uint32_t i, VkPhysicalDevice& device) {
        device = reinterpret_cast<VkPhysicalDevice>(&physicalDeviceObjects[i]);
    });
}

VKAPI_ATTR VkResult VKAPI_CALL fakeEnumerateDeviceExtensionProperties(VkPhysicalDevice handle, const char*,
                                                                      uint32_t* count, VkExtensionProperties* out)
{
    // The layer name is ignored here too, and each device answers with its own list. This query
    // leaves no trace in record.
    const KrxFakePhysicalDevice* device = deviceOf(handle);
    return enumerate(device->extensionCount, count, out, [device](uint32_t i, VkExtensionProperties& extension) {
        copyName(extension.extensionName, device->extensions[i], sizeof(extension.extensionName));
    });
}

// Shared by both property queries. It writes just the fields below and does not clear the
// structure, so other limits keep what the caller had in them.
void fillProperties(const KrxFakePhysicalDevice& device, VkPhysicalDeviceProperties& properties)
{
    properties.apiVersion = VK_API_VERSION_1_3;
    properties.driverVersion = device.driverVersion;
    properties.vendorID = device.vendorID;
    properties.deviceID = device.deviceID;
    properties.deviceType = device.deviceType;
    copyName(properties.deviceName, device.name, sizeof(properties.deviceName));
    properties.limits.timestampPeriod = device.timestampPeriod;
    // Equal ends of the range tell the caller that no line width other than 1.0 is supported.
    properties.limits.lineWidthRange[0] = 1.0f;
    properties.limits.lineWidthRange[1] = 1.0f;
}

VKAPI_ATTR void VKAPI_CALL fakeGetPhysicalDeviceProperties(VkPhysicalDevice handle,
                                                           VkPhysicalDeviceProperties* properties)
{
    fillProperties(*deviceOf(handle), *properties);
}

VKAPI_ATTR void VKAPI_CALL fakeGetPhysicalDeviceProperties2(VkPhysicalDevice handle,
                                                            VkPhysicalDeviceProperties2* properties)
{
    const KrxFakePhysicalDevice& device = *deviceOf(handle);
    fillProperties(device, properties->properties);
    // Fills the structures the caller chained and passes over unknown ones. Nothing is cleared, so
    // fields not written below keep the caller's values.
    for (auto* next = static_cast<VkBaseOutStructure*>(properties->pNext); next; next = next->pNext) {
        switch (next->sType) {
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR: {
            auto* rays = reinterpret_cast<VkPhysicalDeviceRayTracingPipelinePropertiesKHR*>(next);
            // The depth is written even for a device without ray-tracing pipelines; the group
            // sizes depend on the feature.
            rays->maxRayRecursionDepth = device.maxRayRecursionDepth;
            if (device.rayTracingPipeline) {
                // With handles of 32 bytes and a base alignment of 64, a table whose second region
                // follows a single handle has to move it from offset 32 to 64.
                rays->shaderGroupHandleSize = 32;
                rays->shaderGroupHandleAlignment = 32;
                rays->shaderGroupBaseAlignment = 64;
            }
            break;
        }
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_PROPERTIES_KHR:
            if (device.accelerationStructure)
                reinterpret_cast<VkPhysicalDeviceAccelerationStructurePropertiesKHR*>(next)
                    ->minAccelerationStructureScratchOffsetAlignment = 128;
            break;
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES:
            reinterpret_cast<VkPhysicalDeviceSubgroupProperties*>(next)->subgroupSize = device.subgroupSize;
            break;
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES: {
            auto* driver = reinterpret_cast<VkPhysicalDeviceDriverProperties*>(next);
            driver->driverID = device.driverID;
            copyName(driver->driverName, device.driverName, sizeof(driver->driverName));
            break;
        }
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES: {
            auto* id = reinterpret_cast<VkPhysicalDeviceIDProperties*>(next);
            // The identifier is raw bytes in which zero is an ordinary value, so it is copied
            // whole and not as a string.
            std::memcpy(id->deviceUUID, device.deviceUUID, VK_UUID_SIZE);
            break;
        }
        default:
            break;
        }
    }
}

// Answers the core features and the chained structures handled here, then lets
// krxFakeMemoryFeatures walk the same chain for the memory structures.
VKAPI_ATTR void VKAPI_CALL fakeGetPhysicalDeviceFeatures2(VkPhysicalDevice handle, VkPhysicalDeviceFeatures2* features)
{
    const KrxFakePhysicalDevice& device = *deviceOf(handle);
    features->features = device.features;
    for (auto* next = static_cast<VkBaseOutStructure*>(features->pNext); next; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR) {
            reinterpret_cast<VkPhysicalDeviceRayTracingPipelineFeaturesKHR*>(next)->rayTracingPipeline =
                device.rayTracingPipeline;
        } else if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR) {
            reinterpret_cast<VkPhysicalDeviceAccelerationStructureFeaturesKHR*>(next)->accelerationStructure =
                device.accelerationStructure;
        } else if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES) {
            // Counts chained 1.2 structures, not calls: a query without the structure adds
            // nothing.
            ++record.vulkan12FeaturesQueried;
            auto* vulkan12 = reinterpret_cast<VkPhysicalDeviceVulkan12Features*>(next);
            vulkan12->drawIndirectCount = device.drawIndirectCount;
            vulkan12->bufferDeviceAddress = device.bufferDeviceAddress;
        }
    }
    krxFakeMemoryFeatures(features);
}

VKAPI_ATTR void VKAPI_CALL fakeGetPhysicalDeviceQueueFamilyProperties(VkPhysicalDevice handle, uint32_t* count,
                                                                      VkQueueFamilyProperties* out)
{
    const KrxFakePhysicalDevice* device = deviceOf(handle);
    // The Vulkan command returns nothing, so enumerate's result is dropped; a caller with too
    // small an array sees only the reduced *count.
    enumerate(device->familyCount, count, out,
              [device](uint32_t i, VkQueueFamilyProperties& family) { family = device->families[i]; });
}

VKAPI_ATTR void VKAPI_CALL fakeGetPhysicalDeviceMemoryProperties(VkPhysicalDevice handle,
                                                                 VkPhysicalDeviceMemoryProperties* memory)
{
    const KrxFakePhysicalDevice& device = *deviceOf(handle);
    *memory = {};
    // The configuration holds at most four memory types and two heaps, which bounds both counts.
    memory->memoryTypeCount = device.memoryTypeCount;
    for (uint32_t i = 0; i < device.memoryTypeCount; ++i)
        memory->memoryTypes[i].propertyFlags = device.memoryTypeFlags[i];
    memory->memoryHeapCount = device.heapCount;
    for (uint32_t i = 0; i < device.heapCount; ++i)
        memory->memoryHeaps[i] = device.heaps[i];
    // Has to come after the types are filled in: the hook reads memoryTypeCount and sets each
    // type's heapIndex, which the clearing above left at 0.
    krxFakeMemoryProperties(memory);
}

struct Command {
    const char* name;
    PFN_vkVoidFunction function;
};

// Stores differently typed functions as one pointer type. The caller must cast back to the
// command's own type before calling.
#define KRX_FAKE_COMMAND(name, function) {name, reinterpret_cast<PFN_vkVoidFunction>(function)}

// The commands that exist before there is an instance; vkGetInstanceProcAddr searches this table
// only for a null instance.
const Command globalCommands[] = {
    KRX_FAKE_COMMAND("vkCreateInstance", fakeCreateInstance),
    KRX_FAKE_COMMAND("vkEnumerateInstanceExtensionProperties", fakeEnumerateInstanceExtensionProperties),
    KRX_FAKE_COMMAND("vkEnumerateInstanceLayerProperties", fakeEnumerateInstanceLayerProperties),
    KRX_FAKE_COMMAND("vkEnumerateInstanceVersion", fakeEnumerateInstanceVersion),
};

const Command instanceCommands[] = {
    KRX_FAKE_COMMAND("vkDestroyInstance", fakeDestroyInstance),
    KRX_FAKE_COMMAND("vkEnumeratePhysicalDevices", fakeEnumeratePhysicalDevices),
    KRX_FAKE_COMMAND("vkEnumerateDeviceExtensionProperties", fakeEnumerateDeviceExtensionProperties),
    KRX_FAKE_COMMAND("vkGetPhysicalDeviceProperties", fakeGetPhysicalDeviceProperties),
    KRX_FAKE_COMMAND("vkGetPhysicalDeviceProperties2", fakeGetPhysicalDeviceProperties2),
    KRX_FAKE_COMMAND("vkGetPhysicalDeviceFeatures2", fakeGetPhysicalDeviceFeatures2),
    KRX_FAKE_COMMAND("vkGetPhysicalDeviceQueueFamilyProperties", fakeGetPhysicalDeviceQueueFamilyProperties),
    KRX_FAKE_COMMAND("vkGetPhysicalDeviceMemoryProperties", fakeGetPhysicalDeviceMemoryProperties),
    KRX_FAKE_COMMAND("vkCreateDebugUtilsMessengerEXT", fakeCreateDebugUtilsMessengerEXT),
    KRX_FAKE_COMMAND("vkDestroyDebugUtilsMessengerEXT", fakeDestroyDebugUtilsMessengerEXT),
};

// ---- Sparse residency ----

VKAPI_ATTR void VKAPI_CALL fakeGetPhysicalDeviceSparseImageFormatProperties(
    VkPhysicalDevice handle, VkFormat format, VkImageType type, VkSampleCountFlagBits samples, VkImageUsageFlags usage,
    VkImageTiling tiling, uint32_t* count, VkSparseImageFormatProperties* out)
{
    // Format, type, samples, usage and tiling are recorded but do not affect the answer. Each call
    // overwrites them, so after a size and data pair sparseQueries has grown by 2 and the
    // arguments are those of the data call.
    const KrxFakePhysicalDevice& device = *deviceOf(handle);
    ++record.sparseQueries;
    record.sparseFormat = format;
    record.sparseType = type;
    record.sparseSamples = samples;
    record.sparseUsage = usage;
    record.sparseTiling = tiling;
    enumerate(device.sparsePropertyCount, count, out,
              [&device](uint32_t i, VkSparseImageFormatProperties& properties) { properties = device.sparseProperties[i]; });
}

const Command sparseCommands[] = {
    KRX_FAKE_COMMAND("vkGetPhysicalDeviceSparseImageFormatProperties", fakeGetPhysicalDeviceSparseImageFormatProperties),
};

// Exact, case-sensitive search; an unknown name gives null, which is how Vulkan reports an
// unavailable command.
PFN_vkVoidFunction find(const Command* commands, size_t count, const char* name)
{
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(commands[i].name, name) == 0)
            return commands[i].function;
    return nullptr;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL
vkGetInstanceProcAddr(VkInstance instance, const char* name)
{
    // Answered before the instance is looked at, so it works with or without one.
    if (std::strcmp(name, "vkGetInstanceProcAddr") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(vkGetInstanceProcAddr);
    if (!instance)
        return find(globalCommands, std::size(globalCommands), name);
    // The three tables for a live instance share no name, so their order does not change the
    // result. Device commands such as vkAllocateMemory are not found here; they come from
    // vkGetDeviceProcAddr, which this hook supplies.
    if (PFN_vkVoidFunction memory = krxFakeMemoryInstanceCommand(name))
        return memory;
    if (PFN_vkVoidFunction sparse = find(sparseCommands, std::size(sparseCommands), name))
        return sparse;
    return find(instanceCommands, std::size(instanceCommands), name);
}

__attribute__((visibility("default"))) void krxFakeVulkanConfigure(const KrxFakeVulkanConfig* newConfig)
{
    // Copies the structure but not the strings it points to: names of devices, extensions and
    // layers must outlive their use by later queries.
    config = *newConfig;
    record = {};
    messengerCallback = nullptr;
    // A messenger left from an earlier test gets no more messages.
    messengerAlive = false;
}

// The address is the same on each call and the contents are live: later Vulkan calls update them
// and krxFakeVulkanConfigure clears them.
__attribute__((visibility("default"))) const KrxFakeVulkanRecord* krxFakeVulkanRecord()
{
    return &record;
}

__attribute__((visibility("default"))) bool krxFakeVulkanEmitMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                                     const char* idName, int32_t id, const char* text)
{
    if (!messengerAlive || !messengerCallback)
        return false;
    VkDebugUtilsMessengerCallbackDataEXT data{};
    data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
    data.pMessageIdName = idName;
    data.messageIdNumber = id;
    data.pMessage = text;
    // Runs the callback on the calling thread before returning, so the test can check its effect
    // at once. The message is sent as a validation message, and the callback's own return value is
    // ignored.
    messengerCallback(severity, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, &data, messengerUserData);
    return true;
}

} // extern "C"
