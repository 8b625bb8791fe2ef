#pragma once

#include "cooker/parameters/DynamicProgram.h"
#include "cooker/parameters/ValueTypes.h"
#include "cooker/structures/ParamValue.h"

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace Zelk::Cooker {
class Context;
}

namespace Zelk::Cooker::Detail {

struct CompNodeStruct;
struct VariableScope;

// Writes the engine bytecode of one dynamic value; lives for one evaluation.
//
// An instruction is one 16-bit header word (opcode in bits 0-5, result type index in bits
// 6-9, number of following words in bits 10-15), one word per operand (an earlier
// instruction's index, 0xFFFF for none), then, for an immediate, zero padding words that
// align it followed by its words.
class BytecodeWriter
{
public:
    // Opcodes the cooker emits itself.
    enum Opcode : std::uint16_t {
        OpConstant = 0,
        OpInputRead = 2,
        OpValueSlot = 6,
        OpAdd = 18,
        OpMultiply = 20,
    };
    // Flags of the writer: bits 0 and 1 are the program flags that finish copies.
    enum Flags : std::uint8_t {
        HasInputValue = 4,
        CookTimeEvaluation = 8,
    };

    BytecodeWriter(Context& context, VariableScope* variables, CompNodeStruct* node, bool cookTimeEvaluation);

    // One instruction; returns its index.
    std::uint16_t emitInstruction(std::uint16_t opcode, std::uint32_t typeCode,
                                  std::initializer_list<std::uint16_t> operands, const ImmediateValue& immediate);
    // A read of engine input uid (two-word immediate).
    std::uint16_t emitInputRead(std::uint32_t uid, std::uint32_t typeCode);
    // Combines the previous instruction's result with an earlier instruction ...
    std::uint16_t emitWithImmediate(std::uint16_t opcode, std::uint16_t instruction, std::uint32_t typeCode);
    // ... or with a constant.
    std::uint16_t emitWithImmediate(std::uint16_t opcode, const ImmediateValue& constant, std::uint32_t typeCode);
    // Stores the previous result into a node's value slot.
    std::uint16_t emitOpcode6(std::uint16_t slot, std::uint32_t typeCode);

    // Continues an existing program: its instructions, flags, inputs and version come first.
    void beginFrom(const DynamicProgram& program);
    // Leaves the instructions in program (count word first), adds the inputs read that it
    // does not hold yet (sorted) and sets its flags and format version.
    void finish(DynamicProgram& program) const;

    std::uint16_t instructionCount() const { return m_instructionCount; }

    Context& context;
    VariableScope* variables;
    CompNodeStruct* node;
    ParamValue constantResult;
    boost::container::small_vector<std::uint32_t, 4> inputUids;
    std::uint32_t formatVersion = 0;
    ParamValue inputValue;
    std::uint8_t flags = 0;

private:
    void putWord(std::uint16_t word);

    std::string m_stream; // instructions without the count word
    std::uint16_t m_instructionCount = 0;
};

// Emits value as a constant instruction; returns its index.
template <class T>
std::uint16_t emitConstant(BytecodeWriter& writer, const T& value)
{
    return writer.emitInstruction(BytecodeWriter::OpConstant, typeCodeOf<T>(), {}, immediateOf(value));
}

} // namespace Zelk::Cooker::Detail
