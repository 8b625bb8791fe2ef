// Refits record an update build with the structure as source and destination, between global
// barriers against the ray-tracing shaders; top levels first copy their new instance records in
// batches of 64 regions.
#include "krx/vulkan/AccelerationStructures.h"

#include <algorithm>
#include <cstring>

#include "krx/Logger.h"
#include "krx/vulkan/DeviceArrays.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// The device address usage is needed because the build takes its scratch memory by address, not by
// buffer handle.
constexpr VkBufferUsageFlags scratchUsage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                            VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT |
                                            VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR;
constexpr uint32_t rayTracingStages = VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR;
constexpr uint32_t buildStage = VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;

// The structure's record when it can be refitted; null after the invalid-handle or the
// not-updatable line (the latter once per process and level).
KRXVkAccelerationStructureRecord* updatableRecord(KRXCommandContext& context, uint32_t handle, bool top)
{
    auto* record = findRecord<KRXVkAccelerationStructureRecord>(*context.device, handle, KRX_LAYERED_ACCELERATION_STRUCTURE);
    if (!record)
        return nullptr;
    // Vulkan accepts an update build only for a structure that was built with this flag.
    if (record->buildFlags & VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_UPDATE_BIT_KHR)
        return record;
    // Index 0 stands for bottom levels and 1 for top levels. The flags are shared by all devices,
    // so a second structure of the same level is refused without a message.
    static bool reported[2] = {};
    if (!reported[top]) {
        reported[top] = true;
        logVulkan(KRX_LOG_ERROR, top ? "TLAS is not updatable" : "BLAS is not updatable");
    }
    return nullptr;
}

// The buffer must have been created with the shader device address usage. A null buffer answers 0
// without asking the driver.
uint64_t bufferAddress(const KRXVulkanDevice& device, VkBuffer buffer)
{
    if (!buffer)
        return 0;
    VkBufferDeviceAddressInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
    info.buffer = buffer;
    return device.deviceTable.vkGetBufferDeviceAddress(device.device, &info);
}

// A scratch buffer of the update size that lives until the submission is done; its address, or
// 0 when none could be made.
uint64_t updateScratch(KRXCommandContext& context, const KRXVkAccelerationStructureRecord& record)
{
    KRXVulkanDevice& device = *context.device;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    // Vulkan does not allow a buffer of size 0, so a structure that reports no update scratch
    // still gets one byte.
    info.size = std::max<VkDeviceSize>(record.sizes.updateScratchSize, 1);
    info.usage = scratchUsage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The build requires a scratch address that is a multiple of this limit, so it is passed on to
    // the buffer creation.
    const VkDeviceSize alignment =
        device.adapter->properties.accelerationStructure.minAccelerationStructureScratchOffsetAlignment;
    VkBuffer buffer = VK_NULL_HANDLE;
    KRXGpuAllocation* allocation = nullptr;
    KRXGpuAllocationInfo allocationInfo{};
    if (createBuffer(device.allocator, info, {0, KRX_GPU_MEMORY_USAGE_AUTO_PREFER_DEVICE, nullptr}, alignment, &buffer,
                     &allocation, &allocationInfo) != VK_SUCCESS)
        return 0;
    // Handed to the slot as soon as they exist: the GPU uses the buffer long after this function
    // returns. The buffer is queued before the memory it is bound to.
    deferDestroy(context.slot, KRX_DEFERRED_BUFFER, uint64_t(buffer));
    deferDestroy(context.slot, KRX_DEFERRED_ALLOCATION, reinterpret_cast<uint64_t>(allocation));
    return bufferAddress(device, buffer);
}

// Shared tail of both update operations. `ranges` must hold one entry for each of the
// `geometryCount` geometries.
void recordRefit(KRXCommandContext& context, KRXVkAccelerationStructureRecord& record, VkAccelerationStructureTypeKHR type,
                 const VkAccelerationStructureGeometryKHR* geometries, uint32_t geometryCount,
                 const VkAccelerationStructureBuildRangeInfoKHR* ranges)
{
    const KRXVulkanDevice& device = *context.device;
    const uint64_t scratch = updateScratch(context, record);
    VkCommandBuffer commands = contextCommandBuffer(context);
    // Rays traced by earlier commands may still read the structure that the build is about to
    // overwrite, so the build waits for the ray-tracing stage.
    recordMemoryBarrier(device, commands, rayTracingStages, VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR, buildStage,
                        VK_ACCESS_ACCELERATION_STRUCTURE_WRITE_BIT_KHR);
    VkAccelerationStructureBuildGeometryInfoKHR build{};
    build.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    build.type = type;
    // Vulkan expects an update to repeat the flags of the earlier build, so they are taken from
    // the record and not chosen here.
    build.flags = record.buildFlags;
    build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_UPDATE_KHR;
    // Source and destination are the same structure, so its handle and device address do not
    // change, and instances that refer to a bottom level by address still find it.
    build.srcAccelerationStructure = record.structure;
    build.dstAccelerationStructure = record.structure;
    build.geometryCount = geometryCount;
    build.pGeometries = geometries;
    build.scratchData.deviceAddress = scratch;
    // The command takes an array with one range pointer per build. With a single build, the
    // address of `ranges` serves as that array.
    device.deviceTable.vkCmdBuildAccelerationStructuresKHR(commands, 1, &build, &ranges);
    // Lets later ray-tracing shaders see the refitted structure; without it they could read it
    // half written.
    recordMemoryBarrier(device, commands, buildStage, VK_ACCESS_ACCELERATION_STRUCTURE_WRITE_BIT_KHR,
                        rayTracingStages, VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR);
}

} // namespace

