#pragma once
// Shader binding tables of a device: one buffer holding the ray-generation, miss, callable and
// hit regions of a ray-tracing pipeline's records (group handle, then inline data), written
// through a dedicated staging copy. Devices without "VK_KHR_ray_tracing_pipeline" ignore every
// such operation.
#include <cstdint>

#include "krx/vulkan/resources/DeviceResources.h"

// The regions are in the argument order of vkCmdTraceRaysKHR.
enum KRXVkShaderRecordKind : uint32_t {
    KRX_VK_RECORDS_RAY_GEN = 0,
    KRX_VK_RECORDS_MISS = 1,
    KRX_VK_RECORDS_HIT = 2,
    KRX_VK_RECORDS_CALLABLE = 3,
};

struct KRXVkShaderBindingTableRecord {
    VkBuffer buffer;
    KRXGpuAllocation* allocation;
    VkStridedDeviceAddressRegionKHR regions[4]; // by KRXVkShaderRecordKind
};

// Where each kind's records go in the buffer, by KRXVkShaderRecordKind. The regions follow one
// another in the order ray generation, miss, callable, hit.
struct KRXVkShaderBindingTableLayout {
    uint64_t strides[4];
    uint64_t offsets[4];
    uint64_t sizes[4];
    uint64_t total;
};

namespace Zelk::KRX::Vulkan {

// Strides: the handle size plus the kind's largest inline data, rounded up to the base
// alignment for ray generation and to the handle alignment for the others; each region is
// stride × count rounded up to the base alignment.
KRXVkShaderBindingTableLayout layoutShaderBindingTable(uint32_t handleSize, uint32_t handleAlignment,
                                                       uint32_t baseAlignment, const uint32_t counts[4],
                                                       const uint64_t largestData[4]);

// Resource operations 9 and 26.
void createShaderBindingTable(KRXCommandContext& context, const KRXShaderBindingTableDesc& desc,
                              uint32_t handle);
void releaseShaderBindingTable(KRXCommandContext& context, KRXVkShaderBindingTableRecord& record);

} // namespace Zelk::KRX::Vulkan
