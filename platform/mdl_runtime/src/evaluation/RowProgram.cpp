/*
 * Runs a compiled row program over a block of samples, taking one instruction across the block
 * before the next. evaluate() prepares the scratch, and code() hands instructions to run(), which
 * fills registers or views that later instructions read through BlockRun::value(). Control flow
 * lives in bit masks: choices, branches and loops narrow the samples they pass on, and Flow
 * records which have returned, broken out or continued. An operand must therefore have been
 * computed earlier for the samples that read it. The first failure stops the whole block and
 * leaves its text in BlockRun::error.
 */
#include "platform/mdl_runtime/src/evaluation/RowProgram.h"

#include "platform/mdl_runtime/src/database/SemanticCodes.h"
#include "platform/mdl_runtime/src/evaluation/NativeSupport.h"
#include "platform/mdl_runtime/src/evaluation/RowCompiler.h"
#include "platform/mdl_runtime/src/evaluation/SlotAssignment.h"

#include <array>
#include <bit>

namespace mdlrt {
namespace {

// Calls `f(s)` for each sample s of `mask`, lowest first, while it returns true.
template <class F>
bool eachSample(RowProgram::Mask mask, F&& f)
{
    // Clearing the lowest set bit moves on to the next sample: a mask of binary 1010 calls f(1),
    // then f(3), and an empty mask calls nothing.
    for (; mask; mask &= mask - 1)
        if (!f(static_cast<std::size_t>(std::countr_zero(mask))))
            return false;
    return true;
}

} // namespace

// One block's evaluation: its samples, the thread's scratch, the first failure and the steps
// taken, which bound a runaway body as the interpreter's steps do.
struct RowProgram::BlockRun {
    // Indexed by sample, so bit s of a mask, states[s] and entry s of a register or view belong
    // together.
    const SampleState* states;
    RowScratch& scratch;
    std::string& error;
    std::size_t count;
    // One bit for each sample of the block; shared() compares its mask with this to tell a full
    // block from a part of one.
    Mask all;
    Sharing sharing;
    // Counted for the block and not per sample: a list of 10 instructions adds 10 whether one
    // sample runs it or all do.
    std::uint64_t steps = 0;

    // Returns false so that callers can fail and leave in one statement. The first text is kept,
    // including one the caller's string already held.
    bool fail(const std::string& text)
    {
        if (error.empty())
            error = text;
        return false;
    }
    // Inline: every instruction reads its operands through it, sample by sample.
    [[gnu::always_inline]] const EvalValue& value(const RowProgram& program, const Operand& o, std::size_t sample) const
    {
        // The view flag is tested first, since a view's index counts in the view table and not
        // among the registers. Its pointer is null until an element or aggregate instruction has
        // run for that sample.
        return o.view ? *scratch.views[o.index][sample]
                      : (o.varying ? scratch.registers[o.index][sample] : program.m_constants[o.index]);
    }
};

std::unique_ptr<const RowProgram> RowProgram::compile(std::shared_ptr<const EvalProgram> program, std::string& why)
{
    // The compiler fills this object through a reference, so after a failure the half-built
    // program is simply dropped here.
    std::unique_ptr<RowProgram> rows(new RowProgram());
    RowCompiler compiler(*rows, *program);
    if (!compiler.compileRoot()) {
        why = compiler.why;
        return {};
    }
    // Instructions keep plain pointers to the program's nodes, so the row program has to share
    // ownership of the program for as long as it can run.
    rows->m_program = std::move(program);
    return rows;
}

// Gives one value per sample, or null with `error` set. The pointer leads into the scratch or into
// this program, so a varying result lasts only until the scratch is used again.
const EvalValue* RowProgram::evaluate(const SampleState* states, std::size_t count, RowScratch& scratch,
                                      std::string& error, const Sharing* sharing) const
{
    // Sizing is done once per program and scratch; later blocks reuse the storage with whatever
    // values it holds. Instructions therefore cannot count on a register being fresh and must
    // reset it themselves where the old type could differ.
    if (scratch.owner != this) {
        scratch.registers.assign(m_shapes.size(), {});
        for (std::size_t r = 0; r < m_shapes.size(); ++r)
            scratch.registers[r].assign(Block, m_shapes[r]);
        scratch.views.assign(m_viewShapes.size(), std::vector<const EvalValue*>(Block, nullptr));
        // The frames start empty, which is what tells aggregate() to build its values and copy in
        // this program's constants.
        scratch.frames.assign(m_frameCount, {});
        scratch.interpreter.frames.assign(m_interpreterFrames, {});
        scratch.interpreter.filled.assign(m_interpreterFrames, 0);
        scratch.interpreter.owner = m_program.get();
        scratch.interpreter.temporaries.resize(m_temporaryCount);
        scratch.owner = this;
    }
    // The low `count` bits: 5 samples give binary 11111. A full 64 is handled apart because
    // shifting a 64-bit value by 64 is undefined.
    const Mask all = count >= 64 ? ~Mask(0) : (Mask(1) << count) - 1;
    BlockRun block{states, scratch, error, count, all, sharing ? *sharing : Sharing()};
    if (!code(m_instructions, all, block))
        return nullptr;
    // A view is a pointer per sample to values that may lie apart, while the caller reads a plain
    // array, so the root is gathered into a register set aside for it.
    if (m_root.view) {
        std::vector<EvalValue>& copy = scratch.registers[m_rootCopy];
        for (std::size_t s = 0; s < count; ++s)
            copy[s] = block.value(*this, m_root, s);
        return copy.data();
    }
    // A root that does not vary needs no work per sample: its values were laid out beforehand.
    return m_root.varying ? scratch.registers[m_root.index].data() : m_rootValues.data();
}

bool RowProgram::code(const Code& code, Mask mask, BlockRun& block) const
{
    // Charged before the list runs, and again on each pass when the list belongs to a loop. Lists
    // nested in choices and calls are charged when they are reached, so a side no sample takes
    // costs nothing.
    block.steps += code.size();
    // The empty test guards code.front(), which has no element to name in an empty list.
    if (block.steps > EvalProgram::MaxSteps && !code.empty())
        return block.fail("the evaluation ran past " + std::to_string(EvalProgram::MaxSteps) + " steps in '" +
                          code.front().node->name + "'");
    for (const Instruction& instruction : code)
        if (!run(instruction, mask, block))
            return false;
    return true;
}

bool RowProgram::run(const Instruction& instruction, Mask mask, BlockRun& block) const
{
    // Handled before the switch because `out` of these two kinds numbers a view; using it to pick
    // a register below would name the wrong storage.
    if (instruction.kind == Instruction::Element)
        return element(instruction, mask, block);
    if (instruction.kind == Instruction::Aggregate)
        return aggregate(instruction, mask, block);
    std::vector<EvalValue>& out = block.scratch.registers[instruction.out];
    switch (instruction.kind) {
    case Instruction::Element:
    case Instruction::Aggregate: break; // views, above
    case Instruction::Component: {
        const EvalValue& shape = instruction.node->value;
        const auto component = static_cast<std::size_t>(instruction.components);
        return eachSample(mask, [&](std::size_t s) {
            // The node's value is copied in only when the register holds something of another kind
            // or with parts; otherwise writing the one number is enough. The reset comes before
            // the operand is read, so the operand must not lie in the register being reset.
            if (out[s].kind != shape.kind || !out[s].parts.empty())
                out[s] = shape;
            out[s].n[0] = natives::rounded(shape.kind, block.value(*this, instruction.args[0], s).n[component]);
            return true;
        });
    }
    case Instruction::Length: {
        const EvalValue& shape = instruction.node->value;
        return eachSample(mask, [&](std::size_t s) {
            if (out[s].kind != shape.kind || !out[s].parts.empty())
                out[s] = shape;
            out[s].n[0] = static_cast<double>(block.value(*this, instruction.args[0], s).parts.size());
            return true;
        });
    }
    case Instruction::Arithmetic: {
        // Float operands in float arithmetic: one rounding, as the native's double operation
        // rounded to float has.
        const int semantic = instruction.node->semantic;
        const EvalValue& shape = instruction.node->value;
        return eachSample(mask, [&](std::size_t s) {
            const EvalValue& x = block.value(*this, instruction.args[0], s);
            const EvalValue& y = block.value(*this, instruction.args[1], s);
            // The register may have held a value of another type before.
            if (out[s].kind != shape.kind || out[s].size != shape.size || !out[s].parts.empty())
                out[s] = shape;
            // A broadcast operand gives its first number to every component: 2 times (1, 2, 3)
            // reads 2 three times and yields (2, 4, 6).
            for (int c = 0; c < instruction.components; ++c) {
                const auto fx = static_cast<float>(x.n[instruction.broadcastA ? 0 : static_cast<std::size_t>(c)]);
                const auto fy = static_cast<float>(y.n[instruction.broadcastB ? 0 : static_cast<std::size_t>(c)]);
                float r = 0;
                switch (semantic) {
                case Semantic::Multiply: r = fx * fy; break;
                // Float division by zero does not fail here; it gives an infinity or NaN, unlike
                // the scalar case below, which can report it.
                case Semantic::Divide: r = fx / fy; break;
                case Semantic::Add: r = fx + fy; break;
                // Whatever is not one of the three above is subtracted, so an instruction may get
                // this kind only for these four operators.
                default: r = fx - fy; break;
                }
                out[s].n[static_cast<std::size_t>(c)] = r;
            }
            return true;
        });
    }
    case Instruction::Scalar: {
        const EvalValue& shape = instruction.node->value;
        return eachSample(mask, [&](std::size_t s) {
            bool ok = true;
            // Both operands are read whatever `operands` says, so args must hold two entries even
            // for an operator that uses one.
            const double r = natives::scalarOperator(instruction.node->semantic, instruction.operands,
                                                     block.value(*this, instruction.args[0], s).n[0],
                                                     block.value(*this, instruction.args[1], s).n[0], ok);
            if (!ok)
                return block.fail("division by zero in '" + instruction.node->name + "'");
            if (out[s].kind != shape.kind || !out[s].parts.empty())
                out[s] = shape;
            out[s].n[0] = natives::rounded(shape.kind, r);
            return true;
        });
    }
    case Instruction::Choice: {
        // The whole condition is read before either side runs, so nothing a side writes can move a
        // sample to the other side.
        Mask taken = 0;
        eachSample(mask, [&](std::size_t s) {
            taken |= block.value(*this, instruction.args[0], s).n[0] != 0 ? Mask(1) << s : 0;
            return true;
        });
        for (int side = 0; side < 2; ++side) {
            // With mask 1111 and taken 0101 in binary, the second side gets 1010. The sides share
            // no sample, so the second cannot overwrite results of the first.
            const Mask samples = side == 0 ? taken : mask & ~taken;
            // A side without samples is skipped entirely, so its code can neither fail nor add
            // steps.
            if (!samples)
                continue;
            if (!code(instruction.sides[side], samples, block))
                return false;
            const Operand& pick = instruction.picks[side];
            // The side's last instruction may already write to this choice's register, and then
            // there is nothing to copy.
            if (pick.writtenBy(instruction))
                continue;
            eachSample(samples, [&](std::size_t s) {
                out[s] = block.value(*this, pick, s);
                return true;
            });
        }
        return true;
    }
    case Instruction::Call: return call(instruction, mask, block);
    case Instruction::Statements: return interpreted(instruction, mask, block);
    case Instruction::Shared: return shared(instruction, mask, block);
    case Instruction::Native: break;
    }
    return native(instruction, mask, block);
}

bool RowProgram::native(const Instruction& instruction, Mask mask, BlockRun& block) const
{
    const EvalNode& node = *instruction.node;
    std::vector<EvalValue>& out = block.scratch.registers[instruction.out];
    std::vector<EvalValue>& frame = block.scratch.frames[instruction.frame];
    // Built once for the block with the first state; the loops below point it at each sample's
    // state before the native is called.
    EvalContext context(*m_program, block.states[0], block.scratch.interpreter);
    if (node.inPlace && node.args.size() <= ArgumentView::Max) {
        // The arguments read where they lie, no frame of copies: the constants' places set once,
        // the varying ones' at each sample.
        std::array<const EvalValue*, ArgumentView::Max> at;
        std::array<std::size_t, ArgumentView::Max> varying;
        std::size_t varyingCount = 0;
        for (std::size_t a = 0; a < node.args.size(); ++a) {
            // Only `varying` is tested here, so an operand that is a view has to be marked varying
            // as well, or its index would be looked up among the constants.
            if (instruction.args[a].varying)
                varying[varyingCount++] = a;
            else
                at[a] = &m_constants[instruction.args[a].index];
        }
        return eachSample(mask, [&](std::size_t s) {
            for (std::size_t k = 0; k < varyingCount; ++k)
                at[varying[k]] = &block.value(*this, instruction.args[varying[k]], s);
            context.state = block.states[s];
            // Each result starts again from the node's value, so nothing from an earlier sample or
            // block shows through where the native leaves a part unwritten.
            out[s] = node.value;
            if (!node.inPlace(node, ArgumentView{at.data(), node.args.size()}, out[s], context))
                return block.fail(context.error.empty() ? "the evaluation failed" : context.error);
            return true;
        });
    }
    // Starts true on every run of the instruction, so constants are copied in again for each
    // block, even for a native that keeps its arguments.
    bool first = true;
    return eachSample(mask, [&](std::size_t s) {
        // Sized each time: the array constructor moves the whole frame into its result.
        frame.resize(node.args.size());
        for (std::size_t a = 0; a < node.args.size(); ++a) {
            const Operand& o = instruction.args[a];
            // A native that keeps its arguments keeps the constants from sample to sample.
            if (o.varying)
                frame[a] = block.value(*this, o, s);
            else if (first || !node.keepsArguments)
                frame[a] = m_constants[o.index];
        }
        first = false;
        context.state = block.states[s];
        out[s] = node.value;
        if (!node.native(node, frame, out[s], context))
            return block.fail(context.error.empty() ? "the evaluation failed" : context.error);
        return true;
    });
}

// A compiled statement body: the parameters it assigns copied from the arguments (its variables
// are assigned where they are declared, before they can be read).
bool RowProgram::call(const Instruction& instruction, Mask mask, BlockRun& block) const
{
    const Function& function = m_functions[instruction.function];
    // Copies and arguments pair up by position: copies[i] is the register that receives args[i].
    for (std::size_t i = 0; i < function.copies.size(); ++i) {
        std::vector<EvalValue>& slot = block.scratch.registers[function.copies[i]];
        eachSample(mask, [&](std::size_t s) {
            slot[s] = block.value(*this, instruction.args[i], s);
            return true;
        });
    }
    // A call starts with no sample returned and no loop around it, so a caller's break or continue
    // masks cannot reach into the body.
    Flow flow{function};
    const std::vector<Statement>& list = function.statements;
    if (!statements(list.data(), list.data() + list.size(), mask, flow, block))
        return false;
    // Every sample must have returned: with mask 111 and returned 101 in binary, sample 1 is left
    // over and the whole block fails.
    if (mask & ~flow.returned)
        return block.fail("'" + function.name + "' ends without returning a value");
    return true;
}

bool RowProgram::statements(const Statement* first, const Statement* last, Mask mask, Flow& flow, BlockRun& block) const
{
    // The active samples are worked out again before each statement, because the one before may
    // have ended some. With mask 1111, returned 0001 and broken 0100, the next statement runs for
    // 1010.
    for (const Statement* s = first; s != last; ++s) {
        const Mask active =
            mask & ~flow.returned & ~(flow.broken ? *flow.broken : 0) & ~(flow.continued ? *flow.continued : 0);
        // Stopping here keeps statements that no sample reaches from running their code, adding
        // steps or failing.
        if (!active)
            return true;
        if (!statement(*s, active, flow, block))
            return false;
    }
    return true;
}

// The samples of `mask` whose condition holds (a statement without one: all).
RowProgram::Mask RowProgram::holding(const Statement& s, Mask mask, BlockRun& block) const
{
    // A loop without a condition comes through here too, and then ends only by break or return.
    if (!s.hasValue)
        return mask;
    Mask holds = 0;
    eachSample(mask, [&](std::size_t i) {
        holds |= block.value(*this, s.value, i).n[0] != 0 ? Mask(1) << i : 0;
        return true;
    });
    return holds;
}

bool RowProgram::statement(const Statement& s, Mask mask, Flow& flow, BlockRun& block) const
{
    switch (s.kind) {
    case BodyStatement::Block: return statements(s.body.data(), s.body.data() + s.body.size(), mask, flow, block);
    case BodyStatement::Assign: {
        // The value and any path indices are computed first, then the variable is written, so the
        // right side sees the variable's old value.
        if (!code(s.code, mask, block))
            return false;
        std::vector<EvalValue>& slot = block.scratch.registers[s.slot];
        if (s.path.empty())
            return eachSample(mask, [&](std::size_t i) {
                slot[i] = block.value(*this, s.value, i);
                return true;
            });
        return eachSample(mask, [&](std::size_t i) {
            std::string outOfRange;
            // The value is passed as a copy because it may be a view into the very variable being
            // changed. Path indices are fetched on demand, and one out of range fails the block
            // with the text assignSlot gives.
            const bool written = assignSlot(
                slot[i], s.path.size(), EvalValue(block.value(*this, s.value, i)),
                [&](std::size_t k) { return &block.value(*this, s.path[k], i); }, flow.function.name, outOfRange);
            return written || block.fail(outOfRange);
        });
    }
    case BodyStatement::Return: {
        if (!code(s.code, mask, block))
            return false;
        std::vector<EvalValue>& result = block.scratch.registers[flow.function.result];
        eachSample(mask, [&](std::size_t i) {
            result[i] = block.value(*this, s.value, i);
            return true;
        });
        // Marking the samples returned makes statements() pass over them from here on, in this
        // list and in the ones around it.
        flow.returned |= mask;
        return true;
    }
    // Dereferenced without a test, so break may stand only inside a loop or switch, and continue
    // only inside a loop.
    case BodyStatement::Break: *flow.broken |= mask; return true;
    case BodyStatement::Continue: *flow.continued |= mask; return true;
    case BodyStatement::If: {
        if (!code(s.code, mask, block))
            return false;
        // Both branches use this one split, so a body that changes what the condition read does
        // not send its samples into the other branch as well.
        const Mask holds = holding(s, mask, block);
        return statements(s.body.data(), s.body.data() + s.body.size(), holds, flow, block) &&
               statements(s.otherwise.data(), s.otherwise.data() + s.otherwise.size(), mask & ~holds, flow, block);
    }
    case BodyStatement::Switch: {
        if (!code(s.code, mask, block))
            return false;
        // Each sample enters at its case and falls through to a break.
        std::vector<Mask> entering(s.body.size() + 1, 0);
        eachSample(mask, [&](std::size_t i) {
            std::size_t start = s.defaultCase;
            for (const auto& [label, at] : s.cases)
                if (label == static_cast<mi::Sint32>(block.value(*this, s.value, i).n[0]))
                    start = at;
            // With labels 1 at statement 0 and 2 at statement 2, a value of 2 enters at 2 and
            // skips statements 0 and 1.
            entering[std::min(start, s.body.size())] |= Mask(1) << i;
            return true;
        });
        Mask broken = 0, inside = 0;
        // Break gets a mask of its own, so it ends only this switch, while continue still goes to
        // the enclosing loop's mask.
        Flow cases{flow.function, flow.returned, &broken, flow.continued};
        for (std::size_t k = 0; k < s.body.size(); ++k) {
            // The mask only grows, which gives the fall through: a sample that entered at 0 stays
            // in for statement 1 unless it has broken, returned or continued. Statements run one
            // at a time because new samples may join before each.
            inside |= entering[k];
            if (!statements(&s.body[k], &s.body[k] + 1, inside, cases, block))
                return false;
        }
        flow.returned = cases.returned;
        return true;
    }
    case BodyStatement::Loop: return loop(s, mask, flow, block);
    }
    return block.fail("unknown statement");
}

bool RowProgram::loop(const Statement& s, Mask mask, Flow& flow, BlockRun& block) const
{
    Mask broken = 0, continued = 0;
    // Starts from the samples already returned and has its own break and continue masks, so those
    // two end nothing outside this loop.
    Flow pass{flow.function, flow.returned, &broken, &continued};
    Mask alive = mask;
    for (std::uint64_t count = 0;; ++count) {
        if (count >= EvalProgram::MaxLoopIterations)
            return block.fail("a loop in '" + flow.function.name + "' ran past " +
                              std::to_string(EvalProgram::MaxLoopIterations) + " passes");
        // A loop that tests last skips the condition on its first pass only.
        if (s.testFirst || count > 0) {
            if (!code(s.code, alive, block))
                return false;
            // Samples leave one by one while the rest go on. If three samples need 1, 3 and 2
            // passes, `alive` goes 111, 110, 010 and then 000, so the block takes as many passes
            // as its longest sample.
            alive = holding(s, alive, block);
        }
        if (!alive)
            break;
        if (!statements(s.body.data(), s.body.data() + s.body.size(), alive, pass, block))
            return false;
        // Broken and returned samples leave for good, whereas continued ones stay alive and only
        // miss the rest of this pass's body.
        alive &= ~broken & ~pass.returned;
        // Must be cleared before the statements below: statements() drops continued samples, and
        // they would miss the step that a continue still has to run.
        continued = 0;
        if (!statements(s.otherwise.data(), s.otherwise.data() + s.otherwise.size(), alive, pass, block))
            return false;
    }
    // Only returns are carried outwards; the break and continue masks end with the loop.
    flow.returned = pass.returned;
    return true;
}

// The element or field read where it lies, in a constant or a register that stays as it is while
// the view is read (registers are written by their own instruction, variables by statements, which
// copy the value first): a copy per sample of a struct element (a colour layer) or of a whole
// array cost more than the rest of a body.
bool RowProgram::element(const Instruction& instruction, Mask mask, BlockRun& block) const
{
    std::vector<const EvalValue*>& out = block.scratch.views[instruction.out];
    const EvalNode& node = *instruction.node;
    // One argument means a field at a position fixed in the node; two mean an element whose index
    // is computed for each sample.
    if (instruction.args.size() == 1) {
        const auto field = static_cast<std::size_t>(node.fieldIndex[0]);
        return eachSample(mask, [&](std::size_t s) {
            const EvalValue& in = block.value(*this, instruction.args[0], s);
            if (field >= in.parts.size())
                return block.fail("'" + node.name + "' reads a field the value does not have");
            out[s] = &in.parts[field];
            return true;
        });
    }
    return eachSample(mask, [&](std::size_t s) {
        const EvalValue& in = block.value(*this, instruction.args[0], s);
        const double index = block.value(*this, instruction.args[1], s).n[0];
        // Compared as a double before the conversion, so -1 is caught and reported as -1 instead
        // of turning into a huge unsigned index. For 3 parts, 0 to 2 pass and 3 fails.
        if (index < 0 || index >= static_cast<double>(in.parts.size()))
            return block.fail("index " + std::to_string(static_cast<long long>(index)) + " out of range in '" +
                              node.name + "'");
        out[s] = &in.parts[static_cast<std::size_t>(index)];
        return true;
    });
}

// A struct or array of its arguments, built in the instruction's own frame and read there (a
// view): no other instruction writes that frame, so the constant parts copied in when it is made
// stay from block to block, and a sample copies only the varying ones (a layer array of constant
// layers and a few that vary copies those few, where a register's copy of every layer cost more
// than the rule that reads them).
bool RowProgram::aggregate(const Instruction& instruction, Mask mask, BlockRun& block) const
{
    std::vector<EvalValue>& values = block.scratch.frames[instruction.frame];
    const std::size_t parts = instruction.args.size();
    // True only on the first run after evaluate() has emptied the frames. After that the vector
    // keeps its size, so pointers to its elements stay valid.
    if (values.size() != Block) {
        EvalValue made = instruction.node->value;
        made.parts.resize(parts);
        for (std::size_t p = 0; p < parts; ++p)
            if (!instruction.args[p].varying)
                made.parts[p] = m_constants[instruction.args[p].index];
        values.assign(Block, made);
    }
    std::vector<const EvalValue*>& out = block.scratch.views[instruction.out];
    return eachSample(mask, [&](std::size_t s) {
        for (std::size_t p = 0; p < parts; ++p)
            if (instruction.args[p].varying)
                values[s].parts[p] = block.value(*this, instruction.args[p], s);
        out[s] = &values[s];
        return true;
    });
}

bool RowProgram::shared(const Instruction& instruction, Mask mask, BlockRun& block) const
{
    std::vector<EvalValue>& out = block.scratch.registers[instruction.out];
    // Stored values are used only when every sample of the block is active. Under a partial mask,
    // as inside a choice, reading would overwrite samples outside the mask and writing would store
    // some never computed.
    SharedTexels::Values* values = instruction.leaves && mask == block.all ? block.sharing.values : nullptr;
    if (values && values->read(instruction.function, block.sharing.block, block.count, instruction.shape,
                               instruction.leaves, out.data()))
        return true;
    if (!code(instruction.sides[0], mask, block))
        return false;
    if (!instruction.picks[0].writtenBy(instruction))
        eachSample(mask, [&](std::size_t s) {
            out[s] = block.value(*this, instruction.picks[0], s);
            return true;
        });
    // Reached only after the code has succeeded, so a failed block stores nothing.
    if (values)
        values->write(instruction.function, block.sharing.block, block.count, instruction.leaves, out.data());
    return true;
}

// A statement body the compiler left to the interpreter, sample by sample, as the interpreter
// runs a call of it: fresh slots, the arguments in the first.
bool RowProgram::interpreted(const Instruction& instruction, Mask mask, BlockRun& block) const
{
    const EvalFunction& function = *instruction.node->function;
    std::vector<EvalValue>& slots = block.scratch.frames[instruction.frame];
    std::vector<EvalValue>& out = block.scratch.registers[instruction.out];
    return eachSample(mask, [&](std::size_t s) {
        slots.assign(function.slots, EvalValue());
        for (std::size_t a = 0; a < instruction.args.size() && a < slots.size(); ++a)
            slots[a] = block.value(*this, instruction.args[a], s);
        // Cleared for each sample, so a temporary worked out at one sample's position is not taken
        // as done at the next.
        block.scratch.interpreter.done.assign(m_temporaryCount, 0);
        EvalContext context(*m_program, block.states[s], block.scratch.interpreter);
        context.parameters = &slots;
        // The nesting depth carries on from where the call was compiled, so a body run here counts
        // as lying inside the inlined ones around it.
        context.depth = instruction.depth + 1;
        const EvalContext::Flow flow = context.run(function, function.statements, 0, slots, out[s]);
        if (flow == EvalContext::Flow::Return)
            return true;
        // The interpreter's own text comes first; without one, a plain failure is told apart from
        // a body that ran to its end without a return.
        return block.fail(!context.error.empty() ? context.error
                          : flow == EvalContext::Flow::Fail
                              ? "the evaluation failed"
                              : "'" + instruction.node->name + "' ends without returning a value");
    });
}

} // namespace mdlrt
