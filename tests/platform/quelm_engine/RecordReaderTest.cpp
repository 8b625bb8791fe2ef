// Reading node records: bounds, the checks on node, input, piece and function references,
// parameters of every mode and the common tails, and the dispatch of parseNodes.
#include "tests/platform/quelm_engine/LinkedBufferBuilder.h"

#include "platform/quelm_engine/src/LinkedGraph.h"
#include "platform/quelm_engine/src/nodes/EngineNode.h"
#include "platform/quelm_engine/src/nodes/NodeHeader.h"
#include "platform/quelm_engine/src/records/ParameterRecord.h"
#include "platform/quelm_engine/src/records/RecordReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace QuelmEngineTest::RecordReading {
namespace {

using namespace Vornik::QuelmCpu;

// Node 0 a gray uniform, node 1 a colour node reading node 0 whose body is given; 16 bytes of
// native code (or none: function programs), and a parameter block of 16 + 8 words.
LinkedGraph graphWithBody(std::vector<uint8_t> body, bool nativeCode = true, uint8_t kind = 13)
{
    LinkedBufferPlan plan;
    plan.nodes = {{12, 0x00, {}}, {kind, 0x00, {0}, 0, 0, std::move(body)}};
    plan.outputs = {{0x10, 0x0001, 0, QuelmValueType_Image, 1}};
    plan.parameterWordsLog2 = 3;
    if (nativeCode)
        plan.code.assign(48, 0xC3);
    else
        plan.target = QUELM_TARGET_WORD(0, 0);
    LinkedGraph graph;
    const BuiltLinkedBuffer buffer = buildLinkedBuffer(plan);
    const EngineError error = parseLinkedGraph(buffer.bytes.data(), buffer.bytes.size(), graph);
    EXPECT_TRUE(error.ok()) << error.message;
    return graph;
}

std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t value : values)
        appendU32(bytes, value);
    return bytes;
}

TEST(RecordReader, ReadsPastTheHeaderAndKeepsTheFirstFailure)
{
    // Without native code nothing follows the record.
    const LinkedGraph graph = graphWithBody(words({0x11223344u, 0x3F800000u}), false);
    RecordReader reader(graph, 1);
    EXPECT_EQ(reader.position(), graph.nodes[1].recordOffset + 4);
    uint32_t word = 0;
    float value = 0;
    ASSERT_TRUE(reader.u32(word));
    EXPECT_EQ(word, 0x11223344u);
    ASSERT_TRUE(reader.f32(value));
    EXPECT_EQ(value, 1.0f);
    // The record is the last thing in the buffer: the next read runs off its end.
    EXPECT_FALSE(reader.u32(word));
    const std::string first = reader.error();
    EXPECT_NE(first.find("node 1:"), std::string::npos) << first;
    EXPECT_FALSE(reader.u8(*reinterpret_cast<uint8_t*>(&word)));
    EXPECT_FALSE(reader.skip(0));
    reader.fail("a later failure");
    EXPECT_EQ(reader.error(), first);
}

TEST(RecordReader, ChecksEveryKindOfReference)
{
    const LinkedGraph graph = graphWithBody({});
    const uint32_t header = static_cast<uint32_t>(graph.headerSize);
    const uint32_t size = static_cast<uint32_t>(graph.bytes.size());
    const uint32_t parameterWords = graph.parameterWords();
    struct Case {
        const char* name;
        uint32_t word;
        std::function<bool(RecordReader&)> read;
        bool accepted;
    };
    const auto node = [](RecordReader& r) { uint32_t v; return r.nodeReference(v); };
    const auto slot = [](RecordReader& r) { uint32_t v; return r.inputSlot(v); };
    const auto piece = [](uint32_t minSize) {
        return [minSize](RecordReader& r) { uint32_t v; return r.pieceReference(v, minSize); };
    };
    const auto function = [](RecordReader& r) { FunctionRef f; return r.function(f); };
    const std::vector<Case> cases = {
        {"its dependency", 0, node, true},
        {"itself, not a dependency", 1, node, false},
        {"a node beyond the graph", 7, node, false},
        {"the last parameter word", parameterWords - 1, slot, true},
        {"the class-0 time word", 0, slot, true},
        {"past the parameter block", parameterWords, slot, false},
        {"high half set", 0x00010005u, slot, false},
        {"the record itself", header, piece(4), true},
        {"inside the header", header - 4, piece(0), false},
        {"the buffer's end, empty", size, piece(0), true},
        {"running past the end", size - 2, piece(4), false},
        {"beyond the buffer", size + 64, piece(0), false},
        {"the first function", 0, function, true},
        {"the last 16-byte boundary", 32, function, true},
        {"not on a boundary", 8, function, false},
        {"past the code", 48, function, false},
    };
    for (const Case& c : cases) {
        LinkedGraph copy = graphWithBody(words({c.word}));
        RecordReader reader(copy, 1);
        EXPECT_EQ(c.read(reader), c.accepted) << c.name << ": " << reader.error();
        EXPECT_EQ(reader.ok(), c.accepted) << c.name;
    }
}

TEST(RecordReader, ProgramReferencesNeedAProgramPiece)
{
    // Without native code a function names a program piece by buffer offset; neither the
    // header nor words that are not a sound program qualify.
    const LinkedGraph probe = graphWithBody({}, false);
    const uint32_t header = static_cast<uint32_t>(probe.headerSize);
    for (const uint32_t offset : {0u, header - 4, header + 2, 1u << 30}) {
        const LinkedGraph graph = graphWithBody(words({offset, 0xFFFFFFFFu, 0xFFFFFFFFu}), false);
        RecordReader reader(graph, 1);
        FunctionRef ref;
        EXPECT_FALSE(reader.function(ref)) << offset;
        EXPECT_NE(reader.error().find("node 1:"), std::string::npos) << reader.error();
    }
}

TEST(RecordReader, PiecesAreReadWithinTheBuffer)
{
    const LinkedGraph graph = graphWithBody(words({7u, 9u}), false);
    RecordReader reader(graph, 1);
    const uint32_t record = graph.nodes[1].recordOffset;
    PieceReader piece(reader, record + 4);
    uint32_t a = 0;
    uint16_t b = 0;
    const uint8_t* view = nullptr;
    ASSERT_TRUE(piece.u32(a));
    EXPECT_EQ(a, 7u);
    ASSERT_TRUE(piece.u16(b));
    EXPECT_EQ(b, 9u);
    ASSERT_TRUE(piece.view(view, 2));
    EXPECT_EQ(view, graph.bytes.data() + record + 10);
    EXPECT_FALSE(piece.skip(1)); // the buffer ends there
    EXPECT_FALSE(reader.ok());
    PieceReader far(reader, 0xFFFFFFF0u);
    EXPECT_FALSE(far.u8(*reinterpret_cast<uint8_t*>(&a)));
}

// Bytes each parameter form takes, and what it keeps.
TEST(Parameters, ModesTakeTheirWords)
{
    struct Case {
        const char* name;
        uint8_t kind; // odd: colour
        std::function<bool(RecordReader&, ParameterRecord&)> read;
        uint32_t bytes;
        ParameterMode mode;
        bool bytesForm;
    };
    const std::vector<Case> cases = {
        {"default", 13, [](RecordReader& r, ParameterRecord& p) { return readParameter(r, 0, 4, p); }, 0,
         ParameterMode::Default, false},
        {"absent", 13, [](RecordReader& r, ParameterRecord& p) { return readParameter(r, 3, 2, p); }, 0,
         ParameterMode::Absent, false},
        {"three constant words", 13, [](RecordReader& r, ParameterRecord& p) { return readParameter(r, 1, 3, p); }, 12,
         ParameterMode::Constant, false},
        {"function", 13, [](RecordReader& r, ParameterRecord& p) { return readParameter(r, 2, 4, p); }, 4,
         ParameterMode::Function, false},
        {"colour bytes", 13, [](RecordReader& r, ParameterRecord& p) { return readColorOrGray(r, 3, p); }, 4,
         ParameterMode::Constant, true},
        {"colour mode 3 with higher bits: nothing", 13,
         [](RecordReader& r, ParameterRecord& p) { return readColorOrGray(r, 7, p); }, 0, ParameterMode::Absent, false},
        {"colour constant", 13, [](RecordReader& r, ParameterRecord& p) { return readColorOrGray(r, 5, p); }, 16,
         ParameterMode::Constant, false},
        {"gray mode 3: nothing", 12, [](RecordReader& r, ParameterRecord& p) { return readColorOrGray(r, 3, p); }, 0,
         ParameterMode::Absent, false},
        {"gray constant", 12, [](RecordReader& r, ParameterRecord& p) { return readColorOrGray(r, 1, p); }, 4,
         ParameterMode::Constant, false},
        {"word", 13, [](RecordReader& r, ParameterRecord& p) { return readWordOrFunction(r, 1, p); }, 4,
         ParameterMode::Constant, false},
    };
    for (const Case& c : cases) {
        // A function reads the word 16 (a code boundary), the other forms 0.5, 2, 3, 4.
        const uint32_t first = c.mode == ParameterMode::Function ? 16u : 0x3F000000u;
        const LinkedGraph graph = graphWithBody(words({first, 0x40000000u, 0x40400000u, 0x40800000u}), true, c.kind);
        RecordReader reader(graph, 1);
        const uint32_t before = reader.position();
        ParameterRecord parameter;
        ASSERT_TRUE(c.read(reader, parameter)) << c.name << ": " << reader.error();
        EXPECT_EQ(reader.position() - before, c.bytes) << c.name;
        EXPECT_EQ(parameter.mode, c.mode) << c.name;
        EXPECT_EQ(parameter.bytesForm, c.bytesForm) << c.name;
        if (c.bytesForm) { // one byte a word, in record order
            EXPECT_EQ(parameter.constant, (std::array<uint32_t, 4>{0x00, 0x00, 0x00, 0x3F})) << c.name;
        } else if (c.mode == ParameterMode::Constant) {
            EXPECT_EQ(parameter.constant[0], 0x3F000000u) << c.name;
        } else if (c.mode == ParameterMode::Function) {
            EXPECT_EQ(parameter.function.offset, 16u) << c.name;
        }
    }
}

