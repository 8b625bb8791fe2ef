#pragma once
// The graphics pipeline state block: every Vulkan sub-state record a graphics pipeline needs, in
// one plain record filled with the engine's defaults, with render-state lists applied on top.
#include <cstdint>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "krx/ComponentManager.h"
#include "krx/nimbrel/NimbrelRenderStates.h"

struct KRXRenderStateSet {
    uint32_t count;
    const KRXNimbrelStateValue* states;
};

// Copyable byte for byte; a copy must point `colorBlend.pAttachments` and `dynamic.pDynamicStates`
// at its own `attachments` and `dynamicStates` before use.
struct KRXVkPipelineStateBlock {
    VkPipelineVertexInputStateCreateInfo vertexInput;
    VkPipelineInputAssemblyStateCreateInfo inputAssembly;
    VkPipelineTessellationStateCreateInfo tessellation;
    VkPipelineViewportStateCreateInfo viewport;
    VkPipelineRasterizationStateCreateInfo rasterization;
    VkPipelineMultisampleStateCreateInfo multisample;
    VkPipelineDepthStencilStateCreateInfo depthStencil;
    VkPipelineColorBlendStateCreateInfo colorBlend;
    VkPipelineDynamicStateCreateInfo dynamic;
    VkPipelineColorBlendAttachmentState attachments[8];
    VkDynamicState dynamicStates[2];
    uint32_t rayTracingMaxRecursionDepth;
    VkSpecializationInfo specialization; // entries and data are set by the pipeline builder
    uint32_t setConstantMask;            // bit j: specialisation constant j was given
    uint32_t mapEntryIndex[16];          // position of constant j among the map entries
    VkSpecializationMapEntry mapEntries[16];
    uint32_t specializationData[16];     // constant j at byte 4 j
};

struct KRXPipelineStateBlob {
    uint64_t size;
    KRXVkPipelineStateBlock* block;
};

namespace KRXVkPipelineState {

// Requests the unit's logger and memory from the component manager.
void loadPipelineStateUnit(const IKRXComponentManager* manager);

void initPipelineStateBlock(KRXVkPipelineStateBlock* block);
// Records in order; a later record for the same uid wins. Bad values are logged and replaced,
// bad uids logged and skipped.
void applyRenderStates(KRXVkPipelineStateBlock* block, uint32_t count, const KRXNimbrelStateValue* states);
// Allocates, initialises and applies the sets in order; {0, null} when no memory is left.
void createPipelineStateBlock(uint32_t setCount, const KRXRenderStateSet* sets, KRXPipelineStateBlob* out);
void releasePipelineStateBlock(KRXPipelineStateBlob* blob);

} // namespace KRXVkPipelineState
