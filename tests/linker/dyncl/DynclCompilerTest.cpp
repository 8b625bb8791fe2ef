// The dynamic code compiler's front: operation records and their reader lists, constant
// caching, literal conversions, the seed and output-constant entry points, the compile
// unit's helpers, slot tables and the component graph with its evaluation order.
#include "linker/core/LinkFailure.h"
#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/OperationSet.h"
#include "linker/dyncl/sse/SseOperationFlags.h"
#include "linker/dyncl/sse/SseRegisterAllocator.h"
#include "linker/output/ByteBuffer.h"
#include "linker/output/OutputBuffer.h"
#include "linker/output/Piece.h"
#include "linker/output/PieceWriter.h"
#include "tests/linker/support/FunctionBlockBuilder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>

namespace Dyx::Linker::Detail::DynCl {
namespace {

using LinkerTest::FunctionBlockBuilder;

// Lanes, constant entries and literal words are plain 32-bit words, so tests state floats by their
// bit pattern. 3.0f becomes 0x40400000, which tells a converted integer 3 apart from a copied one.
constexpr uint32_t floatBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// A compile unit with an SSE compiler on it (x86-64, SSE4.1).
struct CompilerFixture {
    // Members are initialized in the order they are declared, and the compiler is built from the
    // unit and the target. Both must therefore stay above it.
    CompileUnit unit;
    CpuTarget target{1, 3};
    Compiler<BackendSSE> compiler{unit, ContextPair{}, 1, target};

