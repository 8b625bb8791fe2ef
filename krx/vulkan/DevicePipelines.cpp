// Pipelines of a Vulkan device: shader modules from compiled-shader blobs, the pipeline layout of
// the resource-list layouts and push-constant ranges, compute pipelines at creation, and one
// graphics pipeline per render pass it draws in, made at its first bind there.
#include <algorithm>
#include <cstring>

#include "krx/Logger.h"
#include "krx/ShaderCompiler.h"
#include "krx/vulkan/BackendUtilities.h"
#include "krx/vulkan/DeviceResources.h"
#include "krx/vulkan/PipelineStateBlock.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Mirrors the 16-byte entries of the description, which createLayout copies in with memcpy. The
// assertion below compares sizes only, so swapping two fields would still compile and silently mix
// up size, offset and stages.
struct PushRange {
    uint32_t size, offset, stages, reserved;
};
static_assert(sizeof(PushRange) == sizeof(KRXPipelineEntry16));

// Same approach as PushRange: field order has to follow the bytes of KRXShaderInput, since only
// the total size is checked.
struct ShaderInput {
    uint32_t layout, set, constantBufferSize;
};
static_assert(sizeof(ShaderInput) == sizeof(KRXShaderInput));

// A shader module from a compiled-shader blob; null after one error line.
VkShaderModule createModule(const KRXVulkanDevice& device, const KRXPipelineStage& stage)
{
    KRXShaderBlobHeader header{};
    if (!stage.bytes || stage.byteCount < sizeof header + 1)
        return VK_NULL_HANDLE;
    std::memcpy(&header, stage.bytes, sizeof header);
    // The code size must be a multiple of 4, as Vulkan requires for SPIR-V. The sum is taken in 64
    // bits so that a codeSize near 4 GiB cannot wrap past the check. The comparison is strict, so
    // at least one byte has to follow the code: with a codeSize of 400, byteCount must be at least
    // the header size plus 401.
    if (header.magic != KRX_SHADER_BLOB_MAGIC || header.codeSize % 4 ||
        sizeof header + uint64_t(header.codeSize) >= stage.byteCount)
        return VK_NULL_HANDLE;
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = header.codeSize;
    info.pCode = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(stage.bytes) + sizeof header);
    VkShaderModule module = VK_NULL_HANDLE;
    if (device.deviceTable.vkCreateShaderModule(device.device, &info, nullptr, &module) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return module;
}

// Fills the record's set layouts and push ranges first, then builds the Vulkan layout from them.
// On false the record may be half filled, and the caller hands it to releaseRecord.
bool createLayout(const KRXVulkanDevice& device, KRXVkPipelineRecord& record, const KRXPipelineDesc& desc)
{
    for (uint32_t i = 0; i < desc.inputCount; ++i) {
        ShaderInput input;
        std::memcpy(&input, &desc.inputs[i], sizeof input);
        if (input.constantBufferSize) {
            logUnavailable("a constant-buffer shader input");
            return false;
        }
        // Must come before the writes below, because the set number is used directly as an array
        // index.
        if (input.set >= KRX_VK_MAX_SETS) {
            logVulkan(KRX_LOG_ERROR, "Shader input set %u is out of range", input.set);
            return false;
        }
        // Handle 0 is accepted and means a set without resources. Any other handle must resolve
        // here, which is why the second loop can dereference the same lookup without a test.
        if (input.layout && !findRecord<KRXVkResourceListLayoutRecord>(device, input.layout,
                                                                       KRX_LAYERED_RESOURCE_LIST_LAYOUT))
            return false;
        record.setLayouts[input.set] = input.layout;
        // The count is the highest set number plus one, not the number of inputs: inputs for sets
        // 0 and 2 give 3.
        record.setCount = std::max(record.setCount, input.set + 1);
    }
    VkDescriptorSetLayout layouts[KRX_VK_MAX_SETS];
    for (uint32_t set = 0; set < record.setCount; ++set) {
        // Vulkan takes set layouts as an array indexed by set number, so gaps need a real layout.
        // With sets 0 and 2 in use, set 1 gets the device's empty layout.
        layouts[set] = device.emptySetLayout;
        if (record.setLayouts[set])
            layouts[set] = findRecord<KRXVkResourceListLayoutRecord>(device, record.setLayouts[set],
                                                                     KRX_LAYERED_RESOURCE_LIST_LAYOUT)
                               ->layout;
    }
    record.pushRangeCount = std::min(desc.entryCount, KRX_VK_MAX_PUSH_RANGES);
    for (uint32_t i = 0; i < record.pushRangeCount; ++i) {
        PushRange range;
        std::memcpy(&range, &desc.entries[i], sizeof range);
        // The order changes here: Vulkan's range is stages, offset, size, while the entry holds
        // size, offset, stages.
        record.pushRanges[i] = {KRXVkEnums::visibilityStages(range.stages), range.offset, range.size};
    }
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = record.setCount;
    info.pSetLayouts = layouts;
    info.pushConstantRangeCount = record.pushRangeCount;
    info.pPushConstantRanges = record.pushRanges;
    if (device.deviceTable.vkCreatePipelineLayout(device.device, &info, nullptr, &record.layout) != VK_SUCCESS) {
        // The output handle cannot be relied on after a failure. Null is also what bindPipeline
        // tests to refuse a pipeline that was not built.
        record.layout = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

// Shared by the compute and graphics paths. Every shader's entry point must be named "main", and
// the specialization data must stay alive until the pipeline has been created, as only its address
// is stored.
VkPipelineShaderStageCreateInfo stageInfo(const KRXVkPipelineRecord& record, uint32_t i,
                                          const VkSpecializationInfo* specialization)
{
    VkPipelineShaderStageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage = record.stages[i];
    info.module = record.modules[i];
    info.pName = "main";
    info.pSpecializationInfo = specialization;
    return info;
}

VkPipeline createCompute(const KRXVulkanDevice& device, const KRXVkPipelineRecord& record)
{
    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage = stageInfo(record, 0, nullptr);
    info.layout = record.layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (device.deviceTable.vkCreateComputePipelines(device.device, device.pipelineCache, 1, &info, nullptr,
                                                    &pipeline) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return pipeline;
}

// Builds one variant for a render pass and vertex layout. It needs record.state, which only
// graphics records have; a null vertexInput keeps the vertex input held in the state block.
VkPipeline createGraphics(const KRXVulkanDevice& device, const KRXVkPipelineRecord& record, VkRenderPass pass,
                          uint32_t colourCount, const KRXVkVertexLayout* vertexInput)
{
    // A copy is edited because the record's block is reused for every later variant. Pointers
    // inside it are set again below so that they refer to this copy's data.
    KRXVkPipelineStateBlock state = *record.state;
    if (vertexInput) {
        state.vertexInput.vertexBindingDescriptionCount = vertexInput->bindingCount;
        state.vertexInput.pVertexBindingDescriptions = vertexInput->bindings;
        state.vertexInput.vertexAttributeDescriptionCount = vertexInput->attributeCount;
        state.vertexInput.pVertexAttributeDescriptions = vertexInput->attributes;
    }
    state.colorBlend.pAttachments = state.attachments;
    // The count follows the render pass, not the render states, because Vulkan wants one blend
    // attachment per colour attachment of the subpass. A pass with 2 colour targets gives 2.
    state.colorBlend.attachmentCount = std::min(colourCount, 8u);
    state.dynamic.pDynamicStates = state.dynamicStates;
    state.specialization.pMapEntries = state.mapEntries;
    state.specialization.pData = state.specializationData;
    // Viewports and scissors are dynamic: one of each unless the render states ask for more.
    state.viewport.viewportCount = std::max(state.viewport.viewportCount, 1u);
    state.viewport.scissorCount = std::max(state.viewport.scissorCount, 1u);
    // Five is also the most graphics stages createPipelineOperation accepts; raise both together.
    VkPipelineShaderStageCreateInfo stages[5];
    for (uint32_t i = 0; i < record.stageCount; ++i)
        stages[i] = stageInfo(record, i, state.specialization.mapEntryCount ? &state.specialization : nullptr);
    bool tessellated = false;
    for (uint32_t i = 0; i < record.stageCount; ++i)
        tessellated |= record.stages[i] == VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = record.stageCount;
    info.pStages = stages;
    info.pVertexInputState = &state.vertexInput;
    info.pInputAssemblyState = &state.inputAssembly;
    info.pTessellationState = tessellated ? &state.tessellation : nullptr;
    info.pViewportState = &state.viewport;
    info.pRasterizationState = &state.rasterization;
    info.pMultisampleState = &state.multisample;
    info.pDepthStencilState = &state.depthStencil;
    info.pColorBlendState = &state.colorBlend;
    info.pDynamicState = &state.dynamic;
    info.layout = record.layout;
    // The subpass index stays 0 from the zero initialisation. Vulkan allows the pipeline only in
    // render passes compatible with this one, hence the variants.
    info.renderPass = pass;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (device.deviceTable.vkCreateGraphicsPipelines(device.device, device.pipelineCache, 1, &info, nullptr,
                                                     &pipeline) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return pipeline;
}

// Also used for half-built records: the counts limit what is handed over. Vulkan objects go to the
// context's slot for later destruction, since recorded commands may still use them, while the
// state block is CPU memory and is released at once.
void releaseRecord(KRXCommandContext& context, KRXVkPipelineRecord& record)
{
    for (uint32_t i = 0; i < record.variantCount; ++i)
        deferDestroy(context.slot, KRX_DEFERRED_PIPELINE, uint64_t(record.variants[i].pipeline));
    for (uint32_t i = 0; i < record.stageCount; ++i)
        deferDestroy(context.slot, KRX_DEFERRED_SHADER_MODULE, uint64_t(record.modules[i]));
    deferDestroy(context.slot, KRX_DEFERRED_PIPELINE_LAYOUT, uint64_t(record.layout));
    if (record.state) {
        KRXPipelineStateBlob blob{sizeof(KRXVkPipelineStateBlock), record.state};
        KRXVkPipelineState::releasePipelineStateBlock(&blob);
    }
    // Clearing the record zeroes its layout, so a later bind of the same handle returns false.
    record = {};
}

} // namespace

namespace Zelk::KRX::Vulkan {

// Fills a record that must already exist for the handle. Kind 2 is compute, lower kinds are
// graphics and higher ones are refused. There is no return value: failures after the record is
// found are logged, and binding the handle then fails.
void createPipelineOperation(KRXCommandContext& context, const KRXPipelineDesc& desc, uint32_t handle)
{
    KRXVulkanDevice& device = *context.device;
    auto* record = findRecord<KRXVkPipelineRecord>(device, handle, KRX_LAYERED_PIPELINE);
    if (!record)
        return;
    // Counted before any check, so refused and failed creations are included.
    ++device.statistics[KRX_VK_STAT_PIPELINES_CREATED];
    if (desc.kind > 2) {
        logUnavailable("ray-tracing pipeline creation");
        return;
    }
    const uint32_t wanted = desc.kind == 2 ? 1 : 5;
    if (desc.stageCount == 0 || desc.stageCount > wanted) {
        logVulkan(KRX_LOG_ERROR, "Invalid pipeline: %u shader stages", desc.stageCount);
        return;
    }
    record->kind = desc.kind;
    record->bindPoint = desc.kind == 2 ? VK_PIPELINE_BIND_POINT_COMPUTE : VK_PIPELINE_BIND_POINT_GRAPHICS;
    for (uint32_t i = 0; i < desc.stageCount; ++i) {
        record->stages[i] = KRXVkEnums::translateStageType(desc.stages[i].stage, backendServices().logger);
        record->modules[i] = createModule(device, desc.stages[i]);
        // Raised before the module is tested, so releaseRecord reaches every module made so far.
        // If the third stage fails, the count is 3 and the first two modules are released.
        record->stageCount = i + 1;
        if (!record->modules[i]) {
            logVulkan(KRX_LOG_ERROR, "Invalid shader of pipeline stage %u", i);
            releaseRecord(context, *record);
            return;
        }
    }
    if (!createLayout(device, *record, desc)) {
        releaseRecord(context, *record);
        return;
    }
    if (desc.kind == 2) {
        const VkPipeline pipeline = createCompute(device, *record);
        if (!pipeline) {
            logVulkan(KRX_LOG_ERROR, "Compute pipeline creation failed");
            releaseRecord(context, *record);
            return;
        }
        // Key 0 is the one bindPipeline looks up for compute.
        record->variants[record->variantCount++] = {0, pipeline};
        return;
    }
    KRXRenderStateSet sets[16];
    const uint32_t setCount = std::min(desc.wordArrayCount, 16u);
    for (uint32_t i = 0; i < setCount; ++i)
        sets[i] = {desc.wordArrays[i].count,
                   reinterpret_cast<const KRXNimbrelStateValue*>(desc.wordArrays[i].words)};
    KRXPipelineStateBlob blob{};
    KRXVkPipelineState::createPipelineStateBlock(setCount, sets, &blob);
    record->state = blob.block;
    // Graphics creation ends with the state block, as the render pass is not known yet. Without a
    // block the record is emptied, so createGraphics never dereferences a null state.
    if (!record->state) {
        logVulkan(KRX_LOG_ERROR, "No memory for the pipeline's render states");
        releaseRecord(context, *record);
    }
}

void destroyPipelineOperation(KRXCommandContext& context, uint32_t handle)
{
    if (auto* record = findRecord<KRXVkPipelineRecord>(*context.device, handle, KRX_LAYERED_PIPELINE))
        releaseRecord(context, *record);
}

// Returns true only once the bind command is recorded. Graphics variants are created here on first
// use; compute pipelines are only looked up.
bool bindPipeline(KRXCommandContext& context, uint32_t handle, uint32_t vertexLayoutIndex)
{
    KRXVulkanDevice& device = *context.device;
    auto* record = findRecord<KRXVkPipelineRecord>(device, handle, KRX_LAYERED_PIPELINE);
    if (!record || !record->layout)
        return false;
    const bool graphics = record->bindPoint == VK_PIPELINE_BIND_POINT_GRAPHICS;
    if (graphics && !context.renderPassActive) {
        logVulkan(KRX_LOG_ERROR, "Draw outside a render pass is skipped");
        return false;
    }
    // Adding 1 in 64 bits keeps layout index 0 from leaving the pass key unchanged and the largest
    // index from wrapping to 0. The multiplier is odd, so within one render pass different layout
    // indices always give different keys.
    const uint64_t key = graphics ? context.renderPassKey ^ (uint64_t(vertexLayoutIndex) + 1) * 0x9E3779B97F4A7C15ull
                                  : 0;
    VkPipeline pipeline = VK_NULL_HANDLE;
    for (uint32_t i = 0; i < record->variantCount && !pipeline; ++i) {
        if (record->variants[i].key == key)
            pipeline = record->variants[i].pipeline;
    }
    if (!pipeline && graphics) {
        // Variants are kept until the record is released. A full record refuses new combinations
        // but still binds those it has.
        if (record->variantCount == KRX_VK_MAX_VARIANTS) {
            logVulkan(KRX_LOG_ERROR, "Pipeline %u is used in too many kinds of render pass", handle);
            return false;
        }
        pipeline = createGraphics(device, *record, context.vkRenderPass, context.renderPass->colourCount,
                                  vertexLayout(device, vertexLayoutIndex));
        // A failure is not stored, so the next bind with the same key tries again.
        if (!pipeline) {
            logVulkan(KRX_LOG_ERROR, "Graphics pipeline creation failed");
            return false;
        }
        record->variants[record->variantCount++] = {key, pipeline};
    }
    // Reached by a compute record without a stored variant.
    if (!pipeline)
        return false;
    device.deviceTable.vkCmdBindPipeline(contextCommandBuffer(context), record->bindPoint, pipeline);
    context.boundPipeline = record;
    context.boundVariant = pipeline;
    return true;
}

} // namespace Zelk::KRX::Vulkan
