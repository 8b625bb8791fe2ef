#pragma once
// The opcodes of dynamic-value programs, their operand shapes and swizzle selectors.

#include <cstdint>

namespace Zelk::Cooker::Detail {

// The opcodes of dynamic-value programs (bits 0-5 of an instruction header).
enum Opcode : int {
    OpConstant = 0,
    OpReadBuiltin = 1,
    OpReadInput = 2,
    OpReadGlobal = 3,
    OpReadLocal = 4,
    OpReserved5 = 5,
    OpStoreGlobal = 6,
    OpStoreLocal = 7,
    OpReserved8 = 8,
    OpSelect = 9,
    OpReserved10 = 10,
    OpWhile = 11,
    OpSequence = 12,
    OpJoinVector = 13,
    OpReserved14 = 14,
    OpVector4 = 15,
    OpSwizzle = 16,
    OpConvert = 17,
    OpAdd = 18,
    OpSubtract = 19,
    OpMultiply = 20,
    OpDivide = 21,
    OpModulo = 22,
    OpNegate = 23,
    OpDot = 24,
    OpCross = 25,
    OpAnd = 26,
    OpOr = 27,
    OpNot = 28,
    OpEqual = 29,
    OpNotEqual = 30,
    OpGreater = 31,
    OpGreaterEqual = 32,
    OpLower = 33,
    OpLowerEqual = 34,
    OpAbs = 35,
    OpFloor = 36,
    OpCeil = 37,
    OpCos = 38,
    OpSin = 39,
    OpSqrt = 40,
    OpLog = 41,
    OpExp = 42,
    OpPow2 = 43,
    OpTan = 44,
    OpAtan2 = 45,
    OpCartesian = 46,
    OpLerp = 47,
    OpMin = 48,
    OpMax = 49,
    OpRandom = 50,
    OpSampleLuminance = 51,
    OpSampleColor = 52,
    OpLog2 = 53,
    OpPow = 54,
    OpcodeCount = 55, // 55 to 63 are never written
};

// The opcode that a function node of this function code writes for itself; -1 for the codes
// that write none (control flow, get, set, constants and instances decide elsewhere; if,
// passthrough and codes outside 0-86).
int opcodeOfFunction(int functionCode);

// What follows the operands of an instruction, as a reader skips it.
enum class ImmediateShape : std::uint8_t {
    None,     // operands only
    Constant, // padding as needed, then the constant of the header's value type
    Word,     // one u16
    Dword,    // padding as needed, then one u32
    Sampler,  // one u16, and a second one when L is 3
};

// The fixed operand count of an opcode (-1: as many as L says) and its immediate shape.
struct OpcodeShape
{
    int operands;
    ImmediateShape immediate;
};
OpcodeShape shapeOfOpcode(int opcode);

// The swizzle selector of components c[0..count): two bits per result component.
std::uint16_t swizzleSelector(const int* components, int count);
// The selector of a swizzle node without data: the identity of count components.
std::uint16_t identitySwizzle(int count);

} // namespace Zelk::Cooker::Detail
