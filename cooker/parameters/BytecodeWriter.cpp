#include "cooker/parameters/BytecodeWriter.h"

#include "cooker/functions/BytecodeOpcodes.h"

#include <boost/container/small_vector.hpp>
#include <boost/variant/get.hpp>

#include <algorithm>
#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

// Header bits 6-9: the value type code of a Desc::Type bit; 0 for every other type.
std::uint16_t bytecodeTypeCode(std::uint32_t type)
{
    switch (type) {
    case 0x4:
        return 1;
    case 0x100:
        return 4;
    case 0x200:
        return 5;
    case 0x400:
        return 6;
    case 0x800:
        return 7;
    case 0x10:
        return 8;
    case 0x20:
        return 9;
    case 0x40:
        return 10;
    case 0x80:
        return 11;
    default:
        return 0;
    }
}

template <class T>
ImmediateValue heldImmediate(const ParamValue& value)
{
    return immediateOf(boost::get<T>(value));
}

} // namespace

ImmediateValue wordImmediate(std::uint16_t word)
{
    ImmediateValue immediate;
    immediate.value[0] = static_cast<unsigned char>(word & 0xFF);
    immediate.value[1] = static_cast<unsigned char>(word >> 8);
    immediate.wordCount = 1;
    immediate.alignment = 1;
    return immediate;
}

ImmediateValue wordsImmediate(std::uint16_t first, std::uint16_t second)
{
    ImmediateValue immediate = wordImmediate(first);
    immediate.value[2] = static_cast<unsigned char>(second & 0xFF);
    immediate.value[3] = static_cast<unsigned char>(second >> 8);
    immediate.wordCount = 2;
    return immediate;
}

ImmediateValue dwordImmediate(std::uint32_t value)
{
    ImmediateValue immediate;
    for (int i = 0; i < 4; ++i)
        immediate.value[i] = static_cast<unsigned char>(value >> (8 * i));
    immediate.wordCount = 2;
    immediate.alignment = 2;
    return immediate;
}

ImmediateValue constantImmediate(const ParamValue& value, std::uint32_t type)
{
    switch (type) {
    case 0x4:
        return immediateOf(boost::get<unsigned int>(value) != 0);
    case 0x10:
        return immediateOf(static_cast<int>(boost::get<unsigned int>(value)));
    case 0x20:
        return heldImmediate<Data::Vec<int, 2>>(value);
    case 0x40:
        return heldImmediate<Data::Vec<int, 3>>(value);
    case 0x80:
        return heldImmediate<Data::Vec<int, 4>>(value);
    case 0x100:
        return heldImmediate<float>(value);
    case 0x200:
        return heldImmediate<Data::Vec<float, 2>>(value);
    case 0x400:
        return heldImmediate<Data::Vec<float, 3>>(value);
    case 0x800:
        return heldImmediate<Data::Vec<float, 4>>(value);
    default:
        return ImmediateValue{};
    }
}

BytecodeWriter::BytecodeWriter(CookContext& context, const FunctionMap* functions, VariableScope* variables,
                               CompNodeStruct* outerNode, bool cookTimeOnly)
    : context(context)
    , functions(functions)
    , variables(variables)
    , outerNode(outerNode)
    , flags(cookTimeOnly ? CookTimeOnly : 0)
{
}

void BytecodeWriter::putWord(std::uint16_t word)
{
    m_stream.push_back(static_cast<char>(word & 0xFF));
    m_stream.push_back(static_cast<char>(word >> 8));
}

std::uint16_t BytecodeWriter::write(int opcode, std::uint32_t type, const std::uint16_t* operands,
                                    std::size_t operandCount, const ImmediateValue& immediate)
{
    // Word index of the first free word in the final program (the count is word 0).
    const std::size_t first = m_stream.size() / 2 + operandCount + 2;
    const std::size_t alignment = std::max<std::uint32_t>(immediate.alignment, 1);
    const std::size_t padding = immediate.wordCount ? (alignment - first % alignment) % alignment : 0;
    const std::size_t following = operandCount + padding + immediate.wordCount;
    if (m_overflowed || m_count >= MaxInstructions || following > MaxFollowingWords) {
        m_overflowed = true;
        return NoInstruction;
    }
    putWord(static_cast<std::uint16_t>((opcode & 0x3F) | (bytecodeTypeCode(type) << 6) | (following << 10)));
    for (std::size_t i = 0; i < operandCount; ++i)
        putWord(operands[i]);
    for (std::size_t i = 0; i < padding; ++i)
        putWord(0);
    for (std::uint32_t i = 0; i < immediate.wordCount; ++i)
        putWord(static_cast<std::uint16_t>(immediate.value[2 * i] | (immediate.value[2 * i + 1] << 8)));
    return m_count++;
}

