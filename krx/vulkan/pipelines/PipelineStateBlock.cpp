/*
 * Turns lists of uid and value records into one heap-allocated block of Vulkan graphics pipeline
 * sub-states. `createPipelineStateBlock` allocates the block, fills in defaults with
 * `initPipelineStateBlock`, then runs the sets through `applyRenderStates`, which drops uids past
 * the last known one and passes the others to `applyState`. There the uid selects a fixed field, a
 * blend field of one render target or a specialisation constant. Enumerated values go through the
 * `KRXVkEnums` translators, while switches, counts and masks are stored as given and floats arrive
 * as raw bits. `loadPipelineStateUnit` must run first: without the memory service it fetches, no
 * block can be allocated.
 */
#include "krx/vulkan/pipelines/PipelineStateBlock.h"

#include <bit>
#include <cstring>

#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/vulkan/utilities/EnumTranslators.h"

namespace KRXVkPipelineState {
namespace {

// Both stay null until `loadPipelineStateUnit` has run, hence the null checks before they are used
// here.
IKRXLogger* pipelineStateLogger = nullptr;
IKRXMemory* pipelineStateMemory = nullptr;

// The uid ranges that `applyState` divides up. `firstTargetUid` has to follow directly on the last
// numbered case, 37: a uid between the two would wrap in the unsigned subtraction. From there each
// target takes eight uids, up to `firstConstantUid`.
constexpr uint32_t firstTargetUid = KRXNimbrelRenderState_RT0_BlendEnable;
constexpr uint32_t firstConstantUid = KRXNimbrelRenderState_SpecializationConstant0;

// Records carry only 32-bit integers, so a float travels as its bit pattern: 0x3F800000 becomes
// 1.0. A numeric conversion would give 1065353216.0 instead.
float asFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// A depth bias value turns depth bias on when it is not 0.0 (NaN included), never off.
void setDepthBias(KRXVkPipelineStateBlock* block, float* field, uint32_t bits)
{
    *field = asFloat(bits);
    // Negative zero (0x80000000) compares equal to 0.0 and leaves the switch alone. A bias of 2.0
    // followed by 0.0 ends with the factor at 0.0 and depth bias still enabled.
    if (!(*field == 0.0f))
        block->rasterization.depthBiasEnable = VK_TRUE;
}

// Sets one blend field of one attachment; `k` is the uid's place within the target's group of
// eight. The uid `firstTargetUid` + 19 arrives as target 2, `k` 3, and so sets the colour blend
// operator of attachment 2.
void applyTargetState(KRXVkPipelineStateBlock* block, uint32_t target, uint32_t k, uint32_t value)
{
    using namespace KRXVkEnums;
    const IKRXLogger* logger = pipelineStateLogger;
    VkPipelineColorBlendAttachmentState& attachment = block->attachments[target];
    switch (k) {
    case 0: attachment.blendEnable = value; break;
    case 1: attachment.srcColorBlendFactor = translateBlendFactor(value, logger); break;
    case 2: attachment.dstColorBlendFactor = translateBlendFactor(value, logger); break;
    case 3: attachment.colorBlendOp = translateBlendOperator(value, logger); break;
    case 4: attachment.srcAlphaBlendFactor = translateBlendFactor(value, logger); break;
    case 5: attachment.dstAlphaBlendFactor = translateBlendFactor(value, logger); break;
    case 6: attachment.alphaBlendOp = translateBlendOperator(value, logger); break;
    // Reached for `k` 7 alone, as `k` is a remainder of division by 8.
    default: attachment.colorWriteMask = translateColorChannelFlags(value, logger); break;
    }
}

// Map entries are packed in order of first use, while values sit at fixed places. Giving constant
// 5 and then 2 makes entry 0 {5, 20, 4} and entry 1 {2, 8, 4}, with the mask at 0x24.
void applySpecializationConstant(KRXVkPipelineStateBlock* block, uint32_t constant, uint32_t value)
{
    // The mask lets a constant add its map entry only once. A repeat changes just the value below,
    // since Vulkan forbids two entries with the same constant ID.
    if (!(block->setConstantMask & (1u << constant))) {
        block->setConstantMask |= 1u << constant;
        const uint32_t entry = block->specialization.mapEntryCount++;
        block->mapEntryIndex[constant] = entry;
        block->mapEntries[entry] = {constant, 4 * constant, 4};
    }
    block->specializationData[constant] = value;
}

void applyState(KRXVkPipelineStateBlock* block, uint32_t uid, uint32_t value)
{
    using namespace KRXVkEnums;
    const IKRXLogger* logger = pipelineStateLogger;
    VkPipelineRasterizationStateCreateInfo& raster = block->rasterization;
    VkPipelineDepthStencilStateCreateInfo& depth = block->depthStencil;
    switch (uid) {
    case 0: block->inputAssembly.topology = translateTopology(value, logger); break;
    case 1: block->tessellation.patchControlPoints = value; break;
    case 2: block->inputAssembly.primitiveRestartEnable = value; break;
    case 3: raster.polygonMode = translateFillMode(value, logger); break;
    case 4: raster.cullMode = translateCullMode(value, logger); break;
    case 5: raster.frontFace = translateWinding(value, logger); break;
    case 6: setDepthBias(block, &raster.depthBiasConstantFactor, value); break;
    case 7: setDepthBias(block, &raster.depthBiasClamp, value); break;
    case 8: setDepthBias(block, &raster.depthBiasSlopeFactor, value); break;
    case 9: raster.depthClampEnable = value; break;
    case 10: raster.rasterizerDiscardEnable = value; break;
    case 11: depth.depthTestEnable = value; break;
    case 12: depth.depthWriteEnable = value; break;
    case 13: depth.depthCompareOp = translateCompareFunction(value, logger); break;
    case 14: depth.stencilTestEnable = value; break;
    case 15: depth.front.failOp = translateStencilOperator(value, logger); break;
    case 16: depth.front.passOp = translateStencilOperator(value, logger); break;
    case 17: depth.front.depthFailOp = translateStencilOperator(value, logger); break;
    case 18: depth.front.compareOp = translateCompareFunction(value, logger); break;
    case 19: depth.back.failOp = translateStencilOperator(value, logger); break;
    case 20: depth.back.passOp = translateStencilOperator(value, logger); break;
    case 21: depth.back.depthFailOp = translateStencilOperator(value, logger); break;
    case 22: depth.back.compareOp = translateCompareFunction(value, logger); break;
    // Masks and reference have one uid for both faces, unlike the stencil operators and compare
    // functions above, which are set per face.
    case 23: depth.front.compareMask = depth.back.compareMask = value; break;
    case 24: depth.front.writeMask = depth.back.writeMask = value; break;
    case 25: depth.front.reference = depth.back.reference = value; break;
    case 26: block->colorBlend.logicOpEnable = value; break;
    case 27: block->multisample.rasterizationSamples = translateSampleCount(value, logger); break;
    case 28: block->multisample.sampleShadingEnable = value; break;
    case 29: block->multisample.alphaToCoverageEnable = value; break;
    case 30: block->colorBlend.logicOp = translateLogicOperator(value, logger); break;
    case 31: block->viewport.viewportCount = value; break;
    case 32: block->viewport.scissorCount = value; break;
    // The default is 0, so without this record the block declares no colour attachments, even if
    // blend fields of a target were set.
    case 33: block->colorBlend.attachmentCount = value; break;
    case 34:
    case 35:
    case 36:
    // Uids 34 to 37 are the four components in order: uid 36 writes `blendConstants[2]`.
    case 37: block->colorBlend.blendConstants[uid - 34] = asFloat(value); break;
    case KRXNimbrelRenderState_RaytracingRecursionDepth: block->rayTracingMaxRecursionDepth = value; break;
    case KRXNimbrelRenderState_LineWidth: raster.lineWidth = asFloat(value); break;
    default:
        if (uid >= firstConstantUid)
            applySpecializationConstant(block, uid - firstConstantUid, value);
        else
            applyTargetState(block, (uid - firstTargetUid) / 8, (uid - firstTargetUid) % 8, value);
        break;
    }
}

} // namespace

void loadPipelineStateUnit(const IKRXComponentManager* manager)
{
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &pipelineStateLogger);
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &pipelineStateMemory);
}

