/*
 * Builds the operation list that a backend later turns into code. Values are named by their index
 * in that list, and the appenders all end in appendOperation, which also threads the chain of uses
 * through the operands. Constants go through two caches of such indices: m_special for the
 * built-in ones and the unit's constant entries for the rest. Both caches are tied to the current
 * list, so emptying the list and forgetting the cached indices must happen together, as resetState
 * does.
 */
#include "linker/dyncl/CompilerBase.h"

#include "linker/core/LinkFailure.h"
#include "linker/dyncl/CompileUnit.h"
#include "package/io/assembly/AssemblyReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Dyx::Linker::Detail::DynCl {

namespace {

constexpr uint32_t compilerZeroEntry = 0;
constexpr uint32_t compilerAllOnesEntry = 1;
constexpr uint32_t compilerWideWidth = 4;

// The kind shares the flag word with the RecordFlag bits that loadSlot ORs in, so the two sets of
// bits must not overlap.
uint32_t memoryKindBits(MemoryKind kind)
{
    return static_cast<uint32_t>(kind);
}

} // namespace

// Construction empties the work lists of the shared unit, so operations that another compiler has
// built there but not yet emitted are lost.
CompilerBase::CompilerBase(CompileUnit& unit, const ContextPair& context, uint32_t defaultWidth)
    : m_unit(unit)
    , m_context(context)
    , m_defaultWidth(defaultWidth)
{
    resetState();
}

CompilerBase::~CompilerBase() = default;

void CompilerBase::resetState()
{
    m_special.fill(noOperation);
    m_unit.clearWork();
    // Older entries stay for the pool, but their load fields no longer name operations of the
    // emptied list. The search in constantVector therefore starts at this count.
    m_unit.entriesAtReset = static_cast<uint32_t>(m_unit.constants.size());
    m_poolSearchStart = 0;
}

// Makes constants be loaded afresh from here on without touching the operations. With 10 entries
// at reset and 13 now, the search start becomes 3, so constantVector looks from entry 10 + 3 = 13
// and finds none of the earlier ones.
void CompilerBase::restartConstantScope()
{
    m_special.fill(noOperation);
    m_poolSearchStart = static_cast<uint32_t>(m_unit.constants.size()) - m_unit.entriesAtReset;
}

// Separate from resetState, which leaves these three words alone; a new cycle in Compiler calls
// both. State variables are numbered from 0 again afterwards.
void CompilerBase::clearEmitterWords()
{
    m_registerDemand = 0;
    m_usageFlags = 0;
    m_stateVariables = 0;
}

uint32_t CompilerBase::appendOperation(OpCode code, uint32_t width, uint32_t operand0, uint32_t operand1,
                                       uint32_t operand2, uint32_t immediate, uint32_t flags)
{
    auto& ops = m_unit.operations;
    const uint32_t index = static_cast<uint32_t>(ops.size());
    const std::array<uint32_t, 3> operands{operand0, operand1, operand2};
    // Operands must point backwards, which also rules out an operation reading itself. The check
    // runs before the append, so a failure leaves the list unchanged.
    for (uint32_t v : operands)
        if (v != noOperation && v >= index)
            throw std::logic_error("operation reads a value not yet defined");

    Operation op;
    op.opcode = static_cast<uint32_t>(code);
    op.width = width;
    op.operand = operands;
    op.immediate = immediate;
    op.flags = flags;
    ops.push_back(op);

    // Links the readers of each value. If value 3 is read by operation 5 in operands 0 and 1 and
    // then by operation 8, its firstUse is 5, both nextUse fields of operation 5 become 8, and its
    // lastUse is 8. References into ops are taken only after the push_back, which may move the
    // storage.
    for (uint32_t v : operands) {
        if (v == noOperation)
            continue;
        Operation& value = ops[v];
        const uint32_t previous = value.lastUse;
        // Equal when the same value fills two operands of this operation; it was linked at the
        // first of them.
        if (previous != index) {
            if (previous == noOperation) {
                value.firstUse = index;
            } else {
                Operation& reader = ops[previous];
                for (uint32_t k = 0; k < 3; ++k)
                    if (reader.operand[k] == v)
                        reader.nextUse[k] = index;
            }
        }
        value.lastUse = index;
    }
    return index;
}