TEST(Parameters, TailWithPairReadsFunctionWordsAndPair)
{
    std::vector<uint8_t> body = words({16u}); // the node's function
    for (uint16_t v : {1, 2, 3, 4})
        appendU16(body, v);
    appendF32(body, 2.0f);
    appendF32(body, 0.5f);
    const LinkedGraph graph = graphWithBody(body);
    RecordReader reader(graph, 1);
    NodeHeader header;
    ASSERT_TRUE(readTailWithPair(reader, true, true, 1, header)) << reader.error();
    EXPECT_EQ(header.index, 1u);
    EXPECT_EQ(header.kind, 13);
    EXPECT_TRUE(header.color);
    EXPECT_EQ(header.function.offset, 16u);
    EXPECT_EQ(header.tailWords, (std::array<uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(header.pixelSize.mode, ParameterMode::Constant);
    EXPECT_EQ(std::bit_cast<float>(header.pixelSize.constant[0]), 2.0f);
    EXPECT_EQ(std::bit_cast<float>(header.pixelSize.constant[1]), 0.5f);
    EXPECT_EQ(reader.position(), graph.nodes[1].recordOffset + 4 + body.size());

    RecordReader bare(graph, 1);
    NodeHeader plain;
    ASSERT_TRUE(readTailWithPair(bare, false, false, 0, plain));
    EXPECT_EQ(bare.position(), graph.nodes[1].recordOffset + 4);
    EXPECT_TRUE(plain.pixelSize.isDefault());
}

TEST(ParseNodes, RefusesKindsWithoutARendererAndDamagedRecords)
{
    LinkedGraph graph = graphWithBody({});
    EngineNodes nodes;
    ASSERT_TRUE(parseNodes(graph, nodes).ok());
    EXPECT_EQ(nodes.size(), 2u);

    graph.nodes[1].kind = 28;
    EngineError error = parseNodes(graph, nodes);
    EXPECT_EQ(error.status, QuelmStatus_InvalidLinkedBuffer);
    EXPECT_NE(error.message.find("node 1 has kind 28"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("which this engine does not render"), std::string::npos) << error.message;
    EXPECT_TRUE(nodes.empty());

    // A channel shuffle whose record ends before its second node reference.
    const LinkedGraph cut = graphWithBody(words({0x03020100u, 0u}), false, 7);
    error = parseNodes(cut, nodes);
    EXPECT_EQ(error.status, QuelmStatus_InvalidLinkedBuffer);
    EXPECT_NE(error.message.find("node 1:"), std::string::npos) << error.message;
    EXPECT_TRUE(nodes.empty());
}

} // namespace
} // namespace QuelmEngineTest::RecordReading
