#pragma once
// Acceleration structures of a device: what it keeps per handle, their creation and destruction,
// and the in-place refits an execution runs (bottom levels from their geometry, top levels
// from new instance records).
// Devices without "VK_KHR_acceleration_structure" ignore every such operation.
#include <cstdint>

#include "krx/vulkan/resources/DeviceResources.h"

struct KRXVkAccelerationStructureRecord {
    uint32_t foreign; // came in through interop: never destroyed here
    uint32_t buildFlags;
    uint32_t instanceCount;                              // top level
    // Bottom level, growable arrays, parallel: the descriptions, and the geometries made from
    // them (again at every refit, so buffers moved since then are read where they are now).
    KRXGeometryDesc* sources;
    VkAccelerationStructureGeometryKHR* geometries;
    VkAccelerationStructureBuildRangeInfoKHR* ranges;
    VkAccelerationStructureKHR structure;
    VkBuffer storage;
    KRXGpuAllocation* storageAllocation;
    VkBuffer instances; // top level: 64-byte instance records
    KRXGpuAllocation* instanceAllocation;
    VkAccelerationStructureBuildSizesInfoKHR sizes;
};

namespace Zelk::KRX::Vulkan {

// Instance records copied per vkCmdCopyBuffer.
constexpr uint32_t KRX_VK_INSTANCE_COPY_BATCH = 64;

bool accelerationStructuresEnabled(const KRXVulkanDevice& device);
// The device address of a structure; 0 for an invalid handle (after its line).
uint64_t getAccelerationStructureAddress(KRXCommandContext& context, uint32_t handle);

// Creation (resource operation 8) records the first build; destruction leaves foreign
// structures alone and hands the rest to the slot.
void createAccelerationStructure(KRXCommandContext& context, const KRXAccelerationStructureDesc& desc,
                                 uint32_t handle);
void releaseAccelerationStructure(KRXCommandContext& context, KRXVkAccelerationStructureRecord& record);

// Resource operations of kinds 15 (a bottom level, by handle) and 16 (a top level's instances).
void updateBottomLevelAS(KRXCommandContext& context, const uint32_t& structure, uint32_t handle);
void updateTopLevelAS(KRXCommandContext& context, const KRXInstanceBuildRequest& request, uint32_t handle);

} // namespace Zelk::KRX::Vulkan
