// Function-driven parameters, processor nodes, shape lists and FX-map trees, written into
// node records of hand-built graph data. Function programs are run by the interpreter.
#include "linker/api/LinkerRecords.h"
#include "linker/core/LinkFailure.h"
#include "linker/dyncl/shaders/ContainerChecksum.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/passes/PassContext.h"
#include "linker/records/FunctionWriter.h"
#include "linker/records/FxMapTreeRecords.h"
#include "linker/records/NodeWriter.h"
#include "platform/quelm_engine/program/FunctionProgram.h"
#include "package/io/assembly/AssemblyReader.h"
#include "tests/linker/support/SseExecutionHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace Dyx::Linker::Detail;

namespace {

// The platform word NodeFixture links for unless a test names another. Functions then become
// interpreter programs or native code, depending on the option word.
constexpr uint32_t CpuPlatform = 0x13;
// With this option word a function becomes a program piece of its own, which runProgram can
// interpret. With NativeCode it goes into the link's shared code piece instead, and runNative has
// to run it.
constexpr uint64_t ProgramsOnly = 0x1000;
// The host's default option word: native code of the linking machine's best level.
constexpr uint64_t NativeCode = 0x10000;

// Expected floats are compared by bit pattern, so a rounding difference or a wrong zero sign fails
// a test.
uint32_t bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// A graph's data block built word by word; offset 0 stays unused so that 0 means "none".
struct DataBlock
{
    // The filler word takes offset 0, so the first add() returns 4. A 0 in a child or tree slot
    // can then mean "absent" without hiding a real item.
    std::vector<uint32_t> words{0xDEADBEEF};

    // Returns the byte offset of the first word added, not its index, because graph data refers to
    // other data by byte offset. The offset is taken before the insert: with one word present it
    // is 1 * 4 = 4. Items must be added before whatever refers to them, or be patched in later.
    uint32_t add(std::initializer_list<uint32_t> list)
    {
        const uint32_t at = uint32_t(words.size() * 4);
        words.insert(words.end(), list);
        return at;
    }
    uint32_t add(const std::vector<uint32_t>& list)
    {
        const uint32_t at = uint32_t(words.size() * 4);
        words.insert(words.end(), list.begin(), list.end());
        return at;
    }
};

// A packed function returning one float.
std::vector<uint32_t> constantFunction(float value)
{
    return {0x09000001, bits(value)};
}

// A packed function sampling input position `input` as a gray texture at (0.5, 0.5).
std::vector<uint32_t> sampleFunction(uint16_t input)
{
    return {0x11400002, bits(0.5f), bits(0.5f), 0x00000933, input};
}

// One node (node 0 of a graph of 1024) with its function context and record writer.
class NodeFixture
{
public:
    // The block is taken by value, so a test can use one block for several fixtures. The body
    // builds in order of need: options, settings, pass, context, node writer.
    NodeFixture(DataBlock block, uint32_t header, uint32_t platform = CpuPlatform, uint64_t option4 = ProgramsOnly)
        : m_block(std::move(block))
    {
        m_options[4] = option4;
        m_settings.emplace(platform, m_options.data(), nullptr);
        m_pass.emplace(*m_settings, m_values);
        // Points into the fixture's own copy of the words. That vector must not grow or be
        // replaced afterwards, or the writers would read freed memory.
        m_data.data = reinterpret_cast<const uint8_t*>(m_block.words.data());
        m_data.size = m_block.words.size() * 4;
        // The size sets which node numbers are valid. Image inputs start at 0x100, so 300 of them
        // end at 555 and still fit, while the refusal test uses 5000 to fall outside.
        m_pass->nodes.resize(1024);
        // translate() starts reading behind the header word, so the header is supplied here as
        // well. Tests that translate a node pass the same value they stored in the block.
        m_pass->nodes[0].header = header;
        m_context.emplace(0, 0, *m_pass, m_data, m_view, m_variables, 9);
        m_node.emplace(*m_context);
    }

    NodeWriter& node() { return *m_node; }
    DynCl::FunctionContext& context() { return *m_context; }
    PassContext& pass() { return *m_pass; }
    ParamCursor cursor(uint32_t offset) { return m_node->cursorAt(offset); }
    // Translates the node whose header word is at offset.
    void translate(uint32_t offset) { m_node->translate(m_data.data + offset + 4, statistics); }
    // The finished record.
    Piece& finish()
    {
        // The node is finished before the writer is closed, and only then is the record handed
        // out. Call this once, after the last write.
        m_node->finish();
        m_context->writer.close();
        return *m_pass->nodes[0].record;
    }

