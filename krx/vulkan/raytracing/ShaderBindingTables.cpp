// A record is its group's handle followed by its inline data, in which buffer address patches
// are written. The ray-generation region spans one record, as vkCmdTraceRaysKHR requires; the
// miss, hit and callable regions span every record of their kind, so that a shader index
// beyond the first stays inside its region.
#include "krx/vulkan/raytracing/ShaderBindingTables.h"

#include <cstring>
#include <vector>

#include "krx/services/Logger.h"
#include "krx/services/StretchyArray.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/raytracing/RayTracingPipelines.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX;
using namespace Zelk::KRX::Vulkan;

constexpr VkBufferUsageFlags tableUsage = VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                                          VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR |
                                          VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;

uint64_t roundUp(uint64_t value, uint64_t alignment)
{
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

struct RecordKind {
    uint32_t count;
    const KRXShaderRecordDesc* records;
    uint32_t firstGroup; // in the pipeline's combined list
    uint32_t groupCount; // the pipeline's groups of this kind
};

// One record: the handle of its group, its data bytes, then its patched addresses.
void writeRecord(const KRXVulkanDevice& device, uint8_t* target, const RecordKind& kind,
                 const KRXShaderRecordDesc& record, const std::vector<uint8_t>& handles, uint32_t handleSize)
{
    if (record.group < kind.groupCount && !handles.empty())
        std::memcpy(target, &handles[size_t(kind.firstGroup + record.group) * handleSize], handleSize);
    else
        logVulkan(KRX_LOG_ERROR, "Shader record names group %u of %u", record.group, kind.groupCount);
    if (!record.data)
        return;
    uint8_t* data = target + handleSize;
    const uint32_t bytes = stretchyCount(record.data->bytes);
    if (bytes)
        std::memcpy(data, record.data->bytes, bytes);
    for (uint32_t p = 0; p < stretchyCount(record.data->patches); ++p) {
        const KRXBufferAddressPatch& patch = record.data->patches[p];
        if (uint64_t(patch.offset) + 8 > bytes) {
            logVulkan(KRX_LOG_ERROR, "Shader record patch at byte %u lies beyond its %u data bytes", patch.offset,
                      bytes);
            continue;
        }
        const uint64_t address = getBufferDeviceAddress(device, patch.buffer) + patch.addend;
        std::memcpy(data + patch.offset, &address, 8);
    }
}

} // namespace

namespace Zelk::KRX::Vulkan {

KRXVkShaderBindingTableLayout layoutShaderBindingTable(uint32_t handleSize, uint32_t handleAlignment,
                                                       uint32_t baseAlignment, const uint32_t counts[4],
                                                       const uint64_t largestData[4])
{
    KRXVkShaderBindingTableLayout layout{};
    for (uint32_t kind = 0; kind < 4; ++kind) {
        const uint64_t alignment = kind == KRX_VK_RECORDS_RAY_GEN ? baseAlignment : handleAlignment;
        layout.strides[kind] = roundUp(handleSize + largestData[kind], alignment);
        layout.sizes[kind] = roundUp(layout.strides[kind] * counts[kind], baseAlignment);
    }
    for (uint32_t kind : {KRX_VK_RECORDS_RAY_GEN, KRX_VK_RECORDS_MISS, KRX_VK_RECORDS_CALLABLE, KRX_VK_RECORDS_HIT}) {
        layout.offsets[kind] = layout.total;
        layout.total += layout.sizes[kind];
    }
    return layout;
}

void createShaderBindingTable(KRXCommandContext& context, const KRXShaderBindingTableDesc& desc,
                              uint32_t handle)
{
    KRXVulkanDevice& device = *context.device;
    if (!rayTracingPipelinesEnabled(device))
        return;
    auto* record = findRecord<KRXVkShaderBindingTableRecord>(device, handle, KRX_LAYERED_SHADER_BINDING_TABLE);
    if (!record)
        return;
    const auto* pipeline = findRecord<KRXVkPipelineRecord>(device, desc.pipeline, KRX_LAYERED_PIPELINE);
    if (!pipeline)
        return;
    const VkPhysicalDeviceRayTracingPipelinePropertiesKHR& properties = device.adapter->properties.rayTracingPipeline;
    const uint32_t handleSize = properties.shaderGroupHandleSize;
    const std::vector<uint8_t> handles = shaderGroupHandles(device, *pipeline);
    const KRXVkShaderGroupCounts& groups = pipeline->groups;
    RecordKind kinds[4];
    kinds[KRX_VK_RECORDS_RAY_GEN] = {desc.rayGenCount, desc.rayGenRecords, 0, groups.rayGen};
    kinds[KRX_VK_RECORDS_MISS] = {desc.missCount, desc.missRecords, groups.rayGen, groups.miss};
    kinds[KRX_VK_RECORDS_HIT] = {desc.hitCount, desc.hitRecords, groups.rayGen + groups.miss + groups.callable,
                                 groups.hit};
    kinds[KRX_VK_RECORDS_CALLABLE] = {desc.callableCount, desc.callableRecords, groups.rayGen + groups.miss,
                                      groups.callable};
    uint32_t counts[4];
    uint64_t largest[4] = {};
    for (uint32_t k = 0; k < 4; ++k) {
        if (!kinds[k].records)
            kinds[k].count = 0;
        counts[k] = kinds[k].count;
        for (uint32_t i = 0; i < kinds[k].count; ++i) {
            if (const KRXShaderRecordData* data = kinds[k].records[i].data)
                largest[k] = std::max<uint64_t>(largest[k], stretchyCount(data->bytes));
        }
    }
    const KRXVkShaderBindingTableLayout layout = layoutShaderBindingTable(
        handleSize, properties.shaderGroupHandleAlignment, properties.shaderGroupBaseAlignment, counts, largest);
    if (!layout.total)
        return;
    createAddressableBuffer(context, layout.total, tableUsage, properties.shaderGroupBaseAlignment, &record->buffer,
                            &record->allocation);
    if (!record->buffer) {
        logVulkan(KRX_LOG_ERROR, "Shader binding table creation failed (%llu bytes)",
                  static_cast<unsigned long long>(layout.total));
        return;
    }
    setObjectDebugName(device, "", handle, KRX_LAYERED_SHADER_BINDING_TABLE, uint64_t(record->buffer),
                       VK_OBJECT_TYPE_BUFFER);
    const uint64_t address = bufferDeviceAddress(device, record->buffer);
    for (uint32_t k = 0; k < 4; ++k) {
        if (!counts[k])
            continue;
        const uint64_t span = k == KRX_VK_RECORDS_RAY_GEN ? layout.strides[k] : layout.strides[k] * counts[k];
        record->regions[k] = {address + layout.offsets[k], layout.strides[k], span};
    }
    KRXVkStagingAllocation staging{};
    allocateUploadStaging(context.slot, layout.total, 1, &staging);
    if (!staging.mapped) {
        logVulkan(KRX_LOG_ERROR, "Shader binding table without staging memory is left unwritten");
        return;
    }
    auto* target = static_cast<uint8_t*>(staging.mapped);
    std::memset(target, 0, layout.total);
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t i = 0; i < kinds[k].count; ++i)
            writeRecord(device, target + layout.offsets[k] + i * layout.strides[k], kinds[k], kinds[k].records[i],
                        handles, handleSize);
    }
    flushStaging(device, staging.memory, staging.memoryType, staging.memoryOffset, layout.total);
    VkCommandBuffer commands = contextCommandBuffer(context);
    const VkBufferCopy region{staging.offset, 0, layout.total};
    device.deviceTable.vkCmdCopyBuffer(commands, staging.buffer, record->buffer, 1, &region);
    memoryBarrier(device, commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR, VK_ACCESS_SHADER_READ_BIT);
}

void releaseShaderBindingTable(KRXCommandContext& context, KRXVkShaderBindingTableRecord& record)
{
    deferDestroy(context.slot, KRX_DEFERRED_BUFFER, uint64_t(record.buffer));
    deferDestroy(context.slot, KRX_DEFERRED_ALLOCATION, reinterpret_cast<uint64_t>(record.allocation));
    record = {};
}

} // namespace Zelk::KRX::Vulkan
