#include "platform/mdl_runtime/src/evaluation/RowProgram.h"

#include <functional>
#include <unordered_map>

namespace mdlrt {
namespace {

// The operator semantics the arithmetic instruction runs (the others go to their native).
enum : int { Mul = 0x20B, Div = 0x20C, Add = 0x20E, Sub = 0x20F };

bool floatNumbers(const EvalValue& v)
{
    return (v.kind == EvalValue::Float || v.kind == EvalValue::Color ||
            (v.kind == EvalValue::Vector && v.element == EvalValue::Float));
}

} // namespace

// Walks the program's DAG from its root once: each node becomes a register, computed here when
// nothing below it reads the sample position, or an instruction in the order of its first need.
// An expression body is inlined, its parameters the registers of the call's arguments.
class RowCompiler {
public:
    RowCompiler(RowProgram& rows, const EvalProgram& program) : m_rows(rows), m_program(program), m_frames(1)
    {
        m_scratch.frames.assign(program.m_frames, {});
        m_scratch.filled.assign(program.m_frames, 0);
        m_scratch.owner = &program;
        m_scratch.temporaries.resize(program.m_temporaries.size());
        m_scratch.done.assign(program.m_temporaries.size(), 0);
    }

    // The register of `node` under the parameters of inlined body `frame` (0: none).
    bool operand(const EvalNode& node, std::size_t frame, RowProgram::Operand& out)
    {
        const Key key{&node, frame};
        if (const auto known = m_operands.find(key); known != m_operands.end()) {
            out = known->second;
            return true;
        }
        // Inlined bodies cost registers per call: a program of more values than this (a tenth
        // of the interpreter's steps a texel) is left to the interpreter.
        if (m_operands.size() > MaxValues)
            return fail("the program has more than " + std::to_string(MaxValues) + " values to compute");
        // Nesting the interpreter may refuse is left to it (and the walk's stack stays bounded).
        if (m_nesting >= EvalProgram::MaxNesting)
            return evaluationFailed();
        ++m_nesting;
        const bool compiled = compile(node, frame, out);
        --m_nesting;
        if (!compiled)
            return false;
        m_operands.emplace(key, out);
        return true;
    }

    const EvalNode& root() const { return *m_program.m_root; }
    std::size_t interpreterFrames() const { return m_program.m_frames; }
    std::size_t temporaryCount() const { return m_program.m_temporaries.size(); }

    std::string why;

private:
    static constexpr std::size_t MaxValues = EvalProgram::MaxSteps / 10;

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

    bool compile(const EvalNode& node, std::size_t frame, RowProgram::Operand& out)
    {
        switch (node.op) {
        case EvalNode::Constant: return constant(node.value, out);
        case EvalNode::Parameter:
            if (node.index >= m_frames[frame].size())
                return fail("a parameter is read outside a function body");
            out = m_frames[frame][node.index];
            return true;
        case EvalNode::Temporary: return operand(*m_program.m_temporaries[node.index], 0, out);
        case EvalNode::Call:
        case EvalNode::Body: break;
        }
        if (node.op == EvalNode::Call && node.semantic == nl::IFunction_definition::DS_TERNARY &&
            node.args.size() == 3) {
            RowProgram::Operand condition;
            if (!operand(*node.args[0], frame, condition))
                return false;
            if (condition.varying)
                return fail("a choice whose condition varies from texel to texel");
            return operand(*node.args[m_rows.m_constants[condition.index].n[0] != 0 ? 1 : 2], frame, out);
        }
        std::vector<RowProgram::Operand> args;
        bool varying = node.readsPosition;
        for (const EvalNode* argument : node.args) {
            RowProgram::Operand a;
            if (!operand(*argument, frame, a))
                return false;
            args.push_back(a);
            varying = varying || a.varying;
        }
        if (node.op == EvalNode::Body)
            return body(node, frame, std::move(args), out);
        if (!varying) {
            // The interpreter's evaluation of the call, once.
            std::vector<EvalValue> values;
            for (const RowProgram::Operand& a : args)
                values.push_back(m_rows.m_constants[a.index]);
            EvalContext context(m_program, SampleState{}, m_scratch);
            EvalValue value = node.value;
            if (!node.native(node, values, value, context))
                return evaluationFailed();
            return constant(std::move(value), out);
        }
        RowProgram::Instruction instruction;
        instruction.node = &node;
        instruction.args = std::move(args);
        classify(instruction);
        return emit(std::move(instruction), node.value, out);
    }

    bool emit(RowProgram::Instruction instruction, const EvalValue& shape, RowProgram::Operand& out)
    {
        instruction.out = m_rows.m_shapes.size();
        m_rows.m_shapes.push_back(shape);
        m_rows.m_instructions.push_back(std::move(instruction));
        out = {m_rows.m_shapes.size() - 1, true};
        return true;
    }

    // An expression body inlined over its arguments; statements run by the interpreter, here
    // when none of their arguments vary and they read no position, else sample by sample.
    bool body(const EvalNode& node, std::size_t frame, std::vector<RowProgram::Operand> args, RowProgram::Operand& out)
    {
        const int depth = m_depths[frame] + 1;
        if (depth > 256) // the interpreter's bound on nested bodies decides
            return evaluationFailed();
        if (node.body) {
            m_frames.push_back(std::move(args));
            m_depths.push_back(depth);
            return operand(*node.body, m_frames.size() - 1, out);
        }
        bool varying = statementsRead(node.function->statements);
        for (const RowProgram::Operand& a : args)
            varying = varying || a.varying;
        if (varying) {
            RowProgram::Instruction instruction;
            instruction.kind = RowProgram::Instruction::Statements;
            instruction.node = &node;
            instruction.args = std::move(args);
            instruction.depth = depth - 1;
            // Its result's shape is known once it has run: no instruction that reads it is
            // specialised on it.
            EvalValue unknown;
            unknown.kind = EvalValue::Df;
            return emit(std::move(instruction), unknown, out);
        }
        std::vector<EvalValue> slots(node.function->slots);
        for (std::size_t i = 0; i < args.size() && i < slots.size(); ++i)
            slots[i] = m_rows.m_constants[args[i].index];
        EvalContext context(m_program, SampleState{}, m_scratch);
        context.parameters = &slots;
        context.depth = depth;
        EvalValue value;
        if (context.run(*node.function, node.function->statements, 0, slots, value) != EvalContext::Flow::Return)
            return evaluationFailed();
        return constant(std::move(value), out);
    }

    // The instructions the block runs itself, where the operands' shapes allow them.
    void classify(RowProgram::Instruction& instruction) const
    {
        const EvalNode& node = *instruction.node;
        const auto shape = [this](const RowProgram::Operand& o) -> const EvalValue& {
            return o.varying ? m_rows.m_shapes[o.index] : m_rows.m_constants[o.index];
        };
        if (node.semantic == nl::IFunction_definition::DS_INTRINSIC_DAG_FIELD_ACCESS && node.args.size() == 1 &&
            node.fieldIndex.size() == 1 && node.fieldIndex[0] >= 0 &&
            static_cast<std::size_t>(node.fieldIndex[0]) < shape(instruction.args[0]).parts.size()) {
            instruction.kind = RowProgram::Instruction::Field;
            return;
        }
        const bool arithmetic =
            node.semantic == Mul || node.semantic == Div || node.semantic == Add || node.semantic == Sub;
        if (!arithmetic || node.args.size() != 2 || !floatNumbers(node.value))
            return;
        const EvalValue& a = shape(instruction.args[0]);
        const EvalValue& b = shape(instruction.args[1]);
        const int count = node.value.count();
        // The native's component rule: a scalar is broadcast, the rest match the result.
        if (!floatNumbers(a) || !floatNumbers(b) || (a.count() != 1 && a.count() != count) ||
            (b.count() != 1 && b.count() != count) || count > 4)
            return;
        instruction.kind = RowProgram::Instruction::Arithmetic;
        instruction.components = count;
        instruction.broadcastA = a.count() == 1;
        instruction.broadcastB = b.count() == 1;
    }

    bool constant(EvalValue value, RowProgram::Operand& out)
    {
        m_rows.m_constants.push_back(std::move(value));
        out = {m_rows.m_constants.size() - 1, false};
        return true;
    }

    bool fail(const std::string& text)
    {
        why = text;
        return false;
    }
    // A value computed once failed: the interpreter fails the bake with its reason.
    bool evaluationFailed()
    {
        why.clear();
        return false;
    }

    // Whether the sample position or a texture is read below `node` (statements' variables and
    // parameters aside, which their call's arguments decide).
    bool readsPosition(const EvalNode& node)
    {
        if (const auto known = m_reads.find(&node); known != m_reads.end())
            return known->second;
        m_reads[&node] = false; // bodies do not recurse
        bool reads = node.readsPosition;
        for (const EvalNode* argument : node.args)
            reads = readsPosition(*argument) || reads;
        if (node.op == EvalNode::Temporary)
            reads = readsPosition(*m_program.m_temporaries[node.index]);
        if (node.body)
            reads = readsPosition(*node.body) || reads;
        if (node.function)
            reads = statementsRead(node.function->statements) || reads;
        return m_reads[&node] = reads;
    }

    bool statementsRead(const std::vector<EvalStatement>& statements)
    {
        bool reads = false;
        for (const EvalStatement& s : statements) {
            for (const EvalNode* index : s.path)
                reads = readsPosition(*index) || reads;
            if (s.value)
                reads = readsPosition(*s.value) || reads;
            reads = statementsRead(s.body) || statementsRead(s.otherwise) || reads;
        }
        return reads;
    }

    RowProgram& m_rows;
    const EvalProgram& m_program;
    EvalScratch m_scratch;
    // The registers of the parameters of each inlined body; frame 0 has none.
    std::vector<std::vector<RowProgram::Operand>> m_frames;
    std::vector<int> m_depths{0}; // of each frame: the bodies it lies in
    std::size_t m_nesting = 0;
    std::unordered_map<Key, RowProgram::Operand, KeyHash> m_operands;
    std::unordered_map<const EvalNode*, bool> m_reads;
};

std::unique_ptr<const RowProgram> RowProgram::compile(std::shared_ptr<const EvalProgram> program, std::string& why)
{
    std::unique_ptr<RowProgram> rows(new RowProgram());
    RowCompiler compiler(*rows, *program);
    if (!compiler.operand(compiler.root(), 0, rows->m_root)) {
        why = compiler.why;
        return {};
    }
    rows->m_interpreterFrames = compiler.interpreterFrames();
    rows->m_temporaryCount = compiler.temporaryCount();
    if (!rows->m_root.varying) // a root that reads no position (a texture read at a constant point)
        rows->m_rootValues.assign(Block, rows->m_constants[rows->m_root.index]);
    rows->m_program = std::move(program);
    return rows;
}

const EvalValue* RowProgram::evaluate(const SampleState* states, std::size_t count, RowScratch& scratch,
                                      std::string& error) const
{
    if (scratch.owner != this) {
        scratch.registers.assign(m_shapes.size(), {});
        for (std::size_t r = 0; r < m_shapes.size(); ++r)
            scratch.registers[r].assign(Block, m_shapes[r]);
        scratch.frames.assign(m_instructions.size(), {});
        scratch.interpreter.frames.assign(m_interpreterFrames, {});
        scratch.interpreter.filled.assign(m_interpreterFrames, 0);
        scratch.interpreter.owner = m_program.get();
        scratch.interpreter.temporaries.resize(m_temporaryCount);
        scratch.owner = this;
    }
    for (std::size_t i = 0; i < m_instructions.size(); ++i)
        if (!run(m_instructions[i], i, states, count, scratch, error))
            return nullptr;
    return m_root.varying ? scratch.registers[m_root.index].data() : m_rootValues.data();
}

bool RowProgram::run(const Instruction& instruction, std::size_t index, const SampleState* states, std::size_t count,
                     RowScratch& scratch, std::string& error) const
{
    std::vector<EvalValue>& out = scratch.registers[instruction.out];
    const auto values = [&](const Operand& o) {
        return o.varying ? scratch.registers[o.index].data() : &m_constants[o.index];
    };
    switch (instruction.kind) {
    case Instruction::Field: {
        const auto field = static_cast<std::size_t>(instruction.node->fieldIndex[0]);
        const EvalValue* in = values(instruction.args[0]);
        for (std::size_t s = 0; s < count; ++s) {
            if (field >= in[s].parts.size()) {
                error = "'" + instruction.node->name + "' reads a field the value does not have";
                return false;
            }
            out[s] = in[s].parts[field];
        }
        return true;
    }
    case Instruction::Arithmetic: {
        // Float operands in float arithmetic: one rounding, as the native's double operation
        // rounded to float has.
        const EvalValue* a = values(instruction.args[0]);
        const EvalValue* b = values(instruction.args[1]);
        const std::size_t strideA = instruction.args[0].varying ? 1 : 0;
        const std::size_t strideB = instruction.args[1].varying ? 1 : 0;
        const int semantic = instruction.node->semantic;
        for (std::size_t s = 0; s < count; ++s) {
            const EvalValue& x = a[s * strideA];
            const EvalValue& y = b[s * strideB];
            for (int c = 0; c < instruction.components; ++c) {
                const auto fx = static_cast<float>(x.n[instruction.broadcastA ? 0 : static_cast<std::size_t>(c)]);
                const auto fy = static_cast<float>(y.n[instruction.broadcastB ? 0 : static_cast<std::size_t>(c)]);
                float r = 0;
                switch (semantic) {
                case Mul: r = fx * fy; break;
                case Div: r = fx / fy; break;
                case Add: r = fx + fy; break;
                default: r = fx - fy; break;
                }
                out[s].n[static_cast<std::size_t>(c)] = r;
            }
        }
        return true;
    }
    case Instruction::Statements: return statements(instruction, index, states, count, scratch, error);
    case Instruction::Native: break;
    }
    const EvalNode& node = *instruction.node;
    std::vector<EvalValue>& frame = scratch.frames[index];
    EvalContext context(*m_program, states[0], scratch.interpreter);
    for (std::size_t s = 0; s < count; ++s) {
        // Sized each time: the array constructor moves the whole frame into its result.
        frame.resize(node.args.size());
        for (std::size_t a = 0; a < node.args.size(); ++a) {
            const Operand& o = instruction.args[a];
            // A native that keeps its arguments keeps the constants from sample to sample.
            if (o.varying)
                frame[a] = scratch.registers[o.index][s];
            else if (s == 0 || !node.keepsArguments)
                frame[a] = m_constants[o.index];
        }
        context.state = states[s];
        out[s] = node.value;
        if (!node.native(node, frame, out[s], context)) {
            error = context.error.empty() ? "the evaluation failed" : context.error;
            return false;
        }
    }
    return true;
}

// A statement body, sample by sample, as the interpreter runs a call of it: fresh slots, the
// arguments in the first.
bool RowProgram::statements(const Instruction& instruction, std::size_t index, const SampleState* states,
                            std::size_t count, RowScratch& scratch, std::string& error) const
{
    const EvalFunction& function = *instruction.node->function;
    std::vector<EvalValue>& slots = scratch.frames[index];
    std::vector<EvalValue>& out = scratch.registers[instruction.out];
    for (std::size_t s = 0; s < count; ++s) {
        slots.assign(function.slots, EvalValue());
        for (std::size_t a = 0; a < instruction.args.size() && a < slots.size(); ++a) {
            const Operand& o = instruction.args[a];
            slots[a] = o.varying ? scratch.registers[o.index][s] : m_constants[o.index];
        }
        scratch.interpreter.done.assign(m_temporaryCount, 0);
        EvalContext context(*m_program, states[s], scratch.interpreter);
        context.parameters = &slots;
        context.depth = instruction.depth + 1;
        const EvalContext::Flow flow = context.run(function, function.statements, 0, slots, out[s]);
        if (flow != EvalContext::Flow::Return) {
            error = !context.error.empty() ? context.error
                    : flow == EvalContext::Flow::Fail
                        ? "the evaluation failed"
                        : "'" + instruction.node->name + "' ends without returning a value";
            return false;
        }
    }
    return true;
}

} // namespace mdlrt
