// The engine-to-Vulkan enumeration translators: values, fallbacks and their one message.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "krx/services/Logger.h"
#include "krx/vulkan/utilities/EnumTranslators.h"

namespace {

using namespace KRXVkEnums;

// Shared by both the logger callback and the table test, which clears it before each case.
std::vector<std::string> krxTranslatorLines;

// Formats the message as a real logger would and stores it as "level category: text", so one
// string comparison checks all three parts. Text beyond 255 characters would be cut off by
// vsnprintf.
void krxTranslatorLog(uint32_t level, const char* category, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    krxTranslatorLines.push_back(std::to_string(level) + " " + category + ": " + text);
}

const IKRXLogger krxTranslatorLogger{nullptr, nullptr, krxTranslatorLog};

// Runs each translator through one table, mixing valid values with ones just outside the accepted
// range. An invalid value must give a usable fallback and exactly one message, a valid value none.
TEST(KrxEnumTranslators, ValuesFallbacksAndMessages)
{
    // A row names the translator, its input and the expected result. A non-null message marks the
    // input as invalid, so expected then holds the fallback.
    struct Case {
        const char* what;
        // The common signature lets translators for different Vulkan enumerations sit in one
        // table, with their results compared as plain integers.
        std::function<uint32_t(uint32_t, const IKRXLogger*)> translate;
        uint32_t value;
        uint32_t expected;
        const char* message; // null: no message
    };
    // Similar inputs do not share a numbering: GreaterOrEqual is 6 as a compare function but 7 as
    // a comparison mode, where 0 means always and 1 never. Sample counts are the counts
    // themselves, so 3 is rejected, and so is 32. Stage types are single bits: 8192 is accepted,
    // while 3, with two bits set, falls back to vertex. Cube textures become 2D images, and only
    // the view type tells them apart. Messages are compared whole, so spelling and letter case
    // must match what the translator writes.
    const Case cases[] = {
        {"blend factor SrcAlpha", translateBlendFactor, 4, VK_BLEND_FACTOR_SRC_ALPHA, nullptr},
        {"blend factor InvConstantAlpha", translateBlendFactor, 11, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA, nullptr},
        {"blend factor DstColor", translateBlendFactor, 12, VK_BLEND_FACTOR_DST_COLOR, nullptr},
        {"blend factor InvSrc1Alpha", translateBlendFactor, 18, VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA, nullptr},
        {"blend factor 19", translateBlendFactor, 19, VK_BLEND_FACTOR_ONE, "invalid blend factor (19)"},
        {"blend operator Max", translateBlendOperator, 4, VK_BLEND_OP_MAX, nullptr},
        {"blend operator 5", translateBlendOperator, 5, VK_BLEND_OP_ADD, "invalid blend operator (5)"},
        {"channels 15", translateColorChannelFlags, 15, 15, nullptr},
        {"channels 16", translateColorChannelFlags, 16, 15, "invalid color channel flags (16)"},
        {"compare GreaterOrEqual", translateCompareFunction, 6, VK_COMPARE_OP_GREATER_OR_EQUAL, nullptr},
        {"compare 8", translateCompareFunction, 8, VK_COMPARE_OP_ALWAYS, "invalid compare function (8)"},
        {"cull Back", translateCullMode, 2, VK_CULL_MODE_BACK_BIT, nullptr},
        {"cull 3", translateCullMode, 3, VK_CULL_MODE_NONE, "invalid cull mode (3)"},
        {"winding Clockwise", translateWinding, 0, VK_FRONT_FACE_CLOCKWISE, nullptr},
        {"winding CounterClockwise", translateWinding, 1, VK_FRONT_FACE_COUNTER_CLOCKWISE, nullptr},
        {"winding 2", translateWinding, 2, VK_FRONT_FACE_CLOCKWISE, "invalid winding type (2)"},
        {"fill Wireframe", translateFillMode, 1, VK_POLYGON_MODE_LINE, nullptr},
        {"fill 3", translateFillMode, 3, VK_POLYGON_MODE_FILL, "invalid fill mode (3)"},
        {"logic Set", translateLogicOperator, 1, VK_LOGIC_OP_SET, nullptr},
        {"logic Nop", translateLogicOperator, 4, VK_LOGIC_OP_NO_OP, nullptr},
        {"logic AndInverted", translateLogicOperator, 13, VK_LOGIC_OP_AND_INVERTED, nullptr},
        {"logic 16", translateLogicOperator, 16, VK_LOGIC_OP_CLEAR, "invalid logic operator (16)"},
        {"samples 16", KRXVkEnums::translateSampleCount, 16, VK_SAMPLE_COUNT_16_BIT, nullptr},
        {"samples 3", KRXVkEnums::translateSampleCount, 3, VK_SAMPLE_COUNT_1_BIT, "invalid sample count (3)"},
        {"samples 32", KRXVkEnums::translateSampleCount, 32, VK_SAMPLE_COUNT_1_BIT, "invalid sample count (32)"},
        {"samples 0", KRXVkEnums::translateSampleCount, 0, VK_SAMPLE_COUNT_1_BIT, "invalid sample count (0)"},
        {"stencil DecrementWrap", translateStencilOperator, 7, VK_STENCIL_OP_DECREMENT_AND_WRAP, nullptr},
        {"stencil 8", translateStencilOperator, 8, VK_STENCIL_OP_KEEP, "invalid stencil operator (8)"},
        {"topology PatchList", translateTopology, 10, VK_PRIMITIVE_TOPOLOGY_PATCH_LIST, nullptr},
        {"topology 11", translateTopology, 11, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, "invalid topology type (11)"},
        {"acceleration structure bottom", translateAccelerationStructureType, 1,
         VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, nullptr},
        {"acceleration structure 2", translateAccelerationStructureType, 2,
         VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR, "invalid acceleeration structure type (2)"},
        {"pipeline type 1", translatePipelineType, 1, VK_PIPELINE_BIND_POINT_GRAPHICS, nullptr},
        {"pipeline type 3", translatePipelineType, 3, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, nullptr},
        {"pipeline type 4", translatePipelineType, 4, VK_PIPELINE_BIND_POINT_GRAPHICS, "invalid pipeline type (4)"},
        {"border 5", translateBorderColor, 5, VK_BORDER_COLOR_INT_OPAQUE_WHITE, nullptr},
        {"border 6", translateBorderColor, 6, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK, "invalid border color (6)"},
        {"comparison 0", translateComparisonMode, 0, VK_COMPARE_OP_ALWAYS, nullptr},
        {"comparison 1", translateComparisonMode, 1, VK_COMPARE_OP_NEVER, nullptr},
        {"comparison 7", translateComparisonMode, 7, VK_COMPARE_OP_GREATER_OR_EQUAL, nullptr},
        {"comparison 9", translateComparisonMode, 9, VK_COMPARE_OP_ALWAYS, "invalid comparison mode (9)"},
        {"swizzle A", translateComponentMapping, 6, VK_COMPONENT_SWIZZLE_A, nullptr},
        {"swizzle 7", translateComponentMapping, 7, VK_COMPONENT_SWIZZLE_IDENTITY, "invalid component mapping (7)"},
        {"index 0", translateIndexFormat, 0, VK_INDEX_TYPE_NONE_KHR, nullptr},
        {"index 4", translateIndexFormat, 4, VK_INDEX_TYPE_UINT32, nullptr},
        {"index 1", translateIndexFormat, 1, VK_INDEX_TYPE_UINT16, "invalid index format (1)"},
        {"mip 2", translateMipFilter, 2, VK_SAMPLER_MIPMAP_MODE_NEAREST, "invalid mip filter (2)"},
        {"binding 7", translateRootSignatureParamType, 7, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, nullptr},
        {"binding 9", translateRootSignatureParamType, 9, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, nullptr},
        {"binding 10", translateRootSignatureParamType, 10, VK_DESCRIPTOR_TYPE_SAMPLER,
         "Invalid root signature param type"},
        {"stage callable", translateStageType, 8192, VK_SHADER_STAGE_CALLABLE_BIT_KHR, nullptr},
        {"stage 3", translateStageType, 3, VK_SHADER_STAGE_VERTEX_BIT, "invalid stage type (3)"},
        {"stage 16384", translateStageType, 16384, VK_SHADER_STAGE_VERTEX_BIT, "invalid stage type (16384)"},
        {"address mirror clamp", translateTextureAddressMode, 4, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE, nullptr},
        {"address 5", translateTextureAddressMode, 5, VK_SAMPLER_ADDRESS_MODE_REPEAT,
         "invalid mip texture address mode (5)"},
        {"filter cubic", translateTextureFilter, 2, VK_FILTER_CUBIC_EXT, nullptr},
        {"filter 3", translateTextureFilter, 3, VK_FILTER_NEAREST, "invalid texture filter (3)"},
        {"texture cube", translateTextureType, 3, VK_IMAGE_TYPE_2D, nullptr},
        {"texture 3D", translateTextureType, 2, VK_IMAGE_TYPE_3D, nullptr},
        {"texture 4", translateTextureType, 4, VK_IMAGE_TYPE_2D, "invalid texture type (4)"},
        {"view cube array", translateTextureViewType, 6, VK_IMAGE_VIEW_TYPE_CUBE_ARRAY, nullptr},
        {"view 7", translateTextureViewType, 7, VK_IMAGE_VIEW_TYPE_2D, "invalid texture view type (7)"},
    };
    // The trace adds the row's label to a failure, which would otherwise show only two numbers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the translation, or lines from the previous row would be counted
        // against this one.
        krxTranslatorLines.clear();
        EXPECT_EQ(c.translate(c.value, &krxTranslatorLogger), c.expected);
        // Level 1 and the category are the same for all translators. Comparing whole lists also
        // catches a message logged twice, or one logged for a valid value.
        const std::vector<std::string> expected =
            c.message ? std::vector<std::string>{std::string("1 EnumTranslatorVK: ") + c.message}
                      : std::vector<std::string>{};
        EXPECT_EQ(krxTranslatorLines, expected);
        // Without a logger the fallback is the same and nothing breaks.
        EXPECT_EQ(c.translate(c.value, nullptr), c.expected);
    }
}

// Checks how a combined resource state splits into stage mask, access mask and layout, then the
// small helpers that pick queue and visibility bits out of a state.
TEST(KrxEnumTranslators, ResourceStatesBecomeBarrierStates)
{
    // Names for the state bits used below. They are 64 bits wide because states are passed that
    // way, and one row sets bit 30 to show that it adds nothing.
    constexpr uint64_t shaderRead = 1 << 14, fragment = 1 << 8, copySource = 1 << 17, copyDestination = 1 << 18;
    constexpr uint64_t colour = 1 << 24, depthRead = 1 << 26, general = 1 << 28, meshStage = 1 << 12;
    // Depth states need both fragment test stages, since depth can be accessed before or after the
    // fragment shader runs.
    constexpr uint32_t depthTests =
        VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    // Bits in ignored are removed from state before translation, so a state made only of them
    // behaves like an empty one. The expected members are stage mask, access mask and layout, in
    // that order.
    struct Case {
        const char* what;
        uint64_t state, ignored;
        KRXVkBarrierState expected;
    };
    // Stages and accesses add up over the set bits, but an image has one layout, so combinations
    // need a rule. Copying both ways, or reading while writing colour, gives GENERAL; shader read
    // with read-only depth keeps the depth read-only layout. Shader read alone adds an access but
    // no stage, as the depth and colour rows show. The general bit discards everything else and
    // leaves both masks 0, unlike an empty state, which gets TOP_OF_PIPE. A final 0 in a row is
    // VK_IMAGE_LAYOUT_UNDEFINED.
    const Case cases[] = {
        {"empty", 0, 0, {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_IMAGE_LAYOUT_UNDEFINED}},
        {"only ignored bits", meshStage, meshStage, {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_IMAGE_LAYOUT_UNDEFINED}},
        {"bits past 28", 1ull << 30, 0, {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_IMAGE_LAYOUT_UNDEFINED}},
        {"fragment read", fragment | shaderRead, 0,
         {VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}},
        {"copy both ways", copySource | copyDestination, 0,
         {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT,
          VK_IMAGE_LAYOUT_GENERAL}},
        {"shader read and read-only depth", shaderRead | depthRead, 0,
         {depthTests,
          VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
              VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
          VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL}},
        {"shader read and colour", shaderRead | colour, 0,
         {VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
          VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
          VK_IMAGE_LAYOUT_GENERAL}},
        {"general wins", general | colour | fragment, 0, {0, 0, VK_IMAGE_LAYOUT_GENERAL}},
        {"mesh stage ignored", meshStage | fragment, meshStage, {VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0}},
        {"queue bits not translated", 0x2 | fragment, 0, {VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is an optional output for queue bits; null means the caller does not
        // want them.
        const KRXVkBarrierState got = translateResourceState(c.state, c.ignored, nullptr);
        EXPECT_EQ(got.stageMask, c.expected.stageMask);
        EXPECT_EQ(got.accessMask, c.expected.accessMask);
        EXPECT_EQ(got.layout, c.expected.layout);
    }
    // With an output given, the queue bit 0x4 and the general bit are passed through, while the
    // colour bit is left out.
    uint32_t queueBits = 0;
    translateResourceState(general | 0x4 | colour, 0, &queueBits);
    EXPECT_EQ(queueBits, general | 0x4);

    // Start values that no call below should produce, so an output that was never written can be
    // told from one set to 0.
    uint32_t kind = 9, isGeneral = 5;
    // A return of 0 means a queue bit was found. 0x6 holds bits 1 and 2, and the lower one wins:
    // bit 1 is kind 0.
    EXPECT_EQ(queueKindOfState(0x6, &kind, &isGeneral), 0u);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(isGeneral, 0u);
    // Set back to 9 because the previous call wrote 0, which would hide an unwanted write in the
    // next one.
    kind = 9;
    // The general bit is no queue bit, so the result is nonzero, yet isGeneral is still reported.
    // Bit 28 survives the cast to 32 bits.
    EXPECT_NE(queueKindOfState(static_cast<uint32_t>(general), &kind, &isGeneral), 0u);
    EXPECT_EQ(kind, 9u); // no queue bit: left as it was
    EXPECT_NE(isGeneral, 0u);
    // Bit 3 gives kind 2, in line with bit 1 giving kind 0: the kind is the bit's position less
    // one.
    EXPECT_EQ(queueKindOfState(0x8, &kind, &isGeneral), 0u);
    EXPECT_EQ(kind, 2u);

    // The value has bits 0, 4 and 14 to 31 set. The stages keep only what lies below bit 14, which
    // is 0x11; the flags are the upper 18 bits moved down by 14, which is 0x3FFFF.
    EXPECT_EQ(visibilityStages(0xFFFFC011u), 0x11u);
    EXPECT_EQ(visibilityFlags(0xFFFFC011u), 0x3FFFFu);
    // Counts from 1 to 4 pass unchanged. 5 becomes 0 instead of being clamped to 4, and 0 stays 0,
    // so a result of 0 stands for a count out of range.
    for (uint32_t value : {0u, 1u, 4u, 5u})
        EXPECT_EQ(passCountOneToFour(value), value <= 4 ? value : 0u);
}

} // namespace
