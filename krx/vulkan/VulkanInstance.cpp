// Creation of the back end's one Vulkan instance and its debug messenger.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/services/StretchyArray.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/VulkanBackend.h"

namespace Zelk::KRX::Vulkan {

namespace {

// A named pointer and not a literal at the point of use, because the create info wants the address
// of an array of names; this constant serves as that array of one.
constexpr const char* validationLayerName = "VK_LAYER_KHRONOS_validation";
// Enabled when present, in the order the loader lists them; none is required. The X11
// surface takes the place the Windows surface has on that platform.
constexpr const char* wantedInstanceExtensions[] = {"VK_EXT_debug_utils", "VK_KHR_portability_enumeration",
                                                    "VK_KHR_surface", "VK_KHR_xlib_surface"};
// Verbose and informational messages are left out by default; a host that wants them passes its
// own masks.
constexpr uint32_t defaultMessageSeverities =
    VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
constexpr uint32_t defaultMessageTypes = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                         VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                         VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;

// The error bit selects the error level; other severities, warnings included, are logged as
// information. VK_FALSE tells the layer to let the Vulkan call that raised the message go on.
VKAPI_ATTR VkBool32 VKAPI_CALL debugMessengerCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                            VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data,
                                            void*)
{
    const IKRXLogger* logger = backendServices().logger;
    if (!logger || !logger->log)
        return VK_FALSE;
    const uint32_t level = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) ? KRX_LOG_ERROR : KRX_LOG_INFO;
    // Vulkan allows the message id name to be null, while "%s" needs a string.
    logger->log(level, "Vulkan", "[%s] Code %i : %s", data->pMessageIdName ? data->pMessageIdName : "",
                data->messageIdNumber, data->pMessage ? data->pMessage : "");
    return VK_FALSE;
}

// Answers false when the layers were not listed, since the count is then 0.
bool instanceLayerPresent(const KRXVulkanBackendState& state, const char* name)
{
    for (uint32_t i = 0; i < stretchyCount(state.instanceLayers); ++i)
        if (std::strcmp(state.instanceLayers[i].layerName, name) == 0)
            return true;
    return false;
}

void createDebugMessenger(KRXVulkanBackendState& state)
{
    // The entry point is null when VK_EXT_debug_utils is not available; the instance then simply
    // runs without a messenger.
    if (!state.instanceTable.vkCreateDebugUtilsMessengerEXT)
        return;
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity = state.messengerMasks ? state.messengerMasks[0] : defaultMessageSeverities;
    info.messageType = state.messengerMasks ? state.messengerMasks[1] : defaultMessageTypes;
    info.pfnUserCallback = debugMessengerCallback;
    // A failure here costs only the messages. The handle is set back to null so that the state
    // does not keep an undefined value.
    if (state.instanceTable.vkCreateDebugUtilsMessengerEXT(state.instance, &info, nullptr, &state.debugMessenger) !=
        VK_SUCCESS)
        state.debugMessenger = VK_NULL_HANDLE;
}

// The loader's instance extensions, asked with room for more than any loader lists, so that one
// call answers; the count-then-data pair only when that room was short.
VkExtensionProperties* enumerateInstanceExtensions(VkExtensionProperties* array, const KRXVulkanLoaderTable& loader)
{
    // A loader with 20 extensions answers in one call and sets the count to 20. One with 70 fills
    // 64 and answers VK_INCOMPLETE, which leads to the two-call path.
    constexpr uint32_t room = 64;
    const KRXAllocator* heap = backendServices().memory->heap;
    // Only the count is reset; the storage of an earlier list stays with the array. If the reserve
    // fails, this emptied array is what the caller gets back.
    arrayClear(array);
    auto* grown = static_cast<VkExtensionProperties*>(stretchyReserve(heap, array, sizeof(VkExtensionProperties), room));
    if (!grown)
        return array;
    uint32_t count = room;
    const VkResult result = loader.vkEnumerateInstanceExtensionProperties(nullptr, &count, grown);
    // VK_INCOMPLETE is a positive code, so it has to be caught before the negative test below,
    // which would accept the truncated list.
    if (result == VK_INCOMPLETE)
        return arrayEnumerate(heap, grown, [&](uint32_t* asked, VkExtensionProperties* out) {
            return loader.vkEnumerateInstanceExtensionProperties(nullptr, asked, out);
        });
    // The loader wrote straight into the storage, so the element count is recorded by hand.
    stretchyHeader(grown)->count = result < 0 ? 0 : count;
    return grown;
}

} // namespace

