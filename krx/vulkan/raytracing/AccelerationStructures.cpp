// Creation records a structure's first build into the current command buffer: bottom levels over
// their geometry, top levels over instance records copied in through staging. Refits record an
// update build with the structure as source and destination, between global barriers against
// the ray-tracing shaders; top levels first copy their new instance records in batches of 64
// regions. Storage, instance and scratch buffers are tried again after "Flush and defrag".
#include "krx/vulkan/raytracing/AccelerationStructures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/utilities/EnumTranslators.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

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
    // Vulkan allows an update build only on a structure that was first built with this flag. The
    // flags are those kept from the creation description.
    if (record->buildFlags & VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_UPDATE_BIT_KHR)
        return record;
    static bool reported[2] = {};
    if (!reported[top]) {
        reported[top] = true;
        logVulkan(KRX_LOG_ERROR, top ? "TLAS is not updatable" : "BLAS is not updatable");
    }
    return nullptr;
}

// Serves both a structure's own storage and the scratch buffers: Vulkan asks for the
// acceleration-structure storage bit on the first, and for the storage-buffer bit with a device
// address on the second.
constexpr VkBufferUsageFlags storageUsage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                            VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT |
                                            VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR;
// Instance records are copied in from staging and then read by the build through their address, so
// the buffer needs all three usages.
constexpr VkBufferUsageFlags instanceUsage = VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                                             VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT |
                                             VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
// Engine and Vulkan instance records have the same size, so record i starts at byte 64 i in the
// source, the staging memory and the instance buffer alike.
constexpr uint32_t instanceBytes = sizeof(VkAccelerationStructureInstanceKHR);
static_assert(instanceBytes == 64 && sizeof(KRXInstanceDesc) == 64);

// A scratch buffer of `size` that lives until the submission is done; its address, or 0 when
// none could be made.
uint64_t scratchBuffer(KRXCommandContext& context, VkDeviceSize size)
{
    KRXVulkanDevice& device = *context.device;
    // Vulkan requires the scratch address to be a multiple of this device limit; with a limit of
    // 128, an address ending in 0x40 would be refused.
    const VkDeviceSize alignment =
        device.adapter->properties.accelerationStructure.minAccelerationStructureScratchOffsetAlignment;
    VkBuffer buffer = VK_NULL_HANDLE;
    KRXGpuAllocation* allocation = nullptr;
    if (createAddressableBuffer(context, size, storageUsage, alignment, &buffer, &allocation) != VK_SUCCESS)
        return 0;
    // Buffer and memory are queued for destruction at once, because no record keeps them. Each
    // build takes its own scratch buffer, so two builds need no barrier between them on that
    // account.
    deferDestroy(context.slot, KRX_DEFERRED_BUFFER, uint64_t(buffer));
    deferDestroy(context.slot, KRX_DEFERRED_ALLOCATION, reinterpret_cast<uint64_t>(allocation));
    return bufferDeviceAddress(device, buffer);
}

// An instance record as the device reads it: the bottom level's address in its last 8 bytes.
VkAccelerationStructureInstanceKHR deviceInstance(KRXCommandContext& context, const uint8_t* source)
{
    // The first 56 bytes are the same in both layouts. In the engine's record, bytes 56 to 59 hold
    // the bottom level's handle, where Vulkan expects a 64-bit address over bytes 56 to 63.
    uint32_t blas = 0;
    std::memcpy(&blas, source + 56, 4);
    VkAccelerationStructureInstanceKHR instance{};
    std::memcpy(&instance, source, 56);
    // An unknown handle or a structure not yet built gives 0, which Vulkan takes as an inactive
    // instance: it is kept in the list but rays do not hit it.
    instance.accelerationStructureReference = getAccelerationStructureAddress(context, blas);
    return instance;
}

// The one geometry of a top level: its instance buffer, records side by side.
VkAccelerationStructureGeometryKHR instanceGeometry(const KRXVulkanDevice& device, VkBuffer instances)
{
    VkAccelerationStructureGeometryKHR geometry{};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    geometry.geometry.instances.data.deviceAddress = bufferDeviceAddress(device, instances);
    return geometry;
}

