// Random operation lists under register pressure, with variables and counted loops whose
// bodies read values made before them, compiled for modes 1 and 3 with and without SSE4.1
// and run natively (32-bit code of mode 0 is compiled and checked for its structure); every output and variable must equal what the operation evaluator
// computes from the same (allocated) list. Batches run in forked children, so a crash is a
// failing case with its seed. Seeds that once failed are kept in the regression list.
#include "tests/linker/support/OperationEvaluator.h"
#include "tests/linker/support/SseTestFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace Dyx::Linker::Detail::DynCl {
namespace {

// Kind of bits a value holds, so that operand() can feed an operation matching inputs. Mask lanes
// are all ones or all zeros. The cast of pick(3) in addOperation() relies on exactly three
// enumerators numbered from 0.
enum class RandomClass { Float, Int, Mask };

struct RandomValue {
    uint32_t op;
    RandomClass cls;
};

constexpr uint32_t randomInputCount = 6;
constexpr uint32_t randomVariableCount = 6;
constexpr uint32_t randomCounterSlots = 2;  // variables 0 and 1: loop counters by depth
constexpr uint32_t randomOutputValues = 16;

// Packed slots 16 apart: words 4 apart, so 4-lane values do not overlap.
uint32_t randomInputSlot(uint32_t k) { return 16 * (4 + k); }
// A slot divided by 4 is its first word: variable 2 has slot 32 and words 8 to 11, input 0 has
// slot 64 and words 16 to 19.
uint32_t randomVariableSlot(uint32_t k) { return 16 * k; }

// Starting memory for a run, as raw lane bits. The operations themselves are not held here; they
// stay in the compiler object the builder wrote to.
struct RandomProgram {
    std::array<std::array<uint32_t, 4>, randomInputCount> inputs{};
    std::array<std::array<uint32_t, 4>, randomVariableCount> variables{};
    uint32_t outputCount = 0;
};

// Appends one random program to the compiler it refers to, which must outlive the builder. Values
// and labels pile up in the members, so an instance serves for one build().
class RandomProgramBuilder
{
public:
    // The sse41 flag steers the draws as well as the seed does, so one seed can give different
    // programs with and without it. The mode takes no part in the draws.
    RandomProgramBuilder(uint32_t seed, CompilerBase& c, bool sse41) : m_rng(seed), m_c(c), m_sse41(sse41) {}

    RandomProgram build()
    {
        RandomProgram p;
        std::array<bool, randomInputCount> inputFloats{};
        for (uint32_t k = 0; k < randomInputCount; ++k) {
            // The class is drawn once per input, so that all four lanes match the tag pushed with
            // the loaded value below.
            inputFloats[k] = pick(2) == 0;
            for (uint32_t& w : p.inputs[k]) {
                w = inputFloats[k] ? randomFloatBits() : randomIntBits();
            }
        }
        // Variables the program never writes must still hold these bits at the end, because the
        // final comparison covers all of them.
        for (auto& v : p.variables) {
            for (uint32_t& w : v) {
                w = randomIntBits();
            }
        }
        for (uint32_t k = 0; k < randomInputCount; ++k) {
            const uint32_t width = pick(3) == 0 ? 1 : 4;
            uint32_t v = m_c.loadSlot(width, MemoryKind::MemInput, randomInputSlot(k), pick(2) ? RecordFlag::Uniform : 0);
            if (width == 1) {
                // Immediate 0 copies lane 0 into all four lanes. Every entry of m_values has four
                // lanes, so later operations need not ask for the width.
                v = m_c.appendOperation(OpCode::Shuffle, 4, v, noOperation, noOperation, 0);
            }
            // The six inputs keep m_values from being empty, which the later pick(m_values.size())
            // calls depend on.
            m_values.push_back({v, inputFloats[k] ? RandomClass::Float : RandomClass::Int});
        }
        // This gives 40 to 119 steps. A step leaves one new value behind, but a loop step appends
        // many operations.
        const uint32_t length = 40 + pick(80);
        for (uint32_t i = 0; i < length; ++i) {
            const uint32_t what = pick(20);
            if (what == 0) {
                addConstant();
            } else if (what == 1 && m_loopDepth < 2) {
                addLoop();
            } else if (what == 2) {
                roundTrip();
            } else {
                addOperation();
            }
        }
        // The last values (and some old ones) go out, 4 words each.
        std::vector<uint32_t> outs;
        // The decrement sits in the condition, so i is already a valid index in the body: with 50
        // values it runs from 49 down to 42 and stops at eight outputs.
        for (std::size_t i = m_values.size(); i-- > 0 && outs.size() < randomOutputValues / 2;) {
            outs.push_back(m_values[i].op);
        }
        // The other half is drawn from all values. An early one picked here stays live to the end
        // of the program, and the same value may go out twice.
        while (outs.size() < randomOutputValues) {
            outs.push_back(m_values[pick(static_cast<uint32_t>(m_values.size()))].op);
        }
        for (uint32_t o = 0; o < outs.size(); ++o) {
            m_c.storeSlot(4, MemoryKind::MemOutput, outs[o], 4 * o);
        }
        // Counted in words, not values: 16 values make 64.
        p.outputCount = static_cast<uint32_t>(4 * outs.size());
        return p;
    }

private:
    // The distribution includes both bounds, so the result is 0 to n - 1. n must be at least 1,
    // since 0 - 1 wraps. How the library maps the generator to a range is its own choice, so a
    // seed repeats a program only with the same standard library.
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_rng); }

    uint32_t randomFloatBits()
    {
        // Includes both zeros, the subnormal 1e-40 and 3.0e7, which lies above 2^24, where a float
        // no longer holds every integer.
        static const float special[] = {0.0f, -0.0f, 1.0f, -2.5f, 0.001f, 3.0e7f, 1e-40f, -7.75f, 65536.0f, 0.1f};
        float f = pick(3) == 0 ? special[pick(10)] : std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(m_rng);
        uint32_t b;
        // Copying the bytes keeps the exact bits: -0.0f becomes 0x80000000, not 0.
        std::memcpy(&b, &f, 4);
        return b;
    }
    uint32_t randomIntBits()
    {
        // The extremes make additions and negative products wrap, and 31 and 32 sit on both sides
        // of the largest shift count within a 32-bit lane.
        static const int32_t special[] = {0, 1, -1, 7, -100000, 0x7FFFFFFF, int32_t(0x80000000), 31, 32, 255};
        return static_cast<uint32_t>(pick(3) == 0 ? special[pick(10)] : std::uniform_int_distribution<int32_t>(-5000, 5000)(m_rng));
    }

    // A value of the class, preferring recent ones but reaching far back now and then
    // (long live ranges make the allocation spill).
    uint32_t operand(RandomClass cls)
    {
        std::vector<uint32_t> candidates;
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            if (m_values[i].cls == cls) {
                candidates.push_back(static_cast<uint32_t>(i));
            }
        }
        // No mask exists until the first compare, so this path is taken in practice. Zero bits
        // serve both other classes, as integer 0 and as +0.0f.
        if (candidates.empty()) {
            return cls == RandomClass::Mask ? m_c.allOnesValue() : m_c.zeroValue();
        }
        const uint32_t n = static_cast<uint32_t>(candidates.size());
        // Half the draws take one of the four newest candidates: with n = 10, pick(4) = 3 gives
        // index 6. The min() keeps n - 1 from wrapping when there are fewer, so n = 1 gives index
        // 0. The other half is uniform over all.
        const uint32_t i = pick(2) ? n - 1 - std::min(n - 1, pick(4)) : pick(n);
        return m_values[candidates[i]].op;
    }

    void addConstant()
    {
        const bool floats = pick(2) == 0;
        std::array<uint32_t, 4> lanes{};
        for (uint32_t& w : lanes) {
            w = floats ? randomFloatBits() : randomIntBits();
        }
        uint32_t v;
        switch (pick(4)) {
        case 0: v = m_c.appendOperation(OpCode::Shuffle, 4, m_c.splatConstant(lanes[0], 1), noOperation, noOperation, 0); break;
        // The bits of a named constant do not depend on the drawn class, which is then only a tag
        // for who may read the value.
        case 1: v = m_c.namedConstant(pick(57), 4); break;
        default: v = m_c.constantVector(lanes, 4); break;
        }
        m_values.push_back({v, floats ? RandomClass::Float : RandomClass::Int});
    }

    void roundTrip()
    {
        // This refers into m_values. The entry pushed below is complete, with value.cls read,
        // before push_back() can reallocate; after that the reference must not be used.
        const RandomValue& value = m_values[pick(static_cast<uint32_t>(m_values.size()))];
        // Skipping the counter slots leaves variables 2 to 5, the same ones the loops use as
        // accumulators.
        const uint32_t slot = randomVariableSlot(randomCounterSlots + pick(randomVariableCount - randomCounterSlots));
        m_c.storeSlot(4, MemoryKind::MemTable9, value.op, slot);
        m_values.push_back({m_c.loadSlot(4, MemoryKind::MemTable9, slot), value.cls});
    }

    // Adds exactly one value to m_values, which addLoop() relies on when it folds m_values.back()
    // into its accumulator.
    void addOperation()
    {
        static const OpCode floatBinary[] = {OpCode::Add, OpCode::Sub, OpCode::Mul, OpCode::Div, OpCode::Min, OpCode::Max};
        static const OpCode compares[] = {OpCode::CmpEq, OpCode::CmpNe, OpCode::CmpLt, OpCode::CmpLe, OpCode::CmpGe, OpCode::CmpGt};
        // Order matters: the last three need SSE4.1, and without it only the first eight are
        // drawn. A new entry that needs SSE4.1 belongs at the end, and the counts passed to pick()
        // must follow.
        static const OpCode intBinary[] = {OpCode::IAdd, OpCode::ISub, OpCode::MulEvenU32, OpCode::Shl, OpCode::Sar, OpCode::Shr,
                                           OpCode::Or, OpCode::Xor, OpCode::IMul, OpCode::IMin, OpCode::IMax};
        static const OpCode lanes[] = {OpCode::UnpackLo32, OpCode::UnpackHi32, OpCode::UnpackLo64, OpCode::UnpackHi64,
                                       OpCode::UnpackLo16, OpCode::UnpackHi16, OpCode::UnpackLo8, OpCode::UnpackHi8,
                                       OpCode::PackEven, OpCode::PackOdd};
        static const OpCode rounding[] = {OpCode::Ceil, OpCode::Floor, OpCode::RoundEven, OpCode::Trunc};
        auto add = [&](OpCode code, uint32_t a, uint32_t b, uint32_t imm, RandomClass cls) {
            m_values.push_back({m_c.appendOperation(code, 4, a, b, noOperation, imm), cls});
        };
        switch (pick(12)) {
        case 0:
        case 1:
        case 2: add(floatBinary[pick(6)], operand(RandomClass::Float), operand(RandomClass::Float), 0, RandomClass::Float); break;
        case 3: add(compares[pick(6)], operand(RandomClass::Float), operand(RandomClass::Float), 0, RandomClass::Mask); break;
        case 4: {
            const OpCode code = intBinary[pick(m_sse41 ? 11 : 8)];
            add(code, operand(RandomClass::Int), operand(RandomClass::Int), 0, RandomClass::Int);
            break;
        }
        case 5: {
            static const OpCode shifts[] = {OpCode::ShlImm, OpCode::SarImm, OpCode::ShrImm};
            // Counts run from 0 to 32. At 32 the x86 vector shifts clear the lane, or fill it with
            // the sign for the arithmetic right shift.
            add(shifts[pick(3)], operand(RandomClass::Int), noOperation, pick(33), RandomClass::Int);
            break;
        }
        case 6: {
            const RandomClass cls = pick(2) ? RandomClass::Float : RandomClass::Int;
            const OpCode code = lanes[pick(10)];
            // A range test on the enumerators, so these four opcodes must stay adjacent in OpCode.
            // Interleaving 16-bit or 8-bit pieces mixes parts of different floats, hence the Int
            // tag on the result; 32-bit and 64-bit moves keep lanes whole and keep the class.
            const bool bytes = code >= OpCode::UnpackLo16 && code <= OpCode::UnpackHi8;
            add(code, operand(cls), operand(cls), 0, bytes ? RandomClass::Int : cls);
            break;
        }
        case 7: {
            const RandomClass cls = static_cast<RandomClass>(pick(3));
            // The immediate holds four 2-bit lane numbers, so all 256 values are valid. Whole
            // lanes move, so a shuffled mask is still a mask.
            add(OpCode::Shuffle, operand(cls), noOperation, pick(256), cls);
            break;
        }
        case 8: {
            // Masks: combine, or apply to a float (the lowered select's parts).
            const uint32_t which = pick(4);
            if (which == 0) {
                add(OpCode::ICmpEq, operand(RandomClass::Int), operand(RandomClass::Int), 0, RandomClass::Mask);
            } else if (which == 1) {
                // And and Xor of such masks again give lanes of all ones or all zeros, so the Mask
                // tag holds.
                add(pick(2) ? OpCode::And : OpCode::Xor, operand(RandomClass::Mask), operand(RandomClass::Mask), 0, RandomClass::Mask);
            } else {
                add(which == 2 ? OpCode::And : OpCode::AndNot, operand(RandomClass::Mask), operand(RandomClass::Float), 0,
                    RandomClass::Float);
            }
            break;
        }
        case 9:
            add(OpCode::IntToFloat, operand(RandomClass::Int), noOperation, 0, RandomClass::Float);
            break;
        case 10:
            add(OpCode::FloatToInt, operand(RandomClass::Float), noOperation, 0, RandomClass::Int);
            break;
        default:
            // The rounding operations need SSE4.1. Square roots of negative lanes yield NaN, one
            // reason randomSameFloat() accepts two NaNs with different bits.
            if (m_sse41 && pick(2)) {
                add(rounding[pick(4)], operand(RandomClass::Float), noOperation, 0, RandomClass::Float);
            } else {
                add(OpCode::Sqrt, operand(RandomClass::Float), noOperation, 0, RandomClass::Float);
            }
            break;
        }
    }

    // A counted loop: counter variable, a body reading values made before the loop,
    // an accumulator variable, and an exit in the middle of the body. Values made inside
    // leave the loop only through the accumulator.
    void addLoop()
    {
        // Ties LoopBegin, the break and LoopEnd together; a label is not reused within a program.
        const uint32_t label = m_nextLabel++;
        // One counter per nesting depth; nothing else writes the counters.
        const uint32_t counterSlot = randomVariableSlot(m_loopDepth);
        const uint32_t accSlot = randomVariableSlot(randomCounterSlots + pick(randomVariableCount - randomCounterSlots));
        // The reset stands before LoopBegin, so an inner loop starts from 0 again on each pass of
        // the outer one.
        m_c.storeSlot(1, MemoryKind::MemTable9, m_c.zeroValue(), counterSlot);
        const std::size_t outerCount = m_values.size();
        ++m_loopDepth;
        // As the translation does: constants used in the body are loaded in it.
        ++m_c.loopDepth();
        m_c.restartConstantScope();
        m_c.appendOperation(OpCode::LoopBegin, 1, noOperation, noOperation, noOperation, label);
        const uint32_t one = m_c.splatConstant(1, 1);
        // The count is raised at the top of a pass, so it is 1 during the first.
        const uint32_t count = m_c.appendOperation(OpCode::IAdd, 1, m_c.loadSlot(1, MemoryKind::MemTable9, counterSlot), one);
        m_c.storeSlot(1, MemoryKind::MemTable9, count, counterSlot);
        const uint32_t body = 3 + pick(12);
        const uint32_t exitAt = pick(body);
        for (uint32_t i = 0; i < body; ++i) {
            if (i == exitAt) {
                // The limit is 1 to 4. The equality test ends the loop because the count starts at
                // 1 and rises by 1. With body 5, exitAt 2 and limit 3, steps 0 and 1 run three
                // times and steps 2 to 4 twice.
                const uint32_t limit = m_c.splatConstant(1 + pick(4), 1);
                const uint32_t done = m_c.appendOperation(OpCode::ICmpEq, 1, count, limit);
                m_c.appendOperation(OpCode::BreakIfNonZero, 1, done, noOperation, noOperation, label);
            }
            if (pick(6) == 0 && m_loopDepth < 2) {
                addLoop();
            } else {
                addOperation();
            }
            // The accumulator goes through memory at every step, which carries it from pass to
            // pass and keeps the result of a pass cut short by the exit.
            const uint32_t acc = m_c.loadSlot(4, MemoryKind::MemTable9, accSlot);
            m_c.storeSlot(4, MemoryKind::MemTable9, m_c.appendOperation(OpCode::Xor, 4, acc, m_values.back().op), accSlot);
        }
        m_c.appendOperation(OpCode::LoopEnd, 1, noOperation, noOperation, noOperation, label);
        --m_loopDepth;
        --m_c.loopDepth();
        m_c.restartConstantScope();
        // Forgets the values made inside. With a limit of 1, those after the exit are never
        // computed, so later code must not read them.
        m_values.resize(outerCount);
        m_values.push_back({m_c.loadSlot(4, MemoryKind::MemTable9, accSlot), RandomClass::Int});
    }

    std::mt19937 m_rng;
    CompilerBase& m_c;
    bool m_sse41;
    std::vector<RandomValue> m_values;
    uint32_t m_nextLabel = 1;
    uint32_t m_loopDepth = 0;
};

// Equal bits, two NaNs or two zeros of either sign count as the same. Words carry no class here,
// so integer words go through the same rule.
bool randomSameFloat(uint32_t a, uint32_t b)
{
    float x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return a == b || (std::isnan(x) && std::isnan(y)) || (x == 0 && y == 0);
}

// Compiles and runs one seed; empty when native code and evaluator agree.
std::string runRandomProgram(uint32_t seed, uint32_t mode, uint32_t sse41)
{
    SseTestFunction f(mode, sse41);
    RandomProgramBuilder builder(seed, f.c(), sse41 == 1);
    const RandomProgram p = builder.build();
    // Compiling must come after build() and before evaluation, which reads the operation list the
    // compiler leaves in f.unit().
    f.compile();
    std::ostringstream out;
    for (const std::string& problem : f.problems()) {
        out << "structure: " << problem << "\n";
    }

    if (!SseExecutable::runsHere(mode)) {
        // 32-bit code does not run in this process: its structure is what is checked.
        return out.str();
    }
    SseSlotLayout layout;
    SseRunMemory memory;
    LinkerTest::EvaluatorMemory reference;
    for (uint32_t k = 0; k < randomInputCount; ++k) {
        for (uint32_t i = 0; i < 4; ++i) {
            // Both memories must start out identical, or differences would not point to the
            // generated code.
            memory.slots()[randomInputSlot(k) / 4 + i] = p.inputs[k][i];
            reference.inputs[randomInputSlot(k) / 4 + i] = p.inputs[k][i];
        }
    }
    for (uint32_t k = 0; k < randomVariableCount; ++k) {
        for (uint32_t i = 0; i < 4; ++i) {
            memory.slots()[layout.base3 + randomVariableSlot(k) / 4 + i] = p.variables[k][i];
            // The evaluator keeps these variables in a table of their own, while native code finds
            // them in the slot array from layout.base3 on.
            reference.tables[2][randomVariableSlot(k) / 4 + i] = p.variables[k][i];
        }
    }
    const LinkerTest::EvaluationResult expected =
        LinkerTest::evaluateOperations(f.unit().operations, f.unit().constants, reference, sse41 == 1, 1u << 20);
    // Without a finished reference there is nothing to compare, so the native code is not called.
    if (!expected.completed) {
        return "evaluator: " + expected.error;
    }
    const SseCallReport report = f.executable(layout)->call(mode, memory);
    out << report.problems;
    for (uint32_t w = 0; w < p.outputCount; ++w) {
        const uint32_t want = reference.outputs[w];
        if (!randomSameFloat(memory.outputWord(w), want)) {
            // The hex setting sticks to the stream, so it is switched back before the next word
            // number is printed.
            out << "output word " << w << ": native " << std::hex << memory.outputWord(w) << " expected " << want << std::dec << "\n";
        }
    }
    // Covers the loop counters and unused variables too, so a store to a wrong variable shows up.
    for (uint32_t k = 0; k < randomVariableCount; ++k) {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t want = reference.tables[2][randomVariableSlot(k) / 4 + i];
            const uint32_t got = memory.slots()[layout.base3 + randomVariableSlot(k) / 4 + i];
            if (!randomSameFloat(got, want)) {
                out << "variable " << k << " lane " << i << ": native " << std::hex << got << " expected " << want << std::dec << "\n";
            }
        }
    }
    return out.str();
}

