// NEON code run under qemu-aarch64 against the SSE code of the same functions, run natively
// in the execution harness: outputs, seed and slot block agree bit for bit (NaNs of any
// payload count as equal). Arithmetic, the math expansions, loops, branches with variable
// writes and random draws, every random generator, sampling of every texel format and
// filter, and register pressure with and without a loop. Needs qemu-aarch64 (Debian
// qemu-user) and aarch64-linux-gnu-gcc (gcc-aarch64-linux-gnu, with libc6-dev-arm64-cross);
// skipped without them, failed without them under CI.

#include "tests/linker/support/FunctionBlockBuilder.h"
#include "tests/linker/support/FunctionBlocks.h"
#include "tests/linker/support/SseExecutionHarness.h"
#include "tests/linker/support/SseTestFunction.h"
#include "tests/support/SharedInputs.h"

#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/ConstantPool.h"
#include "linker/dyncl/neon/NeonCodeGeneration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {
namespace {

using LinkerTest::FunctionBlockBuilder;

// Compiles one build callback for both back ends, runs the SSE code at once and records what the
// NEON code has to reproduce. QemuCaseWriter::add turns a callback and its QemuRun memories into a
// flat byte stream: code, constant pool, memory before the call, then the results. addQemuCases
// fills the stream, and the test saves it, cross-compiles the C runner, runs it under qemu and
// compares its report with the number of cases written. The stream carries no tags, so the order
// of the put calls is the format itself, and the runner has to change together with it.
constexpr uint16_t qemuNone = FunctionBlockBuilder::none;
// Value types, the second argument of FunctionBlockBuilder::row; the kinds declared next are its
// first argument.
constexpr uint32_t QBool = 1, QFloat = 4, QFloat2 = 5, QFloat4 = 7;
constexpr uint32_t QKInput = 1, QKRead3 = 5, QKWrite3 = 8, QKIfElse = 9, QKLoop = 11, QKSequence = 12, QKAdd = 18,
                   QKMul = 20, QKDiv = 21, QKMod = 22, QKGreater = 31, QKGreaterEqual = 32, QKAtan2 = 45,
                   QKRandom = 50, QKSample1 = 51, QKSample4 = 52;

uint32_t qemuBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

struct QemuItem {
    std::array<uint32_t, 12> fields;
    std::vector<uint8_t> pixels;
};

// The memory of one call: slot words, seed, image items.
struct QemuRun {
    // Keyed by word index into the slot block, not by byte offset; words without an entry keep
    // what SseRunMemory starts with.
    std::map<uint32_t, uint32_t> slots;
    uint32_t seed = 0;
    std::vector<QemuItem> items;
};

// The shell's status is 0 only when it can resolve the name; its output is discarded to keep the
// test log short.
bool qemuToolFound(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes each case (one function, one run) as the runner reads it.
class QemuCaseWriter
{
public:
    // Calls build twice, once per compiler, so build must append the same operations each time and
    // keep no state between calls. A non-null textures points to exactly one descriptor. Each
    // entry of runs becomes a case of its own.
    void add(const std::function<void(CompilerBase&)>& build, const std::vector<QemuRun>& runs,
             const uint32_t* textures = nullptr)
    {
        SseTestFunction sse(1, 1);
        if (textures)
            sse.c().setTextures(TextureView{1, textures});
        build(sse.c());
        sse.compile();
        const auto executable = sse.executable();

        CompileUnit unit;
        const CpuTarget target{0, 1};
        Compiler<BackendNEON> neon(unit, ContextPair{}, 1, target);
        // Textures are set before build on both compilers, because build is where the sampling
        // rows get compiled.
        if (textures)
            neon.setTextures(TextureView{1, textures});
        build(neon);
        NeonCode code;
        generateNeonCode(neon.usageFlags(), unit.operations, unit.registerPool, unit.moves, code);
        // References completed as the main pass does, with the harness's slot layout.
        std::vector<ConstantEntry> constants = unit.constants;
        std::vector<uint32_t> pool, work;
        // Must come before the loop over the references, which reads the load position of each
        // constant they name.
        layoutConstantPool(constants, pool, work);
        const SseSlotLayout layout;
        std::vector<uint32_t> words = code.words();
        // Runs once per function, before any case is written: the patch adds to the field already
        // in the word, so applying it twice would give a different immediate.
        for (const NeonCodeReference& ref : code.references()) {
            const uint32_t a = ref.kind == 16   ? constants.at(ref.value).load
                               : ref.kind == 13 ? uint32_t(ref.value) + layout.base1
                               : ref.kind == 14 ? uint32_t(ref.value) + layout.base2
                               : ref.kind == 15 ? uint32_t(ref.value) + layout.base3
                                                : 0;
            uint32_t& c = words[ref.byteOffset / 4];
            // Bits 5 to 20 hold a 16-bit immediate. The base is added to it and the sum goes back
            // shifted by 7 instead of 5, which multiplies it by 4 and turns a word index into a
            // byte offset: a field of 3 with a base of 16 becomes 76. The sum has to stay below
            // 0x4000, or it would spill into the opcode bits from 21 up.
            c = (c & 0xFFE0001F) | ((((c >> 5) & 0xFFFF) + a) << 7);
        }
        // Code and pool are repeated for each run, so a case can be read without anything kept
        // from the one before.
        for (const QemuRun& run : runs) {
            SseRunMemory memory;
            for (const auto& [word, value] : run.slots)
                memory.slots()[word] = value;
            // The SSE call has four seed lanes; they start equal, and the stream carries a single
            // word for the start and lane 0 for the result.
            memory.setSeed({run.seed, run.seed, run.seed, run.seed});
            for (uint32_t n = 0; n < run.items.size(); ++n)
                memory.setItem(n, run.items[n].pixels, run.items[n].fields);
            // Copied after the run's slots are filled in and before the call, since the function
            // may write to the slot block.
            const std::vector<uint32_t> before(memory.slots(), memory.slots() + SseRunMemory::slotWords);
            const SseCallReport report = executable->call(1, memory);
            // A broken SSE call is reported here, but the case is still written, so the count
            // stays in step with the stream.
            EXPECT_TRUE(report.calleeSavedIntact && report.stackBalanced) << report.problems;
            put(uint32_t(words.size()));
            putAll(words);
            put(uint32_t(pool.size()));
            putAll(pool);
            // Goes without a length, unlike code and pool, because the slot block has the fixed
            // size slotWords.
            putAll(before);
            put(run.seed);
            put(uint32_t(run.items.size()));
            for (const QemuItem& item : run.items) {
                for (uint32_t f : item.fields)
                    put(f);
                std::vector<uint8_t> padded = item.pixels;
                // Rounds up to whole words, 6 bytes to 8 for example; the size written next is the
                // padded one, so the reader stays aligned to words.
                padded.resize((padded.size() + 3) & ~std::size_t(3), 0);
                put(uint32_t(padded.size()));
                m_bytes.insert(m_bytes.end(), padded.begin(), padded.end());
            }
            // From here on the case holds expected results: output words, seed and the slot block
            // as the SSE code left it.
            for (uint32_t i = 0; i < SseRunMemory::outputWords; ++i)
                put(memory.outputWord(i));
            put(memory.seed()[0]);
            putAll(std::vector<uint32_t>(memory.slots(), memory.slots() + SseRunMemory::slotWords));
            // Counts runs, not functions: a function with seven runs adds seven.
            ++m_cases;
        }
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    int cases() const { return m_cases; }

private:
    // Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
    void put(uint32_t w)
    {
        for (int b = 0; b < 4; ++b)
            m_bytes.push_back(uint8_t(w >> (8 * b)));
    }
    // Writes no length; where the count varies, the caller puts it first.
    void putAll(const std::vector<uint32_t>& words)
    {
        for (uint32_t w : words)
            put(w);
    }
    std::vector<uint8_t> m_bytes;
    int m_cases = 0;
};

// Returns a callback that owns copies of its arguments and starts from an empty builder on each
// call, so both compilers read equal blocks.
std::function<void(CompilerBase&)> qemuBlock(const std::function<void(FunctionBlockBuilder&)>& rows, int32_t purpose = 0)
{
    return [rows, purpose](CompilerBase& c) {
        FunctionBlockBuilder b;
        rows(b);
        const auto reader = b.read();
        c.compileFunction(reader, purpose, 0);
    };
}

void addQemuCases(QemuCaseWriter& w)
{
    std::vector<QemuRun> pairs;
    // Covers the sign combinations and zero divisors: 1/0 is infinite, 0/0 is NaN, and 3/-0 is
    // negative infinity, which shows whether the sign of zero survives.
    for (const auto& [x, y] : {std::pair{7.0f, 2.0f}, {-3.0f, 4.0f}, {5.5f, -2.0f}, {-7.25f, -3.0f}, {1.0f, 0.0f},
                               {0.0f, 0.0f}, {3.0f, -0.0f}}) {
        QemuRun r;
        r.slots[1] = qemuBits(x);
        r.slots[2] = qemuBits(y);
        pairs.push_back(r);
    }
    for (uint32_t kind : {QKDiv, QKMod, QKAtan2, QKAdd, QKMul})
        w.add(qemuBlock([kind](FunctionBlockBuilder& b) {
                  // An input row names a slot, here 1 and 2 as filled above; the operands of the
                  // last row are the numbers of earlier rows, counted from 0.
                  b.row(QKInput, QFloat, {1}).row(QKInput, QFloat, {2}).row(kind, QFloat, {0, 1});
              }),
              pairs);
    std::vector<QemuRun> singles;
    // Includes values outside a function's domain, such as the logarithm of -1.5; the check is
    // that both back ends agree, not that the result is accurate.
    for (float x : {0.3f, 2.0f, -1.5f, 10.0f, 100.0f, 1e-3f, -0.0f, 7.77f}) {
        QemuRun r;
        r.slots[1] = qemuBits(x);
        singles.push_back(r);
    }
    // Cosine, sine, natural logarithm, 2 to the power, tangent, base-2 logarithm.
    for (uint32_t kind : {38u, 39u, 41u, 43u, 44u, 53u})
        w.add(qemuBlock([kind](FunctionBlockBuilder& b) { b.row(QKInput, QFloat, {1}).row(kind, QFloat, {0}); }), singles);
    // With 32 the loop ends by its own condition, after 10 iterations; 5 and 1 end it by the
    // limit, and 0 is the boundary case.
    for (uint32_t limit : {32u, 5u, 1u, 0u})
        w.add(qemuBlock([limit](FunctionBlockBuilder& b) { b = LinkerTest::FunctionBlocks::countingLoop(limit); }),
              {QemuRun{}});
    w.add(qemuBlock([](FunctionBlockBuilder& b) { b = LinkerTest::FunctionBlocks::nestedLoops(); }), {QemuRun{}});
    std::vector<QemuRun> conditions;
    // Against the 0.5 in the blocks below, 1.0 makes the condition true and 0.0 makes it false, so
    // both sides of each branch are chosen once.
    for (float c : {1.0f, 0.0f}) {
        QemuRun r;
        r.slots[1] = qemuBits(c);
        r.slots[SseSlotLayout{}.base3] = qemuBits(3.0f);
        r.seed = 0x1234567;
        conditions.push_back(r);
    }
    w.add(qemuBlock([](FunctionBlockBuilder& b) {
              // The random draw of row 4 is the else operand, and row 8 draws again after the
              // branch, so the final seed also shows whether both back ends advance the generator
              // alike.
              b.row(QKInput, QFloat, {1}).floatConstant(0.5f).row(QKGreater, QBool, {0, 1}).floatConstant(7.0f)
                  .row(QKRandom, QFloat, {3}).floatConstant(2.0f).row(QKIfElse, QFloat, {2, 5, 4}).floatConstant(1.0f)
                  .row(QKRandom, QFloat, {7}).row(QKAdd, QFloat, {6, 8});
          }),
          conditions);
    w.add(qemuBlock([](FunctionBlockBuilder& b) {
              // The else operand, row 4, writes 7 to variable 0, which starts as 3. The read after
              // the branch therefore tells whether the write took place.
              b.row(QKInput, QFloat, {1}).floatConstant(0.5f).row(QKGreater, QBool, {0, 1}).floatConstant(7.0f)
                  .row(QKWrite3, QFloat, {3, 0}).floatConstant(2.0f).row(QKIfElse, QFloat, {2, 5, 4})
                  .row(QKRead3, QFloat, {0}).row(QKSequence, QFloat, {6, 7});
          }),
          conditions);
    // The purpose selects the generator. Two draws are added, so the second depends on the state
    // the first one left.
    for (int32_t purpose = 0; purpose < 12; ++purpose) {
        std::vector<QemuRun> seeds;
        for (uint32_t s : {0u, 1u, 0x9E3779B9u}) {
            QemuRun r;
            r.seed = s;
            r.slots[8] = 5; // the pixel position
            r.slots[9] = 1000;
            seeds.push_back(r);
        }
        w.add(qemuBlock([](FunctionBlockBuilder& b) {
                  b.floatConstant(3.0f).row(QKRandom, QFloat, {0}).row(QKRandom, QFloat, {0}).row(QKAdd, QFloat, {1, 2});
              },
                        purpose),
              seeds);
    }
    // Register pressure: 40 live values, and 36 held across a loop whose body has pressure of its own.
    std::vector<QemuRun> many;
    for (uint32_t k = 0; k < 2; ++k) {
        QemuRun r;
        // Steps of 0.25 are exact in a float and make the words of a run distinct, so a value
        // taken from the wrong register or spill place changes the result.
        for (uint32_t i = 0; i < 80; ++i)
            r.slots[16 + i] = qemuBits(0.5f + 0.25f * float(i) + float(k));
        r.slots[SseSlotLayout{}.base3] = qemuBits(0.001f);
        many.push_back(r);
    }
    // Creates the sums before anything reads them, which keeps count values live at the same time.
    const auto live = [](CompilerBase& c, uint32_t count) {
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < count; ++i)
            values.push_back(c.appendOperation(OpCode::Add, 1, c.loadSlot(1, MemoryKind::MemInput, 4 * (i + 16)),
                                               c.loadSlot(1, MemoryKind::MemInput, 4 * (i + 16) + 1)));
        return values;
    };
    w.add([&](CompilerBase& c) {
        const std::vector<uint32_t> values = live(c, 40);
        uint32_t sum = values.back();
        // Starts from value 39 and walks from 38 down to 0. The factor index steps by 7, which
        // shares no divisor with 40, so the second reads are scattered and registers are not freed
        // in the order they were filled.
        for (uint32_t i = 39; i-- > 0;)
            sum = c.appendOperation(OpCode::Mul, 1, c.appendOperation(OpCode::Add, 1, sum, values[i]), values[(7 * i) % 40]);
        c.storeSlot(1, MemoryKind::MemOutput, sum, 0);
    }, many);
    w.add([&](CompilerBase& c) {
        const std::vector<uint32_t> values = live(c, 36);
        c.appendOperation(OpCode::LoopBegin, 1, noOperation, noOperation, noOperation, 3);
        uint32_t acc = c.loadSlot(1, MemoryKind::MemTable9, 0);
        std::vector<uint32_t> products;
        for (uint32_t i = 0; i < 36; ++i)
            products.push_back(c.appendOperation(OpCode::Mul, 1, acc, values[(7 * i) % 36]));
        // Adds the products in reverse, so the first one computed stays live longest. Up to
        // rounding, acc becomes acc times one plus the sum of the 36 values.
        for (uint32_t i = 36; i-- > 0;)
            acc = c.appendOperation(OpCode::Add, 1, acc, products[i]);
        // Stored before the break, so the read after the loop finds this sum; the scaling by
        // values[2] below happens only when another iteration follows.
        c.storeSlot(1, MemoryKind::MemTable9, acc, 0);
        c.appendOperation(OpCode::BreakIfNonZero, 1, c.appendOperation(OpCode::CmpGt, 1, acc, values[1]), noOperation,
                          noOperation, 3);
        c.storeSlot(1, MemoryKind::MemTable9, c.appendOperation(OpCode::Mul, 1, c.loadSlot(1, MemoryKind::MemTable9, 0), values[2]), 0);
        c.appendOperation(OpCode::LoopEnd, 1, noOperation, noOperation, noOperation, 3);
        uint32_t sum = c.loadSlot(1, MemoryKind::MemTable9, 0);
        // Reads the 36 values once more after the loop, so none of them may be overwritten in the
        // body.
        for (uint32_t i = 36; i-- > 0;)
            sum = c.appendOperation(OpCode::Add, 1, sum, values[i]);
        c.storeSlot(1, MemoryKind::MemOutput, sum, 0);
    }, many);
    // Sampling: gray 16-bit and float, colour 8-bit and float; nearest and bilinear, tiled
    // and clamped; four components or one, on an 8 x 32 texture (two tile rows).
    static const uint32_t descriptors[] = {0, 1u << 21, 1, 1 | (1u << 20)};
    // Taken by reference because add receives the address of the descriptor. Bit 0 means colour
    // and bits 20 and 21 mean float texels, giving 2, 4, 4 and 16 bytes per texel in the order of
    // the array.
    for (const uint32_t& descriptor : descriptors) {
        const bool colour = descriptor & 1;
        const bool floats = (descriptor & (3u << 20)) != 0;
        const uint32_t texelBytes = colour ? (floats ? 16 : 4) : (floats ? 4 : 2);
        QemuItem item;
        item.pixels.resize(8 * 32 * texelBytes);
        for (std::size_t i = 0; i < item.pixels.size(); ++i)
            item.pixels[i] = uint8_t((i * 37 + 11) & 0xFF);
        // Replaces the byte pattern, which could form NaNs or huge numbers when read as floats,
        // with values from 0 to about 7.4.
        if (floats)
            for (std::size_t i = 0; i + 4 <= item.pixels.size(); i += 4) {
                const float f = float(i % 97) / 13.0f;
                std::memcpy(&item.pixels[i], &f, 4);
            }
        const uint32_t width = qemuBits(8.0f), height = qemuBits(32.0f);
        // 7 and 31 are width and height minus one; a change of the texture size has to be made
        // here, in the two floats above and in the pixel count.
        item.fields = {width, height, width, height, 7, 31, 7, 31, 3, 0, 3, 0};
        std::vector<QemuRun> coordinates;
        // Lies partly outside 0 to 1, where the address modes differ: -0.3 tiles to 0.7 but clamps
        // to the edge. 0.99 of 8 texels is 7.92, so bilinear filtering reaches past the last
        // column.
        for (const auto& [u, v] : {std::pair{0.1f, 0.2f}, {0.5f, 0.5f}, {0.99f, 0.01f}, {-0.3f, 1.7f}, {2.25f, -0.05f}}) {
            QemuRun r;
            r.slots[1] = qemuBits(u);
            r.slots[2] = qemuBits(v);
            r.items = {item};
            coordinates.push_back(r);
        }
        // Bit 0 of the options selects bilinear filtering and bit 1 clamping, so 0 to 3 are the
        // four combinations.
        for (uint16_t options = 0; options < 4; ++options)
            for (uint32_t kind : {QKSample4, QKSample1})
                w.add(qemuBlock([kind, options](FunctionBlockBuilder& b) {
                          b.row(QKInput, QFloat2, {1}).row(kind, kind == QKSample4 ? QFloat4 : QFloat, {0, 0, options});
                      }),
                      coordinates, &descriptor);
    }
}

// Needs both tools, then goes through fixed stages: record the cases, build the runner, run it,
// compare the report. A failed stage ends the test, since the next one reads its output.
TEST(NeonUnderQemu, FunctionsAgreeWithTheSseCode)
{
    // scripts/install-deps.sh installs both: under CI their absence is a fault, not a reason to skip.
    if (!qemuToolFound("qemu-aarch64") || !qemuToolFound("aarch64-linux-gnu-gcc")) {
        const char* missing = "qemu-aarch64 (Debian qemu-user) or aarch64-linux-gnu-gcc (gcc-aarch64-linux-gnu) not found";
        if (VornikTest::underCI())
            GTEST_FAIL() << missing << " (scripts/install-deps.sh installs both)";
        GTEST_SKIP() << missing;
    }
    QemuCaseWriter writer;
    addQemuCases(writer);
    char folder[] = "/tmp/vornik-neon-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why folder is a writable array.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    {
        // The enclosing block closes the stream, and so flushes the file, before the runner opens
        // it.
        std::ofstream cases(dir + "/cases.bin", std::ios::binary);
        cases.write(reinterpret_cast<const char*>(writer.bytes().data()), std::streamsize(writer.bytes().size()));
    }
    // Linked statically, so qemu needs no AArch64 loader or shared libraries at run time.
    // VORNIK_SOURCE_DIR has to be a string literal, as it is joined to its neighbours by the
    // compiler.
    const std::string build = "aarch64-linux-gnu-gcc -O1 -static -I'" VORNIK_SOURCE_DIR "/platform/quelm_engine/include' '" +
                              std::string(VORNIK_SOURCE_DIR) + "/tests/linker/support/NeonQemuRunner.c' -o '" + dir +
                              "/runner' -lm";
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
    const std::string run = "qemu-aarch64 '" + dir + "/runner' '" + dir + "/cases.bin' > '" + dir + "/report.txt'";
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
    std::ifstream report(dir + "/report.txt");
    std::stringstream text;
    text << report.rdbuf();
    // Compares the whole text, so any extra line from the runner fails the test and appears in the
    // failure message.
    EXPECT_EQ(text.str(), "cases " + std::to_string(writer.cases()) + "\n");
    // Reached even when the report differs, but not after a failed ASSERT, which returns earlier
    // and leaves the folder in place.
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl
