// Pipelines of a Vulkan device: shader modules from compiled-shader blobs, the pipeline layout of
// the resource-list layouts and push-constant ranges, compute and ray-tracing pipelines at
// creation, and graphics pipelines per variant (vertex layout, render-state set, render pass),
// made at their first bind and kept in the execution's map until it publishes them to the device.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/renderer/Renderer.h"
#include "krx/renderer/RendererUtils.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/shaders/ShaderReflection.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/raytracing/DeferredRayTracingPipelines.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/pipelines/PipelineStateBlock.h"
#include "krx/vulkan/raytracing/RayTracingPipelines.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Turns a pipeline description into Vulkan objects and binds them to a command buffer.
// createPipeline fills the record behind a handle in a fixed order: the layout, its check against
// the shaders, the modules, then the pipeline itself for compute and ray tracing, while graphics
// stops at a block of render states. bindPipeline completes graphics pipelines: it hashes the
// record's id with the state of the draw and makes a variant only when neither the device nor the
// execution has that key. New variants stay with the context until publishPipelineVariants moves
// them to the device. releasePipeline takes apart a record at whatever point its making stopped.
struct PushRange {
    uint32_t size, offset, stages, reserved;
};
// Description entries are copied byte for byte into PushRange, so its four 32-bit fields must add
// up to exactly one entry.
static_assert(sizeof(PushRange) == sizeof(KRXPipelineEntry16));

// The bytes of a KRXShaderInput under the names used here. An input is a resource-list layout, a
// constant buffer, or neither; createPipelineLayout refuses one that claims both.
struct ShaderInput {
    uint32_t layout, set, constantBufferSize;
};
static_assert(sizeof(ShaderInput) == sizeof(KRXShaderInput));

// A shader module from a compiled-shader blob; null after one error line.
VkShaderModule createModule(const KRXVulkanDevice& device, const KRXPipelineStage& stage)
{
    KRXShaderBlobHeader header{};
    // The header is copied out next, so the blob must hold all of it and at least one byte more.
    if (!stage.bytes || stage.byteCount < sizeof header + 1)
        return VK_NULL_HANDLE;
    std::memcpy(&header, stage.bytes, sizeof header);
    // The code must be a whole number of 32-bit words, and at least one byte has to follow it in
    // the blob. The sum is made in 64 bits, so a codeSize close to the 32-bit limit cannot wrap
    // around and pass.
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

// The pipeline layout of the shader inputs' resource-list layouts (free sets get the empty
// layout) and the push-constant ranges; false after one error line.
bool createPipelineLayout(const KRXVulkanDevice& device, KRXVkPipelineRecord& record, const KRXPipelineDesc& desc)
{
    // Both the adapter's limit and the size of the arrays here bound the set index. With an
    // adapter limit of 4, set 3 is the last one accepted.
    const uint32_t usable = std::min(device.adapter->deviceProperties().limits.maxBoundDescriptorSets, KRX_VK_MAX_SETS);
    VkDescriptorSetLayout layouts[KRX_VK_MAX_SETS];
    // Every place starts as the empty layout, which serves two ends: gaps between used sets are
    // valid for Vulkan, and a place that still holds it counts as free in the conflict test below.
    std::fill(std::begin(layouts), std::end(layouts), device.emptySetLayout);
    if (desc.inputCount > KRX_VK_MAX_SETS) {
        logVulkan(KRX_LOG_ERROR, "Pipeline has %u shader inputs, at most %u are bound", desc.inputCount,
                  KRX_VK_MAX_SETS);
        return false;
    }
    for (uint32_t i = 0; i < desc.inputCount; ++i) {
        ShaderInput input;
        std::memcpy(&input, &desc.inputs[i], sizeof input);
        if (input.layout && input.constantBufferSize) {
            logVulkan(KRX_LOG_ERROR,
                      "Shader input %u names a resource-list layout and a constant buffer: give each its own input", i);
            return false;
        }
        // Inputs that name nothing are recorded too, because bindPipeline compares inputCount with
        // the number of bindings the caller provides. They take up no descriptor set.
        record.inputs[record.inputCount++] = {input.layout, input.set, input.constantBufferSize};
        if (!input.layout && !input.constantBufferSize)
            continue;
        const auto* layout = input.layout ? findRecord<KRXVkResourceListLayoutRecord>(device, input.layout,
                                                                                     KRX_LAYERED_RESOURCE_LIST_LAYOUT)
                                          : nullptr;
        if (input.layout && !layout)
            return false;
        if (input.set >= usable) {
            logVulkan(KRX_LOG_ERROR, "Descriptor set index %u exceeds the maximum descriptor set count (%u)", input.set,
                      usable);
            return false;
        }
        // Each set belongs to one input. layoutBindingType relies on this when it stops at the
        // first input that matches a set.
        if (layouts[input.set] != device.emptySetLayout) {
            logVulkan(KRX_LOG_ERROR, "Conflict in PipelineDesc::shaderInputs[%u], descriptor set %u is used by another input",
                      i, input.set);
            return false;
        }
        layouts[input.set] = layout ? layout->layout : device.constantBufferSetLayout;
        // The count runs to the highest used set, not to the number of inputs: inputs at sets 0
        // and 2 give a count of 3, with the empty layout at set 1.
        record.setCount = std::max(record.setCount, input.set + 1);
    }
    if (desc.entryCount > KRX_VK_MAX_PUSH_RANGES)
        logVulkan(KRX_LOG_ERROR, "pushConstantRangeCount > %d", int(KRX_VK_MAX_PUSH_RANGES));
    // Ranges past the limit are dropped after the error line and creation goes on with the rest,
    // unlike the other errors of this function.
    record.pushRangeCount = std::min(desc.entryCount, KRX_VK_MAX_PUSH_RANGES);
    for (uint32_t i = 0; i < record.pushRangeCount; ++i) {
        PushRange range;
        std::memcpy(&range, &desc.entries[i], sizeof range);
        // The order changes here: the entry holds size before offset, while VkPushConstantRange
        // takes the stages, the offset and then the size.
        record.pushRanges[i] = {KRXVkEnums::visibilityStages(range.stages), range.offset, range.size};
    }
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = record.setCount;
    info.pSetLayouts = layouts;
    info.pushConstantRangeCount = record.pushRangeCount;
    info.pPushConstantRanges = record.pushRanges;
    if (device.deviceTable.vkCreatePipelineLayout(device.device, &info, nullptr, &record.layout) != VK_SUCCESS) {
        // The handle is undefined after a failed call, so it is set back to null before
        // releasePipeline gets to see the record.
        record.layout = VK_NULL_HANDLE;
        logVulkan(KRX_LOG_ERROR, "Pipeline creation failed, invalid layout");
        return false;
    }
    return true;
}

// The resource type the pipeline layout holds at (set, binding): a resource-list layout's
// binding, or the uniform buffer at binding 0 of a constant-buffer set; -1 for none.
int64_t layoutBindingType(const KRXVulkanDevice& device, const KRXVkPipelineRecord& record, uint32_t set, uint32_t binding)
{
    // Works on the inputs that createPipelineLayout stored in the record, so it can only be asked
    // once the layout exists.
    for (uint32_t i = 0; i < record.inputCount; ++i) {
        const auto& input = record.inputs[i];
        // An input that names nothing holds no set, even though its set number may equal the one
        // asked for.
        if (input.set != set || (!input.layout && !input.constantBufferSize))
            continue;
        if (input.constantBufferSize)
            return binding == 0 ? int64_t(KRXShaderResource_UniformBuffer) : -1;
        const auto* layout = findRecord<KRXVkResourceListLayoutRecord>(device, input.layout, KRX_LAYERED_RESOURCE_LIST_LAYOUT);
        for (uint32_t b = 0; layout && b < layout->bindingCount; ++b)
            if (layout->bindings[b].binding == binding)
                return layout->bindings[b].type;
        // No other input can hold this set, so a binding missing from its layout is missing from
        // the whole pipeline layout.
        return -1;
    }
    return -1;
}

// The word for a resource type in the refusal messages. The type is the index into the table, so
// the order of the names must follow the type values; values outside the table read as "resource".
const char* resourceTypeName(int64_t type)
{
    static const char* const names[] = {"sampler", "combined image sampler", "sampled image", "storage image",
                                        "uniform texel buffer", "storage texel buffer", "uniform buffer",
                                        "storage buffer", "acceleration structure"};
    return type >= 0 && type < int64_t(std::size(names)) ? names[type] : "resource";
}

// Refuses, before the driver sees it, a pipeline whose layout leaves out a resource that one
// of its stages uses, or holds another type there (drivers may crash on such a pipeline);
// false after one error line naming the stage, the set and the binding. Without the
// reflection service nothing is checked.
bool layoutCoversStages(const KRXVulkanDevice& device, const KRXVkPipelineRecord& record, const KRXPipelineDesc& desc)
{
    const IKRXShaderReflection* reflection = backendServices().reflection;
    if (!reflection || !reflection->create || !reflection->getReflection || !reflection->destroy)
        return true;
    for (uint32_t i = 0; i < desc.stageCount; ++i) {
        const KRXShaderReflectionHandle handle =
            reflection->create(KRXShaderCode_Blob, desc.stages[i].bytes, desc.stages[i].byteCount);
        // A stage whose reflection cannot be made or read yields no resources and so passes the
        // check unexamined.
        const KRXShaderReflectionData* data = handle ? reflection->getReflection(handle) : nullptr;
        struct Used {
            uint32_t type, set, binding;
        };
        // The resources are copied out of the reflection data, which lets the handle be destroyed
        // once, before the loop below that may return early.
        std::vector<Used> used;
        for (uint32_t r = 0; data && r < data->resourceCount; ++r)
            used.push_back({data->resources[r].type, data->resources[r].set, data->resources[r].binding});
        // Uniform buffers come in a list of their own in the reflection data, without a type, so
        // the type is supplied here to compare them like the others.
        for (uint32_t u = 0; data && u < data->uniformBufferCount; ++u)
            used.push_back({KRXShaderResource_UniformBuffer, data->uniformBuffers[u].set, data->uniformBuffers[u].binding});
        if (handle)
            reflection->destroy(handle);
        // The first refusal in binding order, whatever order the reflection lists them in.
        std::sort(used.begin(), used.end(), [](const Used& a, const Used& b) {
            return a.set != b.set ? a.set < b.set : a.binding < b.binding;
        });
        for (const Used& resource : used) {
            // The types must be equal, not merely compatible. A negative answer means that nothing
            // is held at this place, which gets its own message.
            const int64_t held = layoutBindingType(device, record, resource.set, resource.binding);
            if (held == int64_t(resource.type))
                continue;
            if (held < 0)
                logVulkan(KRX_LOG_ERROR,
                          "Pipeline creation refused: shader stage %u uses a %s at set %u, binding %u, which the "
                          "pipeline layout does not hold",
                          i, resourceTypeName(resource.type), resource.set, resource.binding);
            else
                logVulkan(KRX_LOG_ERROR,
                          "Pipeline creation refused: shader stage %u uses a %s at set %u, binding %u, where the "
                          "pipeline layout holds a %s",
                          i, resourceTypeName(resource.type), resource.set, resource.binding, resourceTypeName(held));
            return false;
        }
    }
    return true;
}

// A stage's own specialisation constants: constant n for every set bit n of its mask.
struct StageSpecialization {
    // One place for each bit that fillStages tests, so a mask with all 64 bits set still fits.
    VkSpecializationMapEntry entries[64];
    uint32_t data[64];
    // Points into the two arrays of the same object once fillStages has run. A filled object must
    // therefore not be copied or moved, and must live until the pipeline has been created from it.
    VkSpecializationInfo info;
};

// The stage infos of a record; a stage without constants of its own takes the state block's
// (render-state constants), and a stage with both keeps its own after one error line.
void fillStages(const KRXVkPipelineRecord& record, const VkSpecializationInfo* fromStates,
                VkPipelineShaderStageCreateInfo* stages, StageSpecialization* specializations)
{
    for (uint32_t i = 0; i < record.stageCount; ++i) {
        StageSpecialization& own = specializations[i];
        own.info = {};
        // Set bits are packed without gaps. With mask 0b101 and values 0b100 the entries are
        // constant 0 at offset 0 and constant 2 at offset 4, the data is {0, 1} and dataSize
        // becomes 8.
        for (uint32_t n = 0; n < 64; ++n) {
            if (!(record.specializationMasks[i] >> n & 1))
                continue;
            const uint32_t at = own.info.mapEntryCount++;
            own.entries[at] = {n, 4 * at, 4};
            own.data[at] = uint32_t(record.specializationValues[i] >> n & 1);
        }
        own.info.pMapEntries = own.entries;
        own.info.pData = own.data;
        own.info.dataSize = 4 * own.info.mapEntryCount;
        // A state block without any constants counts as none, so such a stage gets a null pointer
        // rather than an empty list.
        const VkSpecializationInfo* chosen = fromStates && fromStates->mapEntryCount ? fromStates : nullptr;
        if (own.info.mapEntryCount) {
            if (chosen)
                logVulkan(KRX_LOG_ERROR,
                          "Specialization constants from render states and from KRXStagesDesc2 cannot be mixed");
            chosen = &own.info;
        }
        // Clearing first leaves the pNext and flags of the caller's uninitialised array at zero.
        stages[i] = {};
        stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[i].stage = record.stages[i];
        stages[i].module = record.modules[i];
        stages[i].pName = "main";
        stages[i].pSpecializationInfo = chosen;
    }
}

// Builds the pipeline of a one-stage record. createPipeline has refused compute descriptions with
// another stage count, so a single stage info and a single specialisation are enough for
// fillStages. Returns null on failure and leaves the error line to the caller.
VkPipeline createCompute(const KRXVulkanDevice& device, const KRXVkPipelineRecord& record)
{
    StageSpecialization specialization;
    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    fillStages(record, nullptr, &info.stage, &specialization);
    info.layout = record.layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (device.deviceTable.vkCreateComputePipelines(device.device, device.pipelineCache, 1, &info, nullptr,
                                                    &pipeline) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return pipeline;
}

// The render states of one of the renderer's render-state sets (numbered from 1), or none.
KRXRenderStateSet renderStateSet(uint32_t index)
{
    const IKRXRenderer* renderer = backendServices().renderer;
    uint32_t count = 0;
    const uint64_t* words = nullptr;
    // Index 0 stands for no set and is not looked up. Without a renderer, words stays null and the
    // result is an empty set.
    if (index && renderer && renderer->getResourceLayout)
        renderer->getResourceLayout(index, &count, &words);
    return {words ? count : 0, reinterpret_cast<const KRXNimbrelStateValue*>(words)};
}

// Makes the variant of a graphics record for the context's current render pass. It starts from the
// record's state block, lays the draw's render states over it, then takes samples, attachment
// count and vertex input from the context and the vertex layout. The render pass must be active,
// which bindPipeline checks first. Returns null on failure.
VkPipeline createGraphics(const KRXVulkanDevice& device, const KRXVkPipelineRecord& record,
                          const KRXCommandContext& context, const KRXVkVertexLayout* vertexInput,
                          uint32_t renderStates)
{
    // Works on a copy, so one draw's render states do not leak into the record and from there into
    // its later variants.
    KRXVkPipelineStateBlock state = *record.state;
    if (const KRXRenderStateSet set = renderStateSet(renderStates); set.count)
        KRXVkPipelineState::applyRenderStates(&state, set.count, set.states);
    // The pass handle used here is also part of the variant's key, so a pipeline is looked up
    // again only for the pass it was made with.
    const VkRenderPass pass = context.vkRenderPass;
    const uint32_t colourCount = context.renderPass->colourCount;
    state.multisample.rasterizationSamples = context.renderPassSamples;
    // Without a vertex layout the vertex input stays as the state block has it. With one, the
    // pointers lead into the layout's own arrays, which are needed only until the create call
    // returns.
    if (vertexInput) {
        state.vertexInput.vertexBindingDescriptionCount = vertexInput->bindingCount;
        state.vertexInput.pVertexBindingDescriptions = vertexInput->bindings;
        state.vertexInput.vertexAttributeDescriptionCount = vertexInput->attributeCount;
        state.vertexInput.pVertexAttributeDescriptions = vertexInput->attributes;
    }
    // The pointers inside the copied block still lead to wherever the original's did. They are set
    // to the copy's own arrays here, or the states applied above would not be the ones Vulkan
    // reads.
    state.colorBlend.pAttachments = state.attachments;
    // Vulkan wants one blend attachment per colour attachment of the subpass, so the count follows
    // the render pass and not the render states, up to 8.
    state.colorBlend.attachmentCount = std::min(colourCount, 8u);
    state.dynamic.pDynamicStates = state.dynamicStates;
    state.specialization.pMapEntries = state.mapEntries;
    state.specialization.pData = state.specializationData;
    // Viewports and scissors are dynamic: one of each unless the render states ask for more.
    state.viewport.viewportCount = std::max(state.viewport.viewportCount, 1u);
    state.viewport.scissorCount = std::max(state.viewport.scissorCount, 1u);
    // Five places suffice because createPipeline turns away graphics descriptions with more
    // stages.
    VkPipelineShaderStageCreateInfo stages[5];
    StageSpecialization specializations[5];
    fillStages(record, &state.specialization, stages, specializations);
    bool tessellated = false;
    for (uint32_t i = 0; i < record.stageCount; ++i)
        tessellated |= record.stages[i] == VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = record.stageCount;
    info.pStages = stages;
    info.pVertexInputState = &state.vertexInput;
    info.pInputAssemblyState = &state.inputAssembly;
    // Vulkan needs the tessellation state only when tessellation stages are present, and the
    // control stage is the sign for that here.
    info.pTessellationState = tessellated ? &state.tessellation : nullptr;
    info.pViewportState = &state.viewport;
    info.pRasterizationState = &state.rasterization;
    info.pMultisampleState = &state.multisample;
    info.pDepthStencilState = &state.depthStencil;
    info.pColorBlendState = &state.colorBlend;
    info.pDynamicState = &state.dynamic;
    info.layout = record.layout;
    info.renderPass = pass;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (device.deviceTable.vkCreateGraphicsPipelines(device.device, device.pipelineCache, 1, &info, nullptr,
                                                     &pipeline) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return pipeline;
}

// False after "Pipeline creation failed". A batch's deferred build leaves `*out` null: its
// completion job stores the pipeline.
bool createRayTracing(KRXVulkanDevice& device, const KRXVkPipelineRecord& record, uint32_t handle,
                      const KRXDeferredJobRecord* jobs, VkPipeline* out)
{
    VkPipelineShaderStageCreateInfo stages[KRX_VK_MAX_STAGES];
    // Sized once up front and not grown afterwards, since the stage infos point into its elements.
    std::vector<StageSpecialization> specializations(record.stageCount);
    fillStages(record, nullptr, stages, specializations.data());
    const std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups = shaderGroupInfos(record);
    VkRayTracingPipelineCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR;
    info.stageCount = record.stageCount;
    info.pStages = stages;
    info.groupCount = uint32_t(groups.size());
    info.pGroups = groups.data();
    // The depth asked for is cut to the adapter's limit: a request of 4 on an adapter that allows
    // 1 gives 1. Shaders that recurse deeper than the result are not detected here.
    info.maxPipelineRayRecursionDepth =
        std::min(record.state->rayTracingMaxRecursionDepth,
                 device.adapter->properties.rayTracingPipeline.maxRayRecursionDepth);
    info.layout = record.layout;
    // With deferral enabled, the result and the pipeline handle come from
    // createDeferredRayTracing, and the direct call below is not reached.
    if (deferredHostOperationsEnabled(device))
        return createDeferredRayTracing(device, handle, info, jobs, out);
    if (device.deviceTable.vkCreateRayTracingPipelinesKHR(device.device, VK_NULL_HANDLE, device.pipelineCache, 1,
                                                          &info, nullptr, out) != VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Pipeline creation failed");
        return false;
    }
    return true;
}

// Marks a missing key in the lookups below. Map values are 32-bit array indices, so none of them
// can equal this 64-bit value.
constexpr uint64_t NO_VARIANT = ~uint64_t(0);

// The variant of `key` in the device's map, then in the execution's; null when neither has it.
VkPipeline findVariant(const KRXCommandContext& context, uint64_t key)
{
    const KRXVulkanDevice& device = *context.device;
    // An index is valid only in the array beside its own map: the device's and the context's
    // arrays are numbered separately.
    if (const uint64_t index = hashMapFind(device.pipelineMap, key, NO_VARIANT); index != NO_VARIANT)
        return device.pipelines[index].pipeline;
    if (const uint64_t index = hashMapFind(context.pipelineMap, key, NO_VARIANT); index != NO_VARIANT)
        return context.pipelines[index].pipeline;
    return VK_NULL_HANDLE;
}

// Keeps a new variant in the execution's map; false (the pipeline destroyed) without memory.
bool keepVariant(KRXCommandContext& context, uint64_t key, const KRXVkPipelineVariant& variant)
{
    // Taken before the push, so it is the place the new variant will have in the array.
    const uint32_t index = arrayCount(context.pipelines);
    if (arrayPush(backendServices().memory->heap, context.pipelines, variant)) {
        if (hashMapInsert(context.pipelineMap, key, index))
            return true;
        // Takes the variant back out when the map has no room for its key. Otherwise the array
        // would keep a handle that is destroyed a few lines below.
        arrayPop(context.pipelines);
    }
    logVulkan(KRX_LOG_ERROR, "No memory for the variants of pipeline %u", variant.pipelineId);
    const KRXVulkanDevice& device = *context.device;
    // Can be destroyed at once instead of through the slot: bindPipeline records a variant only
    // after it has been kept, so no command uses this one yet.
    device.deviceTable.vkDestroyPipeline(device.device, variant.pipeline, nullptr);
    return false;
}

// Hands the variants of pipeline `id` in `variants` to the slot and leaves null in their places.
void releaseVariants(KRXSubmissionSlot* slot, KRXVkPipelineVariant* variants, uint32_t id)
{
    for (uint32_t i = 0; i < arrayCount(variants); ++i) {
        if (variants[i].pipelineId == id && variants[i].pipeline) {
            deferDestroy(slot, KRX_DEFERRED_PIPELINE, uint64_t(variants[i].pipeline));
            // The element stays in the array, as the maps refer to their variants by index and
            // removing one would shift those behind it. The null also stops a second release and
            // makes publishing skip it.
            variants[i].pipeline = VK_NULL_HANDLE;
        }
    }
}

} // namespace

namespace Zelk::KRX::Vulkan {

// Releases what a record holds and clears it. The Vulkan objects go to the submission slot, since
// recorded commands may still use them. createPipeline calls this on its failure paths too, so it
// must cope with a record that is only partly filled.
void releasePipeline(KRXCommandContext& context, KRXVkPipelineRecord& record)
{
    deferDestroy(context.slot, KRX_DEFERRED_PIPELINE, uint64_t(record.pipeline));
    // Variants are found by the record's id, both those already published to the device and those
    // made in this execution. An id of 0 means the record has not been given one and has no
    // variants.
    if (record.id) {
        releaseVariants(context.slot, context.device->pipelines, record.id);
        releaseVariants(context.slot, context.pipelines, record.id);
    }
    for (uint32_t i = 0; i < record.stageCount; ++i)
        deferDestroy(context.slot, KRX_DEFERRED_SHADER_MODULE, uint64_t(record.modules[i]));
    deferDestroy(context.slot, KRX_DEFERRED_PIPELINE_LAYOUT, uint64_t(record.layout));
    // The state block is not a Vulkan object and no command refers to it, so it has its own
    // release and does not pass through the slot.
    if (record.state) {
        KRXPipelineStateBlob blob{sizeof(KRXVkPipelineStateBlock), record.state};
        KRXVkPipelineState::releasePipelineStateBlock(&blob);
    }
    // An empty record has valid at 0, so bindPipeline refuses the handle from now on.
    record = {};
}

// Fills the record of a handle from a description. There is no return value: a failure is logged
// and leaves valid unset, which bindPipeline later reports. Kind 2 is compute, kind 3 is ray
// tracing, and other kinds follow the graphics path.
void createPipeline(KRXCommandContext& context, const KRXPipelineDesc& desc, uint32_t handle)
{
    KRXVulkanDevice& device = *context.device;
    if (desc.kind == 2 && desc.stageCount != 1) {
        logVulkan(KRX_LOG_ERROR, "Compute pipeline descriptor must contains exactly one stage");
        return;
    }
    auto* record = findRecord<KRXVkPipelineRecord>(device, handle, KRX_LAYERED_PIPELINE);
    if (!record)
        return;
    ++device.statistics[KRX_VK_STAT_PIPELINES_CREATED];
    // A new number for each creation. The handle may come back for another pipeline, but the id in
    // the variant key differs, so variants of the earlier one are not found by mistake.
    record->id = ++device.nextPipelineId;
    const bool rayTracing = desc.kind == 3;
    // A deferred-job element (the renderer utilities' batches put one on every description) has
    // no jobs to take from graphics and compute pipelines, which are made without deferral.
    const uint32_t stageLimit = rayTracing ? KRX_VK_MAX_STAGES : 5;
    // The limits are those of the stage arrays: five in createGraphics, KRX_VK_MAX_STAGES in the
    // record's ray-tracing path. Nothing has been made yet, so there is nothing to release on this
    // return.
    if (desc.stageCount == 0 || desc.stageCount > stageLimit) {
        logVulkan(KRX_LOG_ERROR, "Invalid pipeline: %u shader stages", desc.stageCount);
        return;
    }
    record->kind = desc.kind;
    record->bindPoint = KRXVkEnums::translatePipelineType(desc.kind, backendServices().logger);
    if (!createPipelineLayout(device, *record, desc)) {
        releasePipeline(context, *record);
        return;
    }
    setObjectDebugName(device, debugNameOf(desc.chain), handle, KRX_LAYERED_PIPELINE, uint64_t(record->layout),
                       VK_OBJECT_TYPE_PIPELINE_LAYOUT);
    // All stages are tested before the reflection check, which hands these bytes to the reflection
    // service.
    for (uint32_t i = 0; i < desc.stageCount; ++i) {
        if (!desc.stages[i].bytes) {
            logVulkan(KRX_LOG_ERROR, "Shader blob is NULL");
            releasePipeline(context, *record);
            return;
        }
    }
    // Needs the inputs that createPipelineLayout recorded, and comes before the modules so that a
    // refused pipeline costs no driver work beyond its layout.
    if (!layoutCoversStages(device, *record, desc)) {
        releasePipeline(context, *record);
        return;
    }
    uint32_t groupIndices[KRX_VK_MAX_STAGES] = {};
    for (uint32_t i = 0; i < desc.stageCount; ++i) {
        record->stages[i] = KRXVkEnums::translateStageType(desc.stages[i].stage, backendServices().logger);
        record->specializationMasks[i] = desc.stages[i].specializationMask;
        record->specializationValues[i] = desc.stages[i].specializationValues;
        groupIndices[i] = desc.stages[i].groupIndex;
        record->modules[i] = createModule(device, desc.stages[i]);
        // Raised before the module is tested, so releasePipeline covers the modules made so far.
        // If the third stage fails, the count is 3 and the first two modules are released with the
        // record.
        record->stageCount = i + 1;
        if (!record->modules[i]) {
            logVulkan(KRX_LOG_ERROR, "Pipeline creation failed, error when creating shader module");
            releasePipeline(context, *record);
            return;
        }
    }
    // Compute ends here: it has no shader groups, and render states in its description are not
    // read.
    if (desc.kind == 2) {
        const VkPipeline pipeline = createCompute(device, *record);
        if (!pipeline) {
            logVulkan(KRX_LOG_ERROR, "Compute pipeline creation failed");
            releasePipeline(context, *record);
            return;
        }
        record->pipeline = pipeline;
        record->valid = 1;
        return;
    }
    if (rayTracing)
        record->groups = countShaderGroups(record->stageCount, record->stages, groupIndices, record->stageGroups);
    KRXRenderStateSet sets[16];
    // At most 16 render-state sets are taken; further ones are ignored without a message.
    const uint32_t setCount = std::min(desc.wordArrayCount, 16u);
    for (uint32_t i = 0; i < setCount; ++i)
        sets[i] = {desc.wordArrays[i].count,
                   reinterpret_cast<const KRXNimbrelStateValue*>(desc.wordArrays[i].words)};
    KRXPipelineStateBlob blob{};
    KRXVkPipelineState::createPipelineStateBlock(setCount, sets, &blob);
    // From here on the record owns the block, and releasePipeline gives it back. createGraphics
    // copies from it at each new variant, so it has to live as long as the record.
    record->state = blob.block;
    if (!record->state) {
        logVulkan(KRX_LOG_ERROR, "No memory for the pipeline's render states");
        releasePipeline(context, *record);
        return;
    }
    // Ray-tracing pipelines are made at once (shader binding tables read their group handles),
    // or by a pipeline batch's jobs when deferred; without the extension none is made and binding
    // one fails.
    if (rayTracing && rayTracingPipelinesEnabled(device)) {
        VkPipeline pipeline = VK_NULL_HANDLE;
        if (!createRayTracing(device, *record, handle, findElement<KRXDeferredJobRecord>(desc.chain, 14), &pipeline)) {
            releasePipeline(context, *record);
            return;
        }
        record->pipeline = pipeline;
        // Null after a successful call means that the build was deferred. The pipeline has no
        // handle to name yet, and bindPipeline returns false until one is stored.
        if (pipeline)
            setObjectDebugName(device, "", handle, KRX_LAYERED_PIPELINE, uint64_t(pipeline), VK_OBJECT_TYPE_PIPELINE);
    }
    // Valid means that the record is complete, not that a pipeline exists: graphics records have
    // none of their own, and their creation errors show up at the first bind.
    record->valid = 1;
}

// Binds a pipeline for the coming commands, making the graphics variant if needed. Returns false
// without recording anything when the handle, the number of bindings, the render pass or the
// pipeline itself is not usable.
bool bindPipeline(KRXCommandContext& context, uint32_t handle, uint32_t vertexLayoutIndex, uint32_t renderStates,
                  uint32_t bindingCount)
{
    KRXVulkanDevice& device = *context.device;
    auto* record = findRecord<KRXVkPipelineRecord>(device, handle, KRX_LAYERED_PIPELINE);
    if (!record)
        return false;
    const bool valid = record->valid != 0;
    if (!valid || record->inputCount != bindingCount) {
        // One flag for the whole process, so only the first mismatch is logged, whichever pipeline
        // it concerns. The test runs for each draw and would otherwise flood the log.
        static bool reported = false;
        if (!reported) {
            reported = true;
            logVulkan(KRX_LOG_ERROR,
                      "BindPipeline: pipelineObject: %p, isValid: %u, expected shader input count: %u, provided "
                      "shader inputs: %u",
                      static_cast<void*>(record), valid ? 1u : 0u, record->inputCount, bindingCount);
        }
        return false;
    }
    const bool graphics = record->bindPoint == VK_PIPELINE_BIND_POINT_GRAPHICS;
    VkCommandBuffer commands = bindingCommandBuffer(context);
    KRXVkBindingCache& bound = context.bindings;
    // Nothing is recorded when everything that selects the pipeline is unchanged. The record is
    // compared besides the handle, and the render pass key because a graphics variant belongs to
    // one pass.
    if (bound.pipeline == handle && bound.vertexLayout == vertexLayoutIndex && bound.renderStates == renderStates &&
        bound.renderPass == context.renderPassKey && context.boundPipeline == record)
        return true;
    // createGraphics reads the context's render pass and sample count, which describe the current
    // pass only while it is active.
    if (graphics && !context.renderPassActive) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            logVulkan(KRX_LOG_ERROR, "BindPipeline failed: no active render pass");
        }
        return false;
    }
    VkPipeline pipeline = record->pipeline;
    if (graphics) {
        const struct {
            // The zero field takes the place of padding. Three 32-bit fields fill 12 bytes and the
            // 64-bit one starts at 16, so without it four undefined bytes would be hashed and
            // equal states could get different keys.
            uint32_t pipeline, vertexLayout, renderStates, zero;
            uint64_t renderPass;
        } variant{record->id, vertexLayoutIndex, renderStates, 0, uint64_t(context.vkRenderPass)};
        const uint64_t key = backendServices().hasher->hash64(&variant, sizeof variant);
        pipeline = findVariant(context, key);
        if (!pipeline) {
            pipeline = createGraphics(device, *record, context, vertexLayout(device, vertexLayoutIndex), renderStates);
            if (!pipeline) {
                logVulkan(KRX_LOG_ERROR, "Graphics pipeline creation failed");
                return false;
            }
            if (!keepVariant(context, key, {record->id, pipeline}))
                return false;
        }
    }
    // Reached with null by ray-tracing records whose pipeline is still being built by jobs or was
    // not made for lack of the extension.
    if (!pipeline)
        return false;
    device.deviceTable.vkCmdBindPipeline(commands, record->bindPoint, pipeline);
    context.boundPipeline = record;
    // Sets bound for another pipeline are bound again for this one; vertex buffers stay.
    std::fill(std::begin(bound.sets), std::end(bound.sets), VK_NULL_HANDLE);
    std::fill(std::begin(bound.constantBuffers), std::end(bound.constantBuffers), 0u);
    // The cache is updated only after the bind has been recorded. A failed call leaves the old
    // values, so the next call with the same arguments tries again.
    bound.pipeline = handle;
    bound.vertexLayout = vertexLayoutIndex;
    bound.renderStates = renderStates;
    bound.renderPass = context.renderPassKey;
    return true;
}

// Moves the variants made in this execution to the device, where findVariant looks first, and
// leaves the context without any. It changes the device's array and map, which bindPipeline only
// reads.
void publishPipelineVariants(KRXCommandContext& context)
{
    KRXVulkanDevice& device = *context.device;
    hashMapForEach(context.pipelineMap, [&](uint64_t key, uint64_t index) {
        const KRXVkPipelineVariant& variant = context.pipelines[index];
        if (!variant.pipeline)
            return; // its pipeline handle was destroyed in this execution
        // The variant gets a new index in the device's array: the first one of an execution moves
        // from 0 to 12 when the device already holds 12. The key stays the same.
        const uint32_t at = arrayCount(device.pipelines);
        if (!arrayPush(backendServices().memory->heap, device.pipelines, variant)) {
            // Commands of this execution may use it: it goes when the slot's work is done.
            logVulkan(KRX_LOG_ERROR, "No memory for the variants of pipeline %u", variant.pipelineId);
            deferDestroy(context.slot, KRX_DEFERRED_PIPELINE, uint64_t(variant.pipeline));
            return;
        }
        // Without room in the map the variant stays in the array, destroyed with its pipeline
        // handle; a later execution makes another.
        hashMapInsert(device.pipelineMap, key, at);
    });
    // Frees only the bookkeeping. The pipelines themselves now belong to the device or to the
    // slot.
    hashMapClear(context.pipelineMap);
    arrayFree(backendServices().memory->heap, context.pipelines);
}

// Destroys the published variants directly, without a slot, so the device must have finished all
// work that uses them.
void destroyPipelineVariants(KRXVulkanDevice& device)
{
    for (uint32_t i = 0; i < arrayCount(device.pipelines); ++i)
        if (device.pipelines[i].pipeline)
            device.deviceTable.vkDestroyPipeline(device.device, device.pipelines[i].pipeline, nullptr);
    arrayFree(backendServices().memory->heap, device.pipelines);
    // The indices in the map refer to the array freed above, so the two have to go together.
    hashMapClear(device.pipelineMap);
}

} // namespace Zelk::KRX::Vulkan
