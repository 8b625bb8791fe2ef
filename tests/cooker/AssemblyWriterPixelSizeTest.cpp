// Square pixels with a pixel size or output size known only when rendering: the record
// carries a program whose value must equal the correction of the static rule.
#include "AssemblyWriterFixture.h"

#include "cooker/functions/BytecodeOpcodes.h"
#include "cooker/parameters/BytecodeWriter.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Zelk::Cooker::Detail;
using namespace WriterTest;
namespace Desc = Zelk::QLMData::Desc;

namespace {

using Pair = std::array<float, 2>;

// Runs the few float2 instructions a pixel-size program is made of, with "$sizelog2" given.
// Any other instruction fails the test: the program must stay within what the rule emits.
Pair runPixelSizeProgram(const uint8_t* code, size_t available, Pair sizeLog2)
{
    // Program code is a stream of 16-bit little-endian words. Every index in this function counts
    // words, so index 3 means bytes 6 and 7.
    auto word = [&](size_t index) {
        EXPECT_LT(2 * index + 1, available);
        return uint16_t(code[2 * index] | code[2 * index + 1] << 8);
    };
    // Word 0 holds the number of instructions, and the first instruction starts at word 1.
    const uint16_t count = word(0);
    std::vector<Pair> values;
    size_t at = 1;
    for (uint16_t i = 0; i < count; ++i) {
        // A header packs the opcode in its low six bits, the value type in the next four and, in
        // the top six, the number of words that follow it. For example, 0x0501 is opcode 1, type
        // 4, one following word.
        const uint16_t header = word(at);
        const int opcode = header & 0x3F;
        const size_t following = header >> 10;
        EXPECT_EQ((header >> 6) & 0xF, 5) << "instruction " << i << " is no float2";
        // Operands are numbers of earlier instructions, not addresses. The at() call throws when
        // an instruction refers to itself or to a later one, since that value has not been pushed
        // yet.
        auto operand = [&](size_t k) { return values.at(word(at + 1 + k)); };
        auto lastWord = [&] { return word(at + following); };
        Pair value{};
        switch (opcode) {
        case OpConstant: {
            // The four words of the constant are counted back from the end of the instruction, low
            // half of each float first, so any words ahead of them do not matter.
            uint32_t bits[2] = {uint32_t(word(at + following - 3) | word(at + following - 2) << 16),
                                uint32_t(word(at + following - 1) | word(at + following) << 16)};
            std::memcpy(value.data(), bits, 8);
            break;
        }
        case OpReadBuiltin:
            EXPECT_EQ(lastWord(), 3) << "reads another built-in than $sizelog2";
            value = sizeLog2;
            break;
        case OpSwizzle:
            // Selector 1 takes component 1 first and component 0 second, so a size of (10, 8)
            // becomes (8, 10). This gives a program the other side to subtract from each side.
            EXPECT_EQ(lastWord(), 1);
            value = {operand(0)[1], operand(0)[0]};
            break;
        case OpAdd:
        case OpSubtract:
        case OpMultiply:
        case OpMin:
            for (int c = 0; c < 2; ++c) {
                const float a = operand(0)[c], b = operand(1)[c];
                value[c] = opcode == OpAdd ? a + b : opcode == OpSubtract ? a - b : opcode == OpMultiply ? a * b
                                                                                                        : std::min(a, b);
            }
            break;
        case OpPow2:
            value = {std::exp2(operand(0)[0]), std::exp2(operand(0)[1])};
            break;
        default:
            ADD_FAILURE() << "unexpected opcode " << opcode;
        }
        // Exactly one value is pushed per instruction, even after an unexpected opcode, because
        // operand numbers must keep matching instruction numbers.
        values.push_back(value);
        at += 1 + following;
    }
    EXPECT_FALSE(values.empty());
    // The result of a program is the value of its last instruction.
    return values.empty() ? Pair{} : values.back();
}

class PixelSizeRecords : public AssemblyWriterFixture
{
protected:
    // A blur or warp fed by one uniform, square pixels, written as the only output.
    CompNodeStruct& addSquare(Desc::FiltersEnum kind)
    {
        // The source is added before the filter, so the filter's record comes last in the
        // assembly. The main test relies on that when it takes the last node.
        CompNodeStruct& source = addFilter(Desc::UNIFORM, 100, Grayscale);
        CompNodeStruct& node = addFilter(kind, 1, Grayscale);
        for (const char* input : {"input1", "inputgradient"})
            connect(node, input, source);
        addOutput(node, 7);
        setCached(node, "pixelratio", 1u);
        return node;
    }

