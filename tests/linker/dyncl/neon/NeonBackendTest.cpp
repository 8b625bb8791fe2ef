// The NEON backend: instruction words of every operation (base words with all register
// fields 0, and capstone's AArch64 decoding of the same words with registers), frames,
// loads and stores of every memory kind with their link references, blocks and loops;
// register allocation followed record by record on translated functions (loops, branches,
// random numbers, sampling, math expansions, register pressure), every word decoded.

#include "tests/linker/support/FunctionBlockBuilder.h"
#include "tests/linker/support/FunctionBlocks.h"
#include "tests/linker/support/NeonCodeCheck.h"

#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/neon/NeonCodeGeneration.h"
#include "linker/dyncl/neon/NeonEmitter.h"
#include "linker/dyncl/neon/NeonOperationFlags.h"
#include "linker/dyncl/sse/SseMemoryOperands.h"
#include "linker/dyncl/sse/SseOperationFlags.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {
namespace {

using LinkerTest::arm64CodeProblems;
using LinkerTest::decodeArm64;
using LinkerTest::FunctionBlockBuilder;
using LinkerTest::neonAllocationProblems;

// The word for ret. It must be the last word of every finished function here: the frame cases
// expect it at the end of each epilogue, and expectSound compares it with the last word of each
// compiled function.
constexpr uint32_t neonTestRet = 0xD65F03C0;

// Fills in physical register numbers directly, so a record can go to the emitter without passing
// through the allocator. Sources land in the order n, m, a; operands left at noOperation are
// absent ones. For a two-operand row, n is the left operand, so "d = 1, n = 2, m = 3" with Sub
// decodes as v1 = v2 - v3.
Operation neonRecord(OpCode code, uint32_t d, uint32_t n, uint32_t m = noOperation, uint32_t a = noOperation,
                     uint32_t immediate = 0, uint32_t flags = 0, uint32_t width = 1)
{
    Operation op;
    op.opcode = static_cast<uint32_t>(code);
    op.width = width;
    op.immediate = immediate;
    op.flags = flags;
    op.destRegister = d;
    op.sourceRegister = {n, m, a};
    return op;
}

// The words of one record, emitted without frame or base registers (no prologue words).
std::vector<uint32_t> neonWordsOf(const Operation& op)
{
    // A demand of one register and no usage flags give an empty prologue, as the frame test below
    // confirms, and finish() is not called. The returned words are therefore exactly those of the
    // record, with no ret after them.
    NeonCode code;
    NeonEmitter emitter(code, 1, 0);
    emitter.emit(op);
    return code.words();
}

// An empty list gives an empty string, so comparing the result with "" asserts that no problems
// were found and prints all of them when the comparison fails.
std::string neonJoined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : "; ") + line;
    return out;
}

// Each case is emitted twice: once with registers all 0, where a word equals its bare opcode plus
// immediate, and once with four different registers, where the decoded text shows whether an
// operand landed in the wrong field. Operations that take fewer operands ignore the surplus
// numbers.
struct NeonWordCase {
    OpCode code;
    uint32_t immediate;
    std::vector<uint32_t> baseWords;   // every register field 0
    std::string decoded;               // with d = 1, n = 2, m = 3, a = 4
};

// Two checks complement each other. Exact words pin the opcode bits, while the decoding pins
// operand order, which matters where operands are swapped: CmpLt has no instruction of its own and
// becomes fcmgt with v3 before v2, and AndNot inverts its first source, so bic takes v3 first.
TEST(NeonEncoding, EveryOperationIsItsBaseWordsWithTheRegisterFields)
{
    // Right shifts store 64 minus the count in bits 16-22 (1 gives 0x3F, 32 gives 0x20), left
    // shifts 32 plus the count (31 gives 0x3F). Shl first spreads lane 0 of the count over the
    // count's own register, so that register is changed. Sar and Shr emit nothing. A Shuffle
    // immediate holds two bits per lane, lowest lane first: 0xC6 picks lanes 2, 1, 0, 3, where
    // rev64 gives 1, 0, 3, 2 and ext by 12 bytes rotates that into place. A Gather immediate holds
    // the byte size below bit 8 and the index lane above.
    const NeonWordCase cases[] = {
        {OpCode::Zero, 0, {0x6F00E400}, "movi v1.2d, #0000000000000000"},
        {OpCode::AllOnes, 0, {0x6F07E7E0}, "movi v1.2d, #0xffffffffffffffff"},
        {OpCode::Move, 0, {0x4EA01C00}, "mov v1.16b, v2.16b"},
        {OpCode::MoveLane0, 0, {0x6E040400}, "mov v1.16b, v2.16b; ins v1.s[0], v3.s[0]"},
        {OpCode::UnpackLo64, 0, {0x4EC03800}, "zip1 v1.2d, v2.2d, v3.2d"},
        {OpCode::UnpackHi64, 0, {0x4EC07800}, "zip2 v1.2d, v2.2d, v3.2d"},
        {OpCode::UnpackLo32, 0, {0x4E803800}, "zip1 v1.4s, v2.4s, v3.4s"},
        {OpCode::UnpackHi32, 0, {0x4E807800}, "zip2 v1.4s, v2.4s, v3.4s"},
        {OpCode::UnpackLo16, 0, {0x4E403800}, "zip1 v1.8h, v2.8h, v3.8h"},
        {OpCode::UnpackHi16, 0, {0x4E407800}, "zip2 v1.8h, v2.8h, v3.8h"},
        {OpCode::UnpackLo8, 0, {0x4E003800}, "zip1 v1.16b, v2.16b, v3.16b"},
        {OpCode::UnpackHi8, 0, {0x4E007800}, "zip2 v1.16b, v2.16b, v3.16b"},
        {OpCode::PackEven, 0, {0x4E801800}, "uzp1 v1.4s, v2.4s, v3.4s"},
        {OpCode::PackOdd, 0, {0x4E805800}, "uzp2 v1.4s, v2.4s, v3.4s"},
        {OpCode::ShlImm, 0, {0x4F205400}, "shl v1.4s, v2.4s, #0"},
        {OpCode::ShlImm, 31, {0x4F3F5400}, "shl v1.4s, v2.4s, #0x1f"},
        {OpCode::SarImm, 1, {0x4F3F0400}, "sshr v1.4s, v2.4s, #1"},
        {OpCode::SarImm, 32, {0x4F200400}, "sshr v1.4s, v2.4s, #0x20"},
        {OpCode::ShrImm, 8, {0x6F380400}, "ushr v1.4s, v2.4s, #8"},
        {OpCode::Shl, 0, {0x4E040400, 0x6EA04400}, "dup v3.4s, v3.s[0]; ushl v1.4s, v2.4s, v3.4s"},
        {OpCode::Sar, 0, {}, ""},
        {OpCode::Shr, 0, {}, ""},
        {OpCode::And, 0, {0x4E201C00}, "and v1.16b, v2.16b, v3.16b"},
        {OpCode::AndNot, 0, {0x4E601C00}, "bic v1.16b, v3.16b, v2.16b"},
        {OpCode::Or, 0, {0x4EA01C00}, "orr v1.16b, v2.16b, v3.16b"},
        {OpCode::Xor, 0, {0x6E201C00}, "eor v1.16b, v2.16b, v3.16b"},
        {OpCode::Not, 0, {0x6E205800}, "mvn v1.16b, v2.16b"},
        {OpCode::IntToFloat, 0, {0x4E21D800}, "scvtf v1.4s, v2.4s"},
        {OpCode::FloatToInt, 0, {0x4EA1B800}, "fcvtzs v1.4s, v2.4s"},
        {OpCode::Add, 0, {0x4E20D400}, "fadd v1.4s, v2.4s, v3.4s"},
        {OpCode::Sub, 0, {0x4EA0D400}, "fsub v1.4s, v2.4s, v3.4s"},
        {OpCode::Mul, 0, {0x6E20DC00}, "fmul v1.4s, v2.4s, v3.4s"},
        {OpCode::Div, 0, {0x6E20FC00}, "fdiv v1.4s, v2.4s, v3.4s"},
        {OpCode::Rcp, 0, {0x4EA1D800}, "frecpe v1.4s, v2.4s"},
        {OpCode::Abs, 0, {0x4EA0F800}, "fabs v1.4s, v2.4s"},
        {OpCode::Neg, 0, {0x6EA0F800}, "fneg v1.4s, v2.4s"},
        {OpCode::IAdd, 0, {0x4EA08400}, "add v1.4s, v2.4s, v3.4s"},
        {OpCode::ISub, 0, {0x6EA08400}, "sub v1.4s, v2.4s, v3.4s"},
        {OpCode::MulEvenU32, 0, {0x2EA0C000}, "umull v1.2d, v2.2s, v3.2s"},
        {OpCode::IMul, 0, {0x4EA09C00}, "mul v1.4s, v2.4s, v3.4s"},
        {OpCode::CmpEq, 0, {0x4E20E400}, "fcmeq v1.4s, v2.4s, v3.4s"},
        {OpCode::CmpNe, 0, {0x4E20E400, 0x6E205800}, "fcmeq v1.4s, v2.4s, v3.4s; mvn v1.16b, v1.16b"},
        {OpCode::CmpLt, 0, {0x6EA0E400}, "fcmgt v1.4s, v3.4s, v2.4s"},
        {OpCode::CmpLe, 0, {0x6E20E400}, "fcmge v1.4s, v3.4s, v2.4s"},
        {OpCode::CmpGe, 0, {0x6E20E400}, "fcmge v1.4s, v2.4s, v3.4s"},
        {OpCode::CmpGt, 0, {0x6EA0E400}, "fcmgt v1.4s, v2.4s, v3.4s"},
        {OpCode::ICmpEq, 0, {0x6EA08C00}, "cmeq v1.4s, v2.4s, v3.4s"},
        {OpCode::Ceil, 0, {0x4EA18800}, "frintp v1.4s, v2.4s"},
        {OpCode::Floor, 0, {0x4E219800}, "frintm v1.4s, v2.4s"},
        {OpCode::RoundEven, 0, {0x4E218800}, "frintn v1.4s, v2.4s"},
        {OpCode::Trunc, 0, {0x4EA19800}, "frintz v1.4s, v2.4s"},
        {OpCode::Rsqrt, 0, {0x6EA1D800}, "frsqrte v1.4s, v2.4s"},
        {OpCode::Min, 0, {0x4EA0C400}, "fminnm v1.4s, v2.4s, v3.4s"},
        {OpCode::Max, 0, {0x4E20C400}, "fmaxnm v1.4s, v2.4s, v3.4s"},
        {OpCode::IMin, 0, {0x4EA06C00}, "smin v1.4s, v2.4s, v3.4s"},
        {OpCode::IMax, 0, {0x4EA06400}, "smax v1.4s, v2.4s, v3.4s"},
        {OpCode::Sqrt, 0, {0x6EA1F800}, "fsqrt v1.4s, v2.4s"},
        // All registers 0: both values share a register, so the select is one move.
        {OpCode::Select, 0, {0x4EA01C00}, "mov v1.16b, v2.16b; bsl v1.16b, v3.16b, v4.16b"},
        // The twelve swizzles.
        {OpCode::Shuffle, 0x00, {0x4E040400}, "dup v1.4s, v2.s[0]"},
        {OpCode::Shuffle, 0x01, {0x4E040400, 0x6E042400}, "dup v1.4s, v2.s[0]; ins v1.s[0], v2.s[1]"},
        {OpCode::Shuffle, 0x02, {0x4E040400, 0x6E044400}, "dup v1.4s, v2.s[0]; ins v1.s[0], v2.s[2]"},
        {OpCode::Shuffle, 0x03, {0x4E040400, 0x6E046400}, "dup v1.4s, v2.s[0]; ins v1.s[0], v2.s[3]"},
        {OpCode::Shuffle, 0x28, {0x4E802800, 0x6E002000}, "trn1 v1.4s, v2.4s, v2.4s; ext v1.16b, v1.16b, v1.16b, #4"},
        {OpCode::Shuffle, 0x39, {0x6E002000}, "ext v1.16b, v2.16b, v2.16b, #4"},
        {OpCode::Shuffle, 0x40, {0x4E040400, 0x6E1C2400}, "dup v1.4s, v2.s[0]; ins v1.s[3], v2.s[1]"},
        {OpCode::Shuffle, 0x50, {0x4E803800}, "zip1 v1.4s, v2.4s, v2.4s"},
        {OpCode::Shuffle, 0x55, {0x4E0C0400}, "dup v1.4s, v2.s[1]"},
        {OpCode::Shuffle, 0xC6, {0x4EA00800, 0x6E006000}, "rev64 v1.4s, v2.4s; ext v1.16b, v1.16b, v1.16b, #0xc"},
        {OpCode::Shuffle, 0xF5, {0x4E805800, 0x4E803800}, "uzp2 v1.4s, v2.4s, v2.4s; zip1 v1.4s, v1.4s, v1.4s"},
        {OpCode::Shuffle, 0xFA, {0x4E807800}, "zip2 v1.4s, v2.4s, v2.4s"},
        // Element fetches of 1, 2, 4, 8 and 16 bytes, index lane 2.
        {OpCode::Gather, 0x201, {0x0E143C0D, 0x3C6D4980}, "mov w13, v2.s[2]; ldr b1, [x12, w13, uxtw]"},
        {OpCode::Gather, 0x202, {0x0E143C0D, 0x7C6D7980}, "mov w13, v2.s[2]; ldr h1, [x12, x13, lsl #1]"},
        {OpCode::Gather, 0x204, {0x0E143C0D, 0xBC6D7980}, "mov w13, v2.s[2]; ldr s1, [x12, x13, lsl #2]"},
        {OpCode::Gather, 0x208, {0x0E143C0D, 0xFC6D7980}, "mov w13, v2.s[2]; ldr d1, [x12, x13, lsl #3]"},
        {OpCode::Gather, 0x210, {0x0E143C0D, 0x3CED7980}, "mov w13, v2.s[2]; ldr q1, [x12, x13, lsl #4]"},
    };
    for (const NeonWordCase& c : cases) {
        // The immediate is part of the label because several rows share one code, such as the
        // twelve Shuffle rows.
        const std::string name = "code " + std::to_string(static_cast<uint32_t>(c.code)) + " #" + std::to_string(c.immediate);
        // With all registers equal, some operations shrink: MoveLane0 loses its leading mov
        // because destination and first source are already the same, so one word is expected here
        // but two instructions in the decoding below.
        EXPECT_EQ(neonWordsOf(neonRecord(c.code, 0, 0, 0, 0, c.immediate)), c.baseWords) << name;
        // Four distinct registers bring out the longest form of an operation, including copies
        // that are left out when registers coincide.
        const std::vector<uint32_t> words = neonWordsOf(neonRecord(c.code, 1, 2, 3, 4, c.immediate));
        EXPECT_EQ(neonJoined(decodeArm64(words)), c.decoded) << name;
        EXPECT_TRUE(arm64CodeProblems(words).empty()) << name << ": " << neonJoined(arm64CodeProblems(words));
    }
}

