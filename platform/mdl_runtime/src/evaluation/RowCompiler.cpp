#include "platform/mdl_runtime/src/evaluation/RowCompiler.h"

#include "platform/mdl_runtime/src/database/SemanticCodes.h"
#include "platform/mdl_runtime/src/evaluation/NativeSupport.h"

namespace mdlrt {
namespace {

bool floatNumbers(const EvalValue& v)
{
    return (v.kind == EvalValue::Float || v.kind == EvalValue::Color ||
            (v.kind == EvalValue::Vector && v.element == EvalValue::Float));
}

// Whether values of the two shapes copy into each other without building or dropping parts:
// both plain numbers, or parts of such layouts alike.
bool sameLayout(const EvalValue& a, const EvalValue& b)
{
    if (a.parts.size() != b.parts.size() || a.text.empty() != b.text.empty())
        return false;
    for (std::size_t p = 0; p < a.parts.size(); ++p)
        if (!sameLayout(a.parts[p], b.parts[p]))
            return false;
    return true;
}

// The shape of a register whose value is known only once it has run: no instruction that
// reads it is specialised on it.
const EvalValue& unknownShape()
{
    static const EvalValue unknown = [] {
        EvalValue v;
        v.kind = EvalValue::Df;
        return v;
    }();
    return unknown;
}

} // namespace

RowCompiler::RowCompiler(RowProgram& rows, const EvalProgram& program)
    : m_rows(rows),
      m_program(program),
      m_code(&rows.m_instructions),
      m_frames(1),
      m_scopes(1)
{
    m_scratch.frames.assign(program.m_frames, {});
    m_scratch.filled.assign(program.m_frames, 0);
    m_scratch.owner = &program;
    m_scratch.temporaries.resize(program.m_temporaries.size());
    m_scratch.done.assign(program.m_temporaries.size(), 0);
}

bool RowCompiler::compileRoot()
{
    if (!operand(*m_program.m_root, 0, m_rows.m_root))
        return false;
    m_rows.m_interpreterFrames = m_program.m_frames;
    m_rows.m_temporaryCount = m_program.m_temporaries.size();
    if (!m_rows.m_root.varying) // a root that reads no position (a texture read at a constant point)
        m_rows.m_rootValues.assign(RowProgram::Block, m_rows.m_constants[m_rows.m_root.index]);
    if (m_rows.m_root.view)
        m_rows.m_rootCopy = newRegister(shape(m_rows.m_root));
    return true;
}

// The register of `node` under the parameters of inlined body `frame`.
bool RowCompiler::operand(const EvalNode& node, std::size_t frame, Operand& out)
{
    const Key key{&node, frame};
    for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope)
        if (const auto known = scope->find(key); known != scope->end()) {
            out = known->second;
            return true;
        }
    if (++m_values > MaxValues)
        return fail("the program has more than " + std::to_string(MaxValues) + " values to compute");
    // Nesting the interpreter may refuse is left to it (and the walk's stack stays bounded).
    if (m_nesting >= EvalProgram::MaxNesting)
        return evaluationFailed("calls nest deeper than " + std::to_string(EvalProgram::MaxNesting) + " levels in '" +
                                node.name + "'");
    ++m_nesting;
    const bool compiled = compile(node, frame, out);
    --m_nesting;
    if (!compiled)
        return false;
    // A constant holds everywhere; a register only where the code that computes it runs.
    (out.varying ? m_scopes.back() : m_scopes.front()).emplace(key, out);
    return true;
}

bool RowCompiler::compile(const EvalNode& node, std::size_t frame, Operand& out)
{
    switch (node.op) {
    case EvalNode::Constant: return constant(node.value, out);
    case EvalNode::Parameter:
        if (node.index >= m_frames[frame].size())
            return fail("a parameter is read outside a function body");
        out = m_frames[frame][node.index];
        return true;
    case EvalNode::Temporary:
        // One of the material's own may be read from another map's bake.
        if (node.index < m_program.m_materialTemporaries)
            return shared(node.index, out);
        return operand(*m_program.m_temporaries[node.index], 0, out);
    case EvalNode::Call:
    case EvalNode::Body: break;
    }
    if (node.op == EvalNode::Call && node.semantic == nl::IFunction_definition::DS_TERNARY && node.args.size() == 3) {
        Operand condition;
        if (!operand(*node.args[0], frame, condition))
            return false;
        if (condition.varying)
            return choice(node, frame, condition, out);
        return operand(*node.args[m_rows.m_constants[condition.index].n[0] != 0 ? 1 : 2], frame, out);
    }
    std::vector<Operand> args;
    bool varying = node.readsPosition;
    for (const EvalNode* argument : node.args) {
        Operand a;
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
        for (const Operand& a : args)
            values.push_back(m_rows.m_constants[a.index]);
        EvalContext context(m_program, SampleState{}, m_scratch);
        EvalValue value = node.value;
        if (!node.native(node, values, value, context))
            return evaluationFailed(context.error);
        return constant(std::move(value), out);
    }
    RowProgram::Instruction instruction;
    instruction.node = &node;
    instruction.args = std::move(args);
    classify(instruction);
    // Views: an element where it lies, a struct or array in the instruction's own frame.
    if (instruction.kind == RowProgram::Instruction::Element ||
        instruction.kind == RowProgram::Instruction::Aggregate) {
        instruction.out = m_rows.m_viewShapes.size();
        m_rows.m_viewShapes.push_back(node.value);
        if (instruction.kind == RowProgram::Instruction::Aggregate)
            instruction.frame = m_rows.m_frameCount++;
        out = {instruction.out, true, true};
        m_code->push_back(std::move(instruction));
        return true;
    }
    return emit(std::move(instruction), node.value, out);
}

// A temporary of the material: its code runs where the block's values were not stored by
// another map's bake (or where the block's code runs over only some of its samples).
bool RowCompiler::shared(std::size_t temporary, Operand& out)
{
    const Key key{m_program.m_temporaries[temporary], SharedFrame};
    for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope)
        if (const auto known = scope->find(key); known != scope->end()) {
            out = known->second;
            return true;
        }
    RowProgram::Instruction instruction;
    instruction.kind = RowProgram::Instruction::Shared;
    instruction.node = m_program.m_temporaries[temporary];
    instruction.function = temporary;
    instruction.out = newRegister(unknownShape());
    instruction.sides.resize(1);
    instruction.picks.resize(1);
    if (!within(instruction.sides[0],
                [&] { return operand(*m_program.m_temporaries[temporary], 0, instruction.picks[0]); }))
        return false;
    const RowProgram::Operand& pick = instruction.picks[0];
    const bool built = pick.view && !instruction.sides[0].empty() &&
                       instruction.sides[0].back().kind == RowProgram::Instruction::Aggregate &&
                       instruction.sides[0].back().out == pick.index;
    if (!pick.varying) {
        out = pick;
    } else if (built && !costly(instruction.sides[0]) && m_stack[m_registers - 1] == instruction.out) {
        // A struct or array built of a few values (a texture coordinate of the state's position
        // and tangents) is not kept for the other maps, and its own frame holds it until its
        // code runs again: it is read there, where a copy of its parts cost a sample more than
        // building it. Its code runs in place of the instruction, whose register goes unused.
        --m_registers;
        out = pick;
        for (RowProgram::Instruction& inside : instruction.sides[0])
            m_code->push_back(std::move(inside));
    } else {
        // The register may be given to another node later: the instruction keeps the shape.
        instruction.shape = m_rows.m_shapes[instruction.out] = shape(instruction.picks[0]);
        into(instruction.sides[0], instruction.picks[0], instruction.out);
        // Kept for the other maps when computing it costs more than reading it back.
        if (costly(instruction.sides[0]))
            instruction.leaves = SharedTexels::floatLeaves(instruction.shape);
        out = {instruction.out, true};
        m_code->push_back(std::move(instruction));
    }
    (out.varying ? m_scopes.back() : m_scopes.front()).emplace(key, out);
    return true;
}