    // Public so that tests can read the counters that translate() and writeShapeList() update.
    Dyx::Linker::Api::LinkStatistics statistics{};

private:
    // The members stand in order of dependence. Destruction runs in reverse, so the node writer
    // goes before its context, the context before the pass, and the words they read go last.
    DataBlock m_block;
    std::array<uint64_t, 5> m_options{};
    // Optional because the settings can be built only after the constructor body has filled
    // m_options. The pass, context and node writer wait in the same way for the object before
    // them.
    std::optional<LinkSettings> m_settings;
    InputValueTable m_values;
    std::optional<PassContext> m_pass;
    Dyx::Vuv::UnpackedData m_data;
    Dyx::Vuv::AssemblyDefinition m_view;
    VariableTable m_variables;
    std::optional<DynCl::FunctionContext> m_context;
    std::optional<NodeWriter> m_node;
};

std::vector<uint8_t> bytesOf(const Piece& piece)
{
    return std::vector<uint8_t>(piece.data(), piece.data() + piece.length);
}

// Copies with memcpy because a piece's bytes need not be aligned for a 32-bit read. The offset is
// not checked, so offset + 4 must lie within the piece; tests assert the length first where it can
// vary.
uint32_t wordAt(const Piece& piece, uint64_t offset)
{
    uint32_t word;
    std::memcpy(&word, piece.data() + offset, 4);
    return word;
}

// The target of the kind 1 reference at offset of piece, or null.
Piece* referenceAt(const Piece& piece, uint64_t offset)
{
    // Only references of the piece kind hold a Piece pointer in value, so other kinds at the same
    // offset are passed over. Null therefore also tells a test that a slot holds a plain word,
    // such as a code offset.
    for (const PieceRef& ref : piece.refs)
        if (ref.offset == offset && ref.kind == PieceRef::PieceKind)
            return reinterpret_cast<Piece*>(ref.value);
    return nullptr;
}

// Runs a function program piece; the seed the node inherits is inheritedSeed.
Vornik::QuelmCpu::ProgramResult runProgram(const Piece& piece, uint32_t inheritedSeed)
{
    // The program is copied into whole words, since verify() takes words and not bytes.
    std::vector<uint32_t> words(piece.length / 4);
    std::memcpy(words.data(), piece.data(), words.size() * 4);
    std::string error;
    auto program = Vornik::QuelmCpu::FunctionProgram::verify(words, error);
    // An EXPECT and not an ASSERT, because gtest's fatal assertions need a function returning
    // void. A rejected program is recorded as a failure here, and the caller gets a default
    // result.
    EXPECT_TRUE(program) << error;
    Vornik::QuelmCpu::ProgramResult result;
    if (!program)
        return result;
    std::vector<uint32_t> slots(64);
    Vornik::QuelmCpu::ProgramEnvironment env;
    env.slots = slots;
    env.seed = inheritedSeed;
    EXPECT_TRUE(program->run(env, result, error)) << error;
    return result;
}

// Returns the code of the LinkFailure thrown by action, or 0 if it ran through. The text is
// written only on failure, so it stays empty on success. Any other exception passes through and
// fails the test.
int32_t failureCode(const std::function<void()>& action, std::string* text = nullptr)
{
    try {
        action();
    } catch (const LinkFailure& failure) {
        if (text)
            *text = failure.what();
        return failure.code();
    }
    return 0;
}

} // namespace

TEST(FunctionReferences, AFunctionIsWrittenOncePerLinkButSamplingFunctionsAtEveryUse)
{
    DataBlock block;
    const uint32_t constant = block.add(constantFunction(2.5f));
    const uint32_t sampling = block.add(sampleFunction(0));
    // The offsets follow from the words before them: constant is 4, sampling is 4 + 2 * 4 = 12,
    // and refs is 12 + 5 * 4 = 32. The list names each function more than once to show which uses
    // share a piece.
    const uint32_t refs = block.add({constant, constant, sampling, sampling, constant});
    NodeFixture f(block, 29);
    ParamCursor cursor = f.cursor(refs);
    std::array<FunctionPieceRef, 5> written;
    // The cursor moves through the five offsets, one per call. The last call repeats the constant
    // function under another kind, to show that the kind is part of what identifies a shared
    // function.
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = f.node().writeFunctionReference(cursor, i == 4 ? TwoWaySelector : ParameterFunction);
    // Has the same value and kind as written[0] but does not come from the block, so equal content
    // alone must not make the two share a piece.
    const FunctionPieceRef constant25 = f.node().writeConstantFunction(2.5f, ParameterFunction);
    Piece& record = f.finish();

    EXPECT_EQ(written[0].piece, written[1].piece) << "an identical function is shared";
    EXPECT_NE(written[2].piece, written[3].piece) << "a sampling function is written again";
    EXPECT_NE(written[4].piece, written[0].piece) << "the same block for another kind is another function";
    EXPECT_NE(constant25.piece, written[0].piece) << "a constant function is not a block's function";
    for (size_t i = 0; i < written.size(); ++i) {
        // A program is reached through the piece reference, so the word itself is all ones. In
        // native form the same field holds the function's offset in the code piece.
        EXPECT_EQ(written[i].word, 0xFFFFFFFFu);
        // References follow the record's 4-byte header in the order they were written, so
        // reference 2 lies at 4 + 4 * 2 = 12.
        EXPECT_EQ(referenceAt(record, 4 + 4 * i), written[i].piece) << "reference " << i;
    }
    EXPECT_EQ(runProgram(*written[0].piece, 0).values, std::vector<uint32_t>{bits(2.5f)});
}

TEST(FunctionReferences, TheNodesSeedGoesWithTheNextFunctionOnly)
{
    struct SeedCase
    {
        uint32_t seedValue;
        // Decides whether the seed is added or replaces the inherited one, and makes a 0 count as
        // a real seed. With 100 inherited, a seed of 5 gives 105 when false and 5 when true, while
        // 0 gives 100 when false and 0 when true.
        bool seedPending;
        uint32_t kind;
        uint32_t expectedSeed; // the node inherits 100
    };
    const SeedCase cases[] = {
        {0, false, ParameterFunction, 100}, // no seed: nothing written
        {5, false, ParameterFunction, 105}, // ordinary parameters add their seed to the inherited one
        {5, false, ProcessorFunction, 105},
        {5, false, TwoWaySelector, 105}, // an FX-map tree node that inherits adds its seed
        {5, true, TwoWaySelector, 5},    // one that does not replaces the inherited seed
        {0, true, IterationCount, 0},    // by its own, 0 included
    };
    for (const SeedCase& c : cases) {
        // A fresh fixture for each case, since writing a function changes the seed state kept in
        // the context. Constant functions read no graph data, so an empty block is enough.
        NodeFixture f(DataBlock{}, 29);
        f.context().seedValue = c.seedValue;
        f.context().seedPending = c.seedPending;
        const FunctionPieceRef first = f.node().writeConstantFunction(1.0f, c.kind);
        // The function piece is already complete when the call returns, so it can be run before
        // finish().
        EXPECT_EQ(runProgram(*first.piece, 100).seed, c.expectedSeed) << c.seedValue << " " << c.seedPending;
        // The waiting seed lives in the context and not in the writer, so a temporary writer on
        // the same context sees that it has been used up.
        EXPECT_FALSE(FunctionWriter(f.context()).seedWaiting());
        const FunctionPieceRef second = f.node().writeConstantFunction(1.0f, c.kind);
        EXPECT_EQ(runProgram(*second.piece, 100).seed, 100u) << "the seed is consumed by the first function";
        f.finish();
    }
}