    const Operation& op(uint32_t i) const { return unit.operations.at(i); }
    OpCode code(uint32_t i) const { return op(i).code(); }
};

// A value names its first and last reader, and each reader carries the link to the next one in
// nextUse, at the operand position that holds the value. Walking a list means finding that
// position again at every step.
TEST(CompilerCore, ReaderListsFollowProgramOrder)
{
    CompilerFixture f;
    CompilerBase& c = f.compiler;
    const uint32_t a = c.loadSlot(1, MemoryKind::MemInput, packSlot(1, 0));
    const uint32_t b = c.loadSlot(1, MemoryKind::MemInput, packSlot(2, 0));
    const uint32_t square = c.appendOperation(OpCode::Mul, 1, a, a);      // a twice
    // The list of a moves on here through position 1, while position 0 belongs to the list of b.
    // The two lists cross in one record without mixing.
    const uint32_t sum = c.appendOperation(OpCode::Add, 1, b, a);         // a in position 1
    const uint32_t pick = c.appendOperation(OpCode::Select, 1, square, a, sum);

    // a: square -> sum -> pick, each reader listed once.
    EXPECT_EQ(f.op(a).firstUse, square);
    // lastUse moves with every new reader: it was square, then sum, and is pick after the three
    // appends.
    EXPECT_EQ(f.op(a).lastUse, pick);
    EXPECT_EQ(f.op(square).nextUse[0], sum);
    EXPECT_EQ(f.op(square).nextUse[1], sum) << "both positions holding a carry the same next use";
    EXPECT_EQ(f.op(sum).nextUse[1], pick);
    EXPECT_EQ(f.op(sum).nextUse[0], noOperation) << "b has no later reader";
    // Position 1 of pick holds a, and noOperation there ends the list that started at square.
    EXPECT_EQ(f.op(pick).nextUse[1], noOperation);
    // A reader of the same value in two positions is its value's last use at once.
    const uint32_t twice = c.appendOperation(OpCode::Add, 1, b, b);
    // Appending also patches the reader that was last until now. The link at position 0 of sum was
    // noOperation a few lines above and must now lead to twice, while firstUse of b stays at sum.
    EXPECT_EQ(f.op(b).firstUse, sum);
    EXPECT_EQ(f.op(sum).nextUse[0], twice);
    EXPECT_EQ(f.op(b).lastUse, twice);
    EXPECT_EQ(f.op(twice).nextUse[0], noOperation);
    EXPECT_EQ(f.op(pick).firstUse, noOperation);

    // twice is the newest operation, so twice + 1 is the number the refused operation would itself
    // have received. This makes it the nearest possible forward reference, an operation reading
    // its own result.
    EXPECT_THROW(c.appendOperation(OpCode::Add, 1, twice, twice + 1), std::logic_error)
        << "operands must name earlier operations";
}

TEST(CompilerCore, SpecialValuesAndConstantsAreCached)
{
    CompilerFixture f;
    CompilerBase& c = f.compiler;
    // 0.5 at width 1, then at width 4: one built-in load, widened.
    const uint32_t half = c.splatConstant(floatBits(0.5f), 1);
    // The wider request returns the same operation and raises its width from 1 to 4. An
    // operation's width can thus grow after it was appended, so it must not be taken as final
    // while code is still being added.
    EXPECT_EQ(c.splatConstant(floatBits(0.5f), 4), half);
    EXPECT_EQ(f.code(half), OpCode::Load);
    EXPECT_EQ(f.op(half).memoryKind(), uint32_t(MemoryKind::MemBuiltinConstant));
    EXPECT_EQ(f.op(half).immediate, 4u);
    EXPECT_EQ(f.op(half).width, 4u);
    EXPECT_EQ(f.op(half).flags & RecordFlag::Uniform, RecordFlag::Uniform);
    // C++ leaves open which of the two calls runs first. The check holds either way, because
    // whichever comes first makes the load and the other finds it.
    EXPECT_EQ(c.splatConstant(floatBits(0.25f), 1), c.namedConstant(3, 1));
    EXPECT_EQ(f.op(c.splatConstant(floatBits(2.0f), 2)).immediate, 6u);
    EXPECT_TRUE(f.unit.constants.empty()) << "built-in constants make no constant entries";
    // The usage flag follows the constant entries, not constants in general: three built-in loads
    // leave it clear, and the first entry made below sets it.
    EXPECT_EQ(c.usageFlags() & Usage::Constants, 0u);

    // Zero: the first of built-in constant 0 and the zero value serves both; a narrow load
    // is widened when it serves as the all-lanes mask.
    const uint32_t zero = c.splatConstant(0, 1);
    EXPECT_EQ(c.zeroValue(), zero);
    EXPECT_EQ(f.op(zero).width, 4u);
    // The sharing is tried from the other side here. The all-ones value is made first, and
    // built-in constant 1 then resolves to that AllOnes operation instead of a load.
    const uint32_t ones = c.allOnesValue();
    EXPECT_EQ(f.code(ones), OpCode::AllOnes);
    EXPECT_EQ(c.namedConstant(1, 1), ones);

    // Constant entries: equal leading lanes are shared and widened.
    const uint32_t pair = c.constantVector({floatBits(1.5f), floatBits(2.5f), 0, 0}, 2);
    ASSERT_EQ(f.unit.constants.size(), 1u);
    EXPECT_EQ(f.unit.constants[0].lanes, (std::array<uint32_t, 4>{floatBits(1.5f), floatBits(2.5f), floatBits(1.5f), floatBits(2.5f)}))
        << "lanes beyond the width repeat";
    // The load's immediate is the index of the entry in the unit's list, here 0 for the first
    // entry.
    EXPECT_EQ(f.op(pair).immediate, 0u);
    EXPECT_EQ(f.op(pair).memoryKind(), uint32_t(MemoryKind::MemConstantPool));
    EXPECT_EQ(c.usageFlags() & Usage::Constants, Usage::Constants);
    EXPECT_EQ(c.constantVector({floatBits(1.5f), floatBits(2.5f), 7, 7}, 2), pair);
    // A full-width request can reuse the width-2 entry because its lanes 2 and 3 equal the
    // repeated ones. Entry and load are then both widened to 4, so that the load delivers the
    // lanes the new reader takes.
    EXPECT_EQ(c.constantVector({floatBits(1.5f), floatBits(2.5f), floatBits(1.5f), floatBits(2.5f)}, 4), pair);
    EXPECT_EQ(f.unit.constants[0].width, 4u);
    EXPECT_EQ(f.unit.constants[0].widestWidth, 4u);
    EXPECT_EQ(f.op(pair).width, 4u);
    EXPECT_EQ(c.splatConstant(floatBits(1.5f), 1), pair) << "a narrower request matches the leading lanes";
    // Matching starts at lane 0. The entry does contain 2.5 followed by 1.5 in lanes 1 and 2, but
    // that does not count, and a second entry is made.
    EXPECT_NE(c.constantVector({floatBits(2.5f), floatBits(1.5f), 0, 0}, 2), pair);
    EXPECT_EQ(f.unit.constants.size(), 2u);

    // Inside a loop every request loads its own entry; after the scope only entries made
    // inside it are reused.
    c.loopDepth() = 1;
    c.restartConstantScope();
    const uint32_t inLoop = c.constantVector({floatBits(1.5f), floatBits(2.5f), 0, 0}, 2);
    EXPECT_NE(inLoop, pair);
    EXPECT_NE(c.constantVector({floatBits(1.5f), floatBits(2.5f), 0, 0}, 2), inLoop);
    // 0.5 is a built-in constant and makes no entry, yet it is loaded anew, because the restarted
    // scope also forgets the operations kept for special values.
    EXPECT_NE(c.splatConstant(floatBits(0.5f), 1), half) << "the special-value cache is refilled";
    c.loopDepth() = 0;
    c.restartConstantScope();
    const uint32_t after = c.splatConstant(floatBits(9.0f), 1);
    EXPECT_EQ(c.splatConstant(floatBits(9.0f), 1), after);
    // This call matters for its effect on the count below. The same lanes were stored before the
    // loop, so a search reaching back that far would reuse that entry and leave the count at 5.
    EXPECT_NE(c.constantVector({floatBits(2.5f), floatBits(1.5f), 0, 0}, 2), 0u);
    // The six entries are the pair and its swapped form from before the loop, two equal ones made
    // inside it, 9.0, and the swapped pair once more. The second request for 9.0 adds none, as its
    // entry was made in the current scope.
    EXPECT_EQ(f.unit.constants.size(), 6u) << "entries made before the scope are not searched";
}

// A reset clears the operations but keeps the entries and records their number in entriesAtReset.
// Entries below that mark still belong to the pool but are no longer candidates for reuse.
TEST(CompilerCore, ResetKeepsConstantEntriesForThePoolOnly)
{
    CompilerFixture f;
    f.compiler.splatConstant(floatBits(3.0f), 1);
    f.compiler.resetState();
    EXPECT_TRUE(f.unit.operations.empty());
    ASSERT_EQ(f.unit.constants.size(), 1u) << "entries live for the whole link";
    EXPECT_EQ(f.unit.entriesAtReset, 1u);
    const uint32_t again = f.compiler.splatConstant(floatBits(3.0f), 1);
    EXPECT_EQ(f.unit.constants.size(), 2u) << "a compilation reuses only its own entries";
    // The index counts through the whole list and does not restart with the compilation, so the
    // repeated 3.0 is loaded from entry 1 although it is the first constant after the reset.
    EXPECT_EQ(f.op(again).immediate, 1u);

    // A second compiler on the same unit starts from the unit's constants as they are.
    Compiler<BackendSSE> second(f.unit, ContextPair{}, 1, f.target);
    // Constructing a compiler sets the mark as a reset does: it moves from 1 to 2, the number of
    // entries present at that moment.
    EXPECT_EQ(f.unit.entriesAtReset, 2u);
    EXPECT_EQ(second.registerCount(), 16u);
    CpuTarget x86{0, 0};
    // x86-64 code can address 16 XMM registers and 32-bit x86 code 8, so the count has to come
    // from the target and cannot be a constant of the backend.
    EXPECT_EQ(Compiler<BackendSSE>(f.unit, ContextPair{}, 1, x86).registerCount(), 8u);
}

TEST(CompilerCore, LiteralConversions)
{
    // One literal word together with its type code and the mode. The expected result is a lane
    // pattern, not an operation, since the same value may be delivered in several forms.
    struct Case {
        const char* name;
        uint32_t typeCode;
        bool valueOnly;
        uint32_t word;
        uint32_t lane;         // what every lane holds
    };
    // The inputs are picked so that a near miss shows. The word of -5 is 0xFFFFFFFB, which read as
    // unsigned would become about 4.29e9 instead of -5.0. Boolean 2 would fail if the word were
    // copied or if bit 0 alone were tested.
    const Case cases[] = {
        {"integer outside value-only mode becomes a float", 2, false, 3, floatBits(3.0f)},
        {"negative integer of a vector type", 9, false, uint32_t(-5), floatBits(-5.0f)},
        {"integer inside value-only mode keeps its bits", 2, true, 3, 3},
        {"boolean 2 becomes all ones", 1, false, 2, 0xFFFFFFFF},
        {"boolean read as 1.0 becomes all ones", 1, true, floatBits(1.0f), 0xFFFFFFFF},
        {"float keeps its bits", 5, false, floatBits(-7.25f), floatBits(-7.25f)},
        {"float 1.0 is the built-in constant", 4, false, floatBits(1.0f), floatBits(1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own unit, so the expected count of one entry holds and no value
        // cached by an earlier case can be returned.
        CompilerFixture f;
        // The mode is read while the literal is converted, so it has to be set before the call.
        // Integer 3 gives 0x40400000 without it and stays 3 with it.
        f.unit.state.valueOnly = c.valueOnly;
        const uint32_t v = f.compiler.literalConstant(&c.word, c.typeCode, 1);
        const Operation& load = f.op(v);
        // The value may arrive as an AllOnes or Zero operation, as a built-in constant or as a
        // constant entry. The branches reduce these forms to the lane pattern, so the table need
        // not know which one was chosen.
        if (load.code() == OpCode::AllOnes || load.code() == OpCode::Zero) {
            EXPECT_EQ(load.code() == OpCode::AllOnes ? 0xFFFFFFFFu : 0u, c.lane);
        } else if (load.memoryKind() == uint32_t(MemoryKind::MemBuiltinConstant)) {
            EXPECT_EQ(builtinConstantRow(load.immediate)[0], c.lane);
        } else {
            ASSERT_EQ(f.unit.constants.size(), 1u);
            // The literal was requested at width 1, but all four lanes of the entry must hold it,
            // since lanes beyond the width repeat.
            EXPECT_EQ(f.unit.constants[0].lanes, (std::array<uint32_t, 4>{c.lane, c.lane, c.lane, c.lane}));
        }
    }
    CompilerFixture f;
    const uint32_t word = 0;
    // Code 3 lies between valid codes, so a check of the upper bound alone would let it through.
    // sizeFlagsOfType likewise gives it no size flags.
    EXPECT_THROW(f.compiler.literalConstant(&word, 3, 1), LinkFailure) << "type code 3 holds no value";
}

TEST(CompilerCore, SeedAndOutputConstantEntryPoints)
{
    CompilerFixture f;
    // With false the constant is added to the current seed, which takes four operations: load 7,
    // load the seed, add the two, store the sum. With true, below, the seed is overwritten and the
    // load of the seed and the addition drop out.
    f.compiler.compileSeedConstant(7, false);
    ASSERT_EQ(f.unit.operations.size(), 4u);
    EXPECT_EQ(f.code(0), OpCode::Load);
    // The last lane is checked to show that the value reaches all the way across. It holds the
    // integer 7, not the bits of 7.0f, because the addition that follows is an integer one.
    EXPECT_EQ(f.unit.constants.at(0).lanes[3], 7u) << "the seed is an integer splat";
    EXPECT_EQ(f.code(1), OpCode::Load);
    EXPECT_EQ(f.op(1).memoryKind(), uint32_t(MemoryKind::MemSeed));
    EXPECT_EQ(f.code(2), OpCode::IAdd);
    EXPECT_EQ(f.op(2).operand[0], 0u);
    EXPECT_EQ(f.op(2).operand[1], 1u);
    EXPECT_EQ(f.code(3), OpCode::Store);
    EXPECT_EQ(f.op(3).memoryKind(), uint32_t(MemoryKind::MemSeed));
    EXPECT_EQ(f.op(3).operand[0], 2u);
    EXPECT_EQ(f.op(3).immediate, 0u);

    CompilerFixture r;
    r.compiler.compileSeedConstant(7, true);
    ASSERT_EQ(r.unit.operations.size(), 2u) << "replace stores the constant alone";
    EXPECT_EQ(r.code(1), OpCode::Store);
    EXPECT_EQ(r.op(1).operand[0], 0u);

    // A seed function is translated in value-only mode: its integer output keeps its bits
    // and nothing is stored to the outputs.
    CompilerFixture s;
    // A block of a single row: kind 0, a constant, with type code 2, an integer, and the value 5.
    FunctionBlockBuilder seed;
    seed.row(0, 2, {}, {5});
    const Vuv::ParameterBlockReader seedFunction = seed.read();
    s.compiler.compileSeedFunction(seedFunction, false);
    // The entry point switches the mode on by itself. Without it the literal 5 would be stored as
    // 0x40A00000, the bits of 5.0f, and the integer addition would work on those bits.
    EXPECT_TRUE(s.unit.state.valueOnly);
    ASSERT_EQ(s.unit.constants.size(), 1u);
    EXPECT_EQ(s.unit.constants[0].lanes[0], 5u);
    // Translation may append operations of its own, so the exact number is left open and the
    // checks count back from the end. The assertion also keeps last - 1 from wrapping below zero.
    ASSERT_GE(s.unit.operations.size(), 4u);
    const size_t last = s.unit.operations.size() - 1;
    EXPECT_EQ(s.code(uint32_t(last)), OpCode::Store);
    EXPECT_EQ(s.op(uint32_t(last)).memoryKind(), uint32_t(MemoryKind::MemSeed));
    EXPECT_EQ(s.code(uint32_t(last - 1)), OpCode::IAdd);
    // While code is being compiled, an entry's load field names the operation that loads it. This
    // ties the first operand of the addition to the value the function returned.
    EXPECT_EQ(s.op(uint32_t(last - 1)).operand[0], s.unit.constants[0].load);
    for (const Operation& op : s.unit.operations)
        EXPECT_FALSE(op.code() == OpCode::Store && op.memoryKind() == uint32_t(MemoryKind::MemOutput));

    CompilerFixture o;
    // Two lanes go to output 5. The width 2 and the index 5 both end up in the store operation,
    // and the index is also kept as the unit's output base.
    o.compiler.compileOutputConstant({floatBits(0.5f), floatBits(0.25f), 0, 0}, 2, 5);
    ASSERT_EQ(o.unit.operations.size(), 2u);
    EXPECT_EQ(o.code(1), OpCode::Store);
    EXPECT_EQ(o.op(1).memoryKind(), uint32_t(MemoryKind::MemOutput));
    EXPECT_EQ(o.op(1).immediate, 5u);
    EXPECT_EQ(o.op(1).width, 2u);
    EXPECT_EQ(o.unit.state.outputBase, 5u);
}

TEST(CompilerCore, CompilationAfterGenerateCodeStartsAFreshFunction)
{
    CompilerFixture f;
    ByteBuffer backing;
    OutputBuffer store(backing);
    Piece code(16);
    PieceWriter writer;
    writer.open(code, store);

    // 3.0 is not served by a built-in constant, so this function leaves entry 0 and the constants
    // flag behind. Both are state that the next compilation has to deal with.
    f.compiler.compileOutputConstant({floatBits(3.0f), 0, 0, 0}, 1, 0);
    EXPECT_EQ(f.compiler.usageFlags() & Usage::Constants, Usage::Constants);
    f.compiler.generateCode(writer);
    const uint64_t first = writer.position();
    EXPECT_GT(first, 0u);

    // The next function must not carry the first one's operations into its code.
    f.compiler.compileSeedConstant(5, true);
    ASSERT_EQ(f.unit.operations.size(), 2u);
    EXPECT_EQ(f.code(1), OpCode::Store);
    EXPECT_EQ(f.op(1).memoryKind(), uint32_t(MemoryKind::MemSeed));
    EXPECT_EQ(f.unit.entriesAtReset, 1u) << "constant entries stay for the pool";
    // The seed constant is entry 1, since entry 0 still belongs to the first function.
    EXPECT_EQ(f.op(0).immediate, 1u);
    f.compiler.generateCode(writer);
    // The second function is written behind the first through the same open writer, so the
    // position has to grow again.
    EXPECT_GT(writer.position(), first);
    writer.close();
}

TEST(CompileUnitHelpers, ClassesKindsAndTables)
{
    struct FlagCase {
        uint32_t flags, sizeClass;
    };
    // Exactly one size bit gives a class. 0x30000 has two bits set and yields 0, the same as no
    // bit, while the low bits in the last case are ignored.
    for (const FlagCase& c : {FlagCase{0x10000, 1}, {0x20000, 2}, {0x40000, 3}, {0x30000, 0}, {0, 0},
                              {0x10000 | 0x1000 | 0x4, 1}})
        EXPECT_EQ(sizeClassOfFlags(c.flags), c.sizeClass) << std::hex << c.flags;
    struct TypeCase {
        uint32_t type, flags;
    };
    // Together with the classes above this gives type 1 class 3, types 2, 8 and 11 class 2, and
    // types 4 and 7 class 1. Codes 3 and 12 yield no size bit and so fall into class 0.
    for (const TypeCase& c : {TypeCase{1, 0x40000}, {2, 0x20000}, {8, 0x20000}, {11, 0x20000}, {4, 0x10000},
                              {7, 0x10000}, {3, 0}, {12, 0}})
        EXPECT_EQ(sizeFlagsOfType(c.type), c.flags) << c.type;
    EXPECT_EQ(mapTypeCode(0), MemoryKind::MemInput);
    EXPECT_EQ(mapTypeCode(1), MemoryKind::MemTable7);
    EXPECT_EQ(mapTypeCode(2), MemoryKind::MemTable8);
    EXPECT_EQ(mapTypeCode(3), MemoryKind::MemTable9);
    EXPECT_EQ(mapTypeCode(7), MemoryKind::MemTable9);

    CompileUnit unit;
    unit.state.groups.resize(1);
    unit.state.groups[0].componentCount = 2;
    ComponentEdge edge;
    // The group has two components, so component 3 is missing. The next call names group 1, which
    // does not exist. In both cases the edge must keep its empty state, so callers may pass
    // unchecked numbers.
    linkEdge(edge, unit, 0, 3, EdgeFlag::NeedOnly);
    linkEdge(edge, unit, 1, 0, EdgeFlag::NeedOnly);
    EXPECT_EQ(edge.source, nullptr) << "a missing component or node leaves the edge alone";
    EXPECT_EQ(edge.flags, 0u);
    linkEdge(edge, unit, 0, 1, EdgeFlag::NeedOnly);
    EXPECT_EQ(edge.source, &unit.state.groups[0].entries[1]);
    // Linking works in both directions: the source entry keeps a pointer to the edge itself. A
    // linked edge must therefore stay at its address for as long as the entry's reader list is
    // walked.
    EXPECT_EQ(unit.state.groups[0].entries[1].readers, &edge);

    Operation op;
    // A position counts as a repeat if an earlier one holds the same value, so the first 4 is not
    // a repeat and the second is. Skipping repeats visits the values 4 and 9 once each.
    op.operand = {4, 9, 4};
    EXPECT_FALSE(operandRepeats(op, 0));
    EXPECT_FALSE(operandRepeats(op, 1));
    EXPECT_TRUE(operandRepeats(op, 2));

    EXPECT_EQ(builtinConstantRow(17)[0], 0x4294463Du) << "the tuned coefficient, not (2pi)^7/7!";
    EXPECT_EQ(builtinConstantRow(11)[1], 0x3E800000u) << "a four-value row";
    EXPECT_THROW(builtinConstantRow(57), std::out_of_range);
    EXPECT_THROW(generatorConstants(12), std::out_of_range);

    // A slot and its component share one number: 4 * 7 + 2 = 30, and unpacking returns 7 and 2.
    EXPECT_EQ(packSlot(7, 2), 30u);
    EXPECT_EQ(unpackSlot(30), (std::pair<uint32_t, uint32_t>{7, 2}));
}

// Two tables describe the same operations, one in general terms and one for the SSE register
// allocation. A change to an operation's operands or result has to be made in both, or this loop
// names the operation that disagrees.
TEST(OperationSet, FactsAgreeWithTheSseAllocation)
{
    // What the register allocation reads and defines must be what the operation uses.
    for (uint32_t i = 0; i < opCodeCount; ++i) {
        const OpCode code = static_cast<OpCode>(i);
        const OperationFacts& facts = operationFacts(code);
        const uint32_t sse = sseAllocationFlags(code);
        if (sse & OpFlag::Unavailable)
            continue;
        // Bits 1 to 3 of the flags stand for operand positions 0 to 2. An operation with two
        // sources must have the value 3 here and one with three sources 7, so operands fill the
        // positions from the front without gaps.
        const uint32_t reads = (sse >> 1) & 7;
        EXPECT_EQ(reads, (1u << facts.sources) - 1) << facts.name;
        EXPECT_EQ(bool(sse & OpFlag::DefinesValue), facts.definesValue) << facts.name;
    }
    // Spot checks of names against codes: a row inserted or dropped in only one of the table and
    // the enumeration would shift the names.
    EXPECT_STREQ(operationFacts(OpCode::BreakIfNonZero).name, "BreakIfNonZero");
    EXPECT_STREQ(operationFacts(OpCode::Sqrt).name, "Sqrt");
    EXPECT_EQ(operationFacts(OpCode::Select).sources, 3);
    EXPECT_THROW(operationFacts(static_cast<OpCode>(73)), std::out_of_range);

    Operation load;
    load.opcode = uint32_t(OpCode::Load);
    load.width = 4;
    load.immediate = 3;
    // The low bits of a load's flags hold its memory kind. Kind 3 together with the uniform bit
    // 0x10 prints as 0x13, and the kind appears again in the text as mem3, followed by the
    // immediate in brackets.
    load.flags = 3 | RecordFlag::Uniform;
    EXPECT_EQ(describeOperation(load, 2), "2 = Load.w4 mem3[3] [flags 0x13]");
    Operation add;
    add.opcode = uint32_t(OpCode::Add);
    add.width = 1;
    // Operands are printed in their position order, not sorted, and the unused third position is
    // left out. The operation does not know its own number, so the caller passes 5 in.
    add.operand = {2, 0, noOperation};
    EXPECT_EQ(describeOperation(add, 5), "5 = Add.w1 #2, #0 [flags 0x0]");
}

// A piece written by a slot-table writer, with its references.
struct WrittenPiece {
    // The output buffer is built on the byte buffer, so the byte buffer has to be declared first.
    // It is then also destroyed last.
    ByteBuffer backing;
    OutputBuffer store{backing};
    Piece piece;
    PieceWriter writer;

    WrittenPiece()
    {
        writer.open(piece, store);
        writer.reserve(256);
    }
    std::vector<uint16_t> halves()
    {
        // The writer is closed before the start and length of the piece are read. The tests call
        // this before they look at the references as well, and nothing should be written
        // afterwards.
        writer.close();
        // The length counts bytes and the result 16-bit values. On x86 the first byte written is
        // the low one, so the bytes 0x11, 0x22 come back as 0x2211.
        std::vector<uint16_t> out(piece.length / 2);
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!out.empty())
            std::memcpy(out.data(), store.bytes() + piece.start, piece.length);
        return out;
    }
};

TEST(SlotTable, ClaimReleaseAndRenumber)
{
    SlotTable table;
    EXPECT_EQ(table.claim(1, 5, 3, 1, 1), 1u);
    // A row grows to the claimed column, so column 5 makes six cells. The five in front exist but
    // are free, which shows as flags 0 and sequence -1.
    ASSERT_EQ(table.row(1).cells.size(), 6u);
    EXPECT_EQ(table.row(1).counter, 1);
    EXPECT_EQ(table.row(1).cells[5].sequence, 0);
    EXPECT_EQ(table.row(1).cells[4].sequence, -1);
    EXPECT_EQ(table.row(1).cells[4].flags, 0);

    // A repeated claim merges its flags, 1 | 2 = 3, but neither overwrites the stored values nor
    // raises the row's count.
    table.claim(1, 5, 9, 9, 2);
    EXPECT_EQ(table.row(1).cells[5].first, 3) << "a cell keeps the values of its first claim";
    EXPECT_EQ(table.row(1).cells[5].flags, 3);
    EXPECT_EQ(table.row(1).counter, 1);

    table.release(1, 5);
    EXPECT_EQ(table.row(1).counter, 0);
    table.release(1, 5); // nothing left to release
    // Column 40 lies beyond the row's six cells. Like the release of a cell that is already free,
    // this has to leave the count at 0 and not take it below.
    table.release(1, 40);
    EXPECT_EQ(table.row(1).counter, 0);

    // Releasing renumbers the remaining cells in column order.
    table.claim(2, 6, 1, 1, 1);
    // The columns are claimed in the order 6, 1, 3. Once column 6 is released, columns 1 and 3
    // move up to sequences 0 and 1, leaving no gap.
    table.claim(2, 1, 1, 1, 1);
    table.claim(2, 3, 1, 1, 1);
    table.release(2, 6);
    EXPECT_EQ(table.row(2).cells[1].sequence, 0);
    EXPECT_EQ(table.row(2).cells[3].sequence, 1);

    // Written cells take outside numbers and leave the row's count.
    table.claim(2, 4, 1, 1, 2);
    // The outside counter is passed by reference and shared between the caller and the row. Column
    // 4, claimed with flag 2, takes 10 and leaves 11 behind, while columns 1 and 3 keep the row's
    // own numbers 0 and 1.
    uint32_t outside = 10;
    table.renumber(2, outside);
    EXPECT_EQ(outside, 11u);
    EXPECT_EQ(table.row(2).cells[4].sequence, 10);
    EXPECT_EQ(table.row(2).cells[3].sequence, 1);
    EXPECT_EQ(table.row(2).counter, 2);
}

TEST(SlotTable, FinishAndFindKey)
{
    SlotTable table;
    EXPECT_EQ(table.findKey(5), (std::pair<const SlotParameter*, uint32_t>{nullptr, SlotTable::notFound}));
    // The keys are added unsorted and with one duplicate. finish() sorts them and drops the
    // duplicate, and the position findKey reports later is the one in the sorted list.
    table.addParameter({0x80000001u, 1, 1});
    table.addParameter({7, 4, 1});
    table.addParameter({0x80000001u, 1, 1});
    table.addParameter({3, 2, 2});

    // Row 0 of exactly 8 cells stays; column 8 as the only used cell is given up.
    SlotTable eight;
    // Column 7 is the last one of an eight-cell row, so this is the largest row 0 that needs no
    // trimming.
    eight.claim(0, 7, 1, 1, 1);
    uint32_t counter = 0;
    eight.finish(counter);
    EXPECT_EQ(eight.row(0).counter, 1);

    table.claim(0, 8, 1, 1, 1);
    table.claim(2, 0, 1, 1, 2);
    table.claim(2, 2, 1, 1, 1);
    counter = 4;
    // The counter enters as 4. The written cell in column 0 of row 2 takes that number and
    // advances it to 5, while the plain cell in column 2 gets sequence 0 within its row.
    table.finish(counter);
    ASSERT_EQ(table.parameters().size(), 3u) << "equal keys leave one entry";
    // Compared as signed numbers, 0x80000001 would be negative and come first. The sorted keys are
    // 3, 7 and 0x80000001, which is why key 7 is found at position 1 below.
    EXPECT_EQ(table.parameters()[2].key, 0x80000001u) << "keys sort unsigned";
    EXPECT_EQ(table.row(0).counter, 0);
    EXPECT_EQ(table.row(0).cells[8].flags, 0);
    EXPECT_EQ(counter, 5u);
    EXPECT_EQ(table.row(2).cells[0].sequence, 4);
    EXPECT_EQ(table.row(2).cells[2].sequence, 0);
    const auto [entry, position] = table.findKey(7);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(entry->componentCount, 4);
    // Key 4 would fall between 3 and 7. The lookup has to report that it is missing and not return
    // the neighbour where a search ends.
    EXPECT_EQ(table.findKey(4).second, SlotTable::notFound);
}

TEST(SlotTable, RowMapsAndSlotMap)
{
    SlotTable table;
    // Row 1: column 5 claimed first (sequence 0), column 2 second (sequence 1).
    table.claim(1, 5, 0x11, 0x22, 1);
    table.claim(1, 2, 0x33, 0x44, 1);
    WrittenPiece rowMap;
    table.writeRowMap(rowMap.writer, 1, 4);
    // Cells are written in sequence order, so column 5 comes before column 2. Each takes four
    // bytes: a zero half to be filled through the reference, then its two values as bytes.
    EXPECT_EQ(rowMap.halves(), (std::vector<uint16_t>{0, 0x2211, 0, 0x4433}));
    ASSERT_EQ(rowMap.piece.refs.size(), 2u);
    // A reference names the byte offset, the kind passed to the writer and the column. The second
    // one lies at offset 4, one cell further on.
    EXPECT_EQ(rowMap.piece.refs[0], (PieceRef{0, 4, 5}));
    EXPECT_EQ(rowMap.piece.refs[1], (PieceRef{4, 4, 2}));

    // The slot map: row 0 with its columns, the parameters, row 1 (kind 4), row 2 (kind 5).
    table.claim(0, 3, 1, 2, 1);
    table.claim(0, 1, 3, 4, 1);
    table.addParameter({0x1234, 3, 1});
    table.claim(2, 0, 5, 6, 1);
    WrittenPiece map;
    table.writeSlotMap(map.writer);
    // Six records of four bytes. The two cells of row 0 carry their column directly, 3 before 1 as
    // they were claimed. The parameter and the cells of rows 1 and 2 have a zero there and a
    // reference instead, hence four references for six records.
    EXPECT_EQ(map.halves(), (std::vector<uint16_t>{3, 0x0201, 1, 0x0403, 0, 0x0103, 0, 0x2211, 0, 0x4433, 0, 0x0605}));
    ASSERT_EQ(map.piece.refs.size(), 4u);
    // The parameter follows the two cells of row 0, so it starts at byte 8. Its reference has kind
    // 3 and carries the key.
    EXPECT_EQ(map.piece.refs[0], (PieceRef{8, 3, 0x1234}));
    EXPECT_EQ(map.piece.refs[3], (PieceRef{20, 5, 0}));

    WrittenPiece empty;
    SlotTable{}.writeSlotMap(empty.writer);
    EXPECT_TRUE(empty.halves().empty());
}

// Component graphs of small functions (kinds: 0 constant, 6 variable write, 9 if-else,
// 12 sequence, 15 float4 construction, 18 add, 50 random, 52 texture sample).
struct GraphFixture {
    CompileUnit unit;
    Vuv::ParameterBlockReader function;

    // Reads the block and builds the graph in one step. The reader stays in the fixture and so
    // lives as long as the unit made from it.
    void prepare(FunctionBlockBuilder& block, TextureView textures = {})
    {
        function = block.read();
        prepareFunction(unit, function, textures);
    }
    // Groups start with one per node in node order, so a node number serves as the group index.
    // The node is range-checked by at(), the component is not.
    ComponentEntry& entry(uint32_t node, uint32_t component = 0) { return unit.state.groups.at(node).entries[component]; }
    // Position of an entry in the evaluation order (-1 when not ordered).
    int position(const ComponentEntry& e) const
    {
        for (size_t i = 0; i < unit.order.size(); ++i)
            if (unit.order[i] == &e)
                return int(i);
        return -1;
    }
};

// A boolean constant carries its value in the 16-bit input list of its row, not among the 32-bit
// words as numbers do.
constexpr uint16_t boolTrue = 1;

TEST(ComponentGraph, VectorConstructionReadsTheConcatenatedComponents)
{
    FunctionBlockBuilder block;
    block.row(0, 6, {}, {floatBits(1), floatBits(2), floatBits(3)}) // 0: float3
        .floatConstant(4)                                           // 1: float
        .row(15, 7, {0, 1});                                        // 2: float4(0, 1)
    GraphFixture g;
    g.prepare(block);
    EXPECT_EQ(g.unit.state.outputGroup, 2u);
    for (uint32_t j = 0; j < 4; ++j) {
        const ComponentEntry& out = g.entry(2, j);
        ASSERT_EQ(out.inputCount, 1u);
        // Components are counted through the inputs in turn: 0 to 2 come from the float3 and 3
        // from the single float.
        EXPECT_EQ(out.firstInput[0].source, j < 3 ? &g.entry(0, j) : &g.entry(1, 0));
        EXPECT_EQ(out.flags & 0x26u, 0x26u) << "output components are needed and translated";
        EXPECT_EQ(recordIndex(out), j);
        EXPECT_EQ(edgeInput(out.firstInput[0]), 0u);
    }
    // Three components of node 0, one of node 1 and four of node 2 make eight entries.
    ASSERT_EQ(g.unit.order.size(), 8u);
    for (uint32_t j = 0; j < 3; ++j)
        EXPECT_LT(g.position(g.entry(0, j)), g.position(g.entry(2, j))) << "an input precedes its reader";
    EXPECT_LT(g.position(g.entry(1)), g.position(g.entry(2, 3)));
    EXPECT_LT(g.position(g.entry(2, 0)), g.position(g.entry(2, 1))) << "components in order";
    EXPECT_EQ(g.position(g.entry(2, 3)), 7) << "the output's last component ends the order";
    EXPECT_EQ(g.entry(0, 2).flags & EntryFlag::Translate, EntryFlag::Translate) << "needs reach the inputs";
}

TEST(ComponentGraph, EdgesPerNodeKind)
{
    FunctionBlockBuilder block;
    // The swizzle of node 4 packs two bits per component, lowest first: 2 | 0 << 2 | 1 << 4 is 18,
    // so x reads z, y reads x and z reads y.
    block.row(0, 6, {}, {1, 2, 3})               // 0: float3 a
        .floatConstant(5)                        // 1: float s
        .row(0, 6, {}, {4, 5, 6})                // 2: float3 b
        .row(0, 5, {}, {7, 8})                   // 3: float2 p
        .row(16, 6, {0, 2 | (0 << 2) | (1 << 4)}) // 4: a.zxy
        .row(20, 6, {0, 1})                      // 5: a * s
        .row(24, 4, {0, 2})                      // 6: dot(a, b)
        .row(47, 6, {0, 2, 1})                   // 7: lerp(a, b, s)
        .row(25, 6, {0, 2})                      // 8: cross(a, b)
        .row(45, 4, {3})                         // 9: atan2 of p
        .row(46, 5, {1, 1})                      // 10: polar(s, s)
        .row(11, 4, {1, FunctionBlockBuilder::none, 2}, {0}) // 11: loop over s with value b
        .row(13, 6, {3, FunctionBlockBuilder::none, 1});     // 12: float3(p, -, s)
    GraphFixture g;
    g.prepare(block);
    using Edges = std::vector<std::pair<int, int>>; // (node, component) per input edge; -1: none
    auto edgesOf = [&](uint32_t node, uint32_t component) {
        Edges out;
        const ComponentEntry& e = g.entry(node, component);
        for (uint32_t k = 0; k < e.inputCount; ++k) {
            // An edge stores a pointer to its source entry. The groups lie next to each other in
            // memory, so the distance from the first one gives back the node number.
            const ComponentEntry* source = e.firstInput[k].source;
            out.emplace_back(source ? int(source->group - g.unit.state.groups.data()) : -1,
                             source ? int(recordIndex(*source)) : -1);
        }
        return out;
    };
    struct Case {
        const char* name;
        uint32_t node, component;
        Edges edges;
    };
    // In the last case the float2 fills components 0 and 1, the open input adds nothing, and the
    // scalar lands in component 2. The loop's open second input is skipped in the same way,
    // leaving two edges.
    const Case cases[] = {
        {"swizzle", 4, 0, {{0, 2}}},
        {"swizzle", 4, 2, {{0, 1}}},
        {"multiply broadcasts a scalar", 5, 2, {{0, 2}, {1, 0}}},
        {"dot product pairs the components", 6, 0, {{0, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}}},
        {"interpolation by a scalar", 7, 1, {{0, 1}, {2, 1}, {1, 0}}},
        // y = a.z b.x - a.x b.z, read in the order of the products; the y of the operands stays unread.
        {"cross product reads what its products use", 8, 1, {{0, 2}, {2, 0}, {0, 0}, {2, 2}}},
        {"arc tangent of a vector", 9, 0, {{3, 0}, {3, 1}}},
        {"polar: the second component follows the first", 10, 1, {{10, 0}}},
        {"loop: inputs ahead, then the value", 11, 0, {{1, 0}, {2, 0}}},
        {"construction skips unconnected inputs", 12, 2, {{1, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edgesOf(c.node, c.component), c.edges) << c.name;
    EXPECT_EQ(g.entry(11).flags & 0x206u, 0x206u) << "a loop entry is a needed sequence";
    EXPECT_EQ(g.entry(11).firstInput[0].flags, EdgeFlag::Value) << "a loop's inputs ahead carry values";
    // The second component takes no value through this edge. It makes the first component needed
    // and puts it ahead, as both stem from one operation.
    EXPECT_EQ(g.entry(10, 1).firstInput[0].flags, EdgeFlag::NeedOnly);
}

TEST(ComponentGraph, SequenceOrdersItsSideEffectFirst)
{
    FunctionBlockBuilder block;
    block.floatConstant(1)        // 0
        .row(6, 4, {0, 2})        // 1: write slot 2 of class 1 with node 0
        .floatConstant(2)         // 2
        .row(12, 4, {1, 2});      // 3: sequence(write, value)
    GraphFixture g;
    g.prepare(block);
    const ComponentEntry& write = g.entry(1);
    const ComponentEntry& sequence = g.entry(3);
    EXPECT_EQ(write.flags & 0x806u, 0x806u);
    EXPECT_EQ(sequence.flags & EntryFlag::Sequence, EntryFlag::Sequence);
    ASSERT_EQ(sequence.inputCount, 2u);
    // The write is tied to the sequence by order alone. It has to come first, but the sequence
    // takes no value from it, only from its last input.
    EXPECT_EQ(sequence.firstInput[0].flags, EdgeFlag::OrderOnly);
    EXPECT_EQ(sequence.firstInput[1].source, &g.entry(2)) << "the last input is the value";
    EXPECT_LT(g.position(write), g.position(sequence));
    EXPECT_LT(g.position(g.entry(0)), g.position(write));
    EXPECT_TRUE(g.entry(2).flags & EntryFlag::Translate);
    EXPECT_TRUE(g.entry(0).flags & EntryFlag::Translate) << "the written value is needed by the write";
}

TEST(ComponentGraph, VectorVariableAccessGetsAComponentGroup)
{
    FunctionBlockBuilder block;
    block.row(0, 5, {}, {floatBits(1), floatBits(2)}) // 0: float2
        .row(6, 5, {0, 0})                             // 1: float2 write
        .row(3, 5, {0});                               // 2: float2 read
    GraphFixture g;
    g.prepare(block);
    // Three nodes plus one group for each of the two vector accesses. The extra groups follow the
    // node groups, so a node number equals its group index only up to 2, and nodeIndex leads back
    // to the node.
    ASSERT_EQ(g.unit.state.groups.size(), 5u) << "one extra group per vector access";
    const ComponentGroup& writeAccess = g.unit.state.groups[3];
    EXPECT_EQ(writeAccess.nodeIndex, 1u);
    EXPECT_EQ(writeAccess.entries[1].firstInput[0].source, &g.entry(0, 1));
    for (uint32_t j = 0; j < 2; ++j) {
        ASSERT_EQ(g.entry(2, j).inputCount, 2u);
        // Both components of the read depend on the last component of the access group, so neither
        // is ready before the whole vector has been accessed.
        EXPECT_EQ(g.entry(2, j).firstInput[1].source, &g.unit.state.groups[4].entries[1]);
    }
}

TEST(ComponentGraph, MissingTextureHasNoInputs)
{
    const uint32_t table[4] = {0, 1, 0xFFFFFFFF, 2};
    struct Case {
        uint16_t texture;
        uint32_t count;
        uint32_t inputs;
    };
    // Texture 3 lies outside a table of two entries and is missing, though the array behind it
    // goes on. With four entries it exists and the sample reads both coordinates. Texture 2 is
    // inside the table but marked absent by 0xFFFFFFFF.
    for (const Case& c : {Case{3, 2, 0}, Case{3, 4, 2}, Case{2, 4, 0}}) {
        FunctionBlockBuilder block;
        block.row(0, 5, {}, {0, 0})        // 0: float2 coordinates
            .row(52, 7, {0, c.texture});   // 1: sample
        GraphFixture g;
        g.prepare(block, TextureView{c.count, table});
        EXPECT_EQ(g.entry(1, 0).inputCount, c.inputs) << c.texture << " of " << c.count;
        // The link among the sample's components is there even when the texture is missing and
        // component 0 has no inputs.
        EXPECT_EQ(g.entry(1, 2).firstInput[0].source, &g.entry(1, 0)) << "later components follow the sample";
        EXPECT_EQ(g.entry(1, 2).firstInput[0].flags, EdgeFlag::NeedOnly);
    }
}

TEST(ComponentGraph, BranchContexts)
{
    FunctionBlockBuilder block;
    block.row(0, 1, {boolTrue})   // 0: condition
        .floatConstant(1)         // 1
        .floatConstant(2)         // 2
        .row(18, 4, {1, 2})       // 3: add, only in the then branch
        .floatConstant(3)         // 4: only in the else branch
        .floatConstant(5)         // 5: read by both branches
        .row(18, 4, {5, 3})       // 6
        .row(18, 4, {5, 4})       // 7
        .row(9, 4, {0, 6, 7});    // 8: if-else
    GraphFixture g;
    g.prepare(block);
    ComponentEntry* select = &g.entry(8);
    struct Case {
        uint32_t node;
        ComponentEntry* context;
        bool elseBranch;
    };
    // An entry belongs to a branch if it is reached through that branch alone. Node 5 is read on
    // both sides and node 0 is the condition, so neither has a context and both stay at depth 0.
    for (const Case& c : {Case{3, select, false}, {1, select, false}, {4, select, true}, {6, select, false},
                          {7, select, true}, {5, nullptr, false}, {0, nullptr, false}}) {
        const ComponentEntry& e = g.entry(c.node);
        EXPECT_EQ(e.branchContext, c.context) << "node " << c.node;
        EXPECT_EQ(bool(e.flags & EntryFlag::ElseBranch), c.elseBranch) << "node " << c.node;
        EXPECT_EQ(e.branchDepth, c.context ? 1u : 0u) << "node " << c.node;
    }
    // Context and side are condensed into an id: the nodes 1 and 3 of the then side share one, and
    // node 4 of the else side has another.
    EXPECT_NE(g.entry(3).branchId, g.entry(4).branchId);
    EXPECT_EQ(g.entry(3).branchId, g.entry(1).branchId);
    EXPECT_LT(g.position(g.entry(5)), g.position(g.entry(6))) << "a shared entry is ordered before both branches";
}

TEST(ComponentGraph, SideEffectUnderElseGuardsEveryEnclosingSelect)
{
    FunctionBlockBuilder block;
    block.row(0, 1, {boolTrue})   // 0: inner condition
        .floatConstant(1)         // 1
        .row(50, 4, {1})          // 2: random
        .floatConstant(3)         // 3
        .row(9, 4, {0, 3, 2})     // 4: inner if-else, random in the else branch
        .row(0, 1, {boolTrue})    // 5: outer condition
        .row(9, 4, {5, 4, 3})     // 6: outer if-else
        .row(0, 1, {boolTrue})    // 7
        .row(9, 4, {7, 6, 3});    // 8: outermost if-else
    GraphFixture g;
    g.prepare(block);
    EXPECT_EQ(g.entry(2).branchContext, &g.entry(4));
    EXPECT_TRUE(g.entry(2).flags & EntryFlag::ElseBranch);
    // The random node sits inside the selects 4, 6 and 8. Only the innermost one holds it on its
    // else side, since 6 and 8 reach it through their then inputs, but all three must be marked as
    // guards.
    EXPECT_EQ(g.entry(2).branchDepth, 3u);
    EXPECT_TRUE(g.entry(4).flags & EntryFlag::GuardsEffect);
    EXPECT_TRUE(g.entry(6).flags & EntryFlag::GuardsEffect);
    EXPECT_TRUE(g.entry(8).flags & EntryFlag::GuardsEffect);
    EXPECT_TRUE(g.entry(0).flags & EntryFlag::Translate);
    EXPECT_TRUE(g.entry(5).flags & EntryFlag::Translate);
}

TEST(ComponentGraph, ArbitraryWiringGivesASoundOrder)
{
    // Blocks the reader accepts may still wire nodes forward, to themselves or in cycles
    // (assemblies come from archives): the graph must stay inside its arrays, order every
    // reached entry once and end.
    const uint32_t kinds[] = {0, 3, 6, 9, 10, 11, 12, 13, 15, 16, 18, 20, 24, 25, 45, 46, 47, 50, 52};
    const uint32_t types[] = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11};
    const uint32_t table[2] = {0, 1};
    // A fixed start value makes every run draw the same blocks, and the round in the trace tells
    // which one failed.
    uint32_t state = 12345;
    auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder is taken. n must not be 0.
        return (state >> 8) % n;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Between 1 and 12 nodes. Zero is left out because an empty function is refused.
        const uint32_t n = 1 + next(12);
        // About one input in eight is left open. The rest name a node from the whole block, which
        // includes the node itself and later ones.
        auto input = [&]() { return next(8) == 0 ? FunctionBlockBuilder::none : uint16_t(next(n)); };
        FunctionBlockBuilder block;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t kind = kinds[next(std::size(kinds))];
            const uint32_t type = types[next(std::size(types))];
            switch (kind) {
            case 0:
                block.row(0, type, type == 1 ? std::vector<uint16_t>{1} : std::vector<uint16_t>{}, {1, 2, 3, 4});
                break;
            case 3:
                block.row(3, type, {uint16_t(next(4))});
                break;
            case 6:
            case 16:
            case 52:
                // The second value is no node number but a slot, swizzle or texture number.
                // Elements in braces are evaluated from left to right, so the sequence of draws is
                // the same with every compiler.
                block.row(kind, type, {input(), uint16_t(next(256))});
                break;
            case 11:
                block.row(11, type, {input(), input(), input()}, {next(4)});
                break;
            default: {
                // From 0 to 3 inputs regardless of the kind, so a node may have fewer inputs than
                // its kind reads.
                std::vector<uint16_t> inputs(next(4));
                for (uint16_t& k : inputs)
                    k = input();
                block.row(kind, type, inputs);
            }
            }
        }
        GraphFixture g;
        g.prepare(block, TextureView{2, table});
        const auto& order = g.unit.order;
        // A group has at most four components, so a longer order would have to contain repeats.
        // That inputs precede their readers is not checked here, since no order can achieve it
        // within a cycle.
        ASSERT_LE(order.size(), 4 * g.unit.state.groups.size());
        std::set<const ComponentEntry*> seen;
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_TRUE(seen.insert(order[i]).second) << "entry ordered twice";
            EXPECT_EQ(order[i]->orderIndex, i);
            EXPECT_LT(recordIndex(*order[i]), order[i]->group->componentCount);
        }
        const ComponentGroup& output = g.unit.state.groups[g.unit.state.outputGroup];
        // Each output component must be reached even when the way to it leads through a cycle.
        for (uint32_t j = 0; j < output.componentCount; ++j)
            EXPECT_TRUE(seen.count(&output.entries[j])) << "output component " << j << " not ordered";
    }
}

TEST(ComponentGraph, EmptyFunctionIsRefused)
{
    // A block without rows has no node that could be the output, so preparation ends with a
    // LinkFailure.
    FunctionBlockBuilder block;
    GraphFixture g;
    EXPECT_THROW(g.prepare(block), LinkFailure);
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl
