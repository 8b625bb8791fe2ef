/*
 * Provides the tables through which a host hands over its own Vulkan objects, reads native handles
 * back and configures the instance. Configuration is deep copied to the engine heap and kept in
 * the shared back end state, where ensureInstance and the debug messenger pick it up, so it has to
 * arrive before the instance exists. Handle lookups go through the layered resource table with the
 * device's renderer slot and give null handles when nothing is found. The device creation entries
 * lead to functions that live with the device code.
 */
#include "krx/vulkan/VulkanBackendUtils.h"

#include <cstring>

#include "krx/resources/LayeredResourceTable.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/VulkanBackend.h"

namespace Zelk::KRX::Vulkan {

namespace {

// Answers null for a null source, for zero bytes and for a failed allocation alike, so a caller
// that keeps a count beside the copy must reset it on null. The caller owns the copy and returns
// it through utilsHeapRelease.
void* utilsHeapCopy(const void* source, uint64_t bytes)
{
    if (!source || bytes == 0)
        return nullptr;
    const KRXAllocator* heap = backendServices().memory->heap;
    void* copy = heap->allocate(heap->userData, bytes, 16);
    if (copy)
        std::memcpy(copy, source, bytes);
    return copy;
}

void utilsHeapRelease(void* pointer)
{
    if (!pointer)
        return;
    const KRXAllocator* heap = backendServices().memory->heap;
    heap->release(heap->userData, pointer);
}

} // namespace

void releaseInstanceConfig()
{
    KRXVulkanBackendState& state = backendState();
    // With nothing stored the heap is not touched, so the call then works without a memory
    // service.
    if (!state.validationFeatures && !state.messengerMasks)
        return;
    if (KRXVulkanValidationFeatures* features = state.validationFeatures) {
        // The lists go before the record, because their addresses are read from it.
        utilsHeapRelease(features->enabled);
        utilsHeapRelease(features->disabled);
        utilsHeapRelease(features);
        state.validationFeatures = nullptr;
    }
    utilsHeapRelease(state.messengerMasks);
    state.messengerMasks = nullptr;
}

namespace {

// Masks and lists are copied, so the host's structures need to live only for the duration of the
// call.
void setVulkanInstanceConfig(const KRXVulkanInstanceConfig* config)
{
    KRXVulkanBackendState& state = backendState();
    // The instance has already been made from the earlier configuration, so the call is refused
    // before the stored copies are touched.
    if (state.instance) {
        logVulkan(KRX_LOG_ERROR, "%s",
                  "This function should be called before any call to IKRXRenderBackend function calls");
        return;
    }
    // A second configuration replaces the first one's copies.
    releaseInstanceConfig();
    state.configReserved[0] = config->reserved[0];
    state.configReserved[1] = config->reserved[1];
    if (const KRXVulkanValidationFeatureLists* lists = config->validationFeatures) {
        KRXVulkanValidationFeatures copy{};
        copy.enabledCount = lists->enabledCount;
        // The count is widened to 64 bits before the multiplication, so a large count cannot wrap.
        // Three features ask for 3 * 4 = 12 bytes.
        copy.enabled = static_cast<VkValidationFeatureEnableEXT*>(
            utilsHeapCopy(lists->enabled, uint64_t(lists->enabledCount) * sizeof(uint32_t)));
        copy.disabledCount = lists->disabledCount;
        copy.disabled = static_cast<VkValidationFeatureDisableEXT*>(
            utilsHeapCopy(lists->disabled, uint64_t(lists->disabledCount) * sizeof(uint32_t)));
        // Vulkan reads as many entries as the count says, so a list that was not copied must go
        // with a count of 0.
        if (!copy.enabled)
            copy.enabledCount = 0;
        if (!copy.disabled)
            copy.disabledCount = 0;
        state.validationFeatures = static_cast<KRXVulkanValidationFeatures*>(utilsHeapCopy(&copy, sizeof(copy)));
        // Without the record nothing would refer to the two lists any more, so they are released
        // here and the instance is later made without them.
        if (!state.validationFeatures) {
            utilsHeapRelease(copy.enabled);
            utilsHeapRelease(copy.disabled);
        }
    }
    // Index 0 holds the severities and index 1 the types. If the masks are absent or the copy
    // fails, the pointer stays null and createDebugMessenger uses its defaults.
    if (config->messengerMasks)
        state.messengerMasks = static_cast<uint32_t*>(utilsHeapCopy(config->messengerMasks, 2 * sizeof(uint32_t)));
}

// The device's own record of a handle in its layer; the first word is the Vulkan object.
const uint64_t* nativeHandleRecord(KRXDevice* device, uint32_t handle, uint32_t type, const char* kindName)
{
    // A missing table, function or device ends in the same null as an unknown handle, so callers
    // have a single failure to test and the error is logged in one place.
    const IKRXLayeredResourceTable* table = backendServices().resourceTable;
    const KRXVulkanDevice* record = vulkanDevice(device);
    const void* data = (table && table->getLayerData && record)
                           ? table->getLayerData(handle, type, record->rendererSlot)
                           : nullptr;
    if (!data)
        logVulkan(KRX_LOG_ERROR, "Access to an invalid %s handle", kindName);
    return static_cast<const uint64_t*>(data);
}

// Both words are cleared first, so a failed lookup leaves zeros and not the caller's old contents.
void getVulkanBuffer(KRXDevice* device, uint32_t buffer, uint64_t out[2])
{
    out[0] = 0;
    out[1] = 0;
    if (const uint64_t* record = nativeHandleRecord(device, buffer, KRX_LAYERED_BUFFER, "Buffer"))
        out[0] = record[0];
}

void getVulkanImage(KRXDevice* device, uint32_t texture, VkImage* out)
{
    *out = VK_NULL_HANDLE;
    if (const uint64_t* record = nativeHandleRecord(device, texture, KRX_LAYERED_TEXTURE, "Texture"))
        *out = reinterpret_cast<VkImage>(record[0]);
}

void moltenNativeHandle(const void*, uint64_t* out)
{
    *out = 0;
}

// Filled by position: the order must follow the members of IKRXVulkanBackendUtils, whose names
// differ slightly from the functions here.
constexpr IKRXVulkanBackendUtils vulkanUtilsTable = {createDeviceFromVulkanHandles, getVulkanDeviceInfo,
                                                     getVulkanBuffer,               getVulkanImage,
                                                     createDeviceFromVulkanDesc,    setVulkanInstanceConfig};
constexpr IKRXMoltenVKUtils moltenVKTable = {moltenNativeHandle};

} // namespace

const IKRXVulkanBackendUtils& backendUtilsTable()
{
    return vulkanUtilsTable;
}

const IKRXMoltenVKUtils& moltenVKUtilsTable()
{
    return moltenVKTable;
}

} // namespace Zelk::KRX::Vulkan