void initPipelineStateBlock(KRXVkPipelineStateBlock* block)
{
    // Clears every `pNext`, flag, count and switch as well as the constant mask, so the lines
    // below name few zero values. Counts of viewports, scissors and attachments therefore start at
    // 0.
    std::memset(block, 0, sizeof *block);
    block->vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    block->inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    block->inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    block->tessellation.sType = VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO;
    block->viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    VkPipelineRasterizationStateCreateInfo& raster = block->rasterization;
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_BACK_BIT;
    raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
    raster.lineWidth = 1.0f;
    block->multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    block->multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    block->multisample.minSampleShading = 1.0f;
    VkPipelineDepthStencilStateCreateInfo& depth = block->depthStencil;
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    // Has no effect until uid 11 turns the depth test on, which the clearing above left off.
    depth.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    depth.front = depth.back = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_NEVER, 0, 0, 0};
    depth.maxDepthBounds = 1.0f;
    block->colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    block->colorBlend.logicOp = VK_LOGIC_OP_CLEAR;
    block->colorBlend.pAttachments = block->attachments;
    block->dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    block->dynamic.dynamicStateCount = 2;
    block->dynamic.pDynamicStates = block->dynamicStates;
    // All eight attachments are filled, whatever the attachment count becomes. Mask 15 is the four
    // channel bits together (1 + 2 + 4 + 8), so colour is written with blending off.
    for (VkPipelineColorBlendAttachmentState& attachment : block->attachments)
        attachment = {VK_FALSE, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ZERO,
                      VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 15};
    // Viewport and scissor rectangles are given while recording commands, which is why their
    // pointers may stay null. Their counts are not dynamic and still come from uids 31 and 32.
    block->dynamicStates[0] = VK_DYNAMIC_STATE_VIEWPORT;
    block->dynamicStates[1] = VK_DYNAMIC_STATE_SCISSOR;
}

void applyRenderStates(KRXVkPipelineStateBlock* block, uint32_t count, const KRXNimbrelStateValue* states)
{
    for (uint32_t i = 0; i < count; ++i) {
        // One comparison is enough: uids are unsigned and the line width has the highest one. A
        // rejected record does not stop those after it.
        if (states[i].uid > KRXNimbrelRenderState_LineWidth) {
            if (pipelineStateLogger && pipelineStateLogger->log)
                pipelineStateLogger->log(KRX_LOG_ERROR, "ShaderVK", "invalid state uid (%u)", states[i].uid);
            continue;
        }
        applyState(block, states[i].uid, states[i].value);
    }
}

// Sets pile up in one block: a later set overrides the same uid of an earlier one, and constants
// given in different sets are joined.
void createPipelineStateBlock(uint32_t setCount, const KRXRenderStateSet* sets, KRXPipelineStateBlob* out)
{
    *out = {};
    const KRXAllocator* heap = pipelineStateMemory ? pipelineStateMemory->heap : nullptr;
    auto* block = heap ? static_cast<KRXVkPipelineStateBlock*>(
                             heap->allocate(heap->userData, sizeof(KRXVkPipelineStateBlock), 16))
                       : nullptr;
    // Covers a missing memory service as well as a failed allocation; `out` was already cleared,
    // so the caller sees a null block.
    if (!block) {
        if (pipelineStateLogger && pipelineStateLogger->log)
            pipelineStateLogger->log(KRX_LOG_ERROR, "ShaderVK", "Out of memory for a pipeline state block");
        return;
    }
    initPipelineStateBlock(block);
    for (uint32_t i = 0; i < setCount; ++i)
        applyRenderStates(block, sets[i].count, sets[i].states);
    *out = {sizeof(KRXVkPipelineStateBlock), block};
}

// The blob is cleared afterwards, so releasing it a second time does nothing.
void releasePipelineStateBlock(KRXPipelineStateBlob* blob)
{
    if (blob->block && pipelineStateMemory)
        pipelineStateMemory->heap->release(pipelineStateMemory->heap->userData, blob->block);
    *blob = {};
}

} // namespace KRXVkPipelineState
