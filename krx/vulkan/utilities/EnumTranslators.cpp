/*
 * Turns the engine's enum numbers into Vulkan values, mostly by using the number as an index into
 * a constant table. A value that is out of range gives a usable fallback and an error line if
 * there is a logger, so callers get no failure signal. Values whose numbering equals Vulkan's are
 * range-checked and passed through. Resource states are bit sets instead: `translateResourceState`
 * merges one table entry per set bit into a stage mask, an access mask and one image layout, while
 * `queueKindOfState` reads the queue bits that this merge leaves out.
 */
#include "krx/vulkan/utilities/EnumTranslators.h"

#include <iterator>
#include <span>

#include "krx/services/Logger.h"

namespace KRXVkEnums {
namespace {

constexpr const char* translatorCategory = "EnumTranslatorVK";

// The Vulkan value at the engine value's index, or the fallback after one error line.
template <class VkType>
VkType translateByTable(std::span<const uint32_t> table, uint32_t value, VkType fallback, const char* message,
                        const IKRXLogger* logger)
{
    // The table's length is the only bound. `blendOperators` has 5 entries, so 3 gives
    // `VK_BLEND_OP_MIN`, while 5 is logged and gives the fallback.
    if (value < table.size())
        return static_cast<VkType>(table[value]);
    // The logger is optional. `value` is the single format argument, so each message passed in has
    // exactly one %u.
    if (logger && logger->log)
        logger->log(KRX_LOG_ERROR, translatorCategory, message, value);
    return fallback;
}

// The position in each of these tables is the engine's number, so entries must not be reordered.
// Here the order differs from Vulkan's: 4 is source alpha, which Vulkan numbers 6, and destination
// colour comes only at 12.
constexpr uint32_t blendFactors[] = {
    VK_BLEND_FACTOR_ZERO,          VK_BLEND_FACTOR_ONE,
    VK_BLEND_FACTOR_SRC_COLOR,     VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA,     VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_DST_ALPHA,     VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
    VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
    VK_BLEND_FACTOR_CONSTANT_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA,
    VK_BLEND_FACTOR_DST_COLOR,     VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA_SATURATE, VK_BLEND_FACTOR_SRC1_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR, VK_BLEND_FACTOR_SRC1_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA};
constexpr uint32_t blendOperators[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT,
                                       VK_BLEND_OP_MIN, VK_BLEND_OP_MAX};
// The same order as `VkCompareOp`, starting at 0 with "never". `comparisonModes` below holds the
// same operations one position later.
constexpr uint32_t compareOps[] = {VK_COMPARE_OP_NEVER,   VK_COMPARE_OP_LESS,      VK_COMPARE_OP_EQUAL,
                                   VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_NOT_EQUAL,
                                   VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_ALWAYS};
// Front and back together has no entry, so 3 is reported as invalid and culls nothing.
constexpr uint32_t cullModes[] = {VK_CULL_MODE_NONE, VK_CULL_MODE_FRONT_BIT, VK_CULL_MODE_BACK_BIT};
// The reverse of Vulkan's numbering, where counter-clockwise is 0; a plain cast would flip the
// front faces.
constexpr uint32_t windings[] = {VK_FRONT_FACE_CLOCKWISE, VK_FRONT_FACE_COUNTER_CLOCKWISE};
constexpr uint32_t fillModes[] = {VK_POLYGON_MODE_FILL, VK_POLYGON_MODE_LINE, VK_POLYGON_MODE_POINT};
// Not Vulkan's order: 1 is "set", which Vulkan numbers 15, so these values cannot be cast
// directly.
constexpr uint32_t logicOps[] = {
    VK_LOGIC_OP_CLEAR,       VK_LOGIC_OP_SET,          VK_LOGIC_OP_COPY,        VK_LOGIC_OP_COPY_INVERTED,
    VK_LOGIC_OP_NO_OP,       VK_LOGIC_OP_INVERT,       VK_LOGIC_OP_AND,         VK_LOGIC_OP_NAND,
    VK_LOGIC_OP_OR,          VK_LOGIC_OP_NOR,          VK_LOGIC_OP_XOR,         VK_LOGIC_OP_EQUIVALENT,
    VK_LOGIC_OP_AND_REVERSE, VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE,  VK_LOGIC_OP_OR_INVERTED};
constexpr uint32_t stencilOps[] = {VK_STENCIL_OP_KEEP,
                                   VK_STENCIL_OP_ZERO,
                                   VK_STENCIL_OP_REPLACE,
                                   VK_STENCIL_OP_INCREMENT_AND_CLAMP,
                                   VK_STENCIL_OP_DECREMENT_AND_CLAMP,
                                   VK_STENCIL_OP_INVERT,
                                   VK_STENCIL_OP_INCREMENT_AND_WRAP,
                                   VK_STENCIL_OP_DECREMENT_AND_WRAP};
constexpr uint32_t accelerationStructureTypes[] = {VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR,
                                                   VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR};
// 0 and 1 both bind as graphics, so the engine's pipeline type cannot be recovered from the bind
// point.
constexpr uint32_t pipelineTypes[] = {VK_PIPELINE_BIND_POINT_GRAPHICS, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                      VK_PIPELINE_BIND_POINT_COMPUTE, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR};
constexpr uint32_t borderColors[] = {VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK, VK_BORDER_COLOR_INT_TRANSPARENT_BLACK,
                                     VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK,      VK_BORDER_COLOR_INT_OPAQUE_BLACK,
                                     VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE,      VK_BORDER_COLOR_INT_OPAQUE_WHITE};
// Mode 0 is "no comparison": the sampler enables comparison only for a non-zero mode.
constexpr uint32_t comparisonModes[] = {VK_COMPARE_OP_ALWAYS,  VK_COMPARE_OP_NEVER,      VK_COMPARE_OP_LESS,
                                        VK_COMPARE_OP_EQUAL,   VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER,
                                        VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_ALWAYS};
constexpr uint32_t componentMappings[] = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_ZERO,
                                          VK_COMPONENT_SWIZZLE_ONE,      VK_COMPONENT_SWIZZLE_R,
                                          VK_COMPONENT_SWIZZLE_G,        VK_COMPONENT_SWIZZLE_B,
                                          VK_COMPONENT_SWIZZLE_A};
constexpr uint32_t mipFilters[] = {VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_MIPMAP_MODE_LINEAR};
// The last two numbers, 8 and 9, share the acceleration structure descriptor type.
constexpr uint32_t bindingTypes[] = {
    VK_DESCRIPTOR_TYPE_SAMPLER,        VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
    VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,  VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
    VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER,
    VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
    VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR};
constexpr uint32_t addressModes[] = {VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT,
                                     VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER,
                                     VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE};
// Cubic filtering comes from a Vulkan extension, so 2 is usable only on devices that support it.
constexpr uint32_t textureFilters[] = {VK_FILTER_NEAREST, VK_FILTER_LINEAR, VK_FILTER_CUBIC_EXT};
// Number 3 is a 2D image again. The view table below has the cube at 3, and Vulkan makes cube
// views from 2D images.
constexpr uint32_t textureTypes[] = {VK_IMAGE_TYPE_1D, VK_IMAGE_TYPE_2D, VK_IMAGE_TYPE_3D, VK_IMAGE_TYPE_2D};
constexpr uint32_t textureViewTypes[] = {VK_IMAGE_VIEW_TYPE_1D,       VK_IMAGE_VIEW_TYPE_2D,
                                         VK_IMAGE_VIEW_TYPE_3D,       VK_IMAGE_VIEW_TYPE_CUBE,
                                         VK_IMAGE_VIEW_TYPE_1D_ARRAY, VK_IMAGE_VIEW_TYPE_2D_ARRAY,
                                         VK_IMAGE_VIEW_TYPE_CUBE_ARRAY};

// One entry per resource-state bit: stage mask, access mask, layout (undefined: none).
struct ResourceStateEntry {
    // Zero in a member means that the bit adds nothing there; 0 is also the value of the undefined
    // layout.
    uint32_t stage, access, layout;
};
// Depth and stencil may be accessed before or after the fragment shader, so a barrier has to cover
// both test stages.
constexpr uint32_t depthTests = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
constexpr uint32_t depthAccess =
    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
// The index is the bit number. Bits 4 to 12 name only shader stages and 13 to 16 only an access or
// layout, so a shader access needs one of each: bit 8 with bit 14 is a read in the fragment
// shader. Bits 1 to 3 are empty here because they select a queue, see `queueKindOfState`. From 17
// to 26, an entry carries both its stage and its access.
constexpr ResourceStateEntry resourceStateEntries[29] = {
    {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, 0},
    {},
    {},
    {},
    {VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 0},
    {VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT, 0, 0},
    {VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT, 0, 0},
    {VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT, 0, 0},
    {VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0},
    {VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0},
    {VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR, 0, 0},
    {VK_PIPELINE_STAGE_TASK_SHADER_BIT_EXT, 0, 0},
    {VK_PIPELINE_STAGE_MESH_SHADER_BIT_EXT, 0, 0},
    {0, VK_ACCESS_UNIFORM_READ_BIT, 0},
    {0, VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
    {0, VK_ACCESS_SHADER_WRITE_BIT, VK_IMAGE_LAYOUT_GENERAL},
    {0, 0, VK_IMAGE_LAYOUT_GENERAL},
    {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL},
    {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
    {VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, VK_ACCESS_INDEX_READ_BIT, 0},
    {VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT, 0},
    {VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT, 0},
    {VK_PIPELINE_STAGE_TRANSFORM_FEEDBACK_BIT_EXT, VK_ACCESS_TRANSFORM_FEEDBACK_WRITE_BIT_EXT, 0},
    {VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR, VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR, 0},
    {VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
     VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
     VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
    {depthTests, depthAccess, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL},
    {depthTests, depthAccess, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
    {VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR},
    {},
};

// Finds one layout that serves both uses. The first layout is taken as it is, equal ones stay, and
// two different ones become general: transfer source with transfer destination gives
// `VK_IMAGE_LAYOUT_GENERAL`. Once general, the result stays general.
uint32_t mergeLayout(uint32_t current, uint32_t entry)
{
    // The exception to the general rule: the read-only depth layout also allows sampling, so it
    // covers both uses. One order is enough, because the caller walks the bits upwards and meets
    // shader read (14) before read-only depth (26).
    if (current == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL && entry == VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL)
        return entry;
    if (entry == VK_IMAGE_LAYOUT_GENERAL)
        return entry;
    if (current == VK_IMAGE_LAYOUT_UNDEFINED || current == entry)
        return entry;
    return VK_IMAGE_LAYOUT_GENERAL;
}

} // namespace

VkBlendFactor translateBlendFactor(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(blendFactors, value, VK_BLEND_FACTOR_ONE, "invalid blend factor (%u)", logger);
}

VkBlendOp translateBlendOperator(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(blendOperators, value, VK_BLEND_OP_ADD, "invalid blend operator (%u)", logger);
}

VkColorComponentFlags translateColorChannelFlags(uint32_t value, const IKRXLogger* logger)
{
    // The four channel bits have Vulkan's values, red 1 to alpha 8, so any combination up to 15
    // passes through, 0 included. Anything larger writes all channels.
    if (value <= 15)
        return value;
    if (logger && logger->log)
        logger->log(KRX_LOG_ERROR, translatorCategory, "invalid color channel flags (%u)", value);
    return 15;
}

VkCompareOp translateCompareFunction(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(compareOps, value, VK_COMPARE_OP_ALWAYS, "invalid compare function (%u)", logger);
}

VkCullModeFlags translateCullMode(uint32_t value, const IKRXLogger* logger)
{
    // The template argument is spelled out because the fallback is a single-bit enum, while the
    // result is the flags type.
    return translateByTable<VkCullModeFlags>(cullModes, value, VK_CULL_MODE_NONE, "invalid cull mode (%u)", logger);
}

VkFrontFace translateWinding(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(windings, value, VK_FRONT_FACE_CLOCKWISE, "invalid winding type (%u)", logger);
}

VkPolygonMode translateFillMode(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(fillModes, value, VK_POLYGON_MODE_FILL, "invalid fill mode (%u)", logger);
}

VkLogicOp translateLogicOperator(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(logicOps, value, VK_LOGIC_OP_CLEAR, "invalid logic operator (%u)", logger);
}

VkSampleCountFlagBits translateSampleCount(uint32_t value, const IKRXLogger* logger)
{
    // Vulkan's sample bits equal the counts, so a cast is enough. 32 and 64 exist in Vulkan but
    // are refused here and, like 0 or 3, become one sample.
    if (value == 1 || value == 2 || value == 4 || value == 8 || value == 16)
        return static_cast<VkSampleCountFlagBits>(value);
    if (logger && logger->log)
        logger->log(KRX_LOG_ERROR, translatorCategory, "invalid sample count (%u)", value);
    return VK_SAMPLE_COUNT_1_BIT;
}

VkStencilOp translateStencilOperator(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(stencilOps, value, VK_STENCIL_OP_KEEP, "invalid stencil operator (%u)", logger);
}

VkPrimitiveTopology translateTopology(uint32_t value, const IKRXLogger* logger)
{
    // Topologies already use Vulkan's numbers, 0 for point list to 10 for patch list. 11 and above
    // become triangle lists.
    if (value <= VK_PRIMITIVE_TOPOLOGY_PATCH_LIST)
        return static_cast<VkPrimitiveTopology>(value);
    if (logger && logger->log)
        logger->log(KRX_LOG_ERROR, translatorCategory, "invalid topology type (%u)", value);
    return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

VkAccelerationStructureTypeKHR translateAccelerationStructureType(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(accelerationStructureTypes, value, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR,
                            "invalid acceleeration structure type (%u)", logger);
}

VkPipelineBindPoint translatePipelineType(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(pipelineTypes, value, VK_PIPELINE_BIND_POINT_GRAPHICS, "invalid pipeline type (%u)",
                            logger);
}

VkBorderColor translateBorderColor(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(borderColors, value, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK, "invalid border color (%u)",
                            logger);
}

// Each non-zero mode is the compare function's number plus one: mode 4 and compare function 3 both
// give "less or equal". Mode 0 and mode 8 both give "always", so the caller must look at the mode
// itself to tell whether comparison is on.
VkCompareOp translateComparisonMode(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(comparisonModes, value, VK_COMPARE_OP_ALWAYS, "invalid comparison mode (%u)", logger);
}

VkComponentSwizzle translateComponentMapping(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(componentMappings, value, VK_COMPONENT_SWIZZLE_IDENTITY, "invalid component mapping (%u)",
                            logger);
}

// Takes the size of an index in bytes, not an enum number. 0 stands for geometry without indices
// and is no error; a size such as 1 is logged and treated as 16-bit.
VkIndexType translateIndexFormat(uint32_t bytesPerIndex, const IKRXLogger* logger)
{
    if (bytesPerIndex == 0)
        return VK_INDEX_TYPE_NONE_KHR;
    if (bytesPerIndex == 2)
        return VK_INDEX_TYPE_UINT16;
    if (bytesPerIndex == 4)
        return VK_INDEX_TYPE_UINT32;
    if (logger && logger->log)
        logger->log(KRX_LOG_ERROR, translatorCategory, "invalid index format (%u)", bytesPerIndex);
    return VK_INDEX_TYPE_UINT16;
}

VkSamplerMipmapMode translateMipFilter(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(mipFilters, value, VK_SAMPLER_MIPMAP_MODE_NEAREST, "invalid mip filter (%u)", logger);
}

VkDescriptorType translateRootSignatureParamType(uint32_t value, const IKRXLogger* logger)
{
    // Has its own bounds test because its error line does not carry the value, unlike those sent
    // through `translateByTable`.
    if (value < std::size(bindingTypes))
        return static_cast<VkDescriptorType>(bindingTypes[value]);
    if (logger && logger->log)
        logger->log(KRX_LOG_ERROR, translatorCategory, "Invalid root signature param type");
    return VK_DESCRIPTOR_TYPE_SAMPLER;
}

VkShaderStageFlagBits translateStageType(uint32_t value, const IKRXLogger* logger)
{
    // One bit of the fourteen stages, vertex (1) to callable (8192): the same value in Vulkan.
    if (value != 0 && (value & (value - 1)) == 0 && value <= 0x2000)
        return static_cast<VkShaderStageFlagBits>(value);
    // Combined stages end here as well: 6 & 5 is 4, not 0, so 6 is refused. Masks of several
    // stages go through `visibilityStages` instead.
    if (logger && logger->log)
        logger->log(KRX_LOG_ERROR, translatorCategory, "invalid stage type (%u)", value);
    return VK_SHADER_STAGE_VERTEX_BIT;
}

VkSamplerAddressMode translateTextureAddressMode(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(addressModes, value, VK_SAMPLER_ADDRESS_MODE_REPEAT,
                            "invalid mip texture address mode (%u)", logger);
}

VkFilter translateTextureFilter(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(textureFilters, value, VK_FILTER_NEAREST, "invalid texture filter (%u)", logger);
}

VkImageType translateTextureType(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(textureTypes, value, VK_IMAGE_TYPE_2D, "invalid texture type (%u)", logger);
}

VkImageViewType translateTextureViewType(uint32_t value, const IKRXLogger* logger)
{
    return translateByTable(textureViewTypes, value, VK_IMAGE_VIEW_TYPE_2D, "invalid texture view type (%u)", logger);
}

// The low 14 bits are a mask of shader stages with the values `translateStageType` accepts, so
// they need no translation. A visibility of 0x4011 gives 0x11, vertex and fragment.
uint32_t visibilityStages(uint32_t visibility)
{
    return visibility & 0x3FFF;
}

// What lies above the 14 stage bits, moved down to bit 0: 0x4011 gives 1.
uint32_t visibilityFlags(uint32_t visibility)
{
    return visibility >> 14;
}

// Translates a set of state bits into what a barrier needs. The order matters: ignored bits go
// first, then the empty and general states are answered early, and only the remaining bits are
// merged from the table.
KRXVkBarrierState translateResourceState(uint64_t state, uint64_t ignored, uint32_t* queueBits)
{
    KRXVkBarrierState result{0, 0, VK_IMAGE_LAYOUT_UNDEFINED};
    // Also drops bits 29 and above, for which the table has no entry.
    state &= ~ignored & ((1ull << 29) - 1);
    // With nothing left, the answer is top of pipe with an undefined layout. `queueBits` is not
    // written on this path, so the caller must have set it beforehand.
    if (state == 0)
        return {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_IMAGE_LAYOUT_UNDEFINED};
    if (queueBits)
        *queueBits = static_cast<uint32_t>(state & (KRX_RESOURCE_STATE_QUEUE_BITS | KRX_RESOURCE_STATE_GENERAL));
    // The general state overrides all other bits: both masks are 0 and only the layout is given,
    // so the caller gets no stage or access from here.
    if (state & KRX_RESOURCE_STATE_GENERAL)
        return {0, 0, VK_IMAGE_LAYOUT_GENERAL};
    // A state of queue bits alone passes the empty test above but leaves nothing to merge, giving
    // a stage mask of 0 rather than top of pipe.
    const uint64_t translated = state & ~KRX_RESOURCE_STATE_QUEUE_BITS;
    // Bits 8 and 14 together give the fragment shader stage, shader read access and the shader
    // read-only layout. Adding bit 26 brings in the depth test stages and accesses and changes the
    // layout to read-only depth.
    for (uint32_t bit = 0; bit < 28; ++bit) {
        if (!(translated & (1ull << bit)))
            continue;
        const ResourceStateEntry& entry = resourceStateEntries[bit];
        result.stageMask |= entry.stage;
        result.accessMask |= entry.access;
        if (entry.layout != VK_IMAGE_LAYOUT_UNDEFINED)
            result.layout = mergeLayout(result.layout, entry.layout);
    }
    return result;
}

// The lowest queue bit wins: 0xC has both 0x4 and 0x8 and gives kind 1. Without a queue bit
// `*queueKind` keeps its value, so the caller must give it a default. `*general` is written in
// each case and receives the masked bit itself, not 0 or 1; the same value is returned.
uint32_t queueKindOfState(uint32_t state, uint32_t* queueKind, uint32_t* general)
{
    if (state & 0x2)
        *queueKind = 0;
    else if (state & 0x4)
        *queueKind = 1;
    else if (state & 0x8)
        *queueKind = 2;
    *general = static_cast<uint32_t>(state & KRX_RESOURCE_STATE_GENERAL);
    return *general;
}

// Unlike the translators above, a value outside 1 to 4 is not logged; it becomes 0, which the
// caller can test for.
uint32_t passCountOneToFour(uint32_t value)
{
    return value >= 1 && value <= 4 ? value : 0;
}

} // namespace KRXVkEnums
