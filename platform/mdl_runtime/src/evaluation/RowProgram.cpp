#include "platform/mdl_runtime/src/evaluation/RowProgram.h"

#include <unordered_map>

namespace mdlrt {
namespace {

// The operator semantics the arithmetic instruction runs (the others go to their native).
enum : int { Mul = 0x20B, Div = 0x20C, Add = 0x20E, Sub = 0x20F };

bool floatNumbers(const EvalValue& v)
{
    return (v.kind == EvalValue::Float || v.kind == EvalValue::Color
            || (v.kind == EvalValue::Vector && v.element == EvalValue::Float));
}

} // namespace

// Walks the program's DAG from its root once: each node becomes a register, computed here when
// it reads no sample position, or an instruction in the order of its first need.
class RowCompiler {
public:
    RowCompiler(RowProgram& rows, const EvalProgram& program) : m_rows(rows), m_program(program)
    {
        m_scratch.frames.assign(program.m_frames, {});
        m_scratch.filled.assign(program.m_frames, 0);
        m_scratch.owner = &program;
        m_scratch.temporaries.resize(program.m_temporaries.size());
        m_scratch.done.assign(program.m_temporaries.size(), 0);
    }

    bool operand(const EvalNode& node, RowProgram::Operand& out)
    {
        if (const auto known = m_operands.find(&node); known != m_operands.end()) {
            out = known->second;
            return true;
        }
        if (!compile(node, out))
            return false;
        m_operands.emplace(&node, out);
        return true;
    }

    const EvalNode& root() const { return *m_program.m_root; }

    std::string why;

private:
    bool compile(const EvalNode& node, RowProgram::Operand& out)
    {
        if (!readsPosition(node))
            return constant(node, out);
        switch (node.op) {
        case EvalNode::Temporary: return operand(*m_program.m_temporaries[node.index], out);
        case EvalNode::Call: break;
        default:
            why = "the body of '" + node.name + "' varies from texel to texel";
            return false;
        }
        if (node.semantic == nl::IFunction_definition::DS_TERNARY && node.args.size() == 3) {
            RowProgram::Operand condition;
            if (!operand(*node.args[0], condition))
                return false;
            if (condition.varying) {
                why = "a choice whose condition varies from texel to texel";
                return false;
            }
            return operand(*node.args[m_rows.m_constants[condition.index].n[0] != 0 ? 1 : 2], out);
        }
        RowProgram::Instruction instruction;
        instruction.node = &node;
        for (const EvalNode* argument : node.args) {
            RowProgram::Operand a;
            if (!operand(*argument, a))
                return false;
            instruction.args.push_back(a);
        }
        classify(instruction);
        instruction.out = m_rows.m_shapes.size();
        m_rows.m_shapes.push_back(node.value);
        m_rows.m_instructions.push_back(std::move(instruction));
        out = {m_rows.m_shapes.size() - 1, true};
        return true;
    }

    // The instructions the block runs itself, where the operands' shapes allow them.
    void classify(RowProgram::Instruction& instruction) const
    {
        const EvalNode& node = *instruction.node;
        const auto shape = [this](const RowProgram::Operand& o) -> const EvalValue& {
            return o.varying ? m_rows.m_shapes[o.index] : m_rows.m_constants[o.index];
        };
        if (node.semantic == nl::IFunction_definition::DS_INTRINSIC_DAG_FIELD_ACCESS && node.args.size() == 1
            && node.fieldIndex.size() == 1 && node.fieldIndex[0] >= 0 && instruction.args[0].varying
            && static_cast<std::size_t>(node.fieldIndex[0]) < shape(instruction.args[0]).parts.size()) {
            instruction.kind = RowProgram::Instruction::Field;
            return;
        }
        const bool arithmetic = node.semantic == Mul || node.semantic == Div || node.semantic == Add
                                || node.semantic == Sub;
        if (!arithmetic || node.args.size() != 2 || !floatNumbers(node.value))
            return;
        const EvalValue& a = shape(instruction.args[0]);
        const EvalValue& b = shape(instruction.args[1]);
        const int count = node.value.count();
        // The native's component rule: a scalar is broadcast, the rest match the result.
        if (!floatNumbers(a) || !floatNumbers(b) || (a.count() != 1 && a.count() != count)
            || (b.count() != 1 && b.count() != count) || count > 4)
            return;
        instruction.kind = RowProgram::Instruction::Arithmetic;
        instruction.components = count;
        instruction.broadcastA = a.count() == 1;
        instruction.broadcastB = b.count() == 1;
    }

    // A value of the bake's frame, computed once by the interpreter.
    bool constant(const EvalNode& node, RowProgram::Operand& out)
    {
        EvalContext context(m_program, SampleState{}, m_scratch);
        EvalValue value;
        if (!context.eval(node, value)) {
            why = context.error.empty() ? "the evaluation failed" : context.error;
            return false;
        }
        m_rows.m_constants.push_back(std::move(value));
        out = {m_rows.m_constants.size() - 1, false};
        return true;
    }

    // Whether the sample position or a texture is read below `node`, through temporaries and
    // the bodies it calls.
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
    std::unordered_map<const EvalNode*, RowProgram::Operand> m_operands;
    std::unordered_map<const EvalNode*, bool> m_reads;
};

std::unique_ptr<const RowProgram> RowProgram::compile(std::shared_ptr<const EvalProgram> program, std::string& why)
{
    std::unique_ptr<RowProgram> rows(new RowProgram());
    RowCompiler compiler(*rows, *program);
    if (!compiler.operand(compiler.root(), rows->m_root)) {
        why = compiler.why;
        return {};
    }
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
    case Instruction::Native: break;
    }
    const EvalNode& node = *instruction.node;
    std::vector<EvalValue>& frame = scratch.frames[index];
    frame.resize(node.args.size());
    EvalContext context(*m_program, states[0], scratch.interpreter);
    for (std::size_t s = 0; s < count; ++s) {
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

} // namespace mdlrt