namespace Zelk::KRX::Vulkan {

bool accelerationStructuresEnabled(const KRXVulkanDevice& device)
{
    return device.extensions.flags[KRX_VK_EXT_ACCELERATION_STRUCTURE] != 0;
}

// Answers 0 for a handle without a record and for a record whose structure has not been made.
// updateTopLevelOperation writes this value into instances as it is.
uint64_t accelerationStructureAddress(KRXCommandContext& context, uint32_t handle)
{
    const KRXVulkanDevice& device = *context.device;
    const auto* record =
        findRecord<KRXVkAccelerationStructureRecord>(device, handle, KRX_LAYERED_ACCELERATION_STRUCTURE);
    if (!record || !record->structure)
        return 0;
    VkAccelerationStructureDeviceAddressInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_DEVICE_ADDRESS_INFO_KHR;
    info.accelerationStructure = record->structure;
    return device.deviceTable.vkGetAccelerationStructureDeviceAddressKHR(device.device, &info);
}

void updateBottomLevelOperation(KRXCommandContext& context, const uint32_t& structure, uint32_t)
{
    // The build commands belong to the extension, so nothing is recorded on a device where it is
    // not enabled.
    if (!accelerationStructuresEnabled(*context.device))
        return;
    KRXVkAccelerationStructureRecord* record = updatableRecord(context, structure, false);
    if (!record)
        return;
    // Uses the geometries and ranges kept in the record, so the counts match the earlier build and
    // only the contents of the buffers they point to can differ.
    recordRefit(context, *record, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, record->geometries,
                arrayCount(record->geometries), record->ranges);
}

void updateTopLevelOperation(KRXCommandContext& context, const KRXInstanceBuildRequest& request, uint32_t)
{
    if (!accelerationStructuresEnabled(*context.device))
        return;
    KRXVkAccelerationStructureRecord* record = updatableRecord(context, request.accelerationStructure, true);
    if (!record)
        return;
    const KRXVulkanDevice& device = *context.device;
    VkCommandBuffer commands = contextCommandBuffer(context);
    // The copies below overwrite the instance buffer, so work of earlier ray-tracing shaders has
    // to finish first.
    recordMemoryBarrier(device, commands, rayTracingStages, VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR,
                        VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    constexpr uint32_t instanceBytes = sizeof(VkAccelerationStructureInstanceKHR);
    static_assert(instanceBytes == 64);
    KRXVkStagingAllocation staging{};
    // With no new instances the staging and the copies are left out, but the refit still runs.
    if (request.count)
        allocateUploadStaging(context.slot, uint64_t(request.count) * instanceBytes, 0, &staging);
    // Only the copies are dropped here. The refit below still runs, over the instance records
    // already in the buffer.
    if (request.count && !staging.mapped) {
        logVulkan(KRX_LOG_ERROR, "Instance update without staging memory is skipped");
    } else {
        VkBufferCopy regions[KRX_VK_INSTANCE_COPY_BATCH];
        uint32_t pending = 0;
        for (uint32_t i = 0; i < request.count; ++i) {
            // A request record matches the Vulkan instance for its first 56 bytes. Where Vulkan
            // has the 64-bit structure address, the request has a 32-bit structure handle at 56
            // and the index of the instance to replace at 60.
            const auto* update = static_cast<const uint8_t*>(request.instances) + uint64_t(i) * instanceBytes;
            uint32_t blas = 0, index = 0;
            std::memcpy(&blas, update + 56, 4);
            std::memcpy(&index, update + 60, 4);
            VkAccelerationStructureInstanceKHR instance{};
            std::memcpy(&instance, update, 56);
            // Vulkan treats an instance with reference 0 as inactive, so a handle that cannot be
            // resolved makes rays pass the instance by.
            instance.accelerationStructureReference = accelerationStructureAddress(context, blas);
            // `mapped` already points at the start of this allocation, while the copy region below
            // counts from the start of the staging buffer and has to add staging.offset.
            std::memcpy(static_cast<uint8_t*>(staging.mapped) + uint64_t(i) * instanceBytes, &instance, instanceBytes);
            // The source is packed in request order and the target is chosen by index: update 2
            // for instance 5 copies 64 bytes from staging.offset + 128 to 320.
            regions[pending++] = {staging.offset + uint64_t(i) * instanceBytes, uint64_t(index) * instanceBytes,
                                  instanceBytes};
            // Flushes a full batch or the last, partial one: 130 updates go out as 64, 64 and 2.
            // With exactly 128 both conditions meet on the last update, so no empty copy is
            // recorded.
            if (pending == KRX_VK_INSTANCE_COPY_BATCH || i + 1 == request.count) {
                device.deviceTable.vkCmdCopyBuffer(commands, staging.buffer, record->instances, pending, regions);
                pending = 0;
            }
        }
    }
    recordMemoryBarrier(device, commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, buildStage,
                        VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR);
    VkAccelerationStructureGeometryKHR geometry{};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    geometry.geometry.instances.data.deviceAddress = bufferAddress(device, record->instances);
    // Covers all instances of the structure, not just the changed ones, because an update must
    // keep the primitive count of the build.
    const VkAccelerationStructureBuildRangeInfoKHR range{record->instanceCount, 0, 0, 0};
    recordRefit(context, *record, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR, &geometry, 1, &range);
}

} // namespace Zelk::KRX::Vulkan