uint32_t CompilerBase::loadSlot(uint32_t width, MemoryKind kind, uint32_t slot, uint32_t flags)
{
    return appendOperation(OpCode::Load, width, noOperation, noOperation, noOperation, slot,
                           memoryKindBits(kind) | flags);
}

uint32_t CompilerBase::storeSlot(uint32_t width, MemoryKind kind, uint32_t value, uint32_t slot)
{
    return appendOperation(OpCode::Store, width, value, noOperation, noOperation, slot, memoryKindBits(kind));
}

void CompilerBase::claimSlot(uint32_t row, uint32_t column, uint32_t first, uint32_t second, uint16_t flags)
{
    // Both values are cut to their low 8 bits for the table.
    if (shaderBackend())
        m_unit.slots.claim(row, column, uint8_t(first), uint8_t(second), flags);
}

uint32_t CompilerBase::zeroValue()
{
    return specialMask(compilerZeroEntry, OpCode::Zero);
}

uint32_t CompilerBase::allOnesValue()
{
    return specialMask(compilerAllOnesEntry, OpCode::AllOnes);
}

uint32_t CompilerBase::specialMask(uint32_t entry, OpCode code)
{
    // Shares its cache entry with the load of built-in constant 0 or 1, whichever comes
    // first. A cached narrower load is widened: the mask is used on all four lanes.
    uint32_t& cached = m_special[entry];
    if (cached != noOperation) {
        Operation& op = m_unit.operations[cached];
        op.width = std::max(op.width, compilerWideWidth);
        return cached;
    }
    cached = appendOperation(code, compilerWideWidth, noOperation, noOperation, noOperation, 0, RecordFlag::Uniform);
    return cached;
}

// One load serves all requests until the cache is cleared: asking for width 1 and later for width
// 3 returns the same index, with the operation widened to 3 in place.
uint32_t CompilerBase::namedConstant(uint32_t k, uint32_t width)
{
    if (k >= specialValueCount)
        throw std::out_of_range("built-in constant index");
    uint32_t& cached = m_special[k];
    if (cached != noOperation) {
        Operation& op = m_unit.operations[cached];
        op.width = std::max(op.width, width);
        return cached;
    }
    cached = loadSlot(width, MemoryKind::MemBuiltinConstant, k, RecordFlag::Uniform);
    return cached;
}

uint32_t CompilerBase::constantVector(const std::array<uint32_t, 4>& lanes, uint32_t width)
{
    if (width < 1 || width > 4)
        throw std::invalid_argument("constant width");
    bool splat = true;
    // Lanes at or beyond width are ignored here, so callers may leave anything in them.
    for (uint32_t i = 1; i < width; ++i)
        splat = splat && lanes[i] == lanes[0];
    if (splat) {
        const uint32_t bits = lanes[0];
        if (bits == 0)
            return namedConstant(compilerZeroEntry, width);
        const uint32_t exponent = (bits >> 23) & 0xFF;
        // The mask demands a clear sign and mantissa, leaving positive powers of two. For 1.0
        // (0x3F800000) the exponent is 127, giving built-in constant 5. Negative zero (0x80000000)
        // passes neither test and gets a pool entry.
        if ((bits & 0x807FFFFF) == 0 && exponent >= 125 && exponent <= 128)
            return namedConstant(exponent - 122, width); // 0.25, 0.5, 1.0, 2.0
    }

    auto& constants = m_unit.constants;
    // Inside a loop a new entry is made even for a known value, since the earlier load may lie
    // outside the body. The pool layout merges equal values again, so this costs an entry and a
    // load.
    if (m_loopDepth == 0) {
        for (size_t e = size_t(m_unit.entriesAtReset) + m_poolSearchStart; e < constants.size(); ++e) {
            ConstantEntry& entry = constants[e];
            // Only the requested lanes are compared. As stored lanes repeat cyclically, an entry
            // made from (a, b) holds a, b, a, b and also answers a request for (a, b, a); the
            // entry and its load are then widened to 3.
            if (!std::equal(lanes.begin(), lanes.begin() + width, entry.lanes.begin()))
                continue;
            entry.width = std::max(entry.width, width);
            entry.widestWidth = std::max(entry.widestWidth, width);
            m_unit.operations[entry.load].width = entry.width;
            return entry.load;
        }
    }

    ConstantEntry entry;
    for (uint32_t i = 0; i < 4; ++i)
        entry.lanes[i] = lanes[i % width];
    entry.width = width;
    entry.widestWidth = width;
    // The load's immediate is the index the entry is about to get, so the count is read before the
    // push_back. It counts over the whole link, not just this compilation.
    const uint32_t number = static_cast<uint32_t>(constants.size());
    entry.load = loadSlot(width, MemoryKind::MemConstantPool, number, RecordFlag::Uniform);
    constants.push_back(entry);
    m_usageFlags |= Usage::Constants;
    return entry.load;
}

