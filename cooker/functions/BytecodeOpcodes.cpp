#include "cooker/functions/BytecodeOpcodes.h"

#include "package/content/descriptions/DescFunction.h"

namespace Zelk::Cooker::Detail {

int opcodeOfFunction(int functionCode)
{
    using enum QLMData::Desc::FunctionsEnum;
    switch (functionCode) {
    case FUNCTION_SEQUENCE:
        return OpSequence;
    case FUNCTION_IFELSE:
        return OpSelect;
    case FUNCTION_WHILE:
        return OpWhile;
    case FUNCTION_SET:
        return OpStoreLocal;
    case FUNCTION_VECTOR2:
    case FUNCTION_VECTOR3:
    case FUNCTION_VECTOR4:
    case FUNCTION_IVECTOR2:
    case FUNCTION_IVECTOR3:
    case FUNCTION_IVECTOR4:
        return OpJoinVector;
    case FUNCTION_SWIZZLE1:
    case FUNCTION_SWIZZLE2:
    case FUNCTION_SWIZZLE3:
    case FUNCTION_SWIZZLE4:
    case FUNCTION_ISWIZZLE1:
    case FUNCTION_ISWIZZLE2:
    case FUNCTION_ISWIZZLE3:
    case FUNCTION_ISWIZZLE4:
        return OpSwizzle;
    case FUNCTION_TOINT1:
    case FUNCTION_TOINT2:
    case FUNCTION_TOINT3:
    case FUNCTION_TOINT4:
    case FUNCTION_TOFLOAT:
    case FUNCTION_TOFLOAT2:
    case FUNCTION_TOFLOAT3:
    case FUNCTION_TOFLOAT4:
        return OpConvert;
    case FUNCTION_MULSCALAR:
        return OpMultiply;
    case FUNCTION_SAMPLELUM:
        return OpSampleLuminance;
    case FUNCTION_SAMPLECOL:
        return OpSampleColor;
    case FUNCTION_LOG2:
        return OpLog2;
    case FUNCTION_POW:
        return OpPow;
    default:
        break;
    }
    // add (48) ... rand (81) follow the opcodes from 18 on in the same order, but for
    // mulscalar (51, above) which shares multiply: div 52 -> 21, ..., rand 81 -> 50.
    if (functionCode >= FUNCTION_ADD && functionCode <= FUNCTION_MUL)
        return OpAdd + (functionCode - FUNCTION_ADD);
    if (functionCode >= FUNCTION_DIV && functionCode <= FUNCTION_RAND) {
        static constexpr int fromDivide[] = {OpDivide, OpNegate, OpModulo};
        if (functionCode <= FUNCTION_MOD)
            return fromDivide[functionCode - FUNCTION_DIV];
        return OpDot + (functionCode - FUNCTION_DOT);
    }
    return -1;
}

OpcodeShape shapeOfOpcode(int opcode)
{
    switch (opcode) {
    case OpConstant:
        return {0, ImmediateShape::Constant};
    case OpReadBuiltin:
    case OpReadGlobal:
    case OpReadLocal:
    case OpReserved5:
        return {0, ImmediateShape::Word};
    case OpReadInput:
        return {0, ImmediateShape::Dword};
    case OpStoreGlobal:
    case OpStoreLocal:
    case OpReserved8:
    case OpSwizzle:
        return {1, ImmediateShape::Word};
    case OpWhile:
        return {3, ImmediateShape::Dword};
    case OpSampleLuminance:
    case OpSampleColor:
        return {1, ImmediateShape::Sampler};
    default:
        return {-1, ImmediateShape::None};
    }
}

std::uint16_t swizzleSelector(const int* components, int count)
{
    unsigned selector = 0;
    for (int i = 0; i < count; ++i)
        selector |= static_cast<unsigned>(components[i]) << (2 * i);
    return static_cast<std::uint16_t>(selector);
}

std::uint16_t identitySwizzle(int count)
{
    static constexpr int identity[] = {0, 1, 2, 3};
    return swizzleSelector(identity, count);
}

} // namespace Zelk::Cooker::Detail