namespace {

struct NativeResult
{
    // A fixed 16 words are read back however many the function stores, so compare only the slots
    // it is known to write.
    std::vector<uint32_t> outputs; // the first 16 output words
    uint32_t seed = 0;
};

// Runs the native function at code offset begin (up to end) of the link's code piece; the
// node inherits the seed 100.
NativeResult runNative(PassContext& pass, uint32_t begin, uint32_t end)
{
    // All native functions of a link share one code piece. This lifts the range from begin to end
    // out of it and rebuilds it as standalone code, with the references that fall inside.
    const uint8_t* bytes = pass.codePiece->data();
    std::vector<PieceRef> refs(pass.codePiece->refs.begin(), pass.codePiece->refs.end());
    // The loop below walks the references once alongside the bytes, which works only if they are
    // in offset order. Sorting a copy leaves the piece as it was.
    std::sort(refs.begin(), refs.end(), [](const PieceRef& a, const PieceRef& b) { return a.offset < b.offset; });
    DynCl::X86Code code;
    auto ref = refs.begin();
    for (uint32_t at = begin; at < end; ++at) {
        // Skips references before begin and adds those at the current byte just ahead of that
        // byte. For begin 32 and references at 8 and 40, the first is dropped at 32 and the second
        // is added when the loop reaches 40.
        for (; ref != refs.end() && ref->offset <= at; ++ref)
            if (ref->offset == at)
                code.addReference(uint32_t(ref->kind), ref->value);
        code.put8(bytes[at]);
    }
    DynCl::SseExecutable function(code, pass.compileUnit.constants, DynCl::SseSlotLayout{});
    DynCl::SseRunMemory memory;
    // The inherited seed is set in all four lanes, and the result below is read from lane 0.
    memory.setSeed({100, 100, 100, 100});
    // Only the low byte of the code generation level is passed, so the harness runs the code at
    // the level it was generated for.
    const DynCl::SseCallReport report = function.call(pass.settings->codeGenLevel() & 0xFF, memory);
    // A function can return the right values and still break its caller, so the saved registers
    // and the stack balance are checked on every run.
    EXPECT_TRUE(report.calleeSavedIntact && report.stackBalanced) << report.problems;
    NativeResult result;
    for (uint32_t i = 0; i < 16; ++i)
        result.outputs.push_back(memory.outputWord(i));
    result.seed = memory.seed()[0];
    return result;
}

} // namespace

TEST(FunctionReferences, NativeCodeStartsOn16BytesAndTakesSeedsAsProgramsDo)
{
    // No expected seed is listed here. Each case is first run as a program, and that result is
    // what the native code has to match.
    struct SeedCase
    {
        uint32_t seedValue;
        bool seedPending;
        uint32_t kind;
    };
    const SeedCase cases[] = {
        {0, false, ParameterFunction}, {5, false, ParameterFunction}, {5, false, ProcessorFunction},
        {5, false, TwoWaySelector},    {5, true, TwoWaySelector},     {0, true, IterationCount},
    };
    for (const SeedCase& c : cases) {
        // Kept outside the inner block because the program fixture ends there, before the native
        // fixture for the same case is built.
        uint32_t programSeed = 0;
        {
            NodeFixture f(DataBlock{}, 29);
            f.context().seedValue = c.seedValue;
            f.context().seedPending = c.seedPending;
            programSeed = runProgram(*f.node().writeConstantFunction(1.5f, c.kind).piece, 100).seed;
            f.finish();
        }
        NodeFixture f(DataBlock{}, 29, CpuPlatform, NativeCode);
        f.context().seedValue = c.seedValue;
        f.context().seedPending = c.seedPending;
        const FunctionPieceRef first = f.node().writeConstantFunction(1.5f, c.kind);
        // Besides being a second function, this one marks where the first ends: runNative gets the
        // range from first.word to second.word, with any padding between them.
        const FunctionPieceRef second = f.node().writeConstantFunction(2.5f, c.kind);
        f.finish();
        // Both references name the link's one code piece, so only the word tells the functions
        // apart.
        ASSERT_EQ(first.piece, f.pass().codePiece);
        ASSERT_EQ(second.piece, f.pass().codePiece);
        EXPECT_EQ(first.word % 16, 0u);
        EXPECT_EQ(second.word % 16, 0u);
        // The end of the code is padded too, so whatever is appended next starts on a 16-byte
        // boundary.
        EXPECT_EQ(f.pass().codeWriter.position() % 16, 0u);
        // Fatal, because runNative needs a begin below its end to have any code to run.
        ASSERT_LT(first.word, second.word);
        const NativeResult result = runNative(f.pass(), first.word, second.word);
        EXPECT_EQ(result.outputs[0], bits(1.5f));
        EXPECT_EQ(result.seed, programSeed) << "native and program seeds agree: " << c.seedValue << " " << c.seedPending
                                     << " kind " << c.kind;
    }
}

TEST(FunctionReferences, DamagedFunctionDataEndsTheLink)
{
    DataBlock block;
    const uint32_t truncated = block.add({0x09000003}); // three rows announced, none there
    // Two kinds of damage: an offset to a function cut short, and an offset far beyond the 16
    // bytes of this block. The loop picks one by starting the cursor at refs or at refs + 4.
    const uint32_t refs = block.add({truncated, 0x00FFFFF0});
    for (int which = 0; which < 2; ++which) {
        // Each case gets its own fixture, because a failure stops the writer partway. The record
        // is never finished here.
        NodeFixture f(block, 29);
        ParamCursor cursor = f.cursor(refs + 4 * which);
        std::string text;
        EXPECT_EQ(failureCode([&] { f.node().writeFunctionReference(cursor, ParameterFunction); }, &text),
                  Dyx::Vuv::CorruptAssembly)
            << which;
        // The message has to name the node, so that a user can find the damaged place in the
        // graph.
        EXPECT_NE(text.find("Corrupt assembly file: node 0"), std::string::npos) << text;
    }
}

