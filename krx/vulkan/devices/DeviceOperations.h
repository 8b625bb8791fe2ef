#pragma once
// The device's operations as the back end's own units call them (device creation fills the
// device object and the renderer table from here; execution submits its queues).
#include <cstdint>

#include "krx/vulkan/devices/VulkanDevice.h"

namespace Zelk::KRX::Vulkan {

// The device record every device operation receives first.
inline KRXVulkanDevice& deviceRecord(void* record)
{
    return *static_cast<KRXVulkanDevice*>(record);
}

// Fills the twelve slots of the device object.
void initDeviceObject(KRXVulkanDevice& device);
// Fills the `IKRXDeviceRenderer` table of the device.
void fillRendererInterface(KRXVulkanDevice& device);
// The eleven capability words of an adapter.
void fillDeviceCapabilities(const KRXVulkanAdapter& adapter, KRXDeviceCapabilities* out);

// The image description shared by texture creation and format limits.
void fillImageCreateInfo(VkImageCreateInfo* out, uint32_t textureType, uint32_t pixelFormat, uint32_t usage,
                         uint32_t width, uint32_t height, uint32_t depth, uint32_t mipLevels, uint32_t arrayLayers,
                         uint32_t samples, uint32_t transientAllowed);
VkSampleCountFlagBits translateSampleCount(uint32_t samples);

// Submits the queue's open command buffer with its pending waits and signals; the queue's
// timeline rises by one. Nothing is submitted for an idle queue.
VkResult submitQueue(KRXVulkanDevice& device, KRXQueueRecord& queue, VkSemaphore waitSemaphore,
                     VkSemaphore signalSemaphore);

// A timeline semaphore starting at `initialValue`.
VkResult createTimelineSemaphore(const KRXVulkanDevice& device, uint64_t initialValue, VkSemaphore* out);

} // namespace Zelk::KRX::Vulkan
