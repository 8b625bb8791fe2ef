#pragma once
// Compiles an evaluator program into a row program (RowProgram.h): walks the program's DAG
// from its root once, each node a register computed here when nothing below it reads the
// sample position, or an instruction in the order of its first need. Bodies are inlined at
// each call, an expression body over its arguments' registers, a statement body with a
// register for each of its parameters and variables.

#include "platform/mdl_runtime/src/evaluation/RowProgram.h"

#include <functional>
#include <unordered_map>

namespace mdlrt {

class RowCompiler {
public:
    RowCompiler(RowProgram& rows, const EvalProgram& program);

    // The root and everything below it; false with `why`.
    bool compileRoot();

    std::string why;

private:
    using Operand = RowProgram::Operand;
    // Inlined bodies cost registers per call: a program of more values than this (a tenth of
    // the interpreter's steps a texel) is left to the interpreter.
    static constexpr std::size_t MaxValues = EvalProgram::MaxSteps / 10;
    // A node under the parameters of inlined body `frame` (0: none).
    struct Key {
        const EvalNode* node;
        std::size_t frame;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const
        {
            return std::hash<const void*>()(k.node) ^ (k.frame * 0x9E3779B97F4A7C15ull);
        }
    };
    using Scope = std::unordered_map<Key, Operand, KeyHash>;
    // The frame of a temporary's shared value in a scope (its node's own value is frame 0's).
    static constexpr std::size_t SharedFrame = static_cast<std::size_t>(-1);
    // Where break and continue may go in the statements being compiled.
    struct Exits {
        bool loop = false;
        bool breakable = false;
    };

    bool operand(const EvalNode& node, std::size_t frame, Operand& out);
    bool compile(const EvalNode& node, std::size_t frame, Operand& out);
    bool shared(std::size_t temporary, Operand& out);
    static bool costly(const RowProgram::Code& code);
    bool choice(const EvalNode& node, std::size_t frame, Operand condition, Operand& out);
    void into(RowProgram::Code& code, Operand& pick, std::size_t out);
    void retarget(RowProgram::Instruction& instruction, std::size_t out);
    bool body(const EvalNode& node, std::size_t frame, std::vector<Operand> args, Operand& out);
    bool statementCall(const EvalNode& node, int depth, std::vector<Operand> args, Operand& out);
    bool interpretedCall(const EvalNode& node, int depth, std::vector<Operand> args, Operand& out);
    static void assignedSlots(const std::vector<EvalStatement>& statements, std::vector<char>& assigned);
    bool statements(const std::vector<EvalStatement>& in, std::vector<RowProgram::Statement>& out, std::size_t frame,
                    Exits exits);
    bool statement(const EvalStatement& in, RowProgram::Statement& out, std::size_t frame, Exits exits);
    // Runs `compileIn` with the instructions it emits going into `code`, and the values it
    // computes there known only inside.
    bool within(RowProgram::Code& code, const std::function<bool()>& compileIn);
    void classify(RowProgram::Instruction& instruction) const;
    const EvalValue& shape(const Operand& o) const;
    std::size_t newRegister(const EvalValue& shape);
    bool emit(RowProgram::Instruction instruction, const EvalValue& shape, Operand& out);
    bool constant(EvalValue value, Operand& out);
    bool fail(const std::string& text);
    bool evaluationFailed(const std::string& reason);
    bool readsPosition(const EvalNode& node);
    bool statementsRead(const std::vector<EvalStatement>& statements);

    RowProgram& m_rows;
    const EvalProgram& m_program;
    EvalScratch m_scratch;
    RowProgram::Code* m_code;
    // The registers of the parameters (and variables) of each inlined body; frame 0 has none.
    std::vector<std::vector<Operand>> m_frames;
    std::vector<int> m_depths{0}; // of each frame: the bodies it lies in
    std::size_t m_nesting = 0;
    std::size_t m_values = 0;
    // The registers by the order they were last taken in: the first m_registers are in use where
    // the code being emitted runs, the rest are free.
    std::vector<std::size_t> m_stack;
    std::size_t m_registers = 0;
    // The operands known where the code being emitted runs: the constants everywhere (the
    // first), each choice's side and statement its own on top.
    std::vector<Scope> m_scopes;
    const std::string* m_function = nullptr; // the statement body being compiled
    std::unordered_map<const EvalNode*, bool> m_reads;
    bool m_evaluationFails = false; // the failure is the evaluation's own, not a body's that does not compile
};

} // namespace mdlrt