TEST(FunctionReferences, NativeCodeForArmHostsIsNeonCode)
{
    DataBlock block;
    // The inner add() runs first, so the function lies at 4 and the list holding its offset at 12.
    const uint32_t refs = block.add({block.add(constantFunction(1.0f))});
    NodeFixture f(block, 29, 22, NativeCode);
    ParamCursor cursor = f.cursor(refs);
    const FunctionPieceRef function = f.node().writeFunctionReference(cursor, ParameterFunction);
    f.finish();
    ASSERT_EQ(function.piece, f.pass().codePiece);
    EXPECT_EQ(function.word % 16, 0u);
    EXPECT_EQ(f.pass().codeWriter.position() % 16, 0u);
    // The constant 1 (built-in row 5) stored to output lane 0, then the return; zero padding.
    std::vector<uint32_t> words;
    // Reads up to the writer's position and not just to the return, so the padding is compared as
    // well: three instructions take 12 bytes and one zero word fills up to 16.
    for (uint64_t at = function.word; at + 4 <= f.pass().codeWriter.position(); at += 4)
        words.push_back(wordAt(*f.pass().codePiece, at));
    // The load takes its value from byte 112 of the constant record, which is where row 5 lies: 32
    // + 16 * 5. Moving the rows of that record would change this instruction.
    EXPECT_EQ(words, (std::vector<uint32_t>{0xBD407000, 0xBD002020, 0xD65F03C0, 0}));
}

TEST(ShapeLists, EveryItemKindIsWrittenInTheEngineForm)
{
    DataBlock block;
    // In each item's first word the low three bits are the kind, and the bits above hold a count
    // or packed bytes, depending on the kind. The list has kinds 1 and 3 to 7, then a zero word
    // that ends it.
    const uint32_t list = block.add({
        (1u << 3) | 1,
        0xFFFF0000,                                       // one point run of one point
        (0x12u << 19) | (0x34u << 11) | (0x56u << 3) | 3, // three bytes
        (3u << 3) | 4,
        0x44332211,
        0x00006655,
        0x0A090807,
        0x00000C0B,
        0x11100F0E,
        0x00001312, // three entries
        (0x7Fu << 6) | (5u << 3) | 5,
        1,
        2,
        3, // three values
        (0x02u << 6) | (1u << 3) | 6,
        1,
        2,
        3,
        4,
        5,
        6,
        7,
        8,
        9,
        10,
        11, // eleven values
        7,  // skipped
        0,
    });
    NodeFixture f(block, 10);
    ParamCursor cursor = f.cursor(list);
    Piece& piece = f.node().writeShapeList(cursor, f.statistics);
    f.finish();

    std::vector<uint8_t> expected;
    // Appends a word with its lowest byte first, so the expected bytes do not depend on the
    // machine that builds them.
    auto word = [&expected](uint32_t w) {
        for (int i = 0; i < 4; ++i)
            expected.push_back(uint8_t(w >> (8 * i)));
    };
    word(1);
    word(1);
    word(bits(0.0f));
    // The point's 16-bit halves are scaled by a factor close to 1 / 65535, so 0 stays 0 and 65535
    // comes out as 1 after rounding. The factor is given by its bits so that the product matches
    // exactly.
    word(bits(65535.0f * std::bit_cast<float>(0x37800080u)));
    // Kind 3 keeps its size. The packed word is spread into bytes, with the kind first and then
    // the three values from the lowest bits up.
    expected.insert(expected.end(), {3, 0x56, 0x34, 0x12});
    word(4);
    word(3);
    // Each entry takes two words in the source but only six bytes here, because the upper half of
    // its second word is dropped. Three entries make 18 bytes, and two zeros bring the item back
    // to a multiple of four.
    expected.insert(expected.end(), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                                     0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0, 0});
    // The packed first word is split into bytes: the kind, then the value from bit 6 up, then bits
    // 3 to 5, then a zero. Kind 6 below follows the same pattern.
    expected.insert(expected.end(), {5, 0x7F, 5, 0});
    word(1);
    word(2);
    word(3);
    expected.insert(expected.end(), {6, 0x02, 1, 0});
    for (uint32_t value = 1; value <= 11; ++value)
        word(value);
    // The list closes with eight zero bytes. The kind 7 word in front of the end leaves nothing
    // behind.
    expected.insert(expected.end(), 8, 0);
    EXPECT_EQ(bytesOf(piece), expected);
    // Only the single point of the kind 1 item is counted, not the entries or values of the other
    // kinds.
    EXPECT_EQ(f.statistics.counters[4], 1) << "shape points";
}

TEST(ProcessorNodes, AValueProcessorNamesTheInputsItsFunctionSamples)
{
    DataBlock block;
    const uint32_t function = block.add(sampleFunction(1));
    // Kind 40, H16 clear, H20-21 = 2; P: two inputs, output type 1.
    const uint32_t node = block.add({40u | (2u << 20), 2u | (1u << 16), 7, 9, function});
    NodeFixture f(block, 40u | (2u << 20));
    f.translate(node);
    Piece& record = f.finish();

    EXPECT_EQ(record.length, 16u);
    // The value 2 from header bits 20 and 21 moves to bits 2 and 3 of the flags byte, which gives
    // 0x08. The low bit says that a list of sampled inputs follows.
    EXPECT_EQ(record.data()[2], 0x08 | 0x1) << "flags byte A: H20-21 and the sampled inputs";
    EXPECT_EQ(record.data()[3], 1 << 5) << "flags byte B: the output type";
    EXPECT_NE(referenceAt(record, 4), nullptr) << "the function's program";
    EXPECT_EQ(wordAt(record, 8), 1u) << "one sampled input";
    // Node 7 is declared as an input too, but the function never samples it, so it must not become
    // a dependency.
    ASSERT_EQ(f.pass().nodeScratch.dependencies.size(), 1u);
    EXPECT_EQ(f.pass().nodeScratch.dependencies[0], 9u) << "input position 1 is node 9";
    EXPECT_EQ(f.statistics.counters[1], 1) << "processor nodes";
}

