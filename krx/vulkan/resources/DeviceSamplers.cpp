// Samplers and timeline semaphores of a Vulkan device, created and destroyed by resource
// operations.
#include <cstring>

#include "krx/services/Logger.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

// The 48 bytes of a sampler description.
struct SamplerFields {
    // The struct is filled by a raw copy of the public description, so the order and width of its
    // members are the contract: twelve four-byte fields, 12 * 4 = 48.
    uint32_t minFilter, magFilter, mipFilter;
    uint32_t addressU, addressV, addressW;
    int32_t comparison;
    int32_t borderColor;
    uint32_t maxAnisotropy;
    float minLod, maxLod, mipLodBias;
};
// Guards the memcpy in createSampler against a change of size; a mere reordering of fields would
// still pass.
static_assert(sizeof(SamplerFields) == sizeof(KRXSamplerDesc));

} // namespace

namespace Zelk::KRX::Vulkan {

// The record found for the handle receives the sampler. If creation fails, the record stays in
// place with a null sampler and no debug name is set.
void createSampler(KRXCommandContext& context, const KRXSamplerDesc& desc, uint32_t handle)
{
    const KRXVulkanDevice& device = *context.device;
    auto* record = findRecord<KRXVkSamplerRecord>(device, handle, KRX_LAYERED_SAMPLER);
    if (!record)
        return;
    SamplerFields fields;
    std::memcpy(&fields, &desc, sizeof fields);
    const IKRXLogger* logger = backendServices().logger;
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.minFilter = KRXVkEnums::translateTextureFilter(fields.minFilter, logger);
    info.magFilter = KRXVkEnums::translateTextureFilter(fields.magFilter, logger);
    info.mipmapMode = KRXVkEnums::translateMipFilter(fields.mipFilter, logger);
    info.addressModeU = KRXVkEnums::translateTextureAddressMode(fields.addressU, logger);
    info.addressModeV = KRXVkEnums::translateTextureAddressMode(fields.addressV, logger);
    info.addressModeW = KRXVkEnums::translateTextureAddressMode(fields.addressW, logger);
    // The field is signed, so zero and negative values both mean no comparison; info was zeroed,
    // which leaves compareEnable at VK_FALSE.
    if (fields.comparison > 0) {
        info.compareEnable = VK_TRUE;
        info.compareOp = KRXVkEnums::translateComparisonMode(uint32_t(fields.comparison), logger);
    }
    info.borderColor = KRXVkEnums::translateBorderColor(uint32_t(fields.borderColor), logger);
    // Vulkan allows anisotropyEnable only when the device enabled the feature. Without it a
    // request for 16 falls back to plain filtering without an error, and a request of 0 or 1 does
    // the same on any device.
    if (fields.maxAnisotropy > 1 && device.features.features2.features.samplerAnisotropy) {
        info.anisotropyEnable = VK_TRUE;
        info.maxAnisotropy = float(fields.maxAnisotropy);
    }
    info.minLod = fields.minLod;
    info.maxLod = fields.maxLod;
    info.mipLodBias = fields.mipLodBias;
    if (device.deviceTable.vkCreateSampler(device.device, &info, nullptr, &record->sampler) != VK_SUCCESS) {
        record->sampler = VK_NULL_HANDLE;
        logVulkan(KRX_LOG_ERROR, "Sampler creation failed");
        return;
    }
    setObjectDebugName(device, "", handle, KRX_LAYERED_SAMPLER, uint64_t(record->sampler), VK_OBJECT_TYPE_SAMPLER);
}

void releaseSampler(KRXCommandContext& context, KRXVkSamplerRecord& record)
{
    // Commands already recorded may still use the sampler, so it is queued on the context's slot.
    // The handle has to be read before the record is cleared below.
    deferDestroy(context.slot, KRX_DEFERRED_SAMPLER, uint64_t(record.sampler));
    record = {};
}

void createSemaphore(KRXCommandContext& context, const KRXSemaphoreDesc& desc, uint32_t handle)
{
    const KRXVulkanDevice& device = *context.device;
    auto* record = findRecord<KRXVkSemaphoreRecord>(device, handle, KRX_LAYERED_SEMAPHORE);
    if (!record)
        return;
    const auto* interop = findElement<KRXVkInteropElement>(desc.chain, 3);
    // The caller's handle is adopted as it is, and bit 0 of flags records that, so
    // releaseSemaphore won't destroy it.
    if (interop && interop->type == 2) { // a Vulkan semaphore of the caller's
        record->semaphore = VkSemaphore(interop->handle);
        record->flags = 1;
        return;
    }
    // Checked before a semaphore is made, so a refusal leaves nothing to undo. Beyond this point
    // an interop element can only be type 12.
    if (interop && interop->type != 12) {
        logVulkan(KRX_LOG_ERROR, "Selected interop resource type is not supported");
        return;
    }
    // The description's first word is the initial value.
    if (createTimelineSemaphore(device, desc.kind, &record->semaphore) != VK_SUCCESS) {
        record->semaphore = VK_NULL_HANDLE;
        logVulkan(KRX_LOG_ERROR, "Semaphore creation failed");
        return;
    }
    if (interop) { // an opaque file descriptor's payload, owned by the semaphore once imported
        VkImportSemaphoreFdInfoKHR import{};
        import.sType = VK_STRUCTURE_TYPE_IMPORT_SEMAPHORE_FD_INFO_KHR;
        import.semaphore = record->semaphore;
        import.handleType = VK_EXTERNAL_SEMAPHORE_HANDLE_TYPE_OPAQUE_FD_BIT;
        import.fd = int(uint32_t(interop->handle));
        // The entry point is null when the extension is not loaded, so it is tested before the
        // call.
        if (!device.deviceTable.vkImportSemaphoreFdKHR ||
            device.deviceTable.vkImportSemaphoreFdKHR(device.device, &import) != VK_SUCCESS) {
            logVulkan(KRX_LOG_ERROR, "Error when importing an external semaphore");
            // No submitted work has seen this semaphore yet, so it can be destroyed at once
            // instead of through the deferred queue.
            device.deviceTable.vkDestroySemaphore(device.device, record->semaphore, nullptr);
            record->semaphore = VK_NULL_HANDLE;
            return;
        }
    }
    setObjectDebugName(device, "", handle, KRX_LAYERED_SEMAPHORE, uint64_t(record->semaphore),
                       VK_OBJECT_TYPE_SEMAPHORE);
}

void releaseSemaphore(KRXCommandContext& context, KRXVkSemaphoreRecord& record)
{
    // Bit 0 marks a semaphore that belongs to the caller: the record forgets it, but the object
    // lives on.
    if (!(record.flags & 1))
        deferDestroy(context.slot, KRX_DEFERRED_SEMAPHORE, uint64_t(record.semaphore));
    record = {};
}

} // namespace Zelk::KRX::Vulkan