// The first successful call creates the instance and later ones return at once. After a failure
// the instance is still null, so the next call starts over. The validation request and the stored
// configuration are read here and have no effect on an instance that already exists.
bool ensureInstance()
{
    KRXVulkanBackendState& state = backendState();
    if (state.instance)
        return true;
    const IKRXVulkanAPI* api = backendServices().vulkanAPI;
    if (!api || !api->initialize || api->initialize() != VK_SUCCESS)
        return false; // no loader: silently no instance
    api->loadLoaderTable(nullptr, &state.loaderTable);
    const KRXVulkanLoaderTable& loader = state.loaderTable;
    if (!loader.vkCreateInstance)
        return false;

    // Every enumeration makes the loader read the layer manifests (and open the implicit layers)
    // again: the layers are listed only when validation asks for one, the extensions in one call.
    const bool validation = state.validationRequested || std::getenv("VUMO_ENABLE_VALIDATION_LAYERS");
    if (validation && loader.vkEnumerateInstanceLayerProperties)
        state.instanceLayers =
            arrayEnumerate(backendServices().memory->heap, state.instanceLayers,
                           [&](uint32_t* count, VkLayerProperties* out) {
                               return loader.vkEnumerateInstanceLayerProperties(count, out);
                           });
    if (loader.vkEnumerateInstanceExtensionProperties)
        state.instanceExtensions = enumerateInstanceExtensions(state.instanceExtensions, loader);

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Vumo";
    application.applicationVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
    application.engineVersion = 0;
    // This is the highest version the application means to use, not a demand on the adapter:
    // createDevice still accepts 1.1 devices.
    application.apiVersion = VK_API_VERSION_1_3;

    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;

    if (validation) {
        // Naming an absent layer would make vkCreateInstance fail, so a missing one costs only a
        // warning.
        if (instanceLayerPresent(state, validationLayerName)) {
            info.enabledLayerCount = 1;
            info.ppEnabledLayerNames = &validationLayerName;
        } else {
            logVulkan(KRX_LOG_WARNING, "%s", "No validation layer available");
        }
    }

    const char* extensions[std::size(wantedInstanceExtensions)];
    uint32_t extensionCount = 0;
    bool portability = false;
    for (uint32_t i = 0; i < stretchyCount(state.instanceExtensions); ++i) {
        const char* name = state.instanceExtensions[i].extensionName;
        for (const char* wanted : wantedInstanceExtensions) {
            // The room check keeps a loader that lists a name more than once from writing past the
            // array.
            if (std::strcmp(name, wanted) != 0 || extensionCount == std::size(extensions))
                continue;
            // The name points into the state's extension list, which outlives the create call.
            extensions[extensionCount++] = name;
            portability = portability || std::strcmp(wanted, "VK_KHR_portability_enumeration") == 0;
        }
    }
    info.enabledExtensionCount = extensionCount;
    info.ppEnabledExtensionNames = extensions;
    // Loaders leave portability drivers out of the device list unless this flag is set, and the
    // flag may be used only with its extension enabled.
    info.flags = portability ? VK_INSTANCE_CREATE_ENUMERATE_PORTABILITY_BIT_KHR : 0;

    // Only an explicit request carries the validation features, not the environment alone.
    VkValidationFeaturesEXT features{};
    // The structure is declared outside this block because info.pNext still points to it when
    // vkCreateInstance runs. With no stored lists its counts stay 0.
    if (state.validationRequested) {
        features.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
        if (const KRXVulkanValidationFeatures* stored = state.validationFeatures) {
            features.enabledValidationFeatureCount = stored->enabledCount;
            features.pEnabledValidationFeatures = stored->enabled;
            features.disabledValidationFeatureCount = stored->disabledCount;
            features.pDisabledValidationFeatures = stored->disabled;
        }
        info.pNext = &features;
    }

    if (loader.vkCreateInstance(&info, nullptr, &state.instance) != VK_SUCCESS) {
        // A leftover value would make the test at the top take the failed creation for an existing
        // instance.
        state.instance = VK_NULL_HANDLE;
        logVulkan(KRX_LOG_ERROR, "%s", "Vulkan instance creation failed");
        return false;
    }
    // The messenger is created through this table, so the table has to be loaded first.
    api->loadInstanceTable(loader.vkGetInstanceProcAddr, state.instance, &state.instanceTable);
    createDebugMessenger(state);
    return true;
}

} // namespace Zelk::KRX::Vulkan