TEST(ProcessorNodes, TheNodesOwnSeedFollowsTheBodyInAFunctionOfItsOwn)
{
    DataBlock block;
    const uint32_t function = block.add(constantFunction(0.75f));
    // Kind 41, constant seed 5 (H22-23 = 1), a pixel processor without inputs.
    const uint32_t header = 41u | (1u << 22);
    // The seed stands before the function's offset in the graph data. In the record the order is
    // reversed: body at 4, seed function at 8.
    const uint32_t node = block.add({header, 0, 5, function});
    NodeFixture f(block, header);
    f.translate(node);
    Piece& record = f.finish();

    EXPECT_EQ(record.length, 12u);
    EXPECT_EQ(record.data()[2], 0x2) << "flags byte A: the seed follows";
    Piece* body = referenceAt(record, 4);
    Piece* seed = referenceAt(record, 8);
    ASSERT_TRUE(body && seed);
    const Vornik::QuelmCpu::ProgramResult bodyRun = runProgram(*body, 100);
    EXPECT_EQ(bodyRun.values, std::vector<uint32_t>{bits(0.75f)});
    EXPECT_EQ(bodyRun.seed, 100u) << "the body does not take the node's seed";
    // The seed function adds to what the node inherits, 100 + 5, while the body above still
    // returns the inherited 100.
    EXPECT_EQ(runProgram(*seed, 100).seed, 105u);
}

TEST(ProcessorNodes, PixelProcessorsOnGpuPlatformsAreShaderBlobs)
{
    struct PlatformCase
    {
        uint32_t platform;
        const char* text; // empty: written as a piece reference (shader blob or function)
    };
    const PlatformCase cases[] = {
        {11, ""}, // a Direct3D shader blob
        {12, ""}, // GLSL, OpenGL 3 form
        {2, ""},  // GLSL, Vulkan form (Metal)
        {CpuPlatform, ""},
    };
    DataBlock block;
    const uint32_t function = block.add(constantFunction(0.25f));
    const uint32_t node = block.add({41, 0, function});
    for (const PlatformCase& c : cases) {
        NodeFixture f(block, 41, c.platform);
        std::string text;
        const int32_t code = failureCode([&] { f.translate(node); }, &text);
        // An empty text means that translation must succeed and leave a piece reference at offset
        // 4. Otherwise the link must stop with a message containing the text.
        if (*c.text == 0) {
            EXPECT_EQ(code, 0) << text;
            EXPECT_NE(referenceAt(f.finish(), 4), nullptr);
        } else {
            EXPECT_EQ(code, LinkIncomplete);
            EXPECT_NE(text.find(c.text), std::string::npos) << text;
        }
    }
}

TEST(ProcessorNodes, APixelProcessorOnDirect3DHoldsItsShaderBlob)
{
    DataBlock block;
    const uint32_t function = block.add(sampleFunction(1));
    // Kind 41, a pixel processor of two inputs (nodes 7 and 9), sampling input position 1.
    const uint32_t node = block.add({41, 2u, 7, 9, function});
    NodeFixture f(block, 41, 11);
    f.translate(node);
    Piece& record = f.finish();

    EXPECT_EQ(record.length, 16u);
    EXPECT_EQ(record.data()[2], 0x1) << "flags byte A: the sampled inputs";
    const Piece* blob = referenceAt(record, 4);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(wordAt(record, 8), 1u) << "one sampled input";
    ASSERT_EQ(f.pass().nodeScratch.dependencies.size(), 1u);
    EXPECT_EQ(f.pass().nodeScratch.dependencies[0], 9u);

    ASSERT_GE(blob->length, 12u);
    EXPECT_EQ(wordAt(*blob, 0), 1u) << "nearest tiled sampling";
    // The blob is a 12-byte prefix followed by the container, and the last prefix word is the
    // container's size.
    const uint32_t containerSize = wordAt(*blob, 8);
    ASSERT_EQ(blob->length, 12u + containerSize) << "no cb0 slots, no slot map";
    EXPECT_EQ(wordAt(*blob, 12), 0x43425844u) << "DXBC";
    uint8_t checksum[16];
    // The checksum lies at bytes 4 to 19 of the container and covers everything behind itself.
    // With the prefix that puts it at blob offset 16 and the hashed data at 12 + 20 = 32, for
    // containerSize - 20 bytes.
    DynCl::containerChecksum(checksum, blob->data() + 32, containerSize - 20);
    EXPECT_EQ(0, std::memcmp(checksum, blob->data() + 16, 16));
    // One texture and one sampler declared: dcl_resource t0 precedes the instructions.
    bool declaresTexture = false;
    // A declaration can start at any word, so the scan goes word by word. Requiring 16 bytes from
    // each position keeps the read at at + 8 inside the blob.
    for (uint64_t at = 176; at + 16 <= blob->length; at += 4)
        declaresTexture |= wordAt(*blob, at) == 0x04001858 && wordAt(*blob, at + 8) == 0;
    EXPECT_TRUE(declaresTexture);
}

// The GLSL blob in the form of the platform, then in the same piece the reference to the
// function as a program (code generation is off).
TEST(ProcessorNodes, APixelProcessorOnGlslPlatformsHoldsItsBlobAndFunction)
{
    DataBlock block;
    const uint32_t function = block.add(sampleFunction(1));
    const uint32_t node = block.add({41, 2u, 7, 9, function});
    for (const auto& [platform, version] : {std::pair{12u, "#version 330\n"}, std::pair{18u, "#version 450\n"}}) {
        NodeFixture f(block, 41, platform);
        f.translate(node);
        Piece& record = f.finish();
        EXPECT_EQ(record.data()[2], 0x1) << "flags byte A: the sampled inputs";
        const Piece* blob = referenceAt(record, 4);
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(wordAt(*blob, 8), 1u) << "one sampler";
        // On platform 18 another 12 bytes stand before the source text. The length and the digest
        // still count from 32 on both platforms, so those bytes are covered by the digest.
        const uint64_t text = platform == 12 ? 32 : 44;
        // The version line is 13 characters long, so this has to hold before the string is built
        // from the blob.
        ASSERT_GT(blob->length, text + 13);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob->data()) + text, 13), version);
        const uint32_t length = wordAt(*blob, 28);
        // The text is padded to whole words with at least one extra byte, so a length of 8 takes
        // 12 bytes and so does a length of 10. The digest covers the padding as well.
        const uint64_t padded = 32 + (length / 4 + 1) * 4;
        uint8_t digest[16];
        DynCl::containerChecksum(digest, blob->data() + 32, uint32_t(padded - 32));
        EXPECT_EQ(0, std::memcmp(digest, blob->data() + 12, 16));
        // Behind the slot map and the sampler words: the function's program.
        const uint64_t function = padded + 4 * (uint64_t(wordAt(*blob, 4)) + wordAt(*blob, 8));
        // The words at 4 and 8 count the slot map and sampler words behind the text. The function
        // reference comes after both and is the last word of the blob.
        ASSERT_EQ(blob->length, function + 4);
        EXPECT_NE(referenceAt(*blob, function), nullptr) << "the function as a program";
    }
}

