#include "tests/platform/quelm_engine/EngineFixture.h"

#include "platform/quelm_engine/src/LinkedGraph.h"

#include <functional>

namespace QuelmEngineTest {
namespace {

using QuelmLinkedBufferTest = EngineFixture;

TEST_F(QuelmLinkedBufferTest, DescribesAValidBufferFromItsHeader)
{
    QuelmHandle_* handle = makeSampleHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(callbackLog().takeErrors().empty());

    QuelmHandleDesc_ desc;
    ASSERT_EQ(quelmHandleGetDesc(handle, &desc), QuelmStatus_Ok);
    EXPECT_EQ(desc.outputCount, 3u);
    EXPECT_EQ(desc.inputCount, 5u);
    EXPECT_EQ(desc.nodeCount, 3u);
    EXPECT_EQ(desc.parameterWords, QUELM_CLASS0_WORDS + 8);

    QuelmOutputDesc_ image, value, dynamic;
    ASSERT_EQ(quelmHandleGetOutputDesc(handle, 0, &image), QuelmStatus_Ok);
    ASSERT_EQ(quelmHandleGetOutputDesc(handle, 1, &value), QuelmStatus_Ok);
    ASSERT_EQ(quelmHandleGetOutputDesc(handle, 2, &dynamic), QuelmStatus_Ok);
    EXPECT_EQ(image.uid, 0x10u);
    EXPECT_EQ(image.valueType, QuelmValueType_Image);
    EXPECT_EQ(image.node, 1u);
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 128u);
    EXPECT_EQ(image.mipmapCount, 1u);
    EXPECT_EQ(value.uid, 0x20u);
    EXPECT_EQ(value.valueType, QuelmValueType_Float);
    EXPECT_EQ(value.width, 0u);
    EXPECT_EQ(dynamic.pixelFormat, QuelmPixelFormat_Gray8);
    EXPECT_EQ(dynamic.flags, QUELM_OUTPUT_DYNAMIC_SIZE);

    QuelmInputDesc_ time, text;
    ASSERT_EQ(quelmHandleGetInputDesc(handle, 4, &time), QuelmStatus_Ok);
    ASSERT_EQ(quelmHandleGetInputDesc(handle, 3, &text), QuelmStatus_Ok);
    EXPECT_EQ(time.uid, QUELM_TIME_INPUT_UID);
    EXPECT_EQ(time.slot, 0u);
    EXPECT_EQ(time.userCount, QUELM_MANY_USERS);
    EXPECT_EQ(text.uid, 0x103u);
    EXPECT_EQ(text.valueType, QuelmValueType_Text);
    EXPECT_EQ(text.slot, 22u);
    EXPECT_EQ(text.userCount, 1u);

    QuelmInputImageDesc_ imageInput;
    ASSERT_EQ(quelmHandleGetInputImageDesc(handle, 2, &imageInput), QuelmStatus_Ok);
    EXPECT_EQ(imageInput.uid, 0x102u);
    EXPECT_EQ(imageInput.width, 256u);
    EXPECT_EQ(quelmHandleGetInputImageDesc(handle, 0, &imageInput), QuelmStatus_TypeMismatch);
    EXPECT_EQ(quelmHandleGetOutputDesc(handle, 3, &image), QuelmStatus_InvalidArgument);
}

TEST_F(QuelmLinkedBufferTest, KeepsItsOwnCopyOfTheBytes)
{
    auto bytes = buildLinkedBuffer(samplePlan()).bytes;
    QuelmHandle_* handle = makeHandle(bytes);
    ASSERT_NE(handle, nullptr);
    std::fill(bytes.begin(), bytes.end(), 0xFF);
    bytes.clear();
    bytes.shrink_to_fit();
    QuelmOutputDesc_ desc;
    ASSERT_EQ(quelmHandleGetOutputDesc(handle, 0, &desc), QuelmStatus_Ok);
    EXPECT_EQ(desc.uid, 0x10u);
    EXPECT_EQ(desc.width, 256u);
}

struct Damage {
    const char* name;
    std::function<void(LinkedBufferPlan&)> plan;
    std::function<void(BuiltLinkedBuffer&)> bytes;
    const char* message;
};

TEST_F(QuelmLinkedBufferTest, RefusesDamagedBuffersWithAClearError)
{
    const std::vector<Damage> damages = {
        {"bad magic", {}, [](BuiltLinkedBuffer& b) { b.putU16(0, 0x1234); }, "bad magic 0x1234"},
        {"other platform", {}, [](BuiltLinkedBuffer& b) { b.putU16(0, QUELM_LINKED_MAGIC(0x12)); },
         "linked for engine platform 0x12"},
        {"output uids out of order", [](LinkedBufferPlan& p) { p.outputs[1].uid = 0x10; }, {}, "not ascending"},
        {"unknown output kind", [](LinkedBufferPlan& p) { p.outputs[1].kind = 7; }, {}, "unknown value kind 7"},
        {"output of a missing node", {}, [](BuiltLinkedBuffer& b) { b.putU32(b.layout.outputTable + 8, 3); },
         "output 0x00000010 names node 3 of 3"},
        {"node record past the end", {}, [](BuiltLinkedBuffer& b) { b.putU32(b.layout.nodeTable, b.bytes.size() - 2); },
         "record of node 0"},
        {"node record inside the header", {}, [](BuiltLinkedBuffer& b) { b.putU32(b.layout.nodeTable, 4); },
         "lies outside"},
        {"unaligned node record", {},
         [](BuiltLinkedBuffer& b) { b.putU32(b.layout.nodeTable, b.u32(b.layout.nodeTable) + 2); }, "not aligned"},
        {"unknown node kind", [](LinkedBufferPlan& p) { p.nodes[2].kind = 28; }, {}, "node 2 has the unknown kind 28"},
        {"unknown target bits", [](LinkedBufferPlan& p) { p.target |= 0x01000000u; }, {}, "target word"},
        {"code switched off with a calling mode", [](LinkedBufferPlan& p) { p.target = QUELM_TARGET_WORD(0, 3); },
         {}, "target word"},
        {"32-bit native code", [](LinkedBufferPlan& p) { p.target = QUELM_TARGET_WORD(1, 2); }, {},
         "32-bit calling mode 2"},
        {"input block past the end", {},
         [](BuiltLinkedBuffer& b) { b.putU32(b.layout.inputBlockSize + 4, (b.bytes.size() + 15) / 16 * 16); },
         "input block"},
        {"code piece past the end", {}, [](BuiltLinkedBuffer& b) { b.putU32(b.layout.codeSize, 1u << 30); },
         "code piece"},
        {"constant pool before the pieces", {}, [](BuiltLinkedBuffer& b) { b.putU32(b.layout.poolSize + 4, 0); },
         "constant pool"},
        {"input block larger than the parameter words",
         [](LinkedBufferPlan& p) { p.parameterWordsLog2 = 2; }, {}, "exceeds the 4 parameter words"},
        {"dependency of a missing node", {}, [](BuiltLinkedBuffer& b) { b.putU32(b.layout.dependencyList, 7); },
         "names node 7 of 3"},
        {"dependency counts disagree", {}, [](BuiltLinkedBuffer& b) { b.putU32(b.layout.nodeInfo, 2); },
         "count 3 dependencies"},
        {"dependency cycle", [](LinkedBufferPlan& p) { p.nodes[0].dependencies = {1}; }, {}, "cycle"},
        {"oversized parameter block", {}, [](BuiltLinkedBuffer& b) { b.bytes[b.layout.parameterWordsLog2] = 25; },
         "beyond this engine's limit"},
        {"reserved byte set", {}, [](BuiltLinkedBuffer& b) { b.bytes[b.layout.parameterWordsLog2 + 1] = 1; },
         "reserved header byte"},
        {"input uids out of order", [](LinkedBufferPlan& p) { p.inputs[1].uid = 0x100; }, {}, "not ascending"},
        {"unknown input type", [](LinkedBufferPlan& p) { p.inputs[0].type = 12; }, {}, "unknown type 12"},
        {"input slot in class 0", [](LinkedBufferPlan& p) { p.inputs[0].slot = 15; }, {},
         "input 0x00000100 at slot 15"},
        {"input slot past the block", [](LinkedBufferPlan& p) { p.inputs[3].slot = 23; }, {},
         "outside the input block"},
        {"time input with words", [](LinkedBufferPlan& p) { p.inputs[4].slot = 16; }, {}, "input 0x80000000"},
        {"input user of a missing node", [](LinkedBufferPlan& p) { p.inputs[0].users = {9}; }, {},
         "input 0x00000100 names node 9"},
        {"tail piece past the end", {}, [](BuiltLinkedBuffer& b) {
             b.putU32(b.u32(b.layout.tailCount + 4) + 8, 0x10000);
         }, "tail piece 1"},
        {"unaligned tail start", {}, [](BuiltLinkedBuffer& b) {
             b.putU32(b.layout.tailCount + 8, b.u32(b.layout.tailCount + 8) + 4);
         }, "tail data"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        LinkedBufferPlan plan = samplePlan();
        if (damage.plan)
            damage.plan(plan);
        BuiltLinkedBuffer buffer = buildLinkedBuffer(plan);
        if (damage.bytes)
            damage.bytes(buffer);
        QuelmHandle_* handle = reinterpret_cast<QuelmHandle_*>(0x1);
        EXPECT_EQ(quelmHandleInit(&handle, context_, buffer.bytes.data(), buffer.bytes.size(), nullptr),
                  QuelmStatus_InvalidLinkedBuffer);
        EXPECT_EQ(handle, nullptr);
        const auto errors = callbackLog().takeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message.rfind("linked buffer refused: ", 0), 0u) << errors[0].message;
        EXPECT_NE(errors[0].message.find(damage.message), std::string::npos) << errors[0].message;
    }
}

TEST_F(QuelmLinkedBufferTest, RefusesEveryTruncationUpToTheLastTailPiece)
{
    const BuiltLinkedBuffer buffer = buildLinkedBuffer(samplePlan());
    // The last tail piece's own length is told by the node that reads it, not by the header.
    const std::size_t lastPieceStart = buffer.u32(buffer.layout.tailCount + 8) + 64;
    for (std::size_t size = 0; size < lastPieceStart; ++size) {
        const std::vector<uint8_t> prefix(buffer.bytes.begin(), buffer.bytes.begin() + size);
        QuelmHandle_* handle = nullptr;
        ASSERT_EQ(quelmHandleInit(&handle, context_, prefix.data(), prefix.size(), nullptr),
                  QuelmStatus_InvalidLinkedBuffer)
            << size;
        ASSERT_EQ(callbackLog().takeErrors().size(), 1u) << size;
    }
}

TEST_F(QuelmLinkedBufferTest, SurvivesEverySingleBitFlip)
{
    const BuiltLinkedBuffer buffer = buildLinkedBuffer(samplePlan());
    for (std::size_t byte = 0; byte < buffer.bytes.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> flipped = buffer.bytes;
            flipped[byte] ^= static_cast<uint8_t>(1u << bit);
            QuelmHandle_* handle = nullptr;
            const QuelmStatus status = quelmHandleInit(&handle, context_, flipped.data(), flipped.size(), nullptr);
            const auto errors = callbackLog().takeErrors();
            if (status == QuelmStatus_Ok) {
                EXPECT_TRUE(errors.empty());
                QuelmHandleDesc_ desc;
                EXPECT_EQ(quelmHandleGetDesc(handle, &desc), QuelmStatus_Ok);
                EXPECT_EQ(quelmHandleRelease(handle), QuelmStatus_Ok);
            } else {
                EXPECT_EQ(status, QuelmStatus_InvalidLinkedBuffer) << byte << ":" << bit;
                EXPECT_EQ(errors.size(), 1u) << byte << ":" << bit;
            }
        }
    }
}

TEST_F(QuelmLinkedBufferTest, RefusesSizesItCannotHoldWithoutReadingThem)
{
    const auto bytes = buildLinkedBuffer(samplePlan()).bytes;
    QuelmHandle_* handle = nullptr;
    // Only the sample's bytes exist behind the pointer: the size alone must refuse it.
    EXPECT_EQ(quelmHandleInit(&handle, context_, bytes.data(), uint64_t(1) << 33, nullptr),
              QuelmStatus_InvalidLinkedBuffer);
    EXPECT_EQ(quelmHandleInit(&handle, context_, nullptr, 64, nullptr), QuelmStatus_InvalidArgument);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(callbackLog().takeErrors().size(), 2u);
}

TEST(QuelmLinkedGraph, OrdersNodesThatAreNumberedBeforeTheirInputs)
{
    LinkedBufferPlan plan = samplePlan();
    plan.nodes[1].dependencies = {};
    plan.nodes[0].dependencies = {2};
    const BuiltLinkedBuffer buffer = buildLinkedBuffer(plan);
    Vornik::QuelmCpu::LinkedGraph graph;
    ASSERT_TRUE(Vornik::QuelmCpu::parseLinkedGraph(buffer.bytes.data(), buffer.bytes.size(), graph).ok());
    EXPECT_EQ(graph.evaluationOrder, (std::vector<uint32_t>{1, 2, 0}));
    ASSERT_EQ(graph.tailPieces.size(), 2u);
    EXPECT_EQ(graph.tailPieces[0].size, 64u);
    EXPECT_EQ(graph.tailPieces[1].size, 70u);
    EXPECT_EQ(graph.target.callingMode, QUELM_CALLING_MODE_WIN64);
    EXPECT_TRUE(graph.target.codeGenEnabled);
}

} // namespace
} // namespace QuelmEngineTest
