/*
 * Translates a function's component graph into backend operations, one component at a time in the
 * unit's evaluation order. translateFunction supplies the texture table and starts the run, which
 * prepares the graph, places the loops, numbers the state variables, then lowers each entry and
 * stores outputs as it meets them. Every lowered entry leaves its result in its value field, where
 * later entries find it through their operands. Loops are opened just before the first node in
 * their range and closed after the last component of the loop node. Masks and paired results
 * shared between components are kept in the cached value of their group.
 */
#include "linker/dyncl/translation/NodeTranslation.h"

#include "linker/core/RowOpcodes.h"
#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/CompilerBase.h"
#include "linker/dyncl/translation/ComponentGraph.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/dyncl/translation/NodeTranslator.h"
#include "linker/passes/PassContext.h"
#include "package/io/assembly/ParameterBlockReader.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

namespace {

// Built-in constants the translation names.
enum TranslationConstant : uint32_t {
    // These are indices into the same built-in table that Lowering uses, so shared entries such as
    // 2, 4 and 5 have to agree with its list.
    ConstSignMask = 2,
    ConstHalf = 4,
    ConstOne = 5,
    ConstHalfPi = 14,
    ConstAtanFirst = 18,
};

constexpr uint32_t purposeIntegerOutputs = 8;
// Slot-table claims of the shader backends.
constexpr uint16_t translationSlotRead = 1;
constexpr uint16_t translationSlotWritten = 2;
// An input of the node that is not connected.
constexpr uint32_t noInputNode = 0xFFFFFFFF;
// Terms of the arc tangent polynomial over built-in constants 18-21: c18 a + c19 a^2 + c20 a^3 + c21 a^4.
constexpr uint32_t atanTerms = 4;

// The types listed here are floored on conversion and truncated after division, and their
// parameters are converted to floats unless the function is value-only.
bool isIntegerType(uint32_t typeCode)
{
    return typeCode == 2 || (typeCode >= 8 && typeCode <= 11);
}

// Whether entry is the last of its group's entries in the evaluation order.
bool lastOfGroupInOrder(const CompileUnit& unit, const ComponentEntry& entry)
{
    const ComponentGroup& group = *entry.group;
    for (uint32_t k = 0; k < group.componentCount; ++k) {
        const ComponentEntry& other = group.entries[k];
        // The stored index counts only if the order really holds this entry at that position; a
        // component left out of the order must not delay the result. With components at positions
        // 10, 11 and 14, only the one at 14 returns true, and the loop is closed after it.
        const bool ordered = other.orderIndex < unit.order.size() && unit.order[other.orderIndex] == &other;
        if (&other != &entry && ordered && (other.flags & EntryFlag::Translate) && other.orderIndex > entry.orderIndex)
            return false;
    }
    return true;
}

// Where a loop's body opens. The reader's start is the lowest node the body reaches, which
// can lie before the loop's initialisation when the body reads a parameter or a constant
// written earlier; opening there would run the initialisation in every iteration. The body
// opens at the lowest node it reaches after the initialisation; what it shares with the
// nodes before stays outside and runs once.
uint32_t loopBodyStart(const Vuv::ParameterBlockReader& function, uint32_t first, uint32_t loopNode)
{
    const auto& references = function.entries().at(loopNode).references;
    // Reference 0 of a loop node is its initialisation; references 1 and 2 are what the walk below
    // follows.
    const int32_t init = references.empty() ? -1 : references[0];
    // Without an initialisation inside the range there is nothing to keep out of the body, so the
    // given start stands.
    if (init < 0 || uint32_t(init) < first || uint32_t(init) >= loopNode)
        return first;
    // Indices at or past the loop node are rejected before the lookup, so this size is enough.
    std::vector<bool> visited(loopNode, false);
    std::vector<int32_t> stack;
    for (size_t k = 1; k < references.size() && k < 3; ++k)
        stack.push_back(references[k]);
    // The loop node's own index stands for "nothing found yet".
    uint32_t start = loopNode;
    while (!stack.empty()) {
        const int32_t index = stack.back();
        stack.pop_back();
        if (index < 0 || uint32_t(index) >= loopNode || visited[uint32_t(index)])
            continue;
        visited[uint32_t(index)] = true;
        // Nodes at or before the initialisation are still walked through, but do not move the
        // start. With the initialisation at 5, the loop at 12 and a body reaching 9, 7 and 3, the
        // body opens at 7.
        if (index > init)
            start = std::min(start, uint32_t(index));
        for (int32_t next : function.entries().at(uint32_t(index)).references)
            stack.push_back(next);
    }
    return start == loopNode ? first : start;
}

} // namespace