// Translates an engine geometry into Vulkan's form by resolving buffer handles to device addresses
// plus offsets. Kind 1 is a list of bounding boxes; any other kind is read as triangles. The
// result holds addresses as they are at this moment, which is why `updateBottomLevelAS` calls it
// again before a refit.
VkAccelerationStructureGeometryKHR deviceGeometry(const KRXVulkanDevice& device, const KRXGeometryDesc& desc)
{
    VkAccelerationStructureGeometryKHR geometry{};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.flags = desc.flags;
    if (desc.kind == 1) {
        geometry.geometryType = VK_GEOMETRY_TYPE_AABBS_KHR;
        VkAccelerationStructureGeometryAabbsDataKHR& aabbs = geometry.geometry.aabbs;
        aabbs.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_AABBS_DATA_KHR;
        aabbs.data.deviceAddress = getBufferDeviceAddress(device, desc.aabbBuffer) + desc.aabbs.aabbOffset;
        aabbs.stride = desc.aabbs.aabbStride;
        return geometry;
    }
    geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
    VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
    const auto& from = desc.triangles;
    triangles.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
    triangles.vertexFormat = VkFormat(backendServices().pixelFormats->toVkFormat(from.vertexFormat));
    triangles.vertexData.deviceAddress = getBufferDeviceAddress(device, from.vertexBuffer) + from.vertexOffset;
    triangles.vertexStride = from.vertexStride;
    // Vulkan takes this as the highest vertex index, not as a count: a mesh of 300 vertices has
    // 299 here.
    triangles.maxVertex = from.maxVertex;
    triangles.indexType = KRXVkEnums::translateIndexFormat(desc.indexFormat, backendServices().logger);
    triangles.indexData.deviceAddress = getBufferDeviceAddress(device, from.indexBuffer) + from.indexOffset;
    triangles.transformData.deviceAddress = getBufferDeviceAddress(device, from.transformBuffer) + from.transformOffset;
    return geometry;
}

// The first build: sizes, storage, the structure, a scratch buffer, the build and the barrier
// that makes it visible to `readers`.
void buildNew(KRXCommandContext& context, KRXVkAccelerationStructureRecord& record, VkAccelerationStructureTypeKHR type,
              const VkAccelerationStructureGeometryKHR* geometries, uint32_t geometryCount,
              const VkAccelerationStructureBuildRangeInfoKHR* ranges, const uint32_t* primitiveCounts,
              uint32_t readers)
{
    KRXVulkanDevice& device = *context.device;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    VkAccelerationStructureBuildGeometryInfoKHR build{};
    build.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    build.type = type;
    build.flags = record.buildFlags;
    build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    build.geometryCount = geometryCount;
    build.pGeometries = geometries;
    // The sizes stay in the record after the build, because `recordRefit` takes its scratch size
    // from them.
    record.sizes = {};
    record.sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    // The query looks at type, flags, geometry and primitive counts only, so it can run before the
    // destination and the scratch address are known. Its answer sizes the two buffers made next.
    vk.vkGetAccelerationStructureBuildSizesKHR(device.device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &build,
                                               primitiveCounts, &record.sizes);
    createAddressableBuffer(context, record.sizes.accelerationStructureSize, storageUsage, 1, &record.storage,
                            &record.storageAllocation);
    const uint64_t scratch = scratchBuffer(context, record.sizes.buildScratchSize);
    VkAccelerationStructureCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR;
    info.buffer = record.storage;
    info.size = record.sizes.accelerationStructureSize;
    info.type = type;
    vk.vkCreateAccelerationStructureKHR(device.device, &info, nullptr, &record.structure);
    // Filled in only now: the structure could not be created before its storage buffer, nor that
    // buffer before the size query.
    build.dstAccelerationStructure = record.structure;
    build.scratchData.deviceAddress = scratch;
    // Asked for after the buffers are made. A failed buffer allocation is tried again after a
    // flush, and a command buffer fetched earlier might by then have been submitted.
    VkCommandBuffer commands = contextCommandBuffer(context);
    vk.vkCmdBuildAccelerationStructuresKHR(commands, 1, &build, &ranges);
    // The build runs on the device's timeline, so without this barrier a later reader in the same
    // command buffer could meet a half-written structure.
    memoryBarrier(device, commands, buildStage, VK_ACCESS_ACCELERATION_STRUCTURE_WRITE_BIT_KHR, readers,
                  VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR);
}