std::uint16_t BytecodeWriter::emitInstruction(int opcode, std::uint32_t type, ValueSlot* const* begin,
                                              ValueSlot* const* end, const ImmediateValue& immediate)
{
    // Constant operands come first, each written again for every use.
    for (ValueSlot* const* operand = begin; operand != end; ++operand) {
        ValueSlot* slot = *operand;
        if (slot && slot->isConstant)
            slot->instruction = BytecodeWriter::slotIndex(
                write(OpConstant, slot->expectedType, nullptr, 0, constantImmediate(slot->value, slot->expectedType)));
    }
    boost::container::small_vector<std::uint16_t, 4> words;
    for (ValueSlot* const* operand = begin; operand != end; ++operand)
        words.push_back(*operand ? static_cast<std::uint16_t>((*operand)->instruction) : NoInstruction);
    return write(opcode, type, words.data(), words.size(), immediate);
}

std::uint16_t BytecodeWriter::emitInstruction(int opcode, std::uint32_t type,
                                              std::initializer_list<ValueSlot*> operands,
                                              const ImmediateValue& immediate)
{
    return emitInstruction(opcode, type, operands.begin(), operands.end(), immediate);
}

std::uint16_t BytecodeWriter::emitWithPrevious(int opcode, ValueSlot* operand, std::uint32_t type)
{
    ValueSlot previous;
    previous.valid = 1;
    previous.instruction = BytecodeWriter::slotIndex(m_count - 1);
    return emitInstruction(opcode, type, {operand, &previous});
}

std::uint16_t BytecodeWriter::emitReadInput(std::uint32_t uid, std::uint32_t type)
{
    addDependency(uid);
    return emitInstruction(OpReadInput, type, {}, dwordImmediate(uid));
}

std::uint16_t BytecodeWriter::emitOpcode6(std::uint16_t index, std::uint32_t type)
{
    const std::uint16_t previous = static_cast<std::uint16_t>(m_count - 1);
    return write(OpStoreGlobal, type, &previous, 1, wordImmediate(index));
}

void BytecodeWriter::emitAspectScale(bool doubled)
{
    constexpr std::uint32_t float2 = 0x200;
    constexpr std::uint16_t sizeLog2Id = 3;
    constexpr std::uint16_t swapXY = 1; // components (y, x)
    ValueSlot sizeLog2, swapped, difference, zero, exponent;
    sizeLog2.instruction = BytecodeWriter::slotIndex(emitInstruction(OpReadBuiltin, float2, {}, wordImmediate(sizeLog2Id)));
    swapped.instruction = BytecodeWriter::slotIndex(emitInstruction(OpSwizzle, float2, {&sizeLog2}, wordImmediate(swapXY)));
    difference.instruction = BytecodeWriter::slotIndex(emitInstruction(OpSubtract, float2, {&swapped, &sizeLog2}));
    zero.isConstant = 1;
    zero.expectedType = float2;
    zero.value = Data::Vec<float, 2>{};
    exponent.instruction = BytecodeWriter::slotIndex(emitInstruction(OpMin, float2, {&difference, &zero}));
    if (doubled)
        exponent.instruction = BytecodeWriter::slotIndex(emitInstruction(OpAdd, float2, {&exponent, &exponent}));
    emitInstruction(OpPow2, float2, {&exponent});
}

void BytecodeWriter::raiseFormatVersion(std::uint32_t version)
{
    formatVersion = std::max(formatVersion, version);
}

void BytecodeWriter::addDependency(std::uint32_t uid)
{
    if (std::find(dependencies.begin(), dependencies.end(), uid) == dependencies.end())
        dependencies.push_back(uid);
}

void BytecodeWriter::beginFrom(const DynamicProgram& program)
{
    raiseFormatVersion(program.formatVersion);
    flags = static_cast<std::uint8_t>(flags | (program.flags & (UsesRandom | ReadsGlobals)));
    for (std::uint32_t uid : program.inputs)
        addDependency(uid);
    m_count = program.instructionCount();
    inheritedLast = static_cast<std::uint16_t>(m_count - 1);
    m_stream = program.code.size() > 2 ? program.code.substr(2) : std::string();
}

void BytecodeWriter::finish(DynamicProgram& program) const
{
    if (m_overflowed)
        return;
    if (m_count != 0) {
        program.code.clear();
        program.code.reserve(m_stream.size() + 2);
        program.code.push_back(static_cast<char>(m_count & 0xFF));
        program.code.push_back(static_cast<char>(m_count >> 8));
        program.code += m_stream;
    }
    boost::container::small_vector<std::uint32_t, 4> read(dependencies.begin(), dependencies.end());
    std::sort(read.begin(), read.end());
    for (std::uint32_t uid : read)
        if (std::find(program.inputs.begin(), program.inputs.end(), uid) == program.inputs.end())
            program.inputs.push_back(uid);
    program.flags = static_cast<std::uint8_t>((program.flags & ~3u) | (flags & 3u));
    program.formatVersion = formatVersion;
}

} // namespace Zelk::Cooker::Detail