// The context may be null. In that case, or when it has no inputs, the textures already set on the
// compiler are used as they are.
void translateFunction(CompilerBase& compiler, const Vuv::ParameterBlockReader& function)
{
    // The textures of a function linked for a node are the node's inputs, described by
    // their headers (-1: not connected), unless the caller gave a table of its own.
    const TextureView given = compiler.textures();
    FunctionContext* context = compiler.context().context;
    std::vector<uint32_t> descriptors;
    if (given.count == 0 && context && context->inputs) {
        descriptors.resize(context->inputCount);
        for (uint32_t k = 0; k < context->inputCount; ++k)
            descriptors[k] = context->inputs[k] == noInputNode ? noInputNode : context->inputNode(k).header;
        // The view points into descriptors, which therefore has to outlive the run; the caller's
        // table is put back before the vector is destroyed.
        compiler.setTextures(TextureView{context->inputCount, descriptors.data()});
    }
    NodeTranslator(compiler, function).run();
    compiler.setTextures(given);
}

NodeTranslator::NodeTranslator(CompilerBase& compiler, const Vuv::ParameterBlockReader& function)
    : m_compiler(compiler)
    , m_lower(compiler)
    , m_function(function)
{
}

void NodeTranslator::run()
{
    CompileUnit& unit = m_compiler.unit();
    // This has to come first: the steps below read the evaluation order that it prepares.
    prepareFunction(unit, m_function, m_compiler.textures());
    // Outer loops open before the loops nested in them.
    for (const auto& [first, loopNode] : m_function.subGraphs())
        m_loops.push_back(Loop{loopBodyStart(m_function, std::min(first, loopNode), loopNode), loopNode,
                               LoopState::Pending});
    // Among loops starting at the same node, the one ending later comes first. For [3, 20] and [3,
    // 9], the outer loop ending at 20 is opened first, because openLoops walks the list in this
    // order.
    std::sort(m_loops.begin(), m_loops.end(),
              [](const Loop& a, const Loop& b) { return a.first != b.first ? a.first < b.first : a.last > b.last; });
    // All state variables need their numbers before the first entry is lowered: accessVariable
    // shifts the function's own class-3 slots by their count, so a later addition would make two
    // accesses to one variable disagree.
    numberStateVariables();

    const FunctionState& state = unit.state;
    for (size_t i = 0; i < unit.order.size(); ++i) {
        ComponentEntry& entry = *unit.order[i];
        if (entry.flags & EntryFlag::Translate)
            translateEntry(entry);
        if (!(entry.flags & EntryFlag::Output))
            continue;
        // An output that received no value is stored as zero rather than left unwritten.
        uint32_t value = entry.value == noOperation ? m_compiler.zeroValue() : entry.value;
        if (state.purpose == purposeIntegerOutputs) {
            // The conversion truncates, so adding a half first rounds a non-negative value to the
            // nearest integer: 2.6 becomes 3.1 and then 3.
            const uint32_t rounded = m_lower.binary(OpCode::Add, value, m_lower.constant(ConstHalf));
            value = m_lower.unary(OpCode::FloatToInt, rounded);
        }
        // In value-only mode nothing is stored, and the result is left in the entry's value.
        if (!state.valueOnly)
            m_compiler.storeSlot(m_compiler.defaultWidth(), MemoryKind::MemOutput, value,
                                 recordIndex(entry) + state.outputBase);
    }
}

void NodeTranslator::numberStateVariables()
{
    CompileUnit& unit = m_compiler.unit();
    for (ComponentEntry* entry : unit.order) {
        if (!(entry->flags & EntryFlag::Translate))
            continue;
        const uint32_t nodeIndex = entry->group->nodeIndex;
        const uint32_t kind = m_function.entries().at(nodeIndex).kind;
        // Random nodes share one state variable, created for the first of them. Its initialisation
        // is requested here, before any loop is opened, so iterations do not restart the sequence.
        if (kind == RowOp::Random && unit.state.randomState == noOperation) {
            unit.state.randomState = m_compiler.newStateVariable();
            // A loop node can have several component entries, but they share one counter, found by
            // node index. Loops whose node is not translated get none, which openLoops takes as
            // the sign not to open them.
            initRandomState(unit.state.randomState);
        } else if (kind == RowOp::Loop && !m_loopCounters.count(nodeIndex)) {
            // Every loop counts its iterations: a limit of 0 means the cap.
            m_compiler.addUsage(Usage::LoopCounter);
            const uint32_t counter = m_compiler.newStateVariable();
            m_loopCounters[nodeIndex] = counter;
            // The counter is claimed for both directions because closeLoop loads it and stores it
            // back.
            m_compiler.claimSlot(3, counter, 1, 1, translationSlotWritten);
            m_compiler.claimSlot(3, counter, 1, 1, translationSlotRead);
        }
    }
}

uint32_t NodeTranslator::in(const ComponentEntry& entry, uint32_t k)
{
    return m_compiler.operandValue(entry, k);
}

void NodeTranslator::translateEntry(ComponentEntry& entry)
{
    const uint32_t nodeIndex = entry.group->nodeIndex;
    const Vuv::ParameterEntry& node = m_function.entries().at(nodeIndex);
    // Loops open before the node is lowered so that its operations land inside the body.
    openLoops(nodeIndex);
    entry.value = node.kind <= RowOp::Pow ? lowerNode(entry, node, recordIndex(entry)) : m_compiler.zeroValue();
    // The break directly follows the operations of its condition, so the nodes after it are
    // skipped in the iteration that leaves the loop.
    if (node.flags & Vuv::ParameterEntry::SubGraphCondition)
        breakOutOfLoop(entry.value, nodeIndex);
    // Closing at an earlier component would place the remaining components of the loop's value
    // after the loop end.
    if (node.kind == RowOp::Loop && lastOfGroupInOrder(m_compiler.unit(), entry))
        closeLoop(nodeIndex);
}

void NodeTranslator::openLoops(uint32_t nodeIndex)
{
    for (Loop& loop : m_loops) {
        // A loop goes from Pending to Open to Closed and does not return, so it is begun once even
        // though many nodes lie in its range.
        if (loop.state != LoopState::Pending || loop.first > nodeIndex || loop.last < nodeIndex)
            continue;
        const auto counter = m_loopCounters.find(loop.last);
        if (counter == m_loopCounters.end())
            continue; // the loop node itself is not needed: its body runs once, in line
        // Counted in floats, exact up to the cap: larger limits would never count down to 0.
        const uint32_t limit = m_function.entries().at(loop.last).value[0];
        // A limit of 0 means no limit of its own and gets the cap, as does a larger limit.
        const bool capped = limit == 0 || limit > unboundedLoopIterations;
        const float iterations = static_cast<float>(capped ? unboundedLoopIterations : limit);
        const uint32_t start = m_compiler.splatConstant(std::bit_cast<uint32_t>(iterations), 1);
        // The start value is stored ahead of LoopBegin; inside the body it would be reset in each
        // iteration and the count would not reach 0.
        m_lower.storeClassSlot(3, start, packSlot(counter->second, 0));
        m_compiler.restartConstantScope();
        // The loop node's index goes along as the immediate. The breaks and the LoopEnd of this
        // loop carry the same index, which ties them together.
        m_compiler.appendOperation(OpCode::LoopBegin, m_compiler.defaultWidth(), noOperation, noOperation, noOperation,
                                   loop.last);
        loop.state = LoopState::Open;
        // Balanced by the decrement in closeLoop.
        ++m_compiler.loopDepth();
    }
}

void NodeTranslator::breakOutOfLoop(uint32_t condition, uint32_t nodeIndex)
{
    // The innermost loop holding the node.
    const Loop* innermost = nullptr;
    // For nested ranges the innermost is the one ending first: for node 8 in [3, 20] and [6, 12]
    // it is the loop ending at 12.
    for (const Loop& loop : m_loops)
        if (loop.first <= nodeIndex && loop.last >= nodeIndex && (!innermost || loop.last < innermost->last))
            innermost = &loop;
    // The state is tested after the choice, so a condition belonging to an unopened inner loop
    // does not break out of the outer one instead.
    if (!innermost || innermost->state != LoopState::Open)
        return;
    m_compiler.appendOperation(OpCode::BreakIfNonZero, m_compiler.defaultWidth(), condition, noOperation, noOperation,
                               innermost->last);
    m_compiler.restartConstantScope();
}

void NodeTranslator::closeLoop(uint32_t nodeIndex)
{
    // A loop is identified by its end, which is the index of the loop node itself.
    auto loop = std::find_if(m_loops.begin(), m_loops.end(), [&](const Loop& l) { return l.last == nodeIndex; });
    if (loop == m_loops.end() || loop->state != LoopState::Open)
        return;
    // The lookup cannot fail here, because openLoops marks a loop as open only after finding its
    // counter.
    const uint32_t packed = packSlot(m_loopCounters.at(nodeIndex), 0);
    const uint32_t count = m_lower.loadClassSlot(3, packed, RecordFlag::ClassFloat);
    const uint32_t left = m_lower.binary(OpCode::Sub, count, m_lower.constant(ConstOne));
    m_lower.storeClassSlot(3, left, packed);
    // The test sits at the end, so the body runs at least once. A limit of 3 counts 2, 1, 0 and
    // leaves after the third pass. The equality is reliable because the counter holds whole
    // numbers that floats represent exactly.
    const uint32_t done = m_lower.binary(OpCode::CmpEq, left, m_compiler.zeroValue());
    const uint32_t width = m_compiler.defaultWidth();
    m_compiler.appendOperation(OpCode::BreakIfNonZero, width, done, noOperation, noOperation, nodeIndex);
    m_compiler.appendOperation(OpCode::LoopEnd, width, noOperation, noOperation, noOperation, nodeIndex);
    m_compiler.restartConstantScope();
    --m_compiler.loopDepth();
    loop->state = LoopState::Closed;
}

// j is the component of the node that this entry computes; vector nodes are lowered once per
// component.
uint32_t NodeTranslator::lowerNode(ComponentEntry& entry, const Vuv::ParameterEntry& node, uint32_t j)
{
    const uint32_t width = m_compiler.defaultWidth();
    Lowering& low = m_lower;
    switch (node.kind) {
    case RowOp::Constant:
        return m_compiler.literalConstant(&node.value[j], node.valueType, width);
    case RowOp::FunctionInput: {
        const uint32_t index = node.value[0];
        // Input 0 is not read from an input slot but goes through the parameter path under a fixed
        // uid.
        if (index == 0)
            return readParameter(node, 0x80000000u, j);
        m_compiler.addUsage(Usage::Slots);
        // The claim covers all components of the input, although this call loads just one.
        m_compiler.claimSlot(0, index, Vuv::componentCount(node.valueType), 1, translationSlotRead);
        return m_compiler.loadSlot(width, MemoryKind::MemInput, packSlot(index, j), RecordFlag::ClassFloat);
    }
    case RowOp::GraphInput:
        return readParameter(node, node.value[0], j);
    case RowOp::Select:
        return low.select(in(entry, 0), in(entry, 1), in(entry, 2), typedClass(node));
    case RowOp::Unused10:
        return m_compiler.zeroValue();
    case RowOp::Loop:
    case RowOp::Sequence:
        // The value of a loop or a sequence is that of its last input; the earlier inputs are
        // there to be evaluated.
        return entry.inputCount == 0 ? m_compiler.zeroValue() : in(entry, entry.inputCount - 1);
    case RowOp::Convert:
        // Conversion to an integer type rounds down, so -1.5 becomes -2, unlike integer division,
        // which truncates.
        return isIntegerType(node.valueType) ? low.floor(in(entry, 0)) : in(entry, 0);
    case RowOp::Add:
    case RowOp::Subtract:
    case RowOp::Multiply:
    case RowOp::Divide:
    case RowOp::Modulo:
        return arithmetic(node, entry);
    case RowOp::Negate:
        return low.neg(in(entry, 0));
    case RowOp::Dot: {
        // The operands come in pairs a0, b0, a1, b1 and so on, so three components mean six
        // inputs. Fewer than two inputs leave no product and give 0.
        if (entry.inputCount < 2)
            return m_compiler.zeroValue();
        uint32_t sum = low.binary(OpCode::Mul, in(entry, 0), in(entry, 1));
        for (uint32_t k = 2; k + 1 < entry.inputCount; k += 2) {
            const uint32_t product = low.binary(OpCode::Mul, in(entry, k), in(entry, k + 1));
            sum = low.binary(OpCode::Add, sum, product);
        }
        return sum;
    }
    case RowOp::Cross:
        return crossProduct(entry, node, j);
    case RowOp::And:
        return low.binary(OpCode::And, in(entry, 0), in(entry, 1), RecordFlag::ClassBoolean);
    case RowOp::Or:
        return low.binary(OpCode::Or, in(entry, 0), in(entry, 1), RecordFlag::ClassBoolean);
    case RowOp::Not:
        return low.notMask(in(entry, 0));
    case RowOp::Abs:
        return low.abs(in(entry, 0));
    case RowOp::Floor:
        return low.floor(in(entry, 0));
    case RowOp::Ceil:
        return low.ceil(in(entry, 0));
    case RowOp::Cos:
        return low.sinCos(SinCosMode::Cosine, in(entry, 0), width);
    case RowOp::Sin:
        return low.sinCos(SinCosMode::Sine, in(entry, 0), width);
    case RowOp::Sqrt: {
        const uint32_t a = in(entry, 0);
        // Clamping to zero makes the root of a negative input 0 instead of NaN.
        return low.unary(OpCode::Sqrt, low.binary(OpCode::Max, a, m_compiler.zeroValue()));
    }
    case RowOp::Ln:
        return low.ln(in(entry, 0));
    case RowOp::Exp:
        return low.exp(in(entry, 0), typedClass(node));
    case RowOp::Exp2:
        return low.exp2(in(entry, 0));
    case RowOp::Tan:
        return tangent(in(entry, 0));
    case RowOp::Atan2:
        return arcTangent(in(entry, 0), in(entry, 1));
    case RowOp::Cartesian:
        return polar(entry, j);
    case RowOp::Lerp: {
        const uint32_t a = in(entry, 0);
        const uint32_t b = in(entry, 1);
        const uint32_t t = in(entry, 2);
        // This form is exact at t = 0, where the product vanishes and a remains. For a = 2, b = 6
        // and t = 0.25 it gives 4 * 0.25 + 2 = 3.
        return low.binary(OpCode::Add, low.binary(OpCode::Mul, low.binary(OpCode::Sub, b, a), t), a);
    }
    case RowOp::Min:
        return low.binary(OpCode::Min, in(entry, 0), in(entry, 1));
    case RowOp::Max:
        return low.binary(OpCode::Max, in(entry, 0), in(entry, 1));
    case RowOp::Random:
        return randomValue(entry, in(entry, 0));
    case RowOp::SampleGray:
    case RowOp::SampleColor:
        return sampledComponent(entry, node, j);
    case RowOp::Log2:
        return low.log2(in(entry, 0));
    case RowOp::Pow:
        return low.pow(in(entry, 0), in(entry, 1), typedClass(node));
    default:
        break;
    }
    // The slot class follows from the distance to the first kind of the range, so LoadClass1 gives
    // class 1 and LoadClass3 gives class 3. Stores work the same way.
    if (node.kind >= RowOp::LoadClass1 && node.kind <= RowOp::LoadClass3)
        return accessVariable(entry, node, node.kind - RowOp::LoadClass1 + 1, false);
    if (node.kind >= RowOp::StoreClass1 && node.kind <= RowOp::StoreClass3)
        return accessVariable(entry, node, node.kind - RowOp::StoreClass1 + 1, true);
    if (node.kind >= RowOp::Equal && node.kind <= RowOp::LessEqual) {
        // The table is indexed by the distance from Equal and has to keep the order of the
        // comparison kinds.
        static constexpr OpCode compares[] = {OpCode::CmpEq, OpCode::CmpNe, OpCode::CmpGt,
                                              OpCode::CmpGe, OpCode::CmpLt, OpCode::CmpLe};
        return low.binary(compares[node.kind - RowOp::Equal], in(entry, 0), in(entry, 1));
    }
    // Vector construction (13-15) and swizzles: the graph wired the component.
    return in(entry, 0);
}

uint32_t NodeTranslator::readParameter(const Vuv::ParameterEntry& node, uint32_t uid, uint32_t j)
{
    const ContextPair& pair = m_compiler.context();
    const uint32_t width = m_compiler.defaultWidth();
    if (pair.context) {
        // The uid is remapped before anything else, so the bound-input lookup, the recorded use
        // and the load all see the same one.
        uid = pair.context->remapUid(uid);
        // A bound input becomes a literal constant and returns early, so it is neither listed as
        // an input uid nor loaded as a parameter.
        if (const uint32_t* words = pair.context->findBoundInputAndRecordUse(uid))
            return m_compiler.literalConstant(words + j, node.valueType, width);
    }
    // Components of one vector are often read in a row; comparing with the last element drops
    // those repeats, while a uid read again later can be listed twice.
    if (pair.uses)
        appendIfNotLast(*pair.uses, uid);
    if (m_compiler.shaderBackend())
        m_compiler.unit().slots.addParameter(SlotParameter{uid, uint16_t(Vuv::componentCount(node.valueType)),
                                                           uint16_t(sizeClassOfFlags(sizeFlagsOfType(node.valueType)))});
    const uint32_t flags =
        sizeFlagsOfType(node.valueType) | (j << RecordFlag::ParameterLaneShift) | RecordFlag::Uniform;
    const uint32_t value = m_compiler.loadSlot(width, MemoryKind::MemParameter, uid, flags);
    m_compiler.addUsage(Usage::Slots);
    // Arithmetic normally runs in floats, so integer parameters are converted on reading.
    // Value-only functions work on the integer bits and take the word unchanged.
    if (isIntegerType(node.valueType) && !m_compiler.unit().state.valueOnly)
        return m_lower.unary(OpCode::IntToFloat, value);
    if (node.valueType == 1 && !m_compiler.typedValues()) {
        // Any non-zero word is true: normalise to a mask (typed lanes hold a boolean already).
        const uint32_t zero = m_compiler.zeroValue();
        // Comparing with zero twice does it: 5 == 0 gives all zeros, and that compared with 0
        // gives all ones. A word of 0 ends as all zeros.
        return m_lower.binary(OpCode::ICmpEq, m_lower.binary(OpCode::ICmpEq, value, zero), zero);
    }
    return value;
}

uint32_t NodeTranslator::accessVariable(ComponentEntry& entry, const Vuv::ParameterEntry& node, uint32_t slotClass,
                                        bool write)
{
    const ComponentGroup& group = *entry.group;
    const uint32_t j = recordIndex(entry);
    m_compiler.addUsage(Usage::Slots);
    // A vector access reads its components from the per-component group.
    if (group.componentCount > 1 && group.cachedValue != 0)
        return in(entry, j);

    uint32_t slot = node.value[0];
    const ContextPair& pair = m_compiler.context();
    if (slotClass == 3) {
        // State variables such as loop counters and the random state take the low class-3 slots,
        // so the function's own variables are moved up behind them.
        slot += m_compiler.stateVariableCount();
    } else if (slotClass == 1 && pair.context && pair.uses) {
        // The binding is registered for the component's own slot, so j is added before the call
        // and taken off the result; packSlot then supplies it again as the lane.
        slot = pair.context->addBinding(*pair.uses, write ? 1 : 0, static_cast<uint16_t>(slot + j)) - j;
    }
    const uint32_t packed = packSlot(slot, j);
    // The claim names the first slot and the component count of the group, not just the component
    // accessed here.
    m_compiler.claimSlot(slotClass, slot, group.componentCount, 0, write ? translationSlotWritten : translationSlotRead);
    if (!write)
        return m_lower.loadClassSlot(slotClass, packed, 0);
    uint32_t value = in(entry, 0);
    // The emitted code does not branch for a select, so a write inside one of its arms is executed
    // regardless and has to be neutralised by a mask.
    if (entry.branchContext) {
        // The write keeps the old value where the branch is not taken.
        const uint32_t mask = branchMask(entry);
        const uint32_t old = m_lower.loadClassSlot(slotClass, packed, 0);
        value = m_lower.select(mask, value, old, 0);
    }
    // The node's own value is what was stored, including the old value in lanes whose branch is
    // not taken.
    return m_lower.storeClassSlot(slotClass, value, packed);
}

// Builds the mask of lanes in which a conditional write takes effect by combining the conditions
// of the selects around it.
uint32_t NodeTranslator::branchMask(const ComponentEntry& entry)
{
    const ComponentEntry& select = *entry.branchContext;
    const uint32_t condition = in(select, 0);
    const bool elseBranch = (entry.flags & EntryFlag::ElseBranch) != 0;
    if (!select.branchContext)
        return elseBranch ? m_lower.notMask(condition) : condition;
    ComponentGroup& selectGroup = *select.group;
    // The cache holds the mask under which the select itself is reached, without its own
    // condition, so writes in both of its arms can share it. The recursion ends at a select that
    // has no branch context.
    if (selectGroup.cachedValue == noOperation)
        selectGroup.cachedValue = branchMask(select);
    const uint32_t parent = selectGroup.cachedValue;
    // For a write in the else arm of B, where B lies in the then arm of A, the parent mask is A
    // and the result is A and not B.
    return elseBranch ? m_lower.andNot(condition, parent)
                      : m_lower.binary(OpCode::And, condition, parent, RecordFlag::ClassBoolean);
}

uint32_t NodeTranslator::integerMultiply(uint32_t a, uint32_t b)
{
    const uint32_t width = m_compiler.defaultWidth();
    // The unsigned fallbacks below also suit signed values, because the low 32 bits of a product
    // do not depend on the sign: 0xFFFFFFFF * 3 ends in 0xFFFFFFFD, which is -3.
    if (m_compiler.available(OpCode::IMul))
        return m_lower.binary(OpCode::IMul, a, b, RecordFlag::ClassInteger);
    if (width != 4)
        return m_lower.binary(OpCode::MulEvenU32, a, b, RecordFlag::ClassInteger);
    // Products of lanes (0, 1) and (2, 3) through the even-lane multiply, low words gathered.
    const uint32_t aLow = m_lower.binary(OpCode::UnpackLo32, a, a);
    // Unpacking a register with itself gives lanes 0, 0, 1, 1, so the even-lane multiply forms the
    // products of lanes 0 and 1; the high unpack does the same for 2 and 3.
    const uint32_t bLow = m_lower.binary(OpCode::UnpackLo32, b, b);
    const uint32_t low = m_lower.binary(OpCode::MulEvenU32, aLow, bLow);
    const uint32_t aHigh = m_lower.binary(OpCode::UnpackHi32, a, a);
    const uint32_t bHigh = m_lower.binary(OpCode::UnpackHi32, b, b);
    const uint32_t high = m_lower.binary(OpCode::MulEvenU32, aHigh, bHigh);
    // The low words of the wide products lie in the even lanes, and packing those yields the four
    // results in their original order.
    return m_lower.binary(OpCode::PackEven, low, high, RecordFlag::ClassInteger);
}

uint32_t NodeTranslator::arithmetic(const Vuv::ParameterEntry& node, ComponentEntry& entry)
{
    Lowering& low = m_lower;
    const uint32_t a = in(entry, 0);
    const uint32_t b = in(entry, 1);
    const bool integer = isIntegerType(node.valueType);
    if (m_compiler.unit().state.valueOnly) {
        // Integers keep their bits here (seed functions): integer operations, and division
        // and modulo through floats.
        if (node.kind == RowOp::Add)
            return low.binary(OpCode::IAdd, a, b);
        // Other types fall through to the float operations below, even in value-only mode.
        if (integer) {
            switch (node.kind) {
            case RowOp::Subtract:
                return low.binary(OpCode::ISub, a, b);
            case RowOp::Multiply:
                return integerMultiply(a, b);
            default: {
                const uint32_t fa = low.unary(OpCode::IntToFloat, a);
                const uint32_t fb = low.unary(OpCode::IntToFloat, b);
                // The conversion back truncates, so 7 / 2 = 3.5 becomes 3 and -7 / 2 becomes -3.
                return low.unary(OpCode::FloatToInt, quotientOrRemainder(node, fa, fb));
            }
            }
        }
    }
    switch (node.kind) {
    case RowOp::Add:
        return low.binary(OpCode::Add, a, b);
    case RowOp::Subtract:
        return low.binary(OpCode::Sub, a, b);
    case RowOp::Multiply:
        return low.binary(OpCode::Mul, a, b);
    default: {
        const uint32_t r = quotientOrRemainder(node, a, b);
        // Integers are held as floats here, so the quotient has to lose its fraction explicitly to
        // behave like an integer.
        return integer ? low.trunc(r, m_compiler.defaultWidth()) : r;
    }
    }
}

// a / b, or a - floor(a / b) b for a modulo, and 0 wherever b is zero, as the cook's fold and
// the function programs give: the divisor may be zero at some pixels only.
uint32_t NodeTranslator::quotientOrRemainder(const Vuv::ParameterEntry& node, uint32_t a, uint32_t b)
{
    Lowering& low = m_lower;
    uint32_t r = low.binary(OpCode::Div, a, b);
    // Using floor makes a non-zero remainder take the sign of the divisor: -7 modulo 3 is -7 - (-3
    // * 3) = 2.
    if (node.kind == RowOp::Modulo)
        r = low.binary(OpCode::Sub, a, low.binary(OpCode::Mul, low.floor(r), b));
    const uint32_t zero = m_compiler.zeroValue();
    // The division is carried out in all lanes; the select then discards the infinity or NaN it
    // leaves where b is zero.
    return low.select(low.binary(OpCode::CmpEq, b, zero), zero, r, RecordFlag::ClassFloat);
}

uint32_t NodeTranslator::arcTangent(uint32_t x, uint32_t y)
{
    // The backend's own: the angle of (x, y), operand 1 over operand 0.
    if (m_compiler.available(OpCode::Atan2))
        return m_lower.binary(OpCode::Atan2, x, y);
    Lowering& low = m_lower;
    const uint32_t ax = low.abs(x);
    const uint32_t ay = low.abs(y);
    // Dividing the smaller magnitude by the larger keeps the ratio within [-1, 1], the range in
    // which the polynomial is evaluated.
    const uint32_t steep = low.binary(OpCode::CmpLt, ax, ay);
    // Offset: pi/2 where steep, else pi, with the sign of y; none when x >= 0 and not steep.
    const uint32_t halfPi = low.constant(ConstHalfPi);
    // Where steep is clear, half pi is added to itself and gives pi; where it is set, only the
    // second half pi remains.
    uint32_t offset = low.binary(OpCode::Add, low.andNot(steep, halfPi), halfPi);
    const uint32_t ySign = low.binary(OpCode::And, y, low.constant(ConstSignMask));
    offset = low.binary(OpCode::Or, offset, ySign);
    // The arithmetic shift spreads the sign bit over the lane, so x = -0 counts as negative, which
    // a comparison with zero would miss.
    const uint32_t xNegative = low.unary(OpCode::SarImm, x, 31);
    offset = low.binary(OpCode::And, offset, low.binary(OpCode::Or, xNegative, steep));
    // r = y / x, or -x / y where steep.
    const uint32_t swap = low.binary(OpCode::And, low.binary(OpCode::Sub, x, y), steep);
    // With swap = x - y this yields x - (x - y) = y, and the numerator becomes y + (x - y) = x.
    // Where steep is clear, swap is 0 and both keep their values.
    uint32_t denominator = low.binary(OpCode::Sub, x, swap);
    // Shifting the mask left by 31 leaves just the sign bit, so the denominator is negated in
    // steep lanes only. For x = 1 and y = 2, r is -0.5, and pi/2 - 0.464 gives about 1.107.
    denominator = low.binary(OpCode::Xor, denominator, low.unary(OpCode::ShlImm, steep, 31));
    const uint32_t numerator = low.binary(OpCode::Add, y, swap);
    // At the origin 0 / 0 gives NaN where atan2 gives 0 (or +-pi for x = -0): r = 0 there.
    const uint32_t quotient = low.binary(OpCode::Div, numerator, denominator);
    // A value differs from itself only when it is NaN, so this mask clears exactly those lanes.
    const uint32_t ordered = low.binary(OpCode::CmpEq, quotient, quotient);
    const uint32_t r = low.binary(OpCode::And, quotient, ordered);
    const uint32_t sign = low.binary(OpCode::And, r, low.constant(ConstSignMask));
    // The polynomial is evaluated on the magnitude, since its even powers would lose the sign; the
    // sign is ORed back before the offset is added.
    const uint32_t a = low.binary(OpCode::Xor, r, sign);
    uint32_t power = a;
    uint32_t p = noOperation;
    for (uint32_t k = 0; k < atanTerms; ++k) {
        if (k > 0)
            power = low.binary(OpCode::Mul, power, a);
        const uint32_t term = low.binary(OpCode::Mul, power, low.constant(ConstAtanFirst + k));
        p = k == 0 ? term : low.binary(OpCode::Add, p, term);
    }
    return low.binary(OpCode::Add, low.binary(OpCode::Or, p, sign), offset);
}

uint32_t NodeTranslator::crossProduct(const ComponentEntry& entry, const Vuv::ParameterEntry& node, uint32_t j)
{
    // Inputs a[f], b[s], a[s], b[f] of component j = a[f] b[s] - a[s] b[f] (the component
    // graph picks f and s; a lane past the product reads nothing and is zero).
    const uint32_t components = Vuv::componentCount(node.valueType);
    // A product of two-component vectors has a single result, in component 0. Returning early
    // matters because the other components have no operands to read.
    if (j >= 3 || (components == 2 && j == 1))
        return m_compiler.zeroValue();
    const uint32_t left = m_lower.binary(OpCode::Mul, in(entry, 0), in(entry, 1));
    const uint32_t right = m_lower.binary(OpCode::Mul, in(entry, 2), in(entry, 3));
    return m_lower.binary(OpCode::Sub, left, right);
}

uint32_t NodeTranslator::typedClass(const Vuv::ParameterEntry& node) const
{
    // Untyped backends get 0, meaning no class flag.
    if (!m_compiler.typedValues())
        return 0;
    return node.valueType == 1 ? RecordFlag::ClassBoolean : RecordFlag::ClassFloat;
}

bool NodeTranslator::lacksSinCos() const
{
    // This is the exact opposite of the native test in sinCos. The two have to stay in step,
    // because the combined cosine and sine mode works only in the expansion.
    return !m_compiler.available(OpCode::Sin) || !m_compiler.available(OpCode::Cos);
}

uint32_t NodeTranslator::tangent(uint32_t angle)
{
    const uint32_t width = m_compiler.defaultWidth();
    // The combined evaluation needs a free second lane, so it is limited to one-lane code whose
    // sine and cosine would otherwise be expanded twice.
    if (!lacksSinCos() || width != 1) {
        const uint32_t sine = m_lower.sinCos(SinCosMode::Sine, angle, width);
        const uint32_t cosine = m_lower.sinCos(SinCosMode::Cosine, angle, width);
        return m_lower.binary(OpCode::Div, sine, cosine);
    }
    // One evaluation: cosine in lane 0, sine in lane 1.
    const uint32_t pair = m_compiler.appendOperation(OpCode::Shuffle, 2, angle, noOperation, noOperation, 0);
    const uint32_t both = m_lower.sinCos(SinCosMode::CosineSine, pair, 2);
    // The selector 0x55 picks lane 1 for each result lane, which brings the sine down to lane 0.
    const uint32_t sine = m_compiler.appendOperation(OpCode::Shuffle, 1, both, noOperation, noOperation, 0x55);
    // At width 1 the division reads lane 0 of both, which is the cosine, so that needs no shuffle.
    return m_lower.binary(OpCode::Div, sine, both);
}

uint32_t NodeTranslator::polar(ComponentEntry& entry, uint32_t j)
{
    ComponentGroup& group = *entry.group;
    // Radius and angle are taken from component 0 for both results, whichever component is being
    // lowered.
    const ComponentEntry& first = group.entries[0];
    const uint32_t radius = in(first, 0);
    const uint32_t angle = in(first, 1);
    const uint32_t width = m_compiler.defaultWidth();
    // The component count is checked first because entry 1 exists only in a larger group. If just
    // one component is needed, a single evaluation is enough.
    const bool bothNeeded = group.componentCount > 1 && (group.entries[0].flags & EntryFlag::Translate) &&
                            (group.entries[1].flags & EntryFlag::Translate);
    if (!lacksSinCos() || !bothNeeded || width != 1) {
        const uint32_t trig = m_lower.sinCos(j == 0 ? SinCosMode::Cosine : SinCosMode::Sine, angle, width);
        return m_lower.binary(OpCode::Mul, trig, radius);
    }
    // Whichever component comes first computes the pair (radius * cosine, radius * sine) and
    // caches it in the group; the other one finds it there.
    if (group.cachedValue == noOperation) {
        const uint32_t angles = m_compiler.appendOperation(OpCode::Shuffle, 2, angle, noOperation, noOperation, 0);
        const uint32_t both = m_lower.sinCos(SinCosMode::CosineSine, angles, 2);
        const uint32_t radii = m_compiler.appendOperation(OpCode::Shuffle, 2, radius, noOperation, noOperation, 0);
        group.cachedValue = m_compiler.appendOperation(OpCode::Mul, 2, both, radii);
    }
    if (j == 0)
        return group.cachedValue;
    // Component 0 can use the pair as it stands, since its value is in lane 0; the sine product
    // has to be moved down from lane 1.
    return m_compiler.appendOperation(OpCode::Shuffle, width, group.cachedValue, noOperation, noOperation, 0x55);
}

} // namespace Dyx::Linker::Detail::DynCl
