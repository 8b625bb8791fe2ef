#pragma once
// Shader groups of ray-tracing pipelines: each stage's group in the combined list (ray
// generation, miss, callable, hit), the group create infos, and the group handles that shader
// binding tables are written from.
#include <cstdint>
#include <vector>

#include "krx/vulkan/resources/DeviceResources.h"

namespace Zelk::KRX::Vulkan {

bool rayTracingPipelinesEnabled(const KRXVulkanDevice& device);

// Counts the groups of each kind from the stages' bits and group indices (a kind has as many
// groups as its highest index plus one) and places each stage in the combined list.
KRXVkShaderGroupCounts countShaderGroups(uint32_t stageCount, const VkShaderStageFlagBits* stages,
                                         const uint32_t* groupIndices, uint32_t* stageGroups);

// One create info per group of the record, every shader index unused until a stage names it;
// a group with an intersection shader is a procedural hit group.
std::vector<VkRayTracingShaderGroupCreateInfoKHR> shaderGroupInfos(const KRXVkPipelineRecord& record);

// The handles of all the pipeline's groups, `shaderGroupHandleSize` bytes each, in the combined
// order; empty when the pipeline has none or the query failed.
std::vector<uint8_t> shaderGroupHandles(const KRXVulkanDevice& device, const KRXVkPipelineRecord& record);

} // namespace Zelk::KRX::Vulkan