// Runs seeds in a forked child; a crash names the seed it happened in.
void runRandomBatch(const std::vector<uint32_t>& seeds, uint32_t mode, uint32_t sse41)
{
    const SseChildResult child = runInChild([&](const std::function<void(const std::string&)>& progress) {
        std::string failures;
        for (uint32_t seed : seeds) {
            // Reported before the run, so that the last report names the seed that was running
            // when the child died.
            progress("seed " + std::to_string(seed));
            const std::string problem = runRandomProgram(seed, mode, sse41);
            if (!problem.empty()) {
                failures += "seed " + std::to_string(seed) + ":\n" + problem;
            }
        }
        return failures;
    });
    if (!child.completed) {
        const std::size_t last = child.text.rfind("progress ");
        // The 9 is the length of "progress ", so "progress seed 17" is cut to "seed 17". With no
        // report at all the child died before its first seed.
        ADD_FAILURE() << "mode " << mode << " sse41 " << sse41 << ": child died with signal " << child.signal << " at "
                      << (last == std::string::npos ? std::string("start") : child.text.substr(last + 9));
        return;
    }
    EXPECT_EQ(child.text, "") << "mode " << mode << " sse41 " << sse41;
}

TEST(SseRandomPrograms, NativeCodeAgreesWithTheEvaluator)
{
    std::vector<uint32_t> seeds;
    for (uint32_t s = 1; s <= 150; ++s) {
        seeds.push_back(s);
    }
    for (uint32_t mode : {0u, 1u, 3u}) {
        for (uint32_t sse41 : {0u, 1u}) {
            // One child per combination makes six batches of 150 seeds. A crash loses the
            // remaining seeds of its own batch, while the other batches still run.
            runRandomBatch(seeds, mode, sse41);
        }
    }
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl
