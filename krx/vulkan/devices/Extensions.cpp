// The known device extensions and the feature block.
#include "krx/vulkan/devices/Extensions.h"

#include <cstddef>
#include <cstring>
#include <iterator>

const char* const krxVulkanDeviceExtensionNames[KRX_VULKAN_DEVICE_EXTENSION_COUNT] = {
    "VK_KHR_swapchain",
    "VK_KHR_swapchain_mutable_format",
    "VK_KHR_portability_subset",
    "VK_KHR_acceleration_structure",
    "VK_KHR_ray_tracing_pipeline",
    "VK_NV_ray_tracing_invocation_reorder",
    "VK_KHR_pipeline_library",
    "VK_KHR_deferred_host_operations",
    "VK_KHR_ray_query",
    "VK_EXT_mesh_shader",
    "VK_EXT_robustness2",
    "VK_AMD_memory_overallocation_behavior",
    "VK_EXT_memory_budget",
    "VK_KHR_shader_clock",
    "VK_EXT_calibrated_timestamps",
    "VK_EXT_fragment_shader_interlock",
    "VK_EXT_memory_priority",
    "VK_EXT_pageable_device_local_memory",
    "VK_EXT_shader_atomic_float",
    "VK_KHR_external_memory_fd",
    "VK_KHR_external_semaphore_fd",
};

namespace {

struct FeatureSlot {
    size_t offset;
    size_t size;
    VkStructureType type;
};

#define KRX_FEATURE_SLOT(member, type) \
    FeatureSlot { offsetof(KRXVulkanFeatureBlock, member), sizeof(KRXVulkanFeatureBlock::member), type }

// Slot order of the block.
const FeatureSlot featureSlots[] = {
    KRX_FEATURE_SLOT(features2, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2),
    KRX_FEATURE_SLOT(rayTracingPipeline, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR),
    KRX_FEATURE_SLOT(invocationReorder, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_INVOCATION_REORDER_FEATURES_NV),
    KRX_FEATURE_SLOT(accelerationStructure, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR),
    KRX_FEATURE_SLOT(rayQuery, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR),
    KRX_FEATURE_SLOT(meshShader, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_FEATURES_EXT),
    KRX_FEATURE_SLOT(robustness2, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT),
    KRX_FEATURE_SLOT(shaderClock, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_CLOCK_FEATURES_KHR),
    KRX_FEATURE_SLOT(fragmentShaderInterlock, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_SHADER_INTERLOCK_FEATURES_EXT),
    KRX_FEATURE_SLOT(overallocation, VK_STRUCTURE_TYPE_DEVICE_MEMORY_OVERALLOCATION_CREATE_INFO_AMD),
    KRX_FEATURE_SLOT(memoryPriority, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PRIORITY_FEATURES_EXT),
    KRX_FEATURE_SLOT(pageableDeviceLocalMemory,
                     VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PAGEABLE_DEVICE_LOCAL_MEMORY_FEATURES_EXT),
    KRX_FEATURE_SLOT(shaderAtomicFloat, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_ATOMIC_FLOAT_FEATURES_EXT),
    KRX_FEATURE_SLOT(vulkan12, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES),
    KRX_FEATURE_SLOT(vulkan13, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES),
};
#undef KRX_FEATURE_SLOT

// The extension whose flag decides whether slot i (1..12) is chained.
constexpr KRXVulkanDeviceExtension featureSlotExtensions[] = {
    KRX_VK_EXT_RAY_TRACING_PIPELINE, KRX_VK_EXT_INVOCATION_REORDER,   KRX_VK_EXT_ACCELERATION_STRUCTURE,
    KRX_VK_EXT_RAY_QUERY,            KRX_VK_EXT_MESH_SHADER,           KRX_VK_EXT_ROBUSTNESS2,
    KRX_VK_EXT_SHADER_CLOCK,         KRX_VK_EXT_FRAGMENT_SHADER_INTERLOCK, KRX_VK_EXT_MEMORY_OVERALLOCATION,
    KRX_VK_EXT_MEMORY_PRIORITY,      KRX_VK_EXT_PAGEABLE_DEVICE_LOCAL_MEMORY, KRX_VK_EXT_SHADER_ATOMIC_FLOAT,
};

VkBaseOutStructure* featureSlotAt(KRXVulkanFeatureBlock& block, const FeatureSlot& slot)
{
    return reinterpret_cast<VkBaseOutStructure*>(reinterpret_cast<char*>(&block) + slot.offset);
}

int32_t deviceExtensionIndex(const char* name)
{
    if (!name)
        return -1;
    for (uint32_t i = 0; i < KRX_VULKAN_DEVICE_EXTENSION_COUNT; ++i) {
        if (std::strcmp(name, krxVulkanDeviceExtensionNames[i]) == 0)
            return int32_t(i);
    }
    return -1;
}

} // namespace

namespace Zelk::KRX::Vulkan {

void resetFeatureBlock(KRXVulkanFeatureBlock& block)
{
    std::memset(&block, 0, sizeof(block));
    for (const FeatureSlot& slot : featureSlots)
        featureSlotAt(block, slot)->sType = slot.type;
}

VkPhysicalDeviceFeatures2* linkFeatureChain(KRXVulkanFeatureBlock& block, const KRXVulkanDeviceExtensionFlags& flags)
{
    VkBaseOutStructure* tail = featureSlotAt(block, featureSlots[0]);
    auto append = [&](const FeatureSlot& slot) {
        VkBaseOutStructure* next = featureSlotAt(block, slot);
        tail->pNext = next;
        tail = next;
    };
    for (uint32_t i = 0; i < std::size(featureSlotExtensions); ++i) {
        if (flags.flags[featureSlotExtensions[i]])
            append(featureSlots[i + 1]);
    }
    if (flags.flags[KRX_VK_EXT_SWAPCHAIN]) {
        append(featureSlots[13]);
        append(featureSlots[14]);
    }
    tail->pNext = nullptr;
    return &block.features2;
}

void parseDeviceExtensionNames(const char* const* names, uint32_t count, KRXVulkanDeviceExtensionFlags& flags)
{
    std::memset(&flags, 0, sizeof(flags));
    if (!names)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t index = deviceExtensionIndex(names[i]);
        if (index >= 0)
            flags.flags[index] = 1;
    }
}

void copyFeatureChain(const void* chain, KRXVulkanFeatureBlock& block)
{
    resetFeatureBlock(block);
    for (auto* node = static_cast<const VkBaseInStructure*>(chain); node; node = node->pNext) {
        for (const FeatureSlot& slot : featureSlots) {
            if (slot.type == node->sType) {
                std::memcpy(featureSlotAt(block, slot), node, slot.size);
                break;
            }
        }
    }
}

uint32_t isExtensionEnabled(const KRXVulkanDeviceExtensionFlags& flags, const char* name)
{
    const int32_t index = deviceExtensionIndex(name);
    return index < 0 ? 0 : flags.flags[index];
}

bool isKnownDeviceExtension(const char* name)
{
    return deviceExtensionIndex(name) >= 0;
}

} // namespace Zelk::KRX::Vulkan