namespace {

// Tree-node words of a quadrant without parameters: bit 3 set (no pending seed).
constexpr uint32_t QuadrantLeaf = 8;
// The child layout starts at bit 16 of a quadrant's word. With this value four child offsets
// follow, and a 0 among them is an absent child.
constexpr uint32_t FourChildren = 1u << 16;

uint32_t imageQuadrant(uint32_t index)
{
    // The shape bits 6 and 7 hold 2 for an image, and the image index starts at bit 8: index 5
    // gives 0x588. An index of 256 or more would run into the child bits at 16.
    return QuadrantLeaf | (2u << 6) | (index << 8);
}

// An FX-map node (kind 8) of `images` image inputs (nodes 0x100 + i) over the tree at root.
uint32_t fxMapNode(DataBlock& block, uint32_t root, uint32_t images)
{
    // The header is fixed to kind 8, so a test that needs another header has to overwrite the
    // first word. The image count goes in from bit 10 and the tree's root offset follows.
    std::vector<uint32_t> words{8, images << 10, root};
    for (uint32_t i = 0; i < images; ++i)
        words.push_back(0x100 + i);
    return block.add(words);
}

} // namespace

TEST(FxMapTrees, SharedSubtreesAreWrittenOnceAndUsedImagesRenumbered)
{
    DataBlock block;
    // Subtrees are added before the root, because the root's words need their offsets. The root
    // names this one twice, as its first and third child.
    const uint32_t five = block.add({imageQuadrant(5)});
    const uint32_t two = block.add({imageQuadrant(2)});
    const uint32_t root = block.add({QuadrantLeaf | FourChildren, five, two, five, 0});
    const uint32_t node = fxMapNode(block, root, 6);
    NodeFixture f(block, 8, CpuPlatform, NativeCode);
    f.translate(node);
    Piece& record = f.finish();

    Piece* rootPiece = referenceAt(record, 8);
    ASSERT_NE(rootPiece, nullptr);
    // In a quadrant's piece the parameter block stands at 4 and the children from 8 on, four bytes
    // each.
    Piece* first = referenceAt(*rootPiece, 8);
    Piece* second = referenceAt(*rootPiece, 12);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(referenceAt(*rootPiece, 16), first) << "the shared subtree is written once";
    EXPECT_EQ(wordAt(*rootPiece, 20), 0u) << "an absent child";
    EXPECT_EQ(first->data()[3], 0) << "image 5, first used, becomes 0";
    EXPECT_EQ(second->data()[3], 1) << "image 2 becomes 1";
    EXPECT_TRUE(first->refs.size() == 1 && second->refs.size() == 1) << "only the parameter blocks stay referenced";
    EXPECT_EQ(f.pass().nodeScratch.imageInputs, (std::vector<uint32_t>{5, 2}));
    EXPECT_EQ(record.data()[6] | record.data()[7] << 8, 2) << "two image inputs kept";
    // Dependencies follow the new numbering: image 5 is now first, so its node 0x100 + 5 comes
    // before 0x102.
    EXPECT_EQ(f.pass().nodeScratch.dependencies, (std::vector<uint32_t>{0x105, 0x102}));
    EXPECT_EQ(f.pass().nodes[0].flags & 0x4, 0x4u);
}

TEST(FxMapTrees, MoreThan255ImagesAreAllKeptInTheirOrder)
{
    DataBlock block;
    const uint32_t root = block.add({imageQuadrant(7)});
    const uint32_t node = fxMapNode(block, root, 300);
    NodeFixture f(block, 8, CpuPlatform, NativeCode);
    f.translate(node);
    Piece& record = f.finish();
    const std::vector<uint32_t>& kept = f.pass().nodeScratch.imageInputs;
    // The image index in a quadrant is a single byte. With 300 images the list is kept whole,
    // although the tree uses only image 7, and nothing is renumbered.
    ASSERT_EQ(kept.size(), 300u);
    EXPECT_EQ(kept[299], 299u);
    EXPECT_EQ(referenceAt(record, 8)->data()[3], 7) << "the index byte stays as it is";
}

