// The graphics pipeline state block: defaults, render states applied on top, and bad input.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "KrxModules.h"
#include "krx/vulkan/pipelines/PipelineStateBlock.h"

namespace {

using namespace KRXVkPipelineState;

// State values travel as 32-bit words, so a float setting is passed as its exact bit pattern; a
// plain cast would give an integer instead, turning 2.5f into 2.
uint32_t krxFloatBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// Looks a state up by name, so the tests do not depend on uid numbers. The key has to be a known
// state name, because the result is read straight away.
uint32_t krxUid(const char* key)
{
    return KRXNimbrelRenderStates::findRenderState(key)->uid;
}

// Holds at most one block at a time in `blob`. The recording sink is attached after the pipeline
// state unit is loaded, so each test starts with an empty message list.
class KrxPipelineStateBlockTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        loadPipelineStateUnit(manager);
        logger->addSink(&sink.sink);
    }
    void TearDown() override
    {
        // The block goes before the base class tears down, the reverse of SetUp. The sink is a
        // member of the fixture, so it has to leave the logger before the fixture is destroyed.
        releasePipelineStateBlock(&blob);
        logger->removeSink(&sink.sink);
        KrxServicesTest::TearDown();
    }
    // Builds a block from lists of states, one state set per inner list. The sets only point into
    // `lists`, which a temporary argument keeps alive for the whole call. The returned reference
    // is good until the next create() or TearDown.
    const KRXVkPipelineStateBlock& create(const std::vector<std::vector<KRXNimbrelStateValue>>& lists)
    {
        std::vector<KRXRenderStateSet> sets;
        for (const auto& list : lists)
            sets.push_back({static_cast<uint32_t>(list.size()), list.data()});
        // Frees the block of an earlier call, so a test may call this in a loop. On the first call
        // `blob` is still zero-filled.
        releasePipelineStateBlock(&blob);
        createPipelineStateBlock(static_cast<uint32_t>(sets.size()), sets.data(), &blob);
        EXPECT_EQ(blob.size, sizeof(KRXVkPipelineStateBlock));
        return *blob.block;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> all;
        for (const auto& message : sink.messages)
            all.push_back(message.category + ": " + message.text);
        return all;
    }

    KrxRecordingSink sink;
    KRXPipelineStateBlob blob{};
};

TEST_F(KrxPipelineStateBlockTest, NoStatesGiveTheDefaultBlock)
{
    const KRXVkPipelineStateBlock& block = create({});
    // Checks the alignment of the address itself: a multiple of 16 leaves no remainder.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&block) % 16, 0u);
    EXPECT_EQ(block.inputAssembly.sType, VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    EXPECT_EQ(block.inputAssembly.topology, VK_PRIMITIVE_TOPOLOGY_POINT_LIST);
    EXPECT_EQ(block.rasterization.cullMode, static_cast<VkCullModeFlags>(VK_CULL_MODE_BACK_BIT));
    EXPECT_EQ(block.rasterization.frontFace, VK_FRONT_FACE_CLOCKWISE);
    EXPECT_EQ(block.rasterization.lineWidth, 1.0f);
    EXPECT_EQ(block.rasterization.depthBiasEnable, VK_FALSE);
    EXPECT_EQ(block.depthStencil.depthTestEnable, VK_FALSE);
    EXPECT_EQ(block.depthStencil.depthCompareOp, VK_COMPARE_OP_LESS_OR_EQUAL);
    EXPECT_EQ(block.depthStencil.front.compareOp, VK_COMPARE_OP_NEVER);
    EXPECT_EQ(block.depthStencil.maxDepthBounds, 1.0f);
    EXPECT_EQ(block.multisample.rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(block.multisample.minSampleShading, 1.0f);
    for (const auto& attachment : block.attachments) {
        EXPECT_EQ(attachment.blendEnable, VK_FALSE);
        // 15 is 1 + 2 + 4 + 8, the red, green, blue and alpha write bits together.
        EXPECT_EQ(attachment.colorWriteMask, 15u);
    }
    // The block points into itself here and at the dynamic states below. A byte copy of it would
    // therefore still refer to the arrays of the block it was copied from.
    EXPECT_EQ(block.colorBlend.pAttachments, block.attachments);
    ASSERT_EQ(block.dynamic.dynamicStateCount, 2u);
    EXPECT_EQ(block.dynamic.pDynamicStates, block.dynamicStates);
    EXPECT_EQ(block.dynamicStates[0], VK_DYNAMIC_STATE_VIEWPORT);
    EXPECT_EQ(block.dynamicStates[1], VK_DYNAMIC_STATE_SCISSOR);
    EXPECT_EQ(block.specialization.mapEntryCount, 0u);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(KrxPipelineStateBlockTest, StatesApplyInOrderWithTranslatedValues)
{
    // Two sets are given and CullMode is in both, 1 in the first and 0 in the second, which shows
    // that sets are applied one after the other.
    const KRXVkPipelineStateBlock& block =
        create({{{krxUid("CullMode"), 1}, {krxUid("FaceWinding"), 1}, {krxUid("StencilReadMask"), 255},
                 {krxUid("RT3_DstAlphaBlendFactor"), 4}, {krxUid("RT7_WriteMask"), 5}, {krxUid("LogicOperator"), 4},
                 {krxUid("BlendConstantB"), krxFloatBits(0.5f)}, {krxUid("SampleCount"), 4},
                 {KRXNimbrelRenderState_LineWidth, krxFloatBits(2.5f)}},
                {{krxUid("CullMode"), 0}, {krxUid("PrimitiveTopology"), 10}}});
    EXPECT_EQ(block.rasterization.cullMode, static_cast<VkCullModeFlags>(VK_CULL_MODE_NONE)); // the later set wins
    EXPECT_EQ(block.rasterization.frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
    // One StencilReadMask state fills the masks of both the front and the back face.
    EXPECT_EQ(block.depthStencil.front.compareMask, 255u);
    EXPECT_EQ(block.depthStencil.back.compareMask, 255u);
    // The given value is 4, while Vulkan numbers VK_BLEND_FACTOR_SRC_ALPHA 6, so the value has to
    // be translated and not just cast. The logic operator differs too: 4 becomes
    // VK_LOGIC_OP_NO_OP, which is 5.
    EXPECT_EQ(block.attachments[3].dstAlphaBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(block.attachments[7].colorWriteMask, 5u);
    EXPECT_EQ(block.colorBlend.logicOp, VK_LOGIC_OP_NO_OP);
    // Constant B is the third of the four blend constants, hence index 2.
    EXPECT_EQ(block.colorBlend.blendConstants[2], 0.5f);
    EXPECT_EQ(block.multisample.rasterizationSamples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(block.rasterization.lineWidth, 2.5f);
    EXPECT_EQ(block.inputAssembly.topology, VK_PRIMITIVE_TOPOLOGY_PATCH_LIST);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(KrxPipelineStateBlockTest, DepthBiasTurnsOnAndStaysOn)
{
    struct Case {
        const char* what;
        std::vector<KRXNimbrelStateValue> states;
        bool enabled;
        float slope;
    };
    const uint32_t bias = krxUid("DepthBias"), slope = krxUid("DepthBiasSlopeScale");
    // A zero leaves depth bias off. A slope of 2 followed by 0 leaves it on with slope 0, since
    // the later zero does not switch it off again. NaN is unequal to zero, so a NaN clamp turns it
    // on as well.
    const Case cases[] = {
        {"zero bias", {{bias, krxFloatBits(0.0f)}}, false, 0.0f},
        {"slope then zero", {{slope, krxFloatBits(2.0f)}, {slope, krxFloatBits(0.0f)}}, true, 0.0f},
        {"NaN clamp", {{krxUid("DepthBiasClamp"), 0x7FC00000u}}, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KRXVkPipelineStateBlock& block = create({c.states});
        EXPECT_EQ(block.rasterization.depthBiasEnable, c.enabled ? VK_TRUE : VK_FALSE);
        EXPECT_EQ(block.rasterization.depthBiasSlopeFactor, c.slope);
    }
}

TEST_F(KrxPipelineStateBlockTest, SpecializationConstantsGetEntriesInFirstGivenOrder)
{
    // Constant 5 is given first and then repeated after constant 2, so entry order, constant order
    // and the last value can be told apart.
    const uint32_t five = krxUid("SpecializationConstant5"), two = krxUid("SpecializationConstant2");
    const KRXVkPipelineStateBlock& block = create({{{five, 7}, {two, 9}, {five, 0xFFFFFFFFu}}});
    // Three states give two entries: the second value for constant 5 overwrites its data and
    // reuses entry 0.
    ASSERT_EQ(block.specialization.mapEntryCount, 2u);
    EXPECT_EQ(block.mapEntries[0].constantID, 5u);
    // The offset follows from the constant's id and not from its entry: 5 * 4 = 20 here, and 2 * 4
    // = 8 for the second entry.
    EXPECT_EQ(block.mapEntries[0].offset, 20u);
    EXPECT_EQ(block.mapEntries[1].constantID, 2u);
    EXPECT_EQ(block.mapEntries[1].offset, 8u);
    EXPECT_EQ(block.mapEntries[1].size, 4u);
    // The index runs the other way, from constant id to entry position.
    EXPECT_EQ(block.mapEntryIndex[5], 0u);
    EXPECT_EQ(block.mapEntryIndex[2], 1u);
    EXPECT_EQ(block.setConstantMask, (1u << 5) | (1u << 2));
    EXPECT_EQ(block.specializationData[5], 0xFFFFFFFFu);
    EXPECT_EQ(block.specializationData[2], 9u);
}

TEST_F(KrxPipelineStateBlockTest, BadUidsAndValuesAreLoggedAndReplaced)
{
    // A block initialised directly, with no states applied, is the reference for the comparison at
    // the end.
    KRXVkPipelineStateBlock defaults;
    initPipelineStateBlock(&defaults);
    const KRXVkPipelineStateBlock& block =
        create({{{120, 1}, {krxUid("RT3_WriteMask"), 31}, {krxUid("CullMode"), 7}, {krxUid("SampleCount"), 3}}});
    EXPECT_EQ(texts(), (std::vector<std::string>{"ShaderVK: invalid state uid (120)",
                                                 "EnumTranslatorVK: invalid color channel flags (31)",
                                                 "EnumTranslatorVK: invalid cull mode (7)",
                                                 "EnumTranslatorVK: invalid sample count (3)"}));
    EXPECT_EQ(block.attachments[3].colorWriteMask, 15u);
    // The replacement for a bad cull mode is no culling, which is not the default of back faces.
    // The write mask and sample count fall back to values equal to their defaults.
    EXPECT_EQ(block.rasterization.cullMode, static_cast<VkCullModeFlags>(VK_CULL_MODE_NONE));
    EXPECT_EQ(block.multisample.rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);
    // Uid 120 changed nothing: apart from the fields named above the block is the default.
    KRXVkPipelineStateBlock expected = defaults;
    // Of the three replaced fields this one alone differs from the default, so it is the one to
    // set by hand.
    expected.rasterization.cullMode = VK_CULL_MODE_NONE;
    // Each block points at its own arrays, so these two addresses have to be taken from `block`
    // before a byte comparison can succeed.
    expected.colorBlend.pAttachments = block.attachments;
    expected.dynamic.pDynamicStates = block.dynamicStates;
    EXPECT_EQ(std::memcmp(&expected, &block, sizeof block), 0);
}

} // namespace
