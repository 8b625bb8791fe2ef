// A stage's combined group index is its index among its kind's groups plus the groups of the
// kinds before it: ray generation adds nothing, miss the ray-generation groups, callable those
// and the miss groups, and the three hit stages every group that is not a hit group.
#include "krx/vulkan/raytracing/RayTracingPipelines.h"

#include <algorithm>

#include "krx/vulkan/devices/Extensions.h"

namespace Zelk::KRX::Vulkan {

bool rayTracingPipelinesEnabled(const KRXVulkanDevice& device)
{
    return device.extensions.flags[KRX_VK_EXT_RAY_TRACING_PIPELINE] != 0;
}

KRXVkShaderGroupCounts countShaderGroups(uint32_t stageCount, const VkShaderStageFlagBits* stages,
                                         const uint32_t* groupIndices, uint32_t* stageGroups)
{
    KRXVkShaderGroupCounts counts{};
    auto raise = [](uint32_t& count, uint32_t index) { count = std::max(count, index + 1); };
    for (uint32_t i = 0; i < stageCount; ++i) {
        switch (stages[i]) {
        case VK_SHADER_STAGE_RAYGEN_BIT_KHR: raise(counts.rayGen, groupIndices[i]); break;
        case VK_SHADER_STAGE_MISS_BIT_KHR: raise(counts.miss, groupIndices[i]); break;
        case VK_SHADER_STAGE_CALLABLE_BIT_KHR: raise(counts.callable, groupIndices[i]); break;
        case VK_SHADER_STAGE_ANY_HIT_BIT_KHR:
        case VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR:
        case VK_SHADER_STAGE_INTERSECTION_BIT_KHR: raise(counts.hit, groupIndices[i]); break;
        default: break;
        }
    }
    for (uint32_t i = 0; i < stageCount; ++i) {
        uint32_t before = 0;
        switch (stages[i]) {
        case VK_SHADER_STAGE_RAYGEN_BIT_KHR: break;
        case VK_SHADER_STAGE_MISS_BIT_KHR: before = counts.rayGen; break;
        case VK_SHADER_STAGE_CALLABLE_BIT_KHR: before = counts.rayGen + counts.miss; break;
        default: before = counts.rayGen + counts.miss + counts.callable; break;
        }
        stageGroups[i] = groupIndices[i] + before;
    }
    counts.total = counts.rayGen + counts.miss + counts.callable + counts.hit;
    return counts;
}

std::vector<VkRayTracingShaderGroupCreateInfoKHR> shaderGroupInfos(const KRXVkPipelineRecord& record)
{
    VkRayTracingShaderGroupCreateInfoKHR unused{};
    unused.sType = VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR;
    unused.generalShader = unused.closestHitShader = unused.anyHitShader = unused.intersectionShader =
        VK_SHADER_UNUSED_KHR;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups(record.groups.total, unused);
    for (uint32_t i = 0; i < record.stageCount; ++i) {
        if (record.stageGroups[i] >= groups.size())
            continue;
        VkRayTracingShaderGroupCreateInfoKHR& group = groups[record.stageGroups[i]];
        switch (record.stages[i]) {
        case VK_SHADER_STAGE_RAYGEN_BIT_KHR:
        case VK_SHADER_STAGE_MISS_BIT_KHR:
        case VK_SHADER_STAGE_CALLABLE_BIT_KHR: group.generalShader = i; break;
        case VK_SHADER_STAGE_ANY_HIT_BIT_KHR: group.anyHitShader = i; break;
        case VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR: group.closestHitShader = i; break;
        case VK_SHADER_STAGE_INTERSECTION_BIT_KHR: group.intersectionShader = i; break;
        default: break;
        }
    }
    for (VkRayTracingShaderGroupCreateInfoKHR& group : groups) {
        if (group.generalShader != VK_SHADER_UNUSED_KHR)
            group.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR;
        if (group.closestHitShader != VK_SHADER_UNUSED_KHR || group.anyHitShader != VK_SHADER_UNUSED_KHR)
            group.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR;
        if (group.intersectionShader != VK_SHADER_UNUSED_KHR)
            group.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_PROCEDURAL_HIT_GROUP_KHR;
    }
    return groups;
}

std::vector<uint8_t> shaderGroupHandles(const KRXVulkanDevice& device, const KRXVkPipelineRecord& record)
{
    const uint32_t handleSize = device.adapter->properties.rayTracingPipeline.shaderGroupHandleSize;
    const VkPipeline pipeline = record.pipeline;
    std::vector<uint8_t> handles(size_t(handleSize) * record.groups.total);
    if (!pipeline || handles.empty() ||
        device.deviceTable.vkGetRayTracingShaderGroupHandlesKHR(device.device, pipeline, 0, record.groups.total,
                                                                handles.size(), handles.data()) != VK_SUCCESS)
        handles.clear();
    return handles;
}

} // namespace Zelk::KRX::Vulkan
