#include "cooker/parameters/BytecodeWriter.h"

#include <algorithm>

namespace Zelk::Cooker::Detail {

namespace {

std::uint16_t typeIndexOf(std::uint32_t typeCode)
{
    switch (typeCode) {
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

} // namespace

BytecodeWriter::BytecodeWriter(Context& context, VariableScope* variables, CompNodeStruct* node,
                               bool cookTimeEvaluation)
    : context(context)
    , variables(variables)
    , node(node)
    , flags(cookTimeEvaluation ? CookTimeEvaluation : 0)
{
}

void BytecodeWriter::putWord(std::uint16_t word)
{
    m_stream.push_back(static_cast<char>(word & 0xFF));
    m_stream.push_back(static_cast<char>(word >> 8));
}

std::uint16_t BytecodeWriter::emitInstruction(std::uint16_t opcode, std::uint32_t typeCode,
                                              std::initializer_list<std::uint16_t> operands,
                                              const ImmediateValue& immediate)
{
    const std::uint32_t position = static_cast<std::uint32_t>(m_stream.size() / 2);
    const std::uint32_t operandCount = static_cast<std::uint32_t>(operands.size());
    std::uint32_t padding = 0;
    if (immediate.wordCount != 0 && immediate.alignment > 1)
        while ((position + operandCount + 2 + padding) % immediate.alignment != 0)
            ++padding;
    const std::uint32_t following = operandCount + (immediate.wordCount ? padding + immediate.wordCount : 0);
    putWord(static_cast<std::uint16_t>((opcode & 0x3F) | (typeIndexOf(typeCode) << 6) | ((following & 0x3F) << 10)));
    for (std::uint16_t operand : operands)
        putWord(operand);
    if (immediate.wordCount != 0) {
        for (std::uint32_t i = 0; i < padding; ++i)
            putWord(0);
        for (std::uint32_t i = 0; i < immediate.wordCount; ++i)
            putWord(static_cast<std::uint16_t>(immediate.value[2 * i] | (immediate.value[2 * i + 1] << 8)));
    }
    return m_instructionCount++;
}

std::uint16_t BytecodeWriter::emitInputRead(std::uint32_t uid, std::uint32_t typeCode)
{
    ImmediateValue immediate = immediateOf(static_cast<int>(uid));
    if (std::find(inputUids.begin(), inputUids.end(), uid) == inputUids.end())
        inputUids.push_back(uid);
    return emitInstruction(OpInputRead, typeCode, {}, immediate);
}

std::uint16_t BytecodeWriter::emitWithImmediate(std::uint16_t opcode, std::uint16_t instruction, std::uint32_t typeCode)
{
    const std::uint16_t previous = static_cast<std::uint16_t>(m_instructionCount - 1);
    return emitInstruction(opcode, typeCode, {previous, instruction}, ImmediateValue{});
}

std::uint16_t BytecodeWriter::emitWithImmediate(std::uint16_t opcode, const ImmediateValue& constant,
                                                std::uint32_t typeCode)
{
    const std::uint16_t previous = static_cast<std::uint16_t>(m_instructionCount - 1);
    return emitInstruction(opcode, typeCode, {previous}, constant);
}

std::uint16_t BytecodeWriter::emitOpcode6(std::uint16_t slot, std::uint32_t typeCode)
{
    return emitInstruction(OpValueSlot, typeCode, {slot}, ImmediateValue{});
}

void BytecodeWriter::beginFrom(const DynamicProgram& program)
{
    formatVersion = program.formatVersion;
    flags = static_cast<std::uint8_t>((flags & ~3u) | (program.flags & 3u));
    for (std::uint32_t uid : program.inputs)
        if (std::find(inputUids.begin(), inputUids.end(), uid) == inputUids.end())
            inputUids.push_back(uid);
    m_instructionCount = program.instructionCount();
    m_stream = program.code.size() > 2 ? program.code.substr(2) : std::string();
}

void BytecodeWriter::finish(DynamicProgram& program) const
{
    if (m_instructionCount != 0) {
        program.code.clear();
        program.code.push_back(static_cast<char>(m_instructionCount & 0xFF));
        program.code.push_back(static_cast<char>(m_instructionCount >> 8));
        program.code += m_stream;
    }
    boost::container::small_vector<std::uint32_t, 4> read(inputUids.begin(), inputUids.end());
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    for (std::uint32_t uid : read)
        if (std::find(program.inputs.begin(), program.inputs.end(), uid) == program.inputs.end())
            program.inputs.push_back(uid);
    program.flags = static_cast<std::uint8_t>((program.flags & ~3u) | (flags & 3u));
    program.formatVersion = formatVersion;
}

} // namespace Zelk::Cooker::Detail