// Whether the code calls a statement body or a ::base rule, or runs more than a few instructions.
bool RowCompiler::costly(const RowProgram::Code& code)
{
    std::size_t instructions = 0;
    const std::function<bool(const RowProgram::Code&)> calls = [&](const RowProgram::Code& inside) {
        for (const RowProgram::Instruction& instruction : inside) {
            ++instructions;
            if (instruction.kind == RowProgram::Instruction::Call ||
                instruction.kind == RowProgram::Instruction::Statements ||
                (instruction.kind == RowProgram::Instruction::Native && instruction.node->rule))
                return true;
            for (const RowProgram::Code& side : instruction.sides)
                if (calls(side))
                    return true;
        }
        return false;
    };
    return calls(code) || instructions > 16;
}

// A ?: whose condition varies: each side compiled to run over the samples that take it only,
// as the interpreter evaluates only the side a sample takes.
bool RowCompiler::choice(const EvalNode& node, std::size_t frame, Operand condition, Operand& out)
{
    RowProgram::Instruction instruction;
    instruction.kind = RowProgram::Instruction::Choice;
    instruction.node = &node;
    instruction.args = {condition};
    instruction.out = newRegister(node.value); // before the sides' registers, which it outlives
    instruction.sides.resize(2);
    instruction.picks.resize(2);
    for (std::size_t side = 0; side < 2; ++side) {
        if (!within(instruction.sides[side],
                    [&] { return operand(*node.args[side + 1], frame, instruction.picks[side]); }))
            return false;
        into(instruction.sides[side], instruction.picks[side], instruction.out);
    }
    out = {instruction.out, true};
    m_code->push_back(std::move(instruction));
    return true;
}

// The value `code` computes last written into register `out` in place of the register it had,
// so that the instruction taking it (a shared temporary, a choice) copies nothing: that register
// is free once the code is done, and nothing but `pick` read it.
void RowCompiler::into(RowProgram::Code& code, Operand& pick, std::size_t out)
{
    if (code.empty() || code.back().kind == RowProgram::Instruction::Element || !pick.writtenBy(code.back()))
        return;
    retarget(code.back(), out);
    pick = {out, true};
}

void RowCompiler::retarget(RowProgram::Instruction& instruction, std::size_t out)
{
    using Kind = RowProgram::Instruction::Kind;
    // A shared temporary or choice whose sides wrote into its register write into `out` with it.
    if (instruction.kind == Kind::Shared || instruction.kind == Kind::Choice)
        for (std::size_t side = 0; side < instruction.sides.size(); ++side)
            if (instruction.picks[side].writtenBy(instruction)) {
                retarget(instruction.sides[side].back(), out);
                instruction.picks[side].index = out;
            }
    if (instruction.kind == Kind::Call)
        m_rows.m_functions[instruction.function].result = out;
    instruction.out = out;
}