uint32_t CompilerBase::splatConstant(uint32_t bits, uint32_t width)
{
    return constantVector({bits, bits, bits, bits}, width);
}

// Only the first word is read and then splatted. Outside value-only mode the integer 1 becomes
// 1.0f, which constantVector maps to a built-in constant; in value-only mode its bits stay
// 0x00000001 and go to the pool.
uint32_t CompilerBase::literalConstant(const uint32_t* bits, uint32_t typeCode, uint32_t width)
{
    const uint32_t word = bits[0];
    switch (sizeFlagsOfType(typeCode)) {
    case RecordFlag::ClassBoolean:
        return splatConstant(word != 0 ? 0xFFFFFFFFu : 0u, width);
    case RecordFlag::ClassFloat:
        return splatConstant(word, width);
    case RecordFlag::ClassInteger: {
        if (m_unit.state.valueOnly)
            return splatConstant(word, width);
        const float asFloat = static_cast<float>(static_cast<int32_t>(word));
        uint32_t floatBits;
        std::memcpy(&floatBits, &asFloat, 4);
        return splatConstant(floatBits, width);
    }
    default:
        throw LinkFailure(Vuv::CorruptAssembly,
                          "Corrupt assembly file: function constant of type code " + std::to_string(typeCode));
    }
}

// Falls back to zero in three cases: k is past the last input, the edge has no source, or the
// source has no value yet. The fallback may append an operation.
uint32_t CompilerBase::operandValue(const ComponentEntry& entry, uint32_t k)
{
    if (k < entry.inputCount) {
        const ComponentEdge& edge = entry.firstInput[k];
        if (edge.source && edge.source->value != noOperation)
            return edge.source->value;
    }
    return zeroValue();
}

void CompilerBase::beginFunction(uint32_t purpose, uint32_t outputBase, bool valueOnly)
{
    FunctionState& state = m_unit.state;
    state.reset();
    state.outputBase = outputBase;
    state.purpose = purpose;
    state.valueOnly = valueOnly;
}

void CompilerBase::storeSeed(uint32_t value, bool replace)
{
    // The seed is loaded anew at each call rather than cached, so an addition sees the store of an
    // earlier call in the same list: setting 5 and then adding 3 leaves 8.
    if (!replace) {
        const uint32_t seed = loadSlot(m_defaultWidth, MemoryKind::MemSeed, 0, RecordFlag::Uniform);
        value = appendOperation(OpCode::IAdd, m_defaultWidth, value, seed);
    }
    storeSlot(m_defaultWidth, MemoryKind::MemSeed, value, 0);
}

void CompilerBase::seedConstant(int32_t value, bool replace)
{
    storeSeed(splatConstant(static_cast<uint32_t>(value), m_defaultWidth), replace);
}

void CompilerBase::seedFromTranslation(bool replace)
{
    // The last entry of the order is the last component of the output node.
    const auto& order = m_unit.order;
    // An empty order or a component without a value counts as zero, which clears the seed with
    // replace and otherwise leaves it unchanged.
    const uint32_t value = order.empty() ? noOperation : order.back()->value;
    storeSeed(value == noOperation ? zeroValue() : value, replace);
}

void CompilerBase::outputConstant(const std::array<uint32_t, 4>& lanes, uint32_t width, uint32_t slot)
{
    m_unit.state.outputBase = slot;
    m_unit.state.valueOnly = false;
    // The constant is appended while the arguments are evaluated, so its index precedes the store
    // that reads it.
    storeSlot(width, MemoryKind::MemOutput, constantVector(lanes, width), slot);
}

} // namespace Dyx::Linker::Detail::DynCl
