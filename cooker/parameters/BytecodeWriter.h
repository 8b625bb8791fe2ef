#pragma once
// Writes the engine bytecode of one dynamic value, instruction by instruction.

#include "cooker/functions/FuncGraphEvaluator.h"
#include "cooker/parameters/DynamicProgram.h"
#include "cooker/parameters/ValueTypes.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "cooker/structures/ParamValue.h"

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

namespace Zelk::Cooker {
class CookContext;
}

namespace Zelk::Cooker::Detail {

struct CompNodeStruct;
struct VariableScope;

// Writes the engine bytecode of one dynamic value; lives for one evaluation.
//
// A program is the instruction count (u16) followed by the instructions. An instruction is
// one header word (opcode in bits 0-5, value type code in bits 6-9, the number L of words
// that follow in bits 10-15), one word per operand (an earlier instruction's index, 0xFFFF
// for none), then, for an immediate, a zero word when its first word would otherwise not
// sit on its alignment, and its words. A program longer than 65535 instructions, or an
// instruction of more than 63 words after its header, cannot be encoded: the writer then
// refuses every further instruction and reports overflowed(); finish leaves the record
// untouched, and the caller reports the parameter.
class BytecodeWriter
{
public:
    using ValueSlot = FuncGraphEvaluator::ValueSlot;

    enum Flags : std::uint8_t {
        UsesRandom = 0x01,      // program flag bit 0
        ReadsGlobals = 0x02,    // program flag bit 1
        HasCurrentValue = 0x04, // currentValue holds the parameter's present value
        CookTimeOnly = 0x08,    // every node is folded, no instruction may be written
        StringRequest = 0x10,   // CookTimeOnly was forced by a String request
    };
    // Results of emitDynamicParameter.
    enum Result : int { NoValue = 0, ConstantValue = 1, DynamicValue = 2 };

    static constexpr std::uint32_t MaxInstructions = 65535;
    static constexpr std::uint32_t MaxFollowingWords = 63;
    static constexpr std::uint16_t NoInstruction = 0xFFFF;
    // Dependencies standing for the built-in variables "$time" and "$normalformat".
    static constexpr std::uint32_t TimeDependency = 0x80000000u;
    static constexpr std::uint32_t NormalFormatDependency = 0x80000001u;

    // functions, variables and outerNode may be null. cookTimeOnly: the value may not become
    // dynamic.
    BytecodeWriter(CookContext& context, const FunctionMap* functions, VariableScope* variables,
                   CompNodeStruct* outerNode, bool cookTimeOnly);

    // Continues a stored program: its instructions keep their indexes, its flags, inputs and
    // version come first.
    void beginFrom(const DynamicProgram& program);

    // One instruction; returns its index. Constant operand slots are written first, each as
    // its own constant instruction whose index the slot then holds; a null operand is 0xFFFF.
    std::uint16_t emitInstruction(int opcode, std::uint32_t type, ValueSlot* const* begin, ValueSlot* const* end,
                                  const ImmediateValue& immediate);
    std::uint16_t emitInstruction(int opcode, std::uint32_t type, std::initializer_list<ValueSlot*> operands,
                                  const ImmediateValue& immediate = {});
    // opcode(operand, the instruction written last before the call).
    std::uint16_t emitWithPrevious(int opcode, ValueSlot* operand, std::uint32_t type);
    // A read of graph input uid.
    std::uint16_t emitReadInput(std::uint32_t uid, std::uint32_t type);
    // Stores the last written instruction's value into global variable index.
    std::uint16_t emitOpcode6(std::uint16_t index, std::uint32_t type);
    // (2^min(ly - lx, 0), 2^min(lx - ly, 0)) of "$sizelog2" = (lx, ly), exponents doubled
    // when doubled.
    void emitAspectScale(bool doubled);

    // Evaluates a function graph: folded to a constant (1, in result, of requestedType),
    // written as instructions (2) or nothing usable (0). Defined with the evaluator.
    int emitDynamicParameter(FuncGraphStruct& graph, std::uint32_t acceptedTypes, std::uint32_t requestedType);

    // Leaves the program in the record (count word first; the code stays when nothing was
    // written), adds the dependencies it does not hold yet (sorted) and sets its flag bits 0
    // and 1 and its version. An overflowed writer leaves the record untouched.
    void finish(DynamicProgram& program) const;

    // An instruction index as a slot holds it: -1 for none.
    static std::int32_t slotIndex(std::uint16_t index) { return index == NoInstruction ? -1 : index; }

    std::uint16_t instructionCount() const { return m_count; }
    bool overflowed() const { return m_overflowed; }
    bool isCookTimeOnly() const { return (flags & CookTimeOnly) != 0; }
    // The program needs at least this assembly version.
    void raiseFormatVersion(std::uint32_t version);
    void addDependency(std::uint32_t uid);

    CookContext& context;
    const FunctionMap* functions;
    VariableScope* variables;
    CompNodeStruct* outerNode;
    ParamValue result;
    boost::container::small_vector<std::uint32_t, 4> dependencies;
    std::uint32_t formatVersion = 0;
    ParamValue currentValue;
    std::uint8_t flags = 0;
    // The last instruction of a continued program; 0xFFFF when none.
    std::uint16_t inheritedLast = NoInstruction;
    // A cook-time-only evaluation met a value that only the engine knows ("$time", an input
    // without default ...): whatever folds around it is no constant of the parameter.
    bool readsRuntimeValue = false;
    // The cooked graph's inputs a cook-time-only evaluation took the defaults of, by uid.
    std::vector<std::pair<std::uint32_t, std::string>> foldedInputs;
    // The function graph cannot become a program (a connection cycle, reported): what was
    // written of it stands for nothing, and the assembly must not be written.
    bool graphRefused = false;

private:
    std::uint16_t write(int opcode, std::uint32_t type, const std::uint16_t* operands, std::size_t operandCount,
                        const ImmediateValue& immediate);
    void putWord(std::uint16_t word);

    std::string m_stream; // instructions without the count word
    std::uint16_t m_count = 0;
    bool m_overflowed = false;
};

// The immediate of one u16 (variable ids and indexes, swizzle selectors), of two u16 (a
// sampler's index and its second component) and of one u32 (input uids, loop bounds).
ImmediateValue wordImmediate(std::uint16_t word);
ImmediateValue wordsImmediate(std::uint16_t first, std::uint16_t second);
ImmediateValue dwordImmediate(std::uint32_t value);
// The constant immediate of a cook-time value of type (the alternative that the type
// names; Boolean and Integer read the integer); empty for a type without constants.
// boost::bad_get when value holds another alternative.
ImmediateValue constantImmediate(const ParamValue& value, std::uint32_t type);

// Writes value as a constant instruction; returns its index.
template <class T>
std::uint16_t emitConstant(BytecodeWriter& writer, const T& value)
{
    return writer.emitInstruction(0, typeCodeOf<T>(), {}, immediateOf(value));
}

// A value type as the cook-time value that holds it (integers and booleans as their bits).
template <class T>
ParamValue paramValueOf(const T& value)
{
    if constexpr (std::is_same_v<T, int> || std::is_same_v<T, bool>)
        return static_cast<unsigned int>(value);
    else
        return value;
}

// opcode(the constant, the instruction written last before the call).
template <class T>
std::uint16_t emitWithPreviousConstant(BytecodeWriter& writer, int opcode, const T& constant)
{
    BytecodeWriter::ValueSlot slot;
    slot.valid = 1;
    slot.isConstant = 1;
    slot.value = paramValueOf(constant);
    slot.expectedType = typeCodeOf<T>();
    return writer.emitWithPrevious(opcode, &slot, typeCodeOf<T>());
}

} // namespace Zelk::Cooker::Detail
