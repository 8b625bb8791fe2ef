#pragma once
// The dynamic code state of one link: constants, operations and work lists shared by compilers.

#include "linker/dyncl/translation/ComponentGraph.h"
#include "linker/dyncl/ConstantPool.h"
#include "linker/dyncl/translation/FunctionState.h"
#include "linker/dyncl/Operation.h"
#include "linker/dyncl/SlotTable.h"
#include "linker/dyncl/sse/SseMemoryOperands.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

// The dynamic code state of one link, shared by every compiler object made during it.
// Constant entries persist for the whole link (the pool is laid out once from them); the
// work lists are emptied before each compilation (clearWork).
class CompileUnit
{
public:
    CompileUnit();

    std::vector<ConstantEntry> constants;
    std::vector<uint32_t> poolWords;
    FunctionState state;                       // holds the component groups
    std::vector<ComponentEntry*> order;         // evaluation order
    std::vector<Operation> operations;
    SlotTable slots;
    uint32_t entriesAtReset = 0;               // constant entries when the compiler was last reset
    std::vector<ComponentEdge> edges;
    std::vector<TraversalFrame> frames;
    std::vector<uint32_t> registerPool;         // registers, then spill slots
    std::vector<MoveRecord> moves;
    std::vector<uint32_t> poolWork;             // scratch of the pool layout
    // Shader backends: per texture slot of the function, how it is sampled (0x20 gray, 0x4
    // bilinear or 0x2 nearest, 0x10 clamped or 0x8 tiled), ORed over its samplings.
    std::vector<uint32_t> textureFlags;

    // Empties what one compilation builds: operations, edges, traversal stack, order list,
    // slot table. Constant entries stay.
    void clearWork();
    // Lays the constant entries out into poolWords (each entry's load becomes its slot).
    void layoutPool() { layoutConstantPool(constants, poolWords, poolWork); }
};

// Value class of operation flags: 1 float, 2 integer, 3 boolean, 0 none or several.
uint32_t sizeClassOfFlags(uint32_t flags);
// Value class flags of an assembly value type code (1 boolean, 2 and 8-11 integer, 4-7
// float); 0 for codes without a value.
uint32_t sizeFlagsOfType(uint32_t typeCode);
// MemoryKind of a slot class: 0 inputs, 1-3 the tables 7-9.
MemoryKind mapTypeCode(uint32_t slotClass);
// Row k (four 32-bit lanes) of the built-in constant table.
const uint32_t* builtinConstantRow(uint32_t k);
inline constexpr uint32_t builtinConstantCount = 57;
// (multiplier, increment) of random generator k (0-11).
std::pair<uint32_t, uint32_t> generatorConstants(uint32_t k);
// Whether operand k of op repeats one of its operands 0..k-1.
bool operandRepeats(const Operation& op, uint32_t k);

} // namespace Dyx::Linker::Detail::DynCl