    // A program of one constant, as the cook passes leave a dynamic value that reads an input.
    static DynamicProgram constantProgram(const Vec<float, 2>& value, uint32_t inputUid)
    {
        // The program is built in a context of its own, so nothing reported or changed while
        // emitting touches the context of the test.
        CookContext scratch{CookContext::OptionDeterministic, nullptr, {}};
        BytecodeWriter writer(scratch, nullptr, nullptr, nullptr, false);
        emitConstant(writer, value);
        DynamicProgram program;
        writer.finish(program);
        // A constant reads no input, so the uid is added by hand. That is enough to check that the
        // writer keeps the inputs a program lists.
        program.inputs.push_back(inputUid);
        return program;
    }
};

// Each case writes an assembly, reads it back, runs the stored pixel-size program with the size of
// the case and compares the result with the static formula computed here.
TEST_F(PixelSizeRecords, DynamicValuesGiveTheCorrectionOfTheStaticRule)
{
    struct Case
    {
        const char* name;
        Desc::FiltersEnum kind; // warp: the doubled rule
        bool sizeDynamic;
        bool pixelDynamic;
        Vec<float, 2> pixel;
        Pair sizeLog2; // the output size when rendering (also the static one)
    };
    const Case cases[] = {
        {"dynamic size, unit pixel, wide", Desc::BLUR, true, false, {{1.0f, 1.0f}}, {10, 8}},
        {"dynamic size, unit pixel, square", Desc::BLUR, true, false, {{1.0f, 1.0f}}, {9, 9}},
        {"dynamic size, pixel (2, 0.5), tall", Desc::BLUR, true, false, {{2.0f, 0.5f}}, {7, 9}},
        {"dynamic size, doubled, wide", Desc::WARP, true, false, {{1.0f, 1.0f}}, {10, 8}},
        {"dynamic pixel, static wide size", Desc::BLUR, false, true, {{3.0f, 0.5f}}, {10, 8}},
        {"dynamic pixel, static square size", Desc::BLUR, false, true, {{1.0f, 1.0f}}, {8, 8}},
        {"dynamic pixel, doubled, static tall size", Desc::WARP, false, true, {{1.0f, 2.0f}}, {8, 11}},
        {"both dynamic, tall", Desc::BLUR, true, true, {{2.0f, 1.0f}}, {6, 9}},
        {"both dynamic, doubled, wide", Desc::WARP, true, true, {{0.5f, 4.0f}}, {11, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root drops the nodes, outputs and inputs of the previous case. The referenced
        // inputs, version and errors live outside it and are reset one by one.
        root = std::make_unique<GraphStruct>(descriptions->getBaseParameters().get());
        root->url = QStringLiteral("pkg:///test/graph");
        referencedInputs.clear();
        formatVersion.reset();
        context.errors.clear();
        // Both inputs are declared in every case, whether read or not, so the last check can also
        // see that an unread one is dropped.
        addInput(40, 0x200, "pixel");
        addInput(41, 0x20, "size");
        CompNodeStruct& node = addSquare(c.kind);
        const Vec<int, 2> size{{int(c.sizeLog2[0]), int(c.sizeLog2[1])}};
        setCached(node, "outputsize", size);
        // The plain values are cached even when a program is attached to them below.
        setCached(node, "pixelsize", c.pixel);
        if (c.sizeDynamic) {
            DynamicProgram program;
            program.code = std::string("\x01\x00\x00\x00", 4); // never run by this test
            program.inputs.push_back(41);
            (*node.cachedValues)["outputsize"].program = program;
        }
        if (c.pixelDynamic)
            (*node.cachedValues)["pixelsize"].program = constantProgram(c.pixel, 40);

        ASSERT_TRUE(write()) << (errorsAtLevel(2).empty() ? QString() : errorsAtLevel(2).front()).toStdString();
        const std::vector<uint32_t> words = recordOf(node);
        // Code 2 says that the pixel size comes from a program. The static rule uses 1 for two
        // literal floats and 0 for no correction.
        EXPECT_EQ((words.at(0) >> 26) & 3, 2u);
        EXPECT_EQ((words.at(0) >> 16) & 1, c.sizeDynamic ? 1u : 0u);

        // The correction the static rule gives for this size and pixel size.
        const int factor = c.kind == Desc::WARP ? 2 : 1;
        // Only the longer side is scaled down. At 10 x 8 the blur gives x = 2^(8-10) = 0.25 and y
        // = 1, while the doubled rule gives x = 2^-4 = 0.0625. Each factor is then multiplied by
        // the pixel size.
        const Pair expected{std::ldexp(1.0f, std::min(size[1] - size[0], 0) * factor) * c.pixel[0],
                            std::ldexp(1.0f, std::min(size[0] - size[1], 0) * factor) * c.pixel[1]};

        // Header, the inputs (blur one, warp two), the output-size reference when dynamic, then
        // the pixel-size one.
        const Dyx::Vuv::LoadedDefinition& loaded = readBack();
        const auto& nodes = loaded.definition.variants.front().nodes;
        const uint8_t* record = nodes.back();
        // The offset is in bytes, four per word. A warp with a dynamic size has a header, two
        // inputs and the size reference, so its pixel-size reference starts at byte 16.
        const size_t pixelAt = 4 * ((c.kind == Desc::BLUR ? 2 : 3) + (c.sizeDynamic ? 1 : 0));
        uint32_t reference;
        std::memcpy(&reference, record + pixelAt, 4);
        // The reference is an offset from the start of the unpacked data. It has to be checked
        // before it is used to form a pointer.
        ASSERT_LT(reference, loaded.unpacked->size);
        const Pair result = runPixelSizeProgram(loaded.unpacked->data + reference, loaded.unpacked->size - reference,
                                       c.sizeLog2);
        EXPECT_FLOAT_EQ(result[0], expected[0]);
        EXPECT_FLOAT_EQ(result[1], expected[1]);

        // The inputs the programs read stay in the assembly.
        std::vector<uint32_t> kept;
        for (const auto& input : loaded.definition.inputs)
            kept.push_back(input.uid);
        std::vector<uint32_t> wanted;
        // Uid 40 goes first because the comparison is ordered and the inputs were added as 40,
        // then 41.
        if (c.pixelDynamic)
            wanted.push_back(40);
        if (c.sizeDynamic)
            wanted.push_back(41);
        EXPECT_EQ(kept, wanted);
    }
}

TEST_F(PixelSizeRecords, ProgramThatReadsTheSeedMakesTheRecordCarryIt)
{
    CompNodeStruct& node = addSquare(Desc::BLUR);
    DynamicProgram program = constantProgram({{2.0f, 2.0f}}, 40);
    // The flag is set by hand on a constant program, so the seed in the record can only result
    // from the flag and not from an instruction.
    program.flags = DynamicProgram::ReadsRandomSeed;
    program.formatVersion = 6;
    addInput(40, 0x200, "pixel");
    (*node.cachedValues)["pixelsize"].program = program;
    setCached(node, "randomseed", 9u);
    ASSERT_TRUE(write());
    const uint32_t header = recordOf(node).at(0);
    EXPECT_EQ((header >> 26) & 3, 2u);
    EXPECT_NE((header >> 22) & 3, 0u); // the seed value follows the header
    // The version a program asks for becomes the version of the whole assembly when nothing else
    // needs a higher one.
    EXPECT_EQ(readBack().formatVersion, 6u);
}

} // namespace