// Copies the geometry descriptions into the record and builds from them. `sources` keeps the
// engine's form with its buffer handles, `geometries` the Vulkan form, and `ranges` the primitive
// counts; the last two are reused by refits. The reader named for the barrier is the build stage,
// since a top level's build reads the bottom levels it refers to.
void buildBottomLevel(KRXCommandContext& context, KRXVkAccelerationStructureRecord& record,
                      const KRXAccelerationStructureDesc& desc)
{
    const KRXVulkanDevice& device = *context.device;
    const KRXAllocator* heap = backendServices().memory->heap;
    std::vector<uint32_t> primitiveCounts(desc.geometryCount);
    for (uint32_t i = 0; i < desc.geometryCount; ++i) {
        const KRXGeometryDesc& geometry = desc.geometries[i];
        // The three arrays grow in step, so index i means the same geometry in each. If one push
        // fails, nothing is built and the entries already pushed stay in the record until
        // `releaseAccelerationStructure` frees them.
        if (!arrayPush(heap, record.sources, geometry) ||
            !arrayPush(heap, record.geometries, deviceGeometry(device, geometry)) ||
            !arrayPush(heap, record.ranges, VkAccelerationStructureBuildRangeInfoKHR{geometry.primitiveCount, 0, 0, 0})) {
            logVulkan(KRX_LOG_ERROR, "No memory for the geometry of acceleration structure");
            return;
        }
        primitiveCounts[i] = geometry.primitiveCount;
    }
    buildNew(context, record, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, record.geometries, desc.geometryCount,
             record.ranges, primitiveCounts.data(), buildStage);
}

// Makes the instance buffer, fills it through staging memory and builds over it as a single
// geometry. The buffer stays in the record, because `updateTopLevelAS` later overwrites single
// records in it.
void buildTopLevel(KRXCommandContext& context, KRXVkAccelerationStructureRecord& record,
                   const KRXAccelerationStructureDesc& desc)
{
    KRXVulkanDevice& device = *context.device;
    // Room for at least one record, since a Vulkan buffer cannot have size 0: three instances take
    // 192 bytes, none takes 64. Widening to 64 bits comes before the multiplication, so large
    // counts do not overflow. The 16 below is the alignment Vulkan demands of instance data.
    const uint64_t bytes = uint64_t(std::max(desc.instanceCount, 1u)) * instanceBytes;
    createAddressableBuffer(context, bytes, instanceUsage, 16, &record.instances, &record.instanceAllocation);
    KRXVkStagingAllocation staging{};
    allocateUploadStaging(context.slot, bytes, 0, &staging);
    VkCommandBuffer commands = contextCommandBuffer(context);
    if (!staging.mapped) {
        logVulkan(KRX_LOG_ERROR, "Instance upload without staging memory is skipped");
    } else {
        auto* target = static_cast<uint8_t*>(staging.mapped);
        // Matters for an empty list: the one spare record is then copied as zeros rather than as
        // whatever the staging memory held.
        std::memset(target, 0, bytes);
        for (uint32_t i = 0; i < desc.instanceCount; ++i) {
            const VkAccelerationStructureInstanceKHR instance =
                deviceInstance(context, reinterpret_cast<const uint8_t*>(&desc.instances[i]));
            std::memcpy(target + uint64_t(i) * instanceBytes, &instance, instanceBytes);
        }
        // Memory that is not host-coherent must be flushed before the device can see the writes.
        // The flush counts from the start of the memory, while the copy below uses the offset
        // inside the staging buffer.
        flushStaging(device, staging.memory, staging.memoryType, staging.memoryOffset, bytes);
        if (record.instances) {
            const VkBufferCopy region{staging.offset, 0, bytes};
            device.deviceTable.vkCmdCopyBuffer(commands, staging.buffer, record.instances, 1, &region);
        }
    }
    memoryBarrier(device, commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, buildStage,
                  VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR);
    const VkAccelerationStructureGeometryKHR geometry = instanceGeometry(device, record.instances);
    // The real count, not the one rounded up for the buffer: an empty list builds a valid
    // structure with 0 instances.
    const VkAccelerationStructureBuildRangeInfoKHR range{desc.instanceCount, 0, 0, 0};
    buildNew(context, record, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR, &geometry, 1, &range, &desc.instanceCount,
             rayTracingStages);
}

