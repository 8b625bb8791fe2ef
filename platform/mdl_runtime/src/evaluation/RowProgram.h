#pragma once
// The bake's evaluator: a program's node DAG compiled once into a list of instructions, each
// evaluating one node for a block of samples at a time, so that a row of texels costs the
// program's calls instead of a walk of its tree per texel. What does not change from texel to
// texel (no sample position and no texture below it, bodies included) is computed once, when
// the program is compiled. Statement bodies are compiled too: their variables are registers,
// and their branches, loops and choices run over the samples that take them (a mask of the
// block), so that samples may part ways and meet again. Its instructions run the interpreter's
// natives and rules, and the float arithmetic it runs itself rounds as they do: the
// interpreter (EvalProgram::evaluate) is the reference it is held to, bit for bit.

#include "platform/mdl_runtime/src/evaluation/Interpreter.h"
#include "platform/mdl_runtime/src/evaluation/SharedTexels.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mdlrt {

// One thread's registers and argument frames, reused from block to block.
struct RowScratch {
    const void* owner = nullptr;
    std::vector<std::vector<EvalValue>> registers; // one value per sample of the block
    std::vector<std::vector<const EvalValue*>> views; // a part of another value per sample
    std::vector<std::vector<EvalValue>> frames;    // one per instruction
    EvalScratch interpreter;                       // for the natives' context
};

class RowProgram {
public:
    // Samples evaluated per instruction: one bit each of a Mask.
    static constexpr std::size_t Block = 64;
    using Mask = std::uint64_t;
    static_assert(Block <= 64, "a Mask holds a bit for each sample of a block");

    // Null when the program is to be interpreted, with `why` naming what it does not compile,
    // or how its evaluation fails (a value it computes once, the interpreter's bounds on nesting),
    // which the interpreter then reports at every bake.
    static std::unique_ptr<const RowProgram> compile(std::shared_ptr<const EvalProgram> program, std::string& why);

    // Where a block lies in the band its bake shares with the bakes of the material's other
    // maps: their values, and the block's index among them.
    struct Sharing {
        SharedTexels::Values* values = nullptr;
        std::size_t block = 0;
    };

    // The values at `states[0, count)` (count at most Block), valid until the next call with
    // that scratch; null with `error` set on a failure. `sharing` null: nothing is shared.
    const EvalValue* evaluate(const SampleState* states, std::size_t count, RowScratch& scratch, std::string& error,
                              const Sharing* sharing = nullptr) const;

    // The statement bodies left to the interpreter sample by sample, each with why.
    const std::vector<std::string>& interpretedBodies() const { return m_interpretedBodies; }

private:
    friend class RowCompiler;
    // A register: one value computed at compile time, or one value per sample, held in the
    // register or (a view) read where it lies, a part of another register or constant.
    struct Instruction;
    struct Operand {
        std::size_t index = 0;
        bool varying = false;
        bool view = false;
        // It is the register the instruction writes (a shared temporary or choice whose side
        // wrote its value there copies nothing).
        bool writtenBy(const Instruction& instruction) const;
    };
    using Code = std::vector<Instruction>;
    struct Instruction {
        // Native: the node's native or rule per sample; Element: an element of an array (args[1]
        // its index) or a field of a struct, a view of it where it lies, without a copy; Length:
        // an array's length, read where the array lies; Aggregate: a struct or array of its
        // arguments, a view of it in the instruction's frame, whose constant parts stay there
        // from block to block; Component:
        // one component of a vector at a constant index (a swizzle);
        // Arithmetic: + - * / of float scalars, vectors and colours, component by component;
        // Scalar: a binary operator of two scalars (bool, int, float, double, enum);
        // Choice: a ?: whose condition (args[0]) varies, each side's code run over the samples
        // that take it; Call: a compiled statement body; Statements: a statement body run by
        // the interpreter per sample; Shared: a temporary of the material (its code the first
        // side), read from the values another map's bake stored for the block where it did.
        enum Kind {
            Native,
            Element,
            Length,
            Aggregate,
            Component,
            Arithmetic,
            Scalar,
            Choice,
            Call,
            Statements,
            Shared
        } kind = Native;
        const EvalNode* node = nullptr;
        std::vector<Operand> args;
        std::size_t out = 0;   // varying register (Element, Aggregate: view)
        std::size_t frame = 0; // its argument frame in the scratch (Aggregate: its values)
        int components = 1;    // Arithmetic: of the result; Component: the one read
        bool broadcastA = false, broadcastB = false;
        EvalValue::Kind operands = EvalValue::Float; // Scalar: the operands' kind
        int depth = 0;                               // Statements: the bodies the call lies in
        std::size_t function = 0;                    // Call: its compiled body; Shared: the temporary
        std::size_t leaves = 0;                      // Shared: its value's float leaves (0: not stored)
        EvalValue shape;                             // Shared: of its value
        std::vector<Code> sides;                     // Choice: the code of the true and the false side
        std::vector<Operand> picks;                  // Choice: the value of each side
    };
    // A statement of a compiled body; `code` computes its value (or condition) and path.
    struct Statement {
        BodyStatement::Kind kind = BodyStatement::Block;
        Code code;
        Operand value;
        bool hasValue = false;
        std::vector<Operand> path;
        std::size_t slot = 0; // Assign: the register written
        std::vector<Statement> body, otherwise;
        std::vector<std::pair<mi::Sint32, std::size_t>> cases;
        std::size_t defaultCase = static_cast<std::size_t>(-1);
        bool testFirst = true;
    };
    // One call of a statement body, inlined: its variables are registers, and so are the
    // parameters it assigns (`copies`, from the call's arguments); the others are read where
    // the arguments lie.
    struct Function {
        std::vector<Statement> statements;
        std::vector<std::size_t> copies;
        std::size_t result = 0;
        std::string name;
    };
    // What one evaluation of a function's statements leaves: the samples that returned, left
    // their loop or switch, or went on to a loop's next pass.
    struct Flow {
        const Function& function;
        Mask returned = 0;
        Mask* broken = nullptr;
        Mask* continued = nullptr;
    };
    struct BlockRun;
    bool code(const Code& code, Mask mask, BlockRun& block) const;
    bool run(const Instruction& instruction, Mask mask, BlockRun& block) const;
    bool native(const Instruction& instruction, Mask mask, BlockRun& block) const;
    bool call(const Instruction& instruction, Mask mask, BlockRun& block) const;
    bool statements(const Statement* first, const Statement* last, Mask mask, Flow& flow, BlockRun& block) const;
    bool statement(const Statement& statement, Mask mask, Flow& flow, BlockRun& block) const;
    bool loop(const Statement& statement, Mask mask, Flow& flow, BlockRun& block) const;
    Mask holding(const Statement& statement, Mask mask, BlockRun& block) const;
    bool interpreted(const Instruction& instruction, Mask mask, BlockRun& block) const;
    bool shared(const Instruction& instruction, Mask mask, BlockRun& block) const;
    bool element(const Instruction& instruction, Mask mask, BlockRun& block) const;
    bool aggregate(const Instruction& instruction, Mask mask, BlockRun& block) const;

    std::shared_ptr<const EvalProgram> m_program;
    Code m_instructions;
    std::vector<Function> m_functions;
    std::vector<EvalValue> m_constants; // the registers computed once
    // Of each varying register: the default of the result of the node it was last given to (a
    // register is given to another node of its values' layout once the code that used it is done).
    std::vector<EvalValue> m_shapes;
    std::vector<EvalValue> m_viewShapes; // of each view: the default of its node's result
    Operand m_root;
    std::vector<EvalValue> m_rootValues; // a root computed once, Block times
    std::size_t m_rootCopy = 0;          // a root that is a view: the register it is copied into
    std::size_t m_frameCount = 0;
    std::size_t m_interpreterFrames = 0; // for the statement bodies it runs
    std::size_t m_temporaryCount = 0;
    std::vector<std::string> m_interpretedBodies;
};

inline bool RowProgram::Operand::writtenBy(const Instruction& instruction) const
{
    return varying && !view && instruction.kind != Instruction::Element && index == instruction.out;
}

} // namespace mdlrt