TEST(FxMapTrees, QuadrantConstantsFormTheEngineBlock)
{
    DataBlock block;
    // Quadrant: gray value (mode 1), pattern size (mode 1) and rotation (mode 1), no seed.
    const uint32_t parameters = block.add({bits(0.5f), bits(2.0f), bits(-3.0f), bits(0.25f)});
    const uint32_t root = block.add({QuadrantLeaf | (1u << 19) | (1u << 25) | (1u << 27), parameters});
    const uint32_t node = fxMapNode(block, root, 0);
    NodeFixture f(block, 8, CpuPlatform, NativeCode);
    f.translate(node);
    Piece* quadrant = referenceAt(f.finish(), 8);
    ASSERT_NE(quadrant, nullptr);
    EXPECT_EQ(quadrant->data()[0], 16 | 4) << "shaped, constant form";
    Piece* constants = referenceAt(*quadrant, 4);
    ASSERT_NE(constants, nullptr);
    ASSERT_EQ(constants->length, 64u);
    // Slot 3 is the gray value, slots 8 to 10 are the pattern size and rotation as given, and
    // slots 4 and 5 are the extent after rotation. A quarter turn swaps 2 by -3 and drops the
    // sign, which gives 3 by 2.
    const std::array<float, 16> expected{1, 1, 1, 0.5f, 3, 2, 0, 0, 2, -3, 0.25f, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(wordAt(*constants, 4 * i), bits(expected[i])) << "word " << i;
}

TEST(FxMapTrees, ADynamicQuadrantIsCompiledWithEveryParameterInItsSlot)
{
    DataBlock block;
    // One parameter given by a function is enough to compile the whole quadrant. The constant size
    // and rotation then become stores in the same native function.
    const uint32_t gray = block.add(constantFunction(0.25f));
    // Gray value by a function (mode 2), pattern size (mode 1) and rotation (mode 1).
    const uint32_t parameters = block.add({gray, bits(2.0f), bits(3.0f), bits(0.25f)});
    const uint32_t root = block.add({QuadrantLeaf | (2u << 19) | (1u << 25) | (1u << 27), parameters});
    const uint32_t node = fxMapNode(block, root, 0);
    NodeFixture f(block, 8, CpuPlatform, NativeCode);
    f.translate(node);
    Piece* quadrant = referenceAt(f.finish(), 8);
    ASSERT_NE(quadrant, nullptr);
    EXPECT_EQ(quadrant->data()[0], 16 | 8) << "shaped, native form";
    EXPECT_EQ(referenceAt(*quadrant, 4), nullptr) << "the slot holds a code offset";
    const uint32_t code = wordAt(*quadrant, 4);
    EXPECT_EQ(code % 16, 0u);
    // The quadrant's function is the last one in the code piece, so the writer's position serves
    // as its end.
    const NativeResult result = runNative(f.pass(), code, uint32_t(f.pass().codeWriter.position()));
    // The slots are those of the constant form, so the engine can read both in the same way. The
    // sixteenth output word is not compared.
    const std::array<float, 15> expected{1, 1, 1, 0.25f, 3, 2, 0, 0, 2, 3, 0.25f, 0, 0, 0, 0};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(result.outputs[i], bits(expected[i])) << "slot " << i;
}

TEST(FxMapTrees, AQuadrantsProgramFormCarriesItsSeedInItsFirstFunction)
{
    struct ProgramFormCase
    {
        uint32_t modes;                    // quadrant bits 19-30
        std::vector<uint32_t> parameters;  // after the seed word; F_ marks the function
        uint8_t form, parameterFlags;
        uint32_t blockBytes;
        float value;                       // of the function that carries the seed
    };
    // Stands in the table for the function's offset, which is known only once the block has been
    // built. The loop below replaces it.
    const uint32_t F_ = 0xF0F0F0F0;
    const ProgramFormCase cases[] = {
        // Gray value by a function, branch offset constant: the function takes the seed.
        {(2u << 19) | (1u << 21), {F_, bits(0.5f), bits(0.25f)}, (2 << 2) | 1, 0, 12, 0.125f},
        // Nothing dynamic: the supplement value becomes a constant function for the seed.
        {1u << 29, {bits(0.75f)}, 0, 2, 4, 0.75f},
    };
    for (const ProgramFormCase& c : cases) {
        DataBlock block;
        const uint32_t function = block.add(constantFunction(0.125f));
        // The seed 7 goes in front of the listed parameters, since the quadrant reads its seed
        // first.
        std::vector<uint32_t> parameters{7};
        for (uint32_t word : c.parameters)
            parameters.push_back(word == F_ ? function : word);
        const uint32_t values = block.add(parameters);
        // Not inherited (bit 3 clear), constant seed in the block (bits 4-5 = 1), a pattern shape.
        const uint32_t root = block.add({0x10 | (1u << 6) | c.modes, values});
        const uint32_t node = fxMapNode(block, root, 0);
        // The default option word is used, so functions are programs and the quadrant keeps its
        // parameters in program form.
        NodeFixture f(block, 8);
        f.translate(node);
        Piece* quadrant = referenceAt(f.finish(), 8);
        ASSERT_NE(quadrant, nullptr);
        EXPECT_EQ(quadrant->data()[0], c.form);
        EXPECT_EQ(quadrant->data()[1], c.parameterFlags);
        EXPECT_EQ(quadrant->data()[2], 8 | 4 | 1) << "no children, the seed went into a function, a shape";
        Piece* parameterBlock = referenceAt(*quadrant, 4);
        ASSERT_NE(parameterBlock, nullptr);
        EXPECT_EQ(parameterBlock->length, c.blockBytes);
        // The parameter that carries the seed comes first in the block in both cases. In the
        // second case a plain constant had to be turned into a function, because a constant has no
        // way to set a seed.
        Piece* carrier = referenceAt(*parameterBlock, 0);
        ASSERT_NE(carrier, nullptr);
        const Vornik::QuelmCpu::ProgramResult run = runProgram(*carrier, 100);
        EXPECT_EQ(run.values, std::vector<uint32_t>{bits(c.value)});
        // The result is 7 and not 107, since bit 3 of the root is clear and the seed replaces the
        // inherited 100.
        EXPECT_EQ(run.seed, 7u) << "the seed of a node that does not inherit replaces the inherited one";
    }
}

TEST(FxMapTrees, SwitchesAndIterationsTakeTheirSelectorsAsFunctions)
{
    DataBlock block;
    const uint32_t leaf = block.add({QuadrantLeaf});
    const uint32_t noWays = block.add({2 | 8});
    // The count is stored from bit 8 up and is 300 here, just past what one byte can hold. In the
    // next node bit 7 is set instead, and the count comes from a function.
    const uint32_t iteration = block.add({3 | 8 | (300u << 8), leaf});
    const uint32_t countFunction = block.add(constantFunction(6.0f));
    const uint32_t dynamicIteration = block.add({3 | 8 | 0x80 | (1u << 8), countFunction, leaf});
    const uint32_t root = block.add({QuadrantLeaf | FourChildren, noWays, iteration, dynamicIteration, 0});
    const uint32_t node = fxMapNode(block, root, 0);
    NodeFixture f(block, 8);
    f.translate(node);
    Piece* rootPiece = referenceAt(f.finish(), 8);
    ASSERT_NE(rootPiece, nullptr);

    Piece* nWay = referenceAt(*rootPiece, 8);
    ASSERT_NE(nWay, nullptr);
    EXPECT_EQ(nWay->length, 8u) << "no ways: the header and the selector only";
    EXPECT_EQ(wordAt(*nWay, 0), 64u);
    ASSERT_NE(referenceAt(*nWay, 4), nullptr);
    // With no ways to choose from, a constant function returning 0 is written as the selector, so
    // the slot is still filled.
    EXPECT_EQ(runProgram(*referenceAt(*nWay, 4), 0).values, std::vector<uint32_t>{bits(0.0f)});

    Piece* repeat = referenceAt(*rootPiece, 12);
    ASSERT_NE(repeat, nullptr);
    EXPECT_EQ(wordAt(*repeat, 0), 112u) << "a count of 256 or more is a function";
    EXPECT_NE(referenceAt(*repeat, 8), nullptr) << "the child";
    EXPECT_EQ(wordAt(*repeat, 4), 0u) << "no second child";
    ASSERT_NE(referenceAt(*repeat, 12), nullptr);
    EXPECT_EQ(runProgram(*referenceAt(*repeat, 12), 0).values, std::vector<uint32_t>{bits(300.0f)});

    Piece* dynamic = referenceAt(*rootPiece, 16);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(wordAt(*dynamic, 0), 112u) << "a count given by a function";
    // Both iterations name the same leaf in the graph data, so subtrees are shared across
    // different parents and not only among the children of one quadrant.
    EXPECT_EQ(referenceAt(*dynamic, 8), referenceAt(*repeat, 8)) << "the shared leaf";
    ASSERT_NE(referenceAt(*dynamic, 12), nullptr);
    EXPECT_EQ(runProgram(*referenceAt(*dynamic, 12), 0).values, std::vector<uint32_t>{bits(6.0f)});
}

TEST(FxMapTrees, TheNodesOwnSeedRidesOnItsHurstValue)
{
    DataBlock block;
    // Constant seed 9 (H22-23 = 1), no tree, hurst 0.6 (P bits 2-3 = 1).
    const uint32_t header = 8u | (1u << 22);
    // Behind the header come the parameter word, a tree offset of 0 for no tree, the seed 9 and
    // the hurst value.
    const uint32_t node = block.add({header, 1u << 2, 0, 9, bits(0.6f)});
    NodeFixture f(block, header);
    f.translate(node);
    Piece& record = f.finish();
    EXPECT_EQ(record.length, 16u);
    // The constant hurst, mode 1 in the graph data, has become mode 2 in the record. It now sits
    // in a function that also adds the node's seed, 100 + 9.
    EXPECT_EQ(record.data()[3], 2 << 6) << "hurst became a function";
    Piece* hurst = referenceAt(record, 12);
    ASSERT_NE(hurst, nullptr);
    const Vornik::QuelmCpu::ProgramResult run = runProgram(*hurst, 100);
    EXPECT_EQ(run.values, std::vector<uint32_t>{bits(0.6f)});
    EXPECT_EQ(run.seed, 109u);
}

TEST(FxMapTrees, DamagedOrUnsupportedTreesAreRefusedByName)
{
    struct RefusedTree
    {
        const char* text;
        int32_t code;
        uint32_t header; // of the FX-map node
        // Builds the tree in an empty block when the case runs, since each tree needs offsets that
        // exist only after its words have been added.
        std::function<uint32_t(DataBlock&)> build; // returns the node's offset
    };
    const RefusedTree cases[] = {
        {"contains itself", Dyx::Vuv::CorruptAssembly, 8,
         [](DataBlock& block) {
             const uint32_t root = block.add({QuadrantLeaf | (2u << 16), 0});
             // The child slot can be filled only once the root's own offset is known. Offsets
             // count bytes, so the root at 4 is word 1 and its child slot is word 2. Translation
             // must notice the loop, or it would follow the tree without end.
             block.words[root / 4 + 1] = root;
             return fxMapNode(block, root, 0);
         }},
        {"names node 5000 of 1024", Dyx::Vuv::CorruptAssembly, 8,
         [](DataBlock& block) { return block.add({8, 1u << 10, block.add({imageQuadrant(0)}), 5000}); }},
        {"unknown kind 5", Dyx::Vuv::CorruptAssembly, 8,
         [](DataBlock& block) { return fxMapNode(block, block.add({5 | 8}), 0); }},
        {"colour given as bytes has no native form", LinkIncomplete, 9,
         [](DataBlock& block) {
             // This tree is well formed, so the code is LinkIncomplete and not CorruptAssembly. It
             // relies on the header 9 of this case and on the native code option set below.
             const uint32_t bytes = block.add({0x80402010});
             return fxMapNode(block, block.add({QuadrantLeaf | (1u << 6) | (3u << 19), bytes}), 0);
         }},
    };
    for (const RefusedTree& c : cases) {
        DataBlock block;
        const uint32_t node = c.build(block);
        // Most builders use fxMapNode, which writes header 8, so the case's own header is put in
        // its place. It must equal the one given to the fixture.
        block.words[node / 4] = c.header;
        NodeFixture f(block, c.header, CpuPlatform, NativeCode);
        std::string text;
        EXPECT_EQ(failureCode([&] { f.translate(node); }, &text), c.code) << c.text;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
}

TEST(FxMapTrees, RotatedExtentSwapsOnQuarterTurnsAndBoundsOtherAngles)
{
    struct ExtentCase
    {
        float w, h, turns, x, y;
    };
    const float diagonal = std::sqrt(2.0f);
    // The angle is in whole turns, so -0.75 is the same as 0.25 and swaps the sides. A negative
    // size still gives a positive extent. At 0.125 a unit square needs cos 45° + sin 45° = 1.4142
    // on each axis.
    const ExtentCase cases[] = {
        {2, 3, 0, 2, 3},       {2, -3, 0.5f, 2, 3}, {2, 3, 0.25f, 3, 2},
        {2, 3, -0.75f, 3, 2},  {1, 1, 0.125f, diagonal, diagonal},
    };
    for (const ExtentCase& c : cases) {
        const PatternExtent extent = rotatedExtent(c.w, c.h, c.turns);
        // A tolerance is needed because the extent at other angles comes from rounded float
        // arithmetic.
        EXPECT_NEAR(extent.x, c.x, 1e-6f) << c.turns;
        EXPECT_NEAR(extent.y, c.y, 1e-6f) << c.turns;
    }
}