// Updates a structure in place, keeping its handle and device address, so references to it stay
// valid. Vulkan requires type, flags, geometry count and primitive counts to equal those of the
// previous build; callers therefore pass what the record has kept.
void recordRefit(KRXCommandContext& context, KRXVkAccelerationStructureRecord& record, VkAccelerationStructureTypeKHR type,
                 const VkAccelerationStructureGeometryKHR* geometries, uint32_t geometryCount,
                 const VkAccelerationStructureBuildRangeInfoKHR* ranges)
{
    const KRXVulkanDevice& device = *context.device;
    const uint64_t scratch = scratchBuffer(context, record.sizes.updateScratchSize);
    // As in `buildNew`, fetched after the scratch buffer, whose allocation may flush.
    VkCommandBuffer commands = contextCommandBuffer(context);
    // Rays traced by earlier commands may still be reading the structure. As source and
    // destination are the same, the update has to wait until they are done.
    memoryBarrier(device, commands, rayTracingStages, VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR, buildStage,
                  VK_ACCESS_ACCELERATION_STRUCTURE_WRITE_BIT_KHR);
    VkAccelerationStructureBuildGeometryInfoKHR build{};
    build.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    build.type = type;
    build.flags = record.buildFlags;
    build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_UPDATE_KHR;
    build.srcAccelerationStructure = record.structure;
    build.dstAccelerationStructure = record.structure;
    build.geometryCount = geometryCount;
    build.pGeometries = geometries;
    build.scratchData.deviceAddress = scratch;
    device.deviceTable.vkCmdBuildAccelerationStructuresKHR(commands, 1, &build, &ranges);
    // Makes the updated structure visible to rays traced by later commands.
    memoryBarrier(device, commands, buildStage, VK_ACCESS_ACCELERATION_STRUCTURE_WRITE_BIT_KHR,
                  rayTracingStages, VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR);
}

} // namespace

namespace Zelk::KRX::Vulkan {

// Creation and both updates ask this first and return without a log line when the extension is
// off.
bool accelerationStructuresEnabled(const KRXVulkanDevice& device)
{
    return device.extensions.flags[KRX_VK_EXT_ACCELERATION_STRUCTURE] != 0;
}

// Works for structures built here and for foreign ones alike. The answer is 0 when the handle has
// no record or the record has no structure yet.
uint64_t getAccelerationStructureAddress(KRXCommandContext& context, uint32_t handle)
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

// Expects the handle's record to exist already and fills it in. Flags and instance count are
// stored before any build, because the build and later refits read them from the record.
void createAccelerationStructure(KRXCommandContext& context, const KRXAccelerationStructureDesc& desc,
                                 uint32_t handle)
{
    if (!accelerationStructuresEnabled(*context.device))
        return;
    auto* record = findRecord<KRXVkAccelerationStructureRecord>(*context.device, handle,
                                                                KRX_LAYERED_ACCELERATION_STRUCTURE);
    if (!record)
        return;
    record->buildFlags = desc.buildFlags;
    record->instanceCount = desc.instanceCount;
    // A chain element of this kind brings a finished structure. It is taken over as it is, nothing
    // is built, and `foreign` keeps `releaseAccelerationStructure` from destroying what the caller
    // owns.
    if (const auto* interop = findElement<KRXVkInteropElement>(desc.chain, 3); interop && interop->type == 10) {
        record->structure = VkAccelerationStructureKHR(interop->handle);
        record->foreign = 1;
        return;
    }
    // Level 1 is a bottom level and 0 a top level; any other value leaves the record without a
    // structure.
    if (desc.level == 1)
        buildBottomLevel(context, *record, desc);
    else if (desc.level == 0)
        buildTopLevel(context, *record, desc);
}

// Device objects are queued on the slot rather than destroyed now, since submitted commands may
// still use them. The heap arrays are read by the CPU alone and can be freed immediately.
void releaseAccelerationStructure(KRXCommandContext& context, KRXVkAccelerationStructureRecord& record)
{
    if (!record.foreign) {
        // Queued from the dependent object to what it rests on: the structure, the buffer holding
        // it, then the memory behind that buffer.
        deferDestroy(context.slot, KRX_DEFERRED_ACCELERATION_STRUCTURE, uint64_t(record.structure));
        deferDestroy(context.slot, KRX_DEFERRED_BUFFER, uint64_t(record.storage));
        deferDestroy(context.slot, KRX_DEFERRED_ALLOCATION, reinterpret_cast<uint64_t>(record.storageAllocation));
        deferDestroy(context.slot, KRX_DEFERRED_BUFFER, uint64_t(record.instances));
        deferDestroy(context.slot, KRX_DEFERRED_ALLOCATION, reinterpret_cast<uint64_t>(record.instanceAllocation));
    }
    const KRXAllocator* heap = backendServices().memory->heap;
    arrayFree(heap, record.sources);
    arrayFree(heap, record.geometries);
    arrayFree(heap, record.ranges);
    // Also resets `foreign` and the build flags, so a record used again starts clean and is not
    // taken for an updatable one.
    record = {};
}

// Refits over the geometry buffers named at creation, whose contents may have changed since. Only
// addresses are worked out anew; number of geometries, ranges and primitive counts stay those of
// the first build.
void updateBottomLevelAS(KRXCommandContext& context, const uint32_t& structure, uint32_t)
{
    if (!accelerationStructuresEnabled(*context.device))
        return;
    KRXVkAccelerationStructureRecord* record = updatableRecord(context, structure, false);
    if (!record)
        return;
    const uint32_t count = arrayCount(record->sources);
    for (uint32_t i = 0; i < count; ++i)
        record->geometries[i] = deviceGeometry(*context.device, record->sources[i]);
    recordRefit(context, *record, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, record->geometries, count,
                record->ranges);
}

// Replaces chosen instance records and refits the top level. The request lists only changed
// instances, each with its position, and the others keep their contents in the instance buffer.
// With a count of 0 nothing is copied and the refit still runs over the buffer as it stands.
void updateTopLevelAS(KRXCommandContext& context, const KRXInstanceBuildRequest& request, uint32_t)
{
    if (!accelerationStructuresEnabled(*context.device))
        return;
    KRXVkAccelerationStructureRecord* record = updatableRecord(context, request.accelerationStructure, true);
    if (!record)
        return;
    const KRXVulkanDevice& device = *context.device;
    VkCommandBuffer commands = contextCommandBuffer(context);
    memoryBarrier(device, commands, rayTracingStages, VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    KRXVkStagingAllocation staging{};
    if (request.count)
        allocateUploadStaging(context.slot, uint64_t(request.count) * instanceBytes, 0, &staging);
    if (request.count && !staging.mapped) {
        logVulkan(KRX_LOG_ERROR, "Instance update without staging memory is skipped");
    } else {
        VkBufferCopy regions[KRX_VK_INSTANCE_COPY_BATCH];
        uint32_t pending = 0;
        for (uint32_t i = 0; i < request.count; ++i) {
            const auto* update = static_cast<const uint8_t*>(request.instances) + uint64_t(i) * instanceBytes;
            uint32_t index = 0;
            // Bytes 60 to 63 hold the position to overwrite. They must be read from the request,
            // because `deviceInstance` puts the upper half of the address in that place.
            std::memcpy(&index, update + 60, 4);
            const VkAccelerationStructureInstanceKHR instance = deviceInstance(context, update);
            std::memcpy(static_cast<uint8_t*>(staging.mapped) + uint64_t(i) * instanceBytes, &instance, instanceBytes);
            // Staging is packed in request order while the target follows the index: the third
            // update (i = 2) for instance 7 copies 64 bytes from staging offset + 128 to byte 448.
            regions[pending++] = {staging.offset + uint64_t(i) * instanceBytes, uint64_t(index) * instanceBytes,
                                  instanceBytes};
            // Sends a full batch, or what is left at the last update: 100 updates become copies of
            // 64 and 36 regions. `regions` can be reused straight away, as Vulkan reads the array
            // while the command is recorded.
            if (pending == KRX_VK_INSTANCE_COPY_BATCH || i + 1 == request.count) {
                device.deviceTable.vkCmdCopyBuffer(commands, staging.buffer, record->instances, pending, regions);
                pending = 0;
            }
        }
        // Flushing after the copies were recorded is in time, because they run only once the
        // command buffer is submitted.
        if (request.count)
            flushStaging(device, staging.memory, staging.memoryType, staging.memoryOffset, staging.size);
    }
    memoryBarrier(device, commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, buildStage,
                  VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR);
    const VkAccelerationStructureGeometryKHR geometry = instanceGeometry(device, record->instances);
    // The count from creation, not `request.count`: changing 2 of 500 instances still refits all
    // 500, as an update build must cover the same number of primitives.
    const VkAccelerationStructureBuildRangeInfoKHR range{record->instanceCount, 0, 0, 0};
    recordRefit(context, *record, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR, &geometry, 1, &range);
}

} // namespace Zelk::KRX::Vulkan
