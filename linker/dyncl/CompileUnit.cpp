/*
 * Sets up the working storage of a compile unit and holds small lookups shared by code generation.
 * The lookups turn type codes into size flags, flags into size classes and slot classes into
 * memory kinds, and fetch built-in constants with a range check.
 */
#include "linker/dyncl/CompileUnit.h"

#include "quelm/QuelmBuiltinConstants.h"

#include <stdexcept>

namespace Dyx::Linker::Detail::DynCl {

CompileUnit::CompileUnit()
{
    constants.reserve(128);
    poolWords.reserve(256);
    state.groups.reserve(256);
    order.reserve(1024);
    operations.reserve(512);
    edges.reserve(512);
    frames.reserve(128);
    registerPool.reserve(64);
    moves.reserve(128);
    poolWork.reserve(256);
}

void CompileUnit::clearWork()
{
    // Constants, pool words and state groups are not touched here, so they carry over.
    operations.clear();
    slots.clear();
    textureFlags.clear();
    edges.clear();
    frames.clear();
    order.clear();
}

uint32_t sizeClassOfFlags(uint32_t flags)
{
    switch (flags & RecordFlag::ClassMask) {
    case RecordFlag::ClassFloat:
        return 1;
    case RecordFlag::ClassInteger:
        return 2;
    case RecordFlag::ClassBoolean:
        return 3;
    default:
        return 0;
    }
}

uint32_t sizeFlagsOfType(uint32_t typeCode)
{
    // Type 9 gives ClassInteger, which sizeClassOfFlags turns into 2; a type outside these ranges
    // gives 0 in both.
    if (typeCode == 1)
        return RecordFlag::ClassBoolean;
    if (typeCode == 2 || (typeCode >= 8 && typeCode <= 11))
        return RecordFlag::ClassInteger;
    if (typeCode >= 4 && typeCode <= 7)
        return RecordFlag::ClassFloat;
    return 0;
}

MemoryKind mapTypeCode(uint32_t slotClass)
{
    switch (slotClass) {
    case 0:
        return MemoryKind::MemInput;
    case 1:
        return MemoryKind::MemTable7;
    case 2:
        return MemoryKind::MemTable8;
    default:
        return MemoryKind::MemTable9;
    }
}

const uint32_t* builtinConstantRow(uint32_t k)
{
    if (k >= builtinConstantCount)
        throw std::out_of_range("built-in constant index");
    return quelmBuiltinConstants[k];
}

std::pair<uint32_t, uint32_t> generatorConstants(uint32_t k)
{
    if (k >= QUELM_GENERATOR_COUNT)
        throw std::out_of_range("random generator index");
    return {quelmGeneratorConstants[k][0], quelmGeneratorConstants[k][1]};
}

bool operandRepeats(const Operation& op, uint32_t k)
{
    // For operands 7, 7, 9 the answer is true at k = 1 and false at 0 and 2. Two empty operands
    // also count as a repeat.
    for (uint32_t i = 0; i < k && k < 3; ++i)
        if (op.operand[i] == op.operand[k])
            return true;
    return false;
}

} // namespace Dyx::Linker::Detail::DynCl