// An expression body inlined over its arguments; a statement body computed here when none of
// its arguments vary and it reads no position, else compiled for this call.
bool RowCompiler::body(const EvalNode& node, std::size_t frame, std::vector<Operand> args, Operand& out)
{
    const int depth = m_depths[frame] + 1;
    if (static_cast<std::size_t>(depth) > EvalProgram::MaxBodyNesting) // the interpreter's bound decides
        return evaluationFailed("function bodies nest deeper than " + std::to_string(EvalProgram::MaxBodyNesting) +
                                " levels in '" + node.name + "'");
    if (node.body) {
        m_frames.push_back(std::move(args));
        m_depths.push_back(depth);
        return operand(*node.body, m_frames.size() - 1, out);
    }
    bool varying = statementsRead(node.function->statements);
    for (const Operand& a : args)
        varying = varying || a.varying;
    if (varying)
        return statementCall(node, depth, std::move(args), out);
    std::vector<EvalValue> slots(node.function->slots);
    for (std::size_t i = 0; i < args.size() && i < slots.size(); ++i)
        slots[i] = m_rows.m_constants[args[i].index];
    EvalContext context(m_program, SampleState{}, m_scratch);
    context.parameters = &slots;
    context.depth = depth;
    EvalValue value;
    if (context.run(*node.function, node.function->statements, 0, slots, value) != EvalContext::Flow::Return)
        return evaluationFailed(context.error.empty() ? "'" + node.name + "' ends without returning a value"
                                                      : context.error);
    return constant(std::move(value), out);
}

// A statement body inlined at this call: a register for each parameter and variable, the
// statements over them. One that does not compile is left to the interpreter, sample by
// sample, and named in the program's interpreted bodies.
bool RowCompiler::statementCall(const EvalNode& node, int depth, std::vector<Operand> args, Operand& out)
{
    const EvalFunction& function = *node.function;
    RowProgram::Function compiled;
    compiled.name = function.name;
    std::vector<char> assigned(function.slots, 0);
    assignedSlots(function.statements, assigned);
    std::vector<Operand> slots, copied;
    for (std::size_t i = 0; i < function.slots; ++i) {
        if (i < args.size() && !assigned[i]) {
            slots.push_back(args[i]);
            continue;
        }
        slots.push_back({newRegister(i < args.size() ? shape(args[i]) : unknownShape()), true});
        if (i < args.size()) {
            compiled.copies.push_back(slots.back().index);
            copied.push_back(args[i]);
        }
    }
    compiled.result = newRegister(node.value);
    m_frames.push_back(std::move(slots));
    m_depths.push_back(depth);
    const std::string* outer = std::exchange(m_function, &function.name);
    const bool ok = statements(function.statements, compiled.statements, m_frames.size() - 1, Exits{});
    m_function = outer;
    if (!ok) {
        if (m_evaluationFails)
            return false;
        m_rows.m_interpretedBodies.push_back("'" + function.name + "': " + why);
        why.clear();
        return interpretedCall(node, depth, std::move(args), out);
    }
    RowProgram::Instruction call;
    call.kind = RowProgram::Instruction::Call;
    call.node = &node;
    call.args = std::move(copied);
    call.out = compiled.result;
    call.function = m_rows.m_functions.size();
    out = {compiled.result, true};
    m_rows.m_functions.push_back(std::move(compiled));
    m_code->push_back(std::move(call));
    return true;
}

bool RowCompiler::interpretedCall(const EvalNode& node, int depth, std::vector<Operand> args, Operand& out)
{
    RowProgram::Instruction instruction;
    instruction.kind = RowProgram::Instruction::Statements;
    instruction.node = &node;
    instruction.args = std::move(args);
    instruction.depth = depth - 1;
    return emit(std::move(instruction), unknownShape(), out);
}

void RowCompiler::assignedSlots(const std::vector<EvalStatement>& statements, std::vector<char>& assigned)
{
    for (const EvalStatement& s : statements) {
        if (s.kind == BodyStatement::Assign && s.slot < assigned.size())
            assigned[s.slot] = 1;
        assignedSlots(s.body, assigned);
        assignedSlots(s.otherwise, assigned);
    }
}

bool RowCompiler::statements(const std::vector<EvalStatement>& in, std::vector<RowProgram::Statement>& out,
                             std::size_t frame, Exits exits)
{
    for (const EvalStatement& e : in) {
        RowProgram::Statement s;
        if (!statement(e, s, frame, exits))
            return false;
        out.push_back(std::move(s));
    }
    return true;
}

bool RowCompiler::statement(const EvalStatement& e, RowProgram::Statement& s, std::size_t frame, Exits exits)
{
    s.kind = e.kind;
    s.cases = e.cases;
    s.defaultCase = e.defaultCase;
    s.testFirst = e.testFirst;
    s.hasValue = e.value != nullptr;
    switch (e.kind) {
    case BodyStatement::Break:
        return exits.breakable || fail("a break lies outside a loop or switch in '" + *m_function + "'");
    case BodyStatement::Continue: return exits.loop || fail("a continue lies outside a loop in '" + *m_function + "'");
    case BodyStatement::Return:
        if (!e.value)
            return fail("a return gives no value in '" + *m_function + "'");
        break;
    case BodyStatement::Assign:
        if (!e.value || e.slot >= m_frames[frame].size())
            return fail("an assignment writes no declared variable in '" + *m_function + "'");
        s.slot = m_frames[frame][e.slot].index;
        break;
    default: break;
    }
    // The value, condition and path, computed each time the statement runs.
    const bool computed = within(s.code, [&] {
        if (e.value && !operand(*e.value, frame, s.value))
            return false;
        for (const EvalNode* index : e.path) {
            s.path.emplace_back();
            if (!operand(*index, frame, s.path.back()))
                return false;
        }
        return true;
    });
    if (!computed)
        return false;
    // A variable's type is fixed: its first whole assignment gives its register's shape.
    if (e.kind == BodyStatement::Assign && e.path.empty() && m_rows.m_shapes[s.slot].kind == EvalValue::Df)
        m_rows.m_shapes[s.slot] = shape(s.value);
    if (e.kind == BodyStatement::If && !s.value.varying) { // only the side taken
        s.kind = BodyStatement::Block;
        return statements(m_rows.m_constants[s.value.index].n[0] != 0 ? e.body : e.otherwise, s.body, frame, exits);
    }
    Exits inner = exits;
    if (e.kind == BodyStatement::Loop)
        inner = {true, true};
    if (e.kind == BodyStatement::Switch)
        inner.breakable = true;
    return statements(e.body, s.body, frame, inner) &&
           statements(e.otherwise, s.otherwise, frame, e.kind == BodyStatement::Loop ? inner : exits);
}

// The registers the code computes are free again once it is done: what runs after it reads
// none of them (its caller's statement or choice copies out what it needs first).
bool RowCompiler::within(RowProgram::Code& code, const std::function<bool()>& compileIn)
{
    RowProgram::Code* outer = std::exchange(m_code, &code);
    const std::size_t registers = m_registers;
    m_scopes.emplace_back();
    const bool compiled = compileIn();
    m_scopes.pop_back();
    m_registers = registers;
    m_code = outer;
    return compiled;
}

// The instructions the block runs itself, where the operands' shapes allow them.
void RowCompiler::classify(RowProgram::Instruction& instruction) const
{
    const EvalNode& node = *instruction.node;
    if (node.semantic == nl::IFunction_definition::DS_INTRINSIC_DAG_FIELD_ACCESS && node.args.size() == 1 &&
        node.fieldIndex.size() == 1 && node.fieldIndex[0] >= 0 &&
        static_cast<std::size_t>(node.fieldIndex[0]) < shape(instruction.args[0]).parts.size()) {
        instruction.kind = RowProgram::Instruction::Element;
        return;
    }
    // The constructors' other forms (a struct's copy or conversion) go to their native.
    if (node.semantic == nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_CONSTRUCTOR ||
        (node.semantic == nl::IFunction_definition::DS_ELEM_CONSTRUCTOR && node.value.kind == EvalValue::Struct &&
         node.args.size() == node.value.parts.size())) {
        instruction.kind = RowProgram::Instruction::Aggregate;
        return;
    }
    if (node.semantic == nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_LENGTH && node.args.size() == 1 &&
        node.value.kind == EvalValue::Int) {
        instruction.kind = RowProgram::Instruction::Length;
        return;
    }
    if (node.args.size() != 2)
        return;
    const EvalValue& a = shape(instruction.args[0]);
    const EvalValue& b = shape(instruction.args[1]);
    if (node.semantic == nl::IFunction_definition::DS_ARRAY_INDEX && a.kind == EvalValue::Array) {
        instruction.kind = RowProgram::Instruction::Element;
        return;
    }
    // A swizzle; an index out of range goes to the native, which fails with it.
    if (node.semantic == nl::IFunction_definition::DS_ARRAY_INDEX && a.kind == EvalValue::Vector &&
        !instruction.args[1].varying && node.value.kind == a.element && node.value.kind <= EvalValue::Double) {
        const double index = b.n[0];
        if (index >= 0 && index < a.count()) {
            instruction.kind = RowProgram::Instruction::Component;
            instruction.components = static_cast<int>(index);
            return;
        }
    }
    const auto scalar = [](const EvalValue& v) { return v.kind <= EvalValue::Enum; };
    if (natives::isBinaryOperator(node.native) && scalar(a) && scalar(b) && scalar(node.value)) {
        instruction.kind = RowProgram::Instruction::Scalar;
        instruction.operands = a.kind;
        return;
    }
    // The operators the arithmetic instruction runs (the others go to their native).
    const bool arithmetic = node.semantic == Semantic::Multiply || node.semantic == Semantic::Divide ||
                            node.semantic == Semantic::Add || node.semantic == Semantic::Subtract;
    if (!arithmetic || !floatNumbers(node.value))
        return;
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

const EvalValue& RowCompiler::shape(const Operand& o) const
{
    return o.view ? m_rows.m_viewShapes[o.index] : (o.varying ? m_rows.m_shapes[o.index] : m_rows.m_constants[o.index]);
}

// A free register that last held values of the shape's layout, where there is one (a register
// that changes layout from node to node builds and drops the parts of its values at every
// block), else any free one, else a new one: no more registers than are in use at once.
std::size_t RowCompiler::newRegister(const EvalValue& shape)
{
    std::size_t free = m_registers;
    while (free < m_stack.size() && !sameLayout(m_rows.m_shapes[m_stack[free]], shape))
        ++free;
    if (free == m_stack.size() && m_registers < m_stack.size())
        free = m_registers;
    if (free == m_stack.size()) {
        m_stack.push_back(m_rows.m_shapes.size());
        m_rows.m_shapes.push_back(shape);
    }
    std::swap(m_stack[m_registers], m_stack[free]);
    const std::size_t chosen = m_stack[m_registers++];
    m_rows.m_shapes[chosen] = shape;
    return chosen;
}

bool RowCompiler::emit(RowProgram::Instruction instruction, const EvalValue& shape, Operand& out)
{
    instruction.out = newRegister(shape);
    instruction.frame = m_rows.m_frameCount++;
    out = {instruction.out, true};
    m_code->push_back(std::move(instruction));
    return true;
}

bool RowCompiler::constant(EvalValue value, Operand& out)
{
    m_rows.m_constants.push_back(std::move(value));
    out = {m_rows.m_constants.size() - 1, false};
    return true;
}

bool RowCompiler::fail(const std::string& text)
{
    why = text;
    return false;
}

// A value computed once failed (or the interpreter's bounds end the evaluation): no body is left
// to the interpreter in its place, the whole program is, and every bake fails with the reason.
bool RowCompiler::evaluationFailed(const std::string& reason)
{
    why = "its evaluation fails: " + (reason.empty() ? std::string("a value it computes once fails") : reason);
    m_evaluationFails = true;
    return false;
}

// Whether the sample position or a texture is read below `node` (statements' variables and
// parameters aside, which their call's arguments decide).
bool RowCompiler::readsPosition(const EvalNode& node)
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

bool RowCompiler::statementsRead(const std::vector<EvalStatement>& statements)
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

} // namespace mdlrt
