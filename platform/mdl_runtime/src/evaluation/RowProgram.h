#pragma once
// The bake's evaluator: a program's node DAG compiled once into a list of instructions, each
// evaluating one node for a block of samples at a time, so that a row of texels costs the
// program's calls instead of a walk of its tree per texel. What does not change from texel to
// texel (no sample position and no texture below it, bodies included) is computed once, when
// the program is compiled. Its instructions run the interpreter's natives and rules (and its
// statement bodies), and the float arithmetic it runs itself rounds as they do: the
// interpreter (EvalProgram::evaluate) is the reference it is held to, bit for bit.

#include "platform/mdl_runtime/src/evaluation/Interpreter.h"

#include <memory>
#include <string>
#include <vector>

namespace mdlrt {

// One thread's registers and argument frames, reused from block to block.
struct RowScratch {
    const void* owner = nullptr;
    std::vector<std::vector<EvalValue>> registers; // one value per sample of the block
    std::vector<std::vector<EvalValue>> frames;    // one per instruction
    EvalScratch interpreter;                       // for the natives' context
};

class RowProgram {
public:
    // Samples evaluated per instruction.
    static constexpr std::size_t Block = 64;

    // Null when the program is to be interpreted: with `why` naming what it does not compile (a
    // choice whose condition changes from texel to texel), or with `why` empty when a value it
    // computes once fails or the interpreter's bounds on nesting may end it, which the
    // interpreter then reports at every bake.
    static std::unique_ptr<const RowProgram> compile(std::shared_ptr<const EvalProgram> program, std::string& why);

    // The values at `states[0, count)` (count at most Block), valid until the next call with
    // that scratch; null with `error` set on a failure.
    const EvalValue* evaluate(const SampleState* states, std::size_t count, RowScratch& scratch,
                              std::string& error) const;

private:
    friend class RowCompiler;
    // A register: one value computed at compile time, or one value per sample.
    struct Operand {
        std::size_t index = 0;
        bool varying = false;
    };
    struct Instruction {
        // Native: the node's native or rule per sample; Field: a field of a struct register;
        // Arithmetic: + - * / of float scalars, vectors and colours, component by component;
        // Statements: a statement body run by the interpreter per sample.
        enum Kind { Native, Field, Arithmetic, Statements } kind = Native;
        const EvalNode* node = nullptr;
        std::vector<Operand> args;
        std::size_t out = 0; // varying register
        int components = 1;  // Arithmetic: of the result
        bool broadcastA = false, broadcastB = false;
        int depth = 0; // Statements: the bodies the call lies in
    };
    bool run(const Instruction& instruction, std::size_t index, const SampleState* states, std::size_t count,
             RowScratch& scratch, std::string& error) const;
    bool statements(const Instruction& instruction, std::size_t index, const SampleState* states, std::size_t count,
                    RowScratch& scratch, std::string& error) const;

    std::shared_ptr<const EvalProgram> m_program;
    std::vector<Instruction> m_instructions;
    std::vector<EvalValue> m_constants; // the registers computed once
    std::vector<EvalValue> m_shapes;    // of each varying register: its node's result default
    Operand m_root;
    std::vector<EvalValue> m_rootValues; // a root computed once, Block times
    std::size_t m_interpreterFrames = 0; // for the statement bodies it runs
    std::size_t m_temporaryCount = 0;
};

} // namespace mdlrt