// BSL reads its mask from the destination register and overwrites it there. The mask must
// therefore be copied in first unless it already sits in the destination, and when both values
// share a register the mask makes no difference and is not read at all.
TEST(NeonEncoding, SelectsWriteOnlyWhatTheirRegistersNeed)
{
    struct Case {
        uint32_t d, mask, set, clear;
        std::string decoded;
    };
    // The last row shows that a select whose result already is in place still costs one word, a
    // move of v3 onto itself. Base word and register fields are checked separately below: a clear
    // value in register 1 adds 1 << 16 to 0x6E601C00, giving 0x6E611C00.
    const Case cases[] = {
        {1, 2, 3, 4, "mov v1.16b, v2.16b; bsl v1.16b, v3.16b, v4.16b"},
        {2, 2, 3, 4, "bsl v2.16b, v3.16b, v4.16b"},   // the mask is already the destination
        {1, 2, 3, 3, "mov v1.16b, v3.16b"},           // both values share a register: one move
        {3, 2, 3, 3, "mov v3.16b, v3.16b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(neonJoined(decodeArm64(neonWordsOf(neonRecord(OpCode::Select, c.d, c.mask, c.set, c.clear)))), c.decoded);
    // BSL's base word, with the clear value's register in bits 16-20.
    EXPECT_EQ(neonWordsOf(neonRecord(OpCode::Select, 0, 0, 0, 1)), std::vector<uint32_t>{0x6E611C00});
}

// The demand counts registers and spill slots together: numbers 0 to 31 are v0-v31 and those from
// 32 on are 16-byte stack slots. The epilogue includes the final ret.
struct NeonFrameCase {
    uint32_t registers;
    std::vector<uint32_t> prologue;
    std::vector<uint32_t> epilogue;
};

// Builds the expected saves or reloads of count registers starting at d8, placed right above the
// spill area.
std::vector<uint32_t> neonSaves(uint32_t base, uint32_t spillBytes, uint32_t count)
{
    std::vector<uint32_t> words;
    // The offset field starts at bit 10 and counts units of 8 bytes, so spillBytes must be a
    // multiple of 8. With spillBytes 128, d9 lies at 136, the field is 17, and the str base
    // 0xFD0003E0 becomes 0xFD0047E9.
    for (uint32_t i = 8; i < 8 + count; ++i)
        words.push_back(base | ((spillBytes + 8 * (i - 8)) / 8) << 10 | i);
    return words;
}

// Takes the first list by value, so appending changes a copy and temporaries can be joined inside
// the case table.
std::vector<uint32_t> neonConcat(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The ARM64 calling convention makes a function preserve the low halves of v8-v15, so a demand
// above 8 costs saves and one above 32 costs spill slots as well. The frame is 16 bytes per slot
// plus 8 per saved register, rounded up to 16, because sp must stay 16-byte aligned when it is
// used as an address.
TEST(NeonFrames, PrologueAndEpilogueFollowTheRegisterDemand)
{
    // Store and load of a d register at [sp], with offset and register fields 0; neonSaves fills
    // in both fields.
    constexpr uint32_t str = 0xFD0003E0, ldr = 0xFD4003E0;
    // For 332 registers, 300 slots take 4800 bytes and eight saves 64 more, 4864 in all. An add or
    // sub immediate has 12 bits, optionally shifted left by 12, so larger frames are split: 1
    // shifted by 12, then 768. Once the shifted word is needed the low word follows even when it
    // is zero, as with 284 registers.
    const NeonFrameCase cases[] = {
        {0, {}, {neonTestRet}},
        {1, {}, {neonTestRet}},
        {8, {}, {neonTestRet}},
        // d8 saved in a 16-byte frame.
        {9, {0xD10043FF, 0xFD0003E8}, {0xFD4003E8, 0x910043FF, neonTestRet}},
        {16, neonConcat({0xD10103FF}, neonSaves(str, 0, 8)), neonConcat(neonSaves(ldr, 0, 8), {0x910103FF, neonTestRet})},
        // 8 spill slots (128 bytes), d8-d15 at 128-184: 192 bytes.
        {40, neonConcat({0xD10303FF}, neonSaves(str, 128, 8)), neonConcat(neonSaves(ldr, 128, 8), {0x910303FF, neonTestRet})},
        // Exactly 4096 bytes: the shifted word, then a zero immediate.
        {284, neonConcat({0xD14007FF, 0xD10003FF}, neonSaves(str, 4032, 8)),
         neonConcat(neonSaves(ldr, 4032, 8), {0x914007FF, 0x910003FF, neonTestRet})},
        // 4864 bytes: 4096 + 768.
        {332, neonConcat({0xD14007FF, 0xD10C03FF}, neonSaves(str, 4800, 8)),
         neonConcat(neonSaves(ldr, 4800, 8), {0x914007FF, 0x910C03FF, neonTestRet})},
    };
    for (const NeonFrameCase& c : cases) {
        NeonCode code;
        // The constructor writes the prologue, so the demand must be final before the emitter is
        // created; the words are there before any record is emitted.
        NeonEmitter emitter(code, c.registers, 0);
        EXPECT_EQ(code.words(), c.prologue) << c.registers << " registers";
        // Marks where the prologue ends, so that what finish() appends can be compared on its own.
        const std::size_t start = code.words().size();
        emitter.finish();
        EXPECT_EQ(std::vector<uint32_t>(code.words().begin() + long(start), code.words().end()), c.epilogue)
            << c.registers << " registers";
        EXPECT_TRUE(arm64CodeProblems(code.words()).empty()) << neonJoined(arm64CodeProblems(code.words()));
    }
    // The base registers come after the frame, in the order pool, context, blocks.
    NeonCode code;
    // Nine registers force one save, which shows the base loads following it. The order of the
    // last two matters: x11 is read through x10, so x10 has to be loaded first.
    NeonEmitter emitter(code, 9, NeonUsage::ConstantPool | NeonUsage::ContextRecord | 0x1000);
    EXPECT_EQ(code.words(), (std::vector<uint32_t>{0xD10043FF, 0xFD0003E8, 0xF9400029, 0xF940042A, 0xF9401D4B}));
    EXPECT_EQ(neonJoined(decodeArm64(code.words())),
              "sub sp, sp, #0x10; str d8, [sp]; ldr x9, [x1]; ldr x10, [x1, #8]; ldr x11, [x10, #0x38]");
}

// One load or store of register v3. The width in components selects the access size (s, d or q
// register), except for spill slots, which move the whole 128 bits whatever the width says.
struct NeonMemoryCase {
    MemoryKind kind;
    bool load;
    uint32_t width;
    uint32_t immediate;
    uint32_t flags;
    std::vector<uint32_t> words;
    std::string decoded;
    uint32_t referenceKind;  // 0: none; else at byte 0
    uint64_t referenceValue;
};

// Bases differ by kind: x1 for output and seed, x0 for builtin and generator constants, sp for
// spills, x9 for the pool, x10 for inputs, parameters and tables, and x11 for samplers. Where the
// offset is known only at link time, a movz into x2 comes first and a reference record points at
// it.
TEST(NeonMemory, EveryKindAddressesItsBaseAndLeavesTheLinkItsOffsets)
{
    // Two bits of lane below the slot number. The byte offset is 4 x (slot + lane), not 4 x the
    // packed value: packed(8, 1) is 33 but addresses byte 36, or 0x24.
    const auto packed = [](uint32_t slot, uint32_t lane) { return slot * 4 + lane; };
    // Outputs start at byte 32 and count in 4-byte components whatever the width, so immediate 1
    // means 0x24. A d store's scaled field can only hold multiples of 8, hence the detour through
    // x2. Builtin constants also start at 32 but step by 16: immediate 5 is at 0x70. For
    // parameters, the flag bits above the kind go into the movz, so 2 << 8 gives #0x2. Table
    // references carry slot + lane, so packed(3, 2) is passed on as 5.
    const NeonMemoryCase cases[] = {
        {MemoryKind::MemOutput, true, 1, 2, 0, {0xBD402823}, "ldr s3, [x1, #0x28]", 0, 0},
        {MemoryKind::MemOutput, false, 2, 2, 0, {0xFD001423}, "str d3, [x1, #0x28]", 0, 0},
        {MemoryKind::MemOutput, false, 4, 0, 0, {0x3D800823}, "str q3, [x1, #0x20]", 0, 0},
        // An offset the scaled field cannot hold goes through x2.
        {MemoryKind::MemOutput, false, 2, 1, 0, {0xD2800482, 0xFC224823}, "movz x2, #0x24; str d3, [x1, w2, uxtw]", 0, 0},
        {MemoryKind::MemSpill, false, 1, 3, 0, {0x3D800FE3}, "str q3, [sp, #0x30]", 0, 0},
        {MemoryKind::MemSpill, true, 1, 0, 0, {0x3DC003E3}, "ldr q3, [sp]", 0, 0},
        {MemoryKind::MemBuiltinConstant, true, 4, 0, 0, {0x3DC00803}, "ldr q3, [x0, #0x20]", 0, 0},
        {MemoryKind::MemBuiltinConstant, true, 1, 5, 0, {0xBD407003}, "ldr s3, [x0, #0x70]", 0, 0},
        {MemoryKind::MemConstantPool, true, 1, 7, 0, {0xD2800002, 0xBC624923}, "movz x2, #0; ldr s3, [x9, w2, uxtw]", 16, 7},
        {MemoryKind::MemConstantPool, true, 4, 2, 0, {0xD2800002, 0x3CE24923}, "movz x2, #0; ldr q3, [x9, w2, uxtw]", 16, 2},
        // Group-0 values: width 1 at 4 x (slot + lane); the pixel position (slot 8) as a pair.
        {MemoryKind::MemInput, true, 1, packed(8, 1), 0, {0xBD402543}, "ldr s3, [x10, #0x24]", 0, 0},
        {MemoryKind::MemInput, true, 2, packed(8, 0), 0, {0xFD401143}, "ldr d3, [x10, #0x20]", 0, 0},
        // Three components: a 128-bit load whose field is the byte offset / 16, truncated
        // (36 / 16 = 2 reads from byte 32), as the group-0 layout rule has it.
        {MemoryKind::MemInput, true, 3, packed(9, 0), 0, {0x3DC00943}, "ldr q3, [x10, #0x20]", 0, 0},
        {MemoryKind::MemParameter, true, 1, 0x1234, 2u << 8, {0xD2800042, 0xBC624943}, "movz x2, #0x2; ldr s3, [x10, w2, uxtw]", 12, 0x1234},
        {MemoryKind::MemTable7, false, 1, packed(3, 1), 0, {0xD2800002, 0xBC224943}, "movz x2, #0; str s3, [x10, w2, uxtw]", 13, 4},
        {MemoryKind::MemTable8, true, 2, packed(3, 2), 0, {0xD2800002, 0xFC624943}, "movz x2, #0; ldr d3, [x10, w2, uxtw]", 14, 5},
        {MemoryKind::MemTable9, false, 4, packed(6, 0), 0, {0xD2800002, 0x3CA24943}, "movz x2, #0; str q3, [x10, w2, uxtw]", 15, 6},
        {MemoryKind::MemSeed, true, 1, 0, 0, {0xBD401023}, "ldr s3, [x1, #0x10]", 0, 0},
        {MemoryKind::MemSeed, false, 1, 0, 0, {0xBD001023}, "str s3, [x1, #0x10]", 0, 0},
        {MemoryKind::MemGeneratorConstant, true, 4, 1, 0, {0x3DC0F003}, "ldr q3, [x0, #0x3c0]", 0, 0},
        {MemoryKind::MemSampler, true, 2, 8, 0, {0xFD400563}, "ldr d3, [x11, #8]", 0, 0},
    };
    for (const NeonMemoryCase& c : cases) {
        const std::string name = "kind " + std::to_string(static_cast<uint32_t>(c.kind)) + (c.load ? " load" : " store") +
                                 " width " + std::to_string(c.width);
        // A load names v3 as destination and a store names it as first source; the other fields
        // stay absent. The memory kind shares the flags word with the extra bits from the case,
        // which start at bit 8.
        const Operation op = c.load ? neonRecord(OpCode::Load, 3, noOperation, noOperation, noOperation, c.immediate,
                                                 static_cast<uint32_t>(c.kind) | c.flags, c.width)
                                    : neonRecord(OpCode::Store, noOperation, 3, noOperation, noOperation, c.immediate,
                                                 static_cast<uint32_t>(c.kind) | c.flags, c.width);
        NeonCode code;
        NeonEmitter emitter(code, 1, 0);
        emitter.emit(op);
        EXPECT_EQ(code.words(), c.words) << name;
        EXPECT_EQ(neonJoined(decodeArm64(code.words())), c.decoded) << name;
        // Offsets known at compile time must leave no reference behind, or the link would patch a
        // word that is already final.
        if (c.referenceKind == 0) {
            EXPECT_TRUE(code.references().empty()) << name;
        } else {
            // This must be an assertion that stops the test, since the next lines index the first
            // reference.
            ASSERT_EQ(code.references().size(), 1u) << name;
            // Byte 0 is the movz, which comes before the access that uses x2.
            EXPECT_EQ(code.references()[0].byteOffset, 0u) << name;
            EXPECT_EQ(code.references()[0].kind, c.referenceKind) << name;
            EXPECT_EQ(code.references()[0].value, c.referenceValue) << name;
        }
    }
}

// x11 holds the address of the current 64-byte block record and x12 the pointer read from it. The
// emitter remembers which record x11 stands on and adds or subtracts only the difference, so this
// state must agree with the register on every path through the code.
TEST(NeonBlocksAndLoops, BlocksMoveFromTheCurrentOneAndLoopsPatchEveryExit)
{
    NeonCode code;
    NeonEmitter emitter(code, 4, NeonUsage::ContextRecord | 0x1000);
    // The block number travels in the immediate; a selection has no register operands.
    const auto select = [&](uint32_t block) { emitter.emit(neonRecord(OpCode::SelectItem, noOperation, noOperation, noOperation, noOperation, block)); };
    select(0);  // from the reset state: record 0 is current, nothing to add
    // From record 0 to 2 is 2 x 64 = 0x80 bytes forward.
    select(2);
    select(2);  // already current: nothing
    // Going back from record 2 to 1 needs a subtraction of 0x40, since the immediate is unsigned.
    select(1);
    // 4416 does not fit in 12 bits and splits into 4096 (1 shifted by 12) and 320, or 0x140.
    select(70); // 64 x 69 = 4416 bytes: two words
    EXPECT_EQ(neonJoined(decodeArm64(code.words())),
              "ldr x10, [x1, #8]; ldr x11, [x10, #0x38]; "
              "sub x11, x11, #0; ldr x12, [x11]; "
              "add x11, x11, #0x80; ldr x12, [x11]; "
              "sub x11, x11, #0x40; ldr x12, [x11]; "
              "add x11, x11, #1, lsl #12; add x11, x11, #0x140; ldr x12, [x11]");

    // A loop with two exits: both land on the word after the back branch; the block table
    // is read again at the label and after the loop, so the next selection counts from 0.
    NeonCode loop;
    // The usage flags load x10 and x11 in the prologue, at bytes 0 and 4; the loop label is
    // therefore at byte 8, which is the target of the back branch.
    NeonEmitter looped(loop, 4, NeonUsage::ContextRecord | 0x1000);
    // The immediate 5 is the loop's number; the breaks and the end carry the same one.
    looped.emit(neonRecord(OpCode::LoopBegin, noOperation, noOperation, noOperation, noOperation, 5));
    // The condition is lane 0 of the register, moved to w13 and tested there. The target is still
    // unknown at this point, so the branch can be completed only when the loop ends.
    looped.emit(neonRecord(OpCode::BreakIfNonZero, noOperation, 2, noOperation, noOperation, 5));
    looped.emit(neonRecord(OpCode::Add, 1, 1, 3));
    // A second exit shows that all pending branches are kept, not just the latest; both decode to
    // byte 0x24.
    looped.emit(neonRecord(OpCode::BreakIfNonZero, noOperation, 3, noOperation, noOperation, 5));
    // Writes the branch back to byte 8 and fixes the exit target at 0x24. The block table is read
    // again there because the exits may leave x11 on any record the body selected; reading it at
    // the label does the same for the next pass.
    looped.emit(neonRecord(OpCode::LoopEnd, noOperation, noOperation, noOperation, noOperation, 5));
    // Expects an add of exactly 0x40, which is right only if the emitter also reset its remembered
    // record to 0 at the end of the loop.
    looped.emit(neonRecord(OpCode::SelectItem, noOperation, noOperation, noOperation, noOperation, 1));
    looped.finish();
    EXPECT_EQ(neonJoined(decodeArm64(loop.words())),
              "ldr x10, [x1, #8]; ldr x11, [x10, #0x38]; "
              "ldr x11, [x10, #0x38]; mov w13, v2.s[0]; cbnz w13, #0x24; fadd v1.4s, v1.4s, v3.4s; "
              "mov w13, v3.s[0]; cbnz w13, #0x24; b #8; ldr x11, [x10, #0x38]; "
              "add x11, x11, #0x40; ldr x12, [x11]; ret");
}

// A function compiled for NEON by its own compile unit.
struct NeonCompiled {
    // Declaration order matters: members are initialised from top to bottom, and the compiler is
    // built from unit and target, so both must come before it.
    CompileUnit unit;
    CpuTarget target{0, 1};
    Compiler<BackendNEON> compiler{unit, ContextPair{}, 1, target};
    NeonCode code;
    NeonCodeResult result;

    // Call this after the function has been translated or its records appended. It allocates
    // registers, which writes them into the unit's records and fills its list of moves, and then
    // emits the words; expectSound reads all of these.
    void generate()
    {
        result = generateNeonCode(compiler.usageFlags(), unit.operations, unit.registerPool, unit.moves, code);
    }
    // Checks the stages in order: the records use only operations this backend has, each operand
    // is where the allocation says it is, and the words decode. A failure in an early stage
    // usually explains those after it.
    void expectSound(const std::string& name) const
    {
        // Operations without a NEON form must have been expanded during translation. Sar, for
        // example, would emit no words at all and so drop its result without a sign.
        for (const Operation& op : unit.operations)
            EXPECT_FALSE(neonOperationFlags(op.code()) & OpFlag::Unavailable) << name << ": code " << op.opcode;
        EXPECT_EQ(neonJoined(neonAllocationProblems(unit.operations, unit.moves)), "") << name;
        EXPECT_EQ(neonJoined(arm64CodeProblems(code.words())), "") << name;
        // Stops before back() is called on an empty list, which would be undefined behaviour.
        ASSERT_FALSE(code.words().empty()) << name;
        EXPECT_EQ(code.words().back(), neonTestRet) << name;
    }
};

constexpr uint16_t neonNone = FunctionBlockBuilder::none;
// Result types and, below, row kinds as the plain numbers that row() takes: kind first, then type,
// then the indices of the rows it reads.
constexpr uint32_t NBool = 1, NFloat = 4, NFloat2 = 5, NFloat4 = 7;
constexpr uint32_t NKInput = 1, NKRead3 = 5, NKWrite3 = 8, NKIfElse = 9, NKLoop = 11, NKSequence = 12, NKAdd = 18,
                   NKMul = 20, NKDiv = 21, NKMod = 22, NKGreater = 31, NKGreaterEqual = 32, NKAtan2 = 45,
                   NKRandom = 50, NKSample1 = 51, NKSample4 = 52;

// build fills an empty builder, or replaces it by assignment as the loop cases do. purpose is
// handed on to compileFunction.
struct NeonFunctionCase {
    std::string name;
    std::function<void(FunctionBlockBuilder&)> build;
    int32_t purpose = 0;
    uint32_t texture = 0xFFFFFFFF; // descriptor of texture 0, or none
};

// Runs the whole path from a function block through translation and allocation to words. It checks
// soundness, not exact code, so these cases keep passing when the choice of registers changes.
TEST(NeonAllocation, TranslatedFunctionsReadEveryOperandWhereItIs)
{
    // Rows 0 and 1 are the two inputs and row 2 the operation on them. The kind is captured by
    // value because the returned lambda outlives this call.
    const auto binary = [](uint32_t kind) {
        return [kind](FunctionBlockBuilder& b) { b.row(NKInput, NFloat, {1}).row(NKInput, NFloat, {2}).row(kind, NFloat, {0, 1}); };
    };
    const NeonFunctionCase cases[] = {
        {"division", binary(NKDiv)},
        {"modulo", binary(NKMod)},
        {"arc tangent", binary(NKAtan2)},
        {"loop",
         [](FunctionBlockBuilder& b) { b = LinkerTest::FunctionBlocks::countingLoop(32); }},
        {"nested loops",
         [](FunctionBlockBuilder& b) { b = LinkerTest::FunctionBlocks::nestedLoops(); }},
        {"branch with random draws",
         [](FunctionBlockBuilder& b) {
             // Rows count from 0, constants included: the comparison is row 2, the first draw row
             // 4, the choice row 6 and the second draw row 8. One arm of the choice draws and the
             // other is a constant, so the second draw must find its state in the same place
             // whichever way the branch went.
             b.row(NKInput, NFloat, {1}).floatConstant(0.5f).row(NKGreater, NBool, {0, 1}).floatConstant(7.0f)
                 .row(NKRandom, NFloat, {3}).floatConstant(2.0f).row(NKIfElse, NFloat, {2, 5, 4}).floatConstant(1.0f)
                 .row(NKRandom, NFloat, {7}).row(NKAdd, NFloat, {6, 8});
         }},
        {"pixel random", [](FunctionBlockBuilder& b) { b.floatConstant(3.0f).row(NKRandom, NFloat, {0}); }, 1},
        {"colour texture, bilinear and clamped",
         [](FunctionBlockBuilder& b) { b.row(NKInput, NFloat2, {1}).row(NKSample4, NFloat4, {0, 0, 3}); }, 0, 1},
        {"gray texture of floats, nearest",
         [](FunctionBlockBuilder& b) { b.row(NKInput, NFloat2, {1}).row(NKSample1, NFloat, {0, 0, 0}); }, 0, 1u << 21},
        {"colour texture as one component",
         [](FunctionBlockBuilder& b) { b.row(NKInput, NFloat2, {1}).row(NKSample1, NFloat, {0, 0, 1}); }, 0, 1},
    };
    for (const NeonFunctionCase& c : cases) {
        // A fresh unit and compiler for each case, so records and moves of one function cannot
        // reach the checks of the next.
        NeonCompiled f;
        FunctionBlockBuilder block;
        c.build(block);
        const auto reader = block.read();
        // Declared at loop level so that the view passed to setTextures stays valid until after
        // generate().
        const uint32_t table[] = {c.texture};
        // Textures have to be set before compileFunction, which translates the sampling rows.
        // Cases without a texture leave the compiler with no view.
        if (c.texture != 0xFFFFFFFF)
            f.compiler.setTextures(TextureView{1, table});
        f.compiler.compileFunction(reader, c.purpose, 0);
        f.generate();
        f.expectSound(c.name);
    }
}

// Register demand beyond 32 forces values to the stack. The checks follow each value through its
// spill and reload, and then turn to operations whose words overwrite a register that is still
// needed.
TEST(NeonAllocation, PressureSpillsByFarthestUseAndKeepsEveryValue)
{
    // 40 loaded values all live at once, summed in reverse order: 8 or more spill slots,
    // d8-d15 saved, every reload finding its value.
    NeonCompiled f;
    // The records are appended by hand through the base class, which gives exact control over when
    // each value is defined and last read.
    CompilerBase& c = f.compiler;
    std::vector<uint32_t> values;
    // Input 4 * i is slot i, lane 0, and 4 * i + 1 is lane 1 of the same slot.
    for (uint32_t i = 0; i < 40; ++i)
        values.push_back(c.appendOperation(OpCode::IAdd, 1, c.loadSlot(1, MemoryKind::MemInput, 4 * i),
                                           c.loadSlot(1, MemoryKind::MemInput, 4 * i + 1)));
    uint32_t sum = values.back();
    // The test runs before the decrement, so the body sees 38 down to 0 without the unsigned
    // counter wrapping inside it. Value 0 is defined first and read last, which keeps all 40 alive
    // together at the end of the definitions.
    for (uint32_t i = 39; i-- > 0;)
        sum = c.appendOperation(OpCode::Add, 1, sum, values[i]);
    c.storeSlot(1, MemoryKind::MemOutput, sum, 0);
    f.generate();
    f.expectSound("pressure");
    // More than 32 means at least one spill slot; the next lines confirm the full set of saved
    // registers and that moves were recorded.
    EXPECT_GT(f.result.registerDemand, 32u);
    EXPECT_GE(f.result.frame.savedCount, 8u);
    EXPECT_FALSE(f.unit.moves.empty());

    // Results kept out of the registers their words overwrite first, and a shift count read
    // again after a Shl found again.
    NeonCompiled g;
    CompilerBase& d = g.compiler;
    const uint32_t x = d.loadSlot(4, MemoryKind::MemInput, 0);
    const uint32_t y = d.loadSlot(4, MemoryKind::MemInput, 4);
    // The mask feeds the select, whose BSL works in the destination register. x and y are read
    // again by the later IAdd, so neither may be given up for the result.
    const uint32_t mask = d.appendOperation(OpCode::CmpLt, 4, x, y);
    const uint32_t chosen = d.appendOperation(OpCode::Select, 4, mask, x, y);
    // Immediate 2 takes two words: a dup of lane 0, then an insert of the source's lane 2. If the
    // result shared the source's register, the dup would destroy lane 2 before the insert reads
    // it.
    const uint32_t lane = d.appendOperation(OpCode::Shuffle, 4, chosen, noOperation, noOperation, 2);
    const uint32_t count = d.appendOperation(OpCode::IAdd, 4, x, y);
    // The shift spreads lane 0 of the count over the whole count register, losing lanes 1-3. As
    // the count is read again in the next operation, its full value has to survive elsewhere.
    const uint32_t shifted = d.appendOperation(OpCode::Shl, 4, lane, count);
    const uint32_t again = d.appendOperation(OpCode::IAdd, 4, shifted, count);
    // Reading chosen here keeps it alive across the shuffle and the shift as well.
    d.storeSlot(4, MemoryKind::MemOutput, d.appendOperation(OpCode::Add, 4, again, chosen), 0);
    g.generate();
    g.expectSound("placement");
}

// Pins the exact choice of the allocator, unlike the soundness checks above, so a change to the
// spill rule shows up here.
TEST(NeonAllocation, TheVictimIsReadFarthestAheadAndTheLowerRegisterOnTies)
{
    // v0-v31 fill the registers; v32 needs one. v30 and v31 are read last, by the same
    // operation: the tie goes to the lower register, v30's. A dead load has no code.
    NeonCompiled f;
    CompilerBase& c = f.compiler;
    std::vector<uint32_t> v;
    // 33 loads for 32 registers: the last one finds them all taken by values that are still to be
    // read.
    for (uint32_t i = 0; i < 33; ++i)
        v.push_back(c.loadSlot(1, MemoryKind::MemInput, 4 * i));
    // Nothing reads this value, so it must not take a register or push another value out.
    const uint32_t dead = c.loadSlot(1, MemoryKind::MemInput, 4 * 40);
    // v32 is used first, so it needs a register at once and is itself no candidate for spilling.
    c.storeSlot(1, MemoryKind::MemOutput, v[32], 32);
    // Gives v0 to v29 their last reads in rising order, all before the final addition, so they
    // lose against v30 and v31.
    for (uint32_t i = 0; i < 30; ++i)
        c.storeSlot(1, MemoryKind::MemOutput, v[i], i);
    c.storeSlot(1, MemoryKind::MemOutput, c.appendOperation(OpCode::Add, 1, v[30], v[31]), 30);
    f.generate();
    f.expectSound("victim");
    // Guards front() below against an empty list.
    ASSERT_FALSE(f.unit.moves.empty());
    // The first move is the spill made for v32. It names the record it precedes, the value moved
    // and both places; locations from 32 on are stack slots, so 32 is the first slot.
    const MoveRecord& spill = f.unit.moves.front();
    EXPECT_EQ(spill.before, v[32]);
    EXPECT_EQ(spill.value, v[30]);
    EXPECT_EQ(spill.from, 30u);
    EXPECT_EQ(spill.to, 32u);
    // The register freed by the spill goes directly to the value that needed it.
    EXPECT_EQ(f.unit.operations[v[32]].destRegister, 30u);
    EXPECT_TRUE(f.unit.operations[dead].flags & RecordFlag::NoCode);
}

// At the back branch, registers hold what the end of the body left, while the code at the label
// expects what was there on entry. A value that lives across the loop must therefore be in the
// same place at both points, even when the body itself has to spill.
TEST(NeonAllocation, ValuesLivingAcrossALoopStayInTheirSlots)
{
    // 36 values live across a loop whose body reads them and leaves by an exit
    // in its middle; after the loop every value is read again.
    NeonCompiled f;
    CompilerBase& c = f.compiler;
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 36; ++i)
        values.push_back(c.appendOperation(OpCode::IAdd, 1, c.loadSlot(1, MemoryKind::MemInput, 4 * i),
                                           c.loadSlot(1, MemoryKind::MemInput, 4 * i + 1)));
    c.appendOperation(OpCode::LoopBegin, 1, noOperation, noOperation, noOperation, 3);
    // The running value is kept in memory between passes, since each record defines a new value
    // and none can carry a result round the loop.
    uint32_t acc = c.loadSlot(1, MemoryKind::MemTable9, 0);
    // The body has pressure of its own: 36 products live at once.
    std::vector<uint32_t> products;
    // 7 and 36 share no factor, so the index visits all 36 values once, in the order 0, 7, 14, 21,
    // 28, 35, 6 and so on. Reads thus come in a different order from the definitions.
    for (uint32_t i = 0; i < 36; ++i)
        products.push_back(c.appendOperation(OpCode::Mul, 1, acc, values[(7 * i) % 36]));
    // Adding in reverse keeps all products alive until the first addition, on top of the 36 outer
    // values.
    for (uint32_t i = 36; i-- > 0;)
        acc = c.appendOperation(OpCode::Add, 1, acc, products[i]);
    c.storeSlot(1, MemoryKind::MemTable9, acc, 0);
    // The exit skips the rest of the body, so the locations at this point must also suit the code
    // after the loop.
    c.appendOperation(OpCode::BreakIfNonZero, 1, c.appendOperation(OpCode::CmpGt, 1, acc, values[1]), noOperation,
                      noOperation, 3);
    // Runs only when the loop goes on, and reads values[2] past the exit. A reload placed here
    // would not have happened on the exit path.
    const uint32_t late = c.appendOperation(OpCode::Mul, 1, c.loadSlot(1, MemoryKind::MemTable9, 0), values[2]);
    c.storeSlot(1, MemoryKind::MemTable9, late, 0);
    c.appendOperation(OpCode::LoopEnd, 1, noOperation, noOperation, noOperation, 3);
    // Reads the result from memory, where the store before the exit left it.
    uint32_t sum = c.loadSlot(1, MemoryKind::MemTable9, 0);
    // Each outer value is read once more, which makes all of them live through the whole loop.
    for (uint32_t i = 36; i-- > 0;)
        sum = c.appendOperation(OpCode::Add, 1, sum, values[i]);
    c.storeSlot(1, MemoryKind::MemOutput, sum, 0);
    f.generate();
    f.expectSound("loop under pressure");
    EXPECT_GT(f.result.registerDemand, 32u);
}

// Pins which operations the translator may emit directly and which it must expand first. Changing
// the table changes the generated records, so the emitter has to support whatever is marked
// available.
TEST(NeonCompiler, TheNeonTableChoosesNativeOperationsAndExpansions)
{
    NeonCompiled f;
    const CompilerBase& c = f.compiler;
    // Operations the emitter can encode itself, as the encoding test shows for each of them.
    for (OpCode code : {OpCode::Select, OpCode::Abs, OpCode::Neg, OpCode::Not, OpCode::AndNot, OpCode::Floor,
                        OpCode::Trunc, OpCode::Ceil, OpCode::IMul, OpCode::IMin, OpCode::Sqrt, OpCode::Gather})
        EXPECT_TRUE(c.available(code)) << static_cast<uint32_t>(code);
    // These must be replaced before code generation; expectSound fails if one is left in the
    // records.
    for (OpCode code : {OpCode::Sar, OpCode::Shr, OpCode::AsInt, OpCode::AsFloat, OpCode::Ln, OpCode::Log2, OpCode::Exp2,
                        OpCode::Sin, OpCode::Cos, OpCode::Atan2, OpCode::Sample})
        EXPECT_FALSE(c.available(code)) << static_cast<uint32_t>(code);
    // Matches the allocation tests, where location 32 is the first one on the stack.
    EXPECT_EQ(f.compiler.registerCount(), 32u);
    // The emitter takes the index from any lane of its vector, as the Gather rows with lane 2
    // show, so no shuffle is needed first.
    EXPECT_TRUE(c.gatherReadsIndexLane());
    // Exact flag values guard the table itself. SelectItem's 0x1000 is the same bit the frame and
    // loop tests pass to the emitter, together with ContextRecord, to have x11 loaded.
    EXPECT_EQ(neonOperationFlags(OpCode::Select), 0x1Eu);
    EXPECT_EQ(neonOperationFlags(OpCode::Store), 0x1002u);
    EXPECT_EQ(neonOperationFlags(OpCode::SelectItem), 0x1000u);
    EXPECT_EQ(neonOperationFlags(OpCode::Add), 0x16u);
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl
