/*
 * Turns the rows of a function block into a stack program of 32-bit tokens. writeFunction builds a
 * graph of lanes, one node per component of a row, and walks it from the last row, each operand
 * being emitted before its operator. When a block has loops of several components, dry walks
 * without output first decide which loops must be written in one go. The real walk then starts
 * from a fresh graph, and resolveJumps fills in the jump distances at the end. Slot references
 * stay in the piece for the link to resolve.
 */
#include "linker/programs/FunctionProgramWriter.h"

#include "linker/output/OutputBuffer.h"
#include "linker/output/Piece.h"
#include "linker/output/PieceWriter.h"
#include "linker/programs/ProgramLinkView.h"
#include "linker/core/RowOpcodes.h"
#include "quelm/QuelmProgramTokens.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace Dyx::Linker::Detail {

namespace {

// Piece reference kinds of slot operands, resolved by the link.
constexpr int32_t ProgramRefInputSlot = 3;
constexpr int32_t ProgramRefBindingSlot = 4;
constexpr int32_t ProgramRefClass2Slot = 5;
constexpr int32_t ProgramRefClass3Slot = 6;
// A jump of this program; resolved before the writer returns.
constexpr int32_t ProgramRefJump = 17;

constexpr uint32_t ProgramOneThirdBits = 0x3EAAAAABu;
constexpr uint32_t ProgramSharedInputUid = 0x80000000u;
// An integer type, so in a seed program pushConstant writes the word unconverted.
constexpr uint32_t ProgramSeedType = 8;
// Dry runs that find loops to write whole before every loop of the block is written whole.
constexpr uint32_t ProgramLoopPasses = 8;

bool isProgramIntegerType(uint32_t type)
{
    return type == 2 || (type >= 8 && type <= 11);
}

uint32_t programData16(const Vuv::ParameterEntry& row)
{
    return row.value[0] & 0xFFFFu;
}

// A missing operand comes back as null, which emitLane turns into a zero, so the operator still
// finds its operand on the stack.
LaneNode* programInput(const LaneNode& node, size_t k)
{
    return k < node.inputs.size() ? node.inputs[k] : nullptr;
}

// Loop inputs are ordered as the initial nodes, then the exit condition if there is one, then the
// body.
LaneNode* programLoopBody(const LaneNode& node)
{
    return node.inputs.empty() ? nullptr : node.inputs.back();
}

// Row opcodes that are one engine token (or two) after their inputs.
struct ProgramTokenRule
{
    uint8_t arity;
    uint8_t token;
    uint8_t then = 0;  // a second token, 0 for none
};

bool programTokenRule(uint32_t opcode, ProgramTokenRule& rule)
{
    switch (opcode) {
    case RowOp::Subtract: rule = {2, QUELM_TOKEN_SUB}; return true;
    case RowOp::Multiply: rule = {2, QUELM_TOKEN_MUL}; return true;
    case RowOp::Modulo: rule = {2, QUELM_TOKEN_MOD}; return true;
    case RowOp::Negate: rule = {1, QUELM_TOKEN_NEG}; return true;
    case RowOp::And: rule = {2, QUELM_TOKEN_AND}; return true;
    case RowOp::Or: rule = {2, QUELM_TOKEN_OR}; return true;
    case RowOp::Not: rule = {1, QUELM_TOKEN_NOT}; return true;
    case RowOp::Equal: rule = {2, QUELM_TOKEN_EQUAL}; return true;
    case RowOp::NotEqual: rule = {2, QUELM_TOKEN_NOT_EQUAL}; return true;
    case RowOp::Greater: rule = {2, QUELM_TOKEN_GREATER}; return true;
    // Written as "not less": for 3 >= 3 the less test fails and its inverse is true. LessEqual
    // inverts the greater test in the same way.
    case RowOp::GreaterEqual: rule = {2, QUELM_TOKEN_LESS, QUELM_TOKEN_NOT}; return true;
    case RowOp::Less: rule = {2, QUELM_TOKEN_LESS}; return true;
    case RowOp::LessEqual: rule = {2, QUELM_TOKEN_GREATER, QUELM_TOKEN_NOT}; return true;
    case RowOp::Abs: rule = {1, QUELM_TOKEN_ABS}; return true;
    case RowOp::Floor: rule = {1, QUELM_TOKEN_FLOOR}; return true;
    case RowOp::Ceil: rule = {1, QUELM_TOKEN_CEIL}; return true;
    case RowOp::Cos: rule = {1, QUELM_TOKEN_COS}; return true;
    case RowOp::Sin: rule = {1, QUELM_TOKEN_SIN}; return true;
    case RowOp::Sqrt: rule = {1, QUELM_TOKEN_SQRT}; return true;
    case RowOp::Ln: rule = {1, QUELM_TOKEN_LN}; return true;
    case RowOp::Exp: rule = {1, QUELM_TOKEN_EXP}; return true;
    case RowOp::Exp2: rule = {1, QUELM_TOKEN_EXP2}; return true;
    case RowOp::Tan: rule = {1, QUELM_TOKEN_TAN}; return true;
    case RowOp::Atan2: rule = {2, QUELM_TOKEN_ATAN2}; return true;
    case RowOp::Min: rule = {2, QUELM_TOKEN_MIN}; return true;
    case RowOp::Max: rule = {2, QUELM_TOKEN_MAX}; return true;
    case RowOp::Random: rule = {1, QUELM_TOKEN_RANDOM}; return true;
    case RowOp::Log2: rule = {1, QUELM_TOKEN_LOG2}; return true;
    case RowOp::Pow: rule = {2, QUELM_TOKEN_POW}; return true;
    default: return false;
    }
}

} // namespace

FunctionProgramWriter::FunctionProgramWriter(ProgramLinkView& link)
    : m_link(link)
{
}

FunctionProgramWriter::~FunctionProgramWriter() = default;

void FunctionProgramWriter::writeConstantSeed(PieceWriter& writer, uint32_t seed, bool seedPending)
{
    writer.reserve(12);
    writer.put32(QUELM_TOKEN_PUSH_WORD);
    writer.put32(seed);
    writer.put32(seedPending ? QUELM_TOKEN_SEED_INHERIT : QUELM_TOKEN_SEED_REPLACE);
}

// The last row is the result. Returns false with m_error set on failure, in which case the writer
// may already hold part of a program.
bool FunctionProgramWriter::writeFunction(PieceWriter& writer, std::span<const Vuv::ParameterEntry> rows, bool seed,
                                          bool seedPending)
{
    m_error.clear();
    m_failed = false;
    if (rows.empty()) {
        fail("function block without rows");
        return false;
    }
    m_out = &writer;
    // Mode 0 writes a value program, mode 1 a seed that replaces and mode 2 a seed that inherits.
    m_startMode = seed ? (seedPending ? 2u : 1u) : 0u;
    m_wholeLoop.assign(rows.size(), 0);

    if (needsRegionCheck(rows)) {
        // Dry runs find the loops whose lanes would not form one nested region.
        for (uint32_t pass = 0;; ++pass) {
            // Writing one loop whole changes the layout and may expose another, so the dry run is
            // repeated. After eight runs the search stops and all loops are written whole, which
            // needs no further check.
            if (pass == ProgramLoopPasses) {
                for (size_t r = 0; r < rows.size(); ++r)
                    m_wholeLoop[r] = rows[r].kind == RowOp::Loop;
                break;
            }
            prepare(rows);
            m_dry = true;
            m_unsoundLoops.clear();
            emitFunction();
            m_dry = false;
            // A failure in a dry run, such as rows nested too deep, ends here before a single
            // token has been written.
            if (m_failed || m_unsoundLoops.empty())
                break;
            for (uint32_t row : m_unsoundLoops)
                m_wholeLoop[row] = 1;
        }
    }
    if (!m_failed) {
        // The walk leaves temporaries in the lane nodes and may change m_mode, so the real run
        // cannot reuse the graph of a dry run.
        prepare(rows);
        emitFunction();
    }
    m_out = nullptr;
    // An entry is left here when a loop's first lane was emitted but its last lane, which closes
    // it, was not.
    if (!m_failed && (!m_loopStarts.empty() || !m_loopExits.empty()))
        fail("function program left a loop open");
    return !m_failed && resolveJumps(writer);
}

// A loop of one component opens and closes within a single emitLoop call; only wider loops can
// have other code fall between their lanes.
bool FunctionProgramWriter::needsRegionCheck(std::span<const Vuv::ParameterEntry> rows) const
{
    return std::any_of(rows.begin(), rows.end(), [](const Vuv::ParameterEntry& row) {
        return row.kind == RowOp::Loop && Vuv::componentCount(row.valueType) > 1;
    });
}

void FunctionProgramWriter::prepare(std::span<const Vuv::ParameterEntry> rows)
{
    const bool main = m_startMode == 0;
    m_mode = m_startMode;
    m_lanes.reset(rows, main);
    m_branchTargets.clear();
    m_storedRows.clear();
    m_snapshots.clear();
    m_loopStarts.clear();
    m_loopExits.clear();
    m_regions.clear();
    m_branchCounter = 0;
    m_depth = 0;

    const uint32_t outputRow = uint32_t(rows.size() - 1);
    m_outputLanes = std::min(Vuv::componentCount(rows.back().valueType), 4u);
    for (uint32_t i = 0; i < m_outputLanes; ++i) {
        LaneNode* lane = m_lanes.buildLane(outputRow, i);
        // The program's result counts as a user. An output lane that one other node reads too has
        // two users and so gets a temporary.
        lane->users.push_back(nullptr);
        // Such a lane leaves all results of the row on the stack by itself, so emitting the others
        // as well would duplicate them.
        if (lane->directOutput) {
            m_outputLanes = 1;
            break;
        }
    }
    // A loop written whole needs all its lanes, also those nothing reads. Building a row's
    // lanes only reaches rows before it.
    for (uint32_t r = outputRow + 1; r-- > 0;) {
        if (!m_wholeLoop[r])
            continue;
        const uint32_t c = std::min(Vuv::componentCount(rows[r].valueType), 4u);
        // Going from the last row down settles whether a loop is used before it is visited. A loop
        // with no lane built is left out entirely.
        bool used = false;
        for (uint32_t i = 0; i < c; ++i)
            used = used || m_lanes.node(r, i).row != nullptr;
        for (uint32_t i = 0; used && i < c; ++i)
            m_lanes.buildLane(r, i);
    }
    // Temporaries and class 3 variables share one slot space, so temporaries are numbered from the
    // end of the variables.
    m_tempCounter = m_lanes.variableSlotEnd();
    int32_t marker = 0;
    for (uint32_t i = 0; i < m_outputLanes; ++i)
        m_lanes.hoistShared(&m_lanes.node(outputRow, i), marker);
}

void FunctionProgramWriter::emitFunction()
{
    const uint32_t outputRow = uint32_t(m_lanes.rows().size() - 1);
    if (m_mode == 0 && m_lanes.usesGenerator())
        put(QUELM_TOKEN_RANDOM_INIT);
    if (m_mode != 0) {
        // A seed segment leaves one value: the output's lane 0, or zero when it has none.
        m_seedSum = true;
        if (m_outputLanes == 0)
            pushConstant(ProgramSeedType, 0);
        else
            emitLane(&m_lanes.node(outputRow, 0));
        m_seedSum = false;
    }
    for (uint32_t i = 0; m_mode == 0 && i < m_outputLanes; ++i)
        emitLane(&m_lanes.node(outputRow, i));
    // Regions are recorded in dry runs only. A loop still open here never had its last lane
    // emitted.
    for (const OpenRegion& region : m_regions)
        if (region.kind == Region::Loop)
            markUnsound(region.id);
    // emitSeedSum may have changed m_mode to 1, so the closing token follows the current mode and
    // not the starting one.
    put(m_mode == 0 ? QUELM_TOKEN_END : m_mode == 1 ? QUELM_TOKEN_SEED_REPLACE : QUELM_TOKEN_SEED_INHERIT);
}

// --- Token output ------------------------------------------------------------------------

void FunctionProgramWriter::put(uint32_t word)
{
    // Dropping the words here lets dry and real runs share the same walk. Code that changes the
    // link has to test m_dry itself.
    if (m_dry)
        return;
    m_out->reserve(4);
    m_out->put32(word);
}

// The operation fills the low half of the token and the slot reference the high half.
void FunctionProgramWriter::putSlot(uint16_t operation, int32_t kind, uint64_t value, uint16_t placeholder)
{
    if (m_dry)
        return;
    m_out->reserve(4);
    m_out->put16(operation);
    m_out->putRefU16(kind, value, placeholder);
}

// The reference carries the jump's own position, which serves as its key in m_branchTargets and as
// the origin of its distance.
uint64_t FunctionProgramWriter::putJump(uint16_t operation)
{
    const uint64_t at = position();
    putSlot(operation, ProgramRefJump, at);
    return at;
}

// Dry runs have no positions, so callers must not record jump targets from them: all keys would be
// 0.
uint64_t FunctionProgramWriter::position() const
{
    return m_dry ? 0 : m_out->position();
}

// The quotient q on the stack truncated, as the cook's fold and native code divide integers:
// q - x, x = (|q| - floor(|q|)) with the sign of q, which is exact.
void FunctionProgramWriter::putTruncation()
{
    // For q = -2.5 the first five tokens leave -2.5 and 0.5. The sign bit taken from q turns 0.5
    // into -0.5, and the last subtraction gives -2.
    put(QUELM_TOKEN_DUP);
    put(QUELM_TOKEN_ABS);
    put(QUELM_TOKEN_DUP);
    put(QUELM_TOKEN_FLOOR);
    put(QUELM_TOKEN_SUB);
    put(QUELM_TOKEN_OVER);
    put(QUELM_TOKEN_PUSH_WORD);
    put(0x80000000u);
    put(QUELM_TOKEN_AND);
    put(QUELM_TOKEN_OR);
    put(QUELM_TOKEN_SUB);
}

void FunctionProgramWriter::pushFloat(uint32_t bits)
{
    const float value = std::bit_cast<float>(bits);
    // Zero and one fit in a single token; other values take a token and a word. Negative zero
    // compares equal to zero and takes the short form too.
    if (value == 0.0f) {
        put(QUELM_TOKEN_PUSH_ZERO);
    } else if (value == 1.0f) {
        put(QUELM_TOKEN_PUSH_ONE);
    } else {
        put(QUELM_TOKEN_PUSH_WORD);
        put(bits);
    }
}

// Pushes one value for the types handled below and nothing for the rest, such as type 0, which has
// no value to drop either.
void FunctionProgramWriter::pushConstant(uint32_t type, uint32_t word)
{
    if (type == 1) {
        put(QUELM_TOKEN_PUSH_WORD);
        // True is a word of all ones, matching the bitwise use of the AND and OR tokens.
        put(std::bit_cast<float>(word) != 0.0f ? 0xFFFFFFFFu : 0u);
    } else if (isProgramIntegerType(type)) {
        if (m_mode != 0) {
            put(QUELM_TOKEN_PUSH_WORD);
            put(word);
        } else {
            // Value programs calculate integers as floats. The word 0xFFFFFFFF becomes 4294967296
            // for type 2, after rounding, but -1 for the signed types 8 to 11.
            const float value = type == 2 ? float(word) : float(int32_t(word));
            pushFloat(std::bit_cast<uint32_t>(value));
        }
    } else if (type >= 4 && type <= 7) {
        pushFloat(word);
    }
}

uint32_t FunctionProgramWriter::freshTemp()
{
    // Dry runs number temporaries as well but must not raise the link's slot counter.
    if (!m_dry)
        m_link.raiseCounter(3, m_tempCounter);
    const uint32_t t = m_tempCounter & 0xFFFFu;
    ++m_tempCounter;
    return t;
}

void FunctionProgramWriter::storeIfShared(LaneNode& node)
{
    // STORE leaves the value on the stack, so the first reader uses it directly and later readers
    // load the temporary. A single reader needs none.
    if (node.temp != -1 || node.users.size() < 2)
        return;
    node.temp = int32_t(freshTemp());
    putSlot(QUELM_TOKEN_STORE, ProgramRefClass3Slot, uint32_t(node.temp));
}

// --- Lanes -------------------------------------------------------------------------------

void FunctionProgramWriter::emitLane(LaneNode* node)
{
    // Only the sum at the top of a seed function is split into segments.
    const bool seedSum = std::exchange(m_seedSum, false);
    if (m_failed)
        return;
    if (!node) {
        put(QUELM_TOKEN_PUSH_ZERO);
        return;
    }
    // The node has already run. Loading its result keeps shared work, and any store inside it,
    // from being emitted twice.
    if (node->temp != -1) {
        putSlot(QUELM_TOKEN_LOAD, ProgramRefClass3Slot, uint32_t(node->temp));
        return;
    }
    // Bounds the recursion. Once the failure is set, later emitLane calls return at once and the
    // walk unwinds.
    if (m_depth == MaxNesting) {
        fail("function rows nested deeper than " + std::to_string(MaxNesting));
        return;
    }
    ++m_depth;
    if (seedSum && node->row->kind == RowOp::Add)
        emitSeedSum(*node);
    else if (emitByOpcode(*node))
        storeIfShared(*node);
    --m_depth;
}

void FunctionProgramWriter::emitSeedSum(LaneNode& node)
{
    // The seed's sum a + b is written as two seed segments, which the engine adds up; each
    // operand may be such a sum again.
    m_seedSum = true;
    emitLane(programInput(node, 0));
    // A segment cannot end inside a loop.
    for (const OpenRegion& region : m_regions)
        if (region.kind == Region::Loop)
            markUnsound(region.id);
    // Only the first segment may inherit. Starting in mode 2, (a + b) + c becomes a INHERIT, b
    // REPLACE, c REPLACE, with the last token written by emitFunction.
    put(m_mode == 1 ? QUELM_TOKEN_SEED_REPLACE : QUELM_TOKEN_SEED_INHERIT);
    m_mode = 1;
    // emitLane clears the flag when it reads it, so it has to be set again for the second operand.
    m_seedSum = true;
    emitLane(programInput(node, 1));
    m_seedSum = false;
}

void FunctionProgramWriter::emitInputs(LaneNode& node, size_t count)
{
    for (size_t k = 0; k < count; ++k)
        emitLane(programInput(node, k));
}

// Returns true when the value on the stack may go into a temporary for its other readers. False
// marks results that are emitted anew for each reader, such as constants and input loads.
bool FunctionProgramWriter::emitByOpcode(LaneNode& node)
{
    const Vuv::ParameterEntry& row = *node.row;
    const uint32_t type = row.valueType;
    ProgramTokenRule rule;
    switch (row.kind) {
    case RowOp::Constant:
        pushConstant(type, row.value[node.lane]);
        return false;
    case RowOp::FunctionInput:
        // Data 0 selects the shared input. Otherwise the slot is fixed and goes straight into the
        // high half: data 4 and lane 1 load slot 5, with no reference for the link.
        if (programData16(row) == 0)
            emitInputGet(ProgramSharedInputUid, type, node.lane);
        else
            put(QUELM_TOKEN_LOAD + ((node.lane + programData16(row)) << 16));
        return false;
    case RowOp::GraphInput:
        emitInputGet(row.value[0], type, node.lane);
        return false;
    case RowOp::LoadClass1:
    case RowOp::LoadClass2:
    case RowOp::LoadClass3:
        emitVariableRead(node);
        return true;
    case RowOp::StoreClass1:
    case RowOp::StoreClass2:
    case RowOp::StoreClass3:
        emitVariableWrite(node);
        return true;
    case RowOp::Select:
        emitSelect(node);
        return true;
    case RowOp::Loop:
        emitLoop(node);
        return true;
    case RowOp::Sequence:
        emitSequence(node);
        return true;
    case RowOp::Construct2:
    case RowOp::Construct3:
    case RowOp::Construct4:
    case RowOp::Swizzle:
        // Only input 0 is emitted: the node must already be linked to the one source lane that
        // this component takes.
        emitInputs(node, 1);
        return true;
    case RowOp::Convert:
        emitInputs(node, 1);
        if (isProgramIntegerType(type))
            put(QUELM_TOKEN_FLOOR);
        return true;
    case RowOp::Add:
        emitInputs(node, 2);
        put(QUELM_TOKEN_ADD);
        return true;
    case RowOp::Divide:
        emitInputs(node, 2);
        put(QUELM_TOKEN_DIV);
        // The division gives a fraction even for integer rows, so 7 / 2 is 3.5 until the
        // truncation makes it 3.
        if (isProgramIntegerType(type))
            putTruncation();
        return true;
    case RowOp::Dot:
        if (node.inputs.size() < 2) {
            pushConstant(type, 0);
            return false;
        }
        // Inputs come in pairs a0, b0, a1, b1. From the second pair on, each product is added to
        // the sum below it, so one value remains.
        for (size_t i = 0; i + 1 < node.inputs.size(); i += 2) {
            emitLane(node.inputs[i]);
            emitLane(node.inputs[i + 1]);
            put(QUELM_TOKEN_MUL);
            if (i != 0)
                put(QUELM_TOKEN_ADD);
        }
        return true;
    case RowOp::Cross:
        // a[i] b[j] - a[j] b[i] for the lane's two components; lanes past them are zero.
        if (node.inputs.size() != 4) {
            pushConstant(type, 0);
            return false;
        }
        emitInputs(node, 2);
        put(QUELM_TOKEN_MUL);
        emitLane(node.inputs[2]);
        emitLane(node.inputs[3]);
        put(QUELM_TOKEN_MUL);
        put(QUELM_TOKEN_SUB);
        return true;
    case RowOp::Cartesian:
        emitCartesian(node);
        return true;
    case RowOp::Lerp:
        // Computes a + (b - a) * t. With a = 2, b = 6 and t = 0.25 the stack goes from 2 6 to 2 4,
        // then 2 1, then 3.
        emitInputs(node, 2);
        put(QUELM_TOKEN_OVER);
        put(QUELM_TOKEN_SUB);
        emitLane(programInput(node, 2));
        put(QUELM_TOKEN_MUL);
        put(QUELM_TOKEN_ADD);
        return true;
    case RowOp::SampleGray:
    case RowOp::SampleColor:
        return emitSample(node);
    default:
        // An opcode without a rule yields a zero of the row's type and its inputs are not emitted.
        if (!programTokenRule(row.kind, rule)) {
            pushConstant(type, 0);
            return false;
        }
        emitInputs(node, rule.arity);
        put(rule.token);
        if (rule.then)
            put(rule.then);
        return true;
    }
}

void FunctionProgramWriter::emitInputGet(uint32_t uid, uint32_t type, uint32_t lane)
{
    // The calls below record uses in the link, so a dry run must stop before them.
    if (m_dry)
        return;
    const uint32_t remapped = m_link.remapUid(uid);
    if (const uint32_t* words = m_link.findBoundInputAndRecordUse(remapped)) {
        // A bound input becomes a constant of the program and needs no slot.
        pushConstant(type, words[lane & 3]);
        return;
    }
    m_link.appendUsedInput(remapped);
    // Value programs load integers with the converting token because they calculate in floats. A
    // seed program keeps the integer's bits and uses the plain load.
    const uint16_t operation = type == 1 ? QUELM_TOKEN_LOAD_BOOL
                               : (m_mode != 0 || !isProgramIntegerType(type)) ? QUELM_TOKEN_LOAD
                                                                          : QUELM_TOKEN_LOAD_INT;
    putSlot(operation, ProgramRefInputSlot, remapped, uint16_t(lane));
}

void FunctionProgramWriter::emitVariableAccess(uint32_t opcode, uint16_t slot, bool write)
{
    const uint16_t operation = write ? QUELM_TOKEN_STORE : QUELM_TOKEN_LOAD;
    // Load and store opcodes of the three classes must be numbered so that the remainder gives the
    // class for both. Class 1 goes through a binding; classes 2 and 3 raise their counters.
    switch ((opcode - RowOp::LoadClass1) % 3) {
    case 0:
        putSlot(operation, ProgramRefBindingSlot, m_dry ? 0 : m_link.addBinding(write ? 1 : 0, slot));
        break;
    case 1:
        putSlot(operation, ProgramRefClass2Slot, slot);
        if (!m_dry)
            m_link.raiseCounter(2, slot);
        break;
    default:
        putSlot(operation, ProgramRefClass3Slot, slot);
        if (!m_dry)
            m_link.raiseCounter(3, slot);
        break;
    }
}

void FunctionProgramWriter::emitVariableRead(LaneNode& node)
{
    const Vuv::ParameterEntry& row = *node.row;
    // Another lane of this row has already taken the snapshot, so the variable itself is not read
    // again.
    const auto known = m_snapshots.find(node.rowIndex);
    if (known != m_snapshots.end()) {
        putSlot(QUELM_TOKEN_LOAD, ProgramRefClass3Slot, known->second[node.lane]);
        return;
    }
    // The first lane read keeps every component, so a later write of the variable does not
    // change what this read returned.
    std::array<uint16_t, 4> temps{};
    const uint32_t c = std::min(Vuv::componentCount(row.valueType), 4u);
    for (uint32_t i = 0; i < c; ++i) {
        emitVariableAccess(row.kind, uint16_t(programData16(row) + i), false);
        temps[i] = uint16_t(freshTemp());
        putSlot(QUELM_TOKEN_STORE, ProgramRefClass3Slot, temps[i]);
        // Each STORE leaves its value on the stack, and only the requested lane may remain. For
        // lane 1 of two, component 0 is stored and dropped while component 1 is stored and kept.
        if (i != node.lane)
            put(QUELM_TOKEN_DROP);
    }
    m_snapshots.emplace(node.rowIndex, temps);
}

void FunctionProgramWriter::emitVariableWrite(LaneNode& node)
{
    const Vuv::ParameterEntry& row = *node.row;
    // The row's store happens once, for all components, when its first lane is emitted. Its other
    // lanes read their slot back.
    if (m_storedRows.contains(node.rowIndex)) {
        emitVariableAccess(row.kind, uint16_t(programData16(row) + node.lane), false);
        return;
    }
    const uint32_t c = std::min(Vuv::componentCount(row.valueType), 4u);
    for (uint32_t i = 0; i < c; ++i) {
        emitLane(programInput(node, i));
        emitVariableAccess(row.kind, uint16_t(programData16(row) + i), true);
        if (i != node.lane)
            put(QUELM_TOKEN_DROP);
    }
    m_storedRows.insert(node.rowIndex);
}

void FunctionProgramWriter::emitSelect(LaneNode& node)
{
    // Inputs after the branch analysis: condition, hoisted nodes, then-head, other-head.
    const size_t n = node.inputs.size();
    emitLane(node.inputs[0]);
    // Hoisted nodes run before the jump, so their temporaries are set whichever arm is taken.
    // Their values are dropped, except for type 0, which leaves none.
    for (size_t k = 1; k + 2 < n; ++k) {
        LaneNode* hoisted = node.inputs[k];
        emitLane(hoisted);
        if (!hoisted || hoisted->row->valueType != 0)
            put(QUELM_TOKEN_DROP);
    }
    const uint32_t branch = ++m_branchCounter;
    // The layout is condition, JUMP_IF to the then part, other part, JUMP to the end, then part.
    // The other part comes first because it is reached by falling through.
    const uint64_t toThen = putJump(QUELM_TOKEN_JUMP_IF);
    enterRegion(Region::Branch, branch);
    emitLane(node.inputs[n - 1]);
    const uint64_t overThen = putJump(QUELM_TOKEN_JUMP);
    // Ends the first arm but keeps the branch open for the second. A loop opened in one arm must
    // not be closed in the other.
    leaveRegion(Region::Branch, branch, true);
    // The overThen jump has just been written, so the current position is the first token of the
    // then part.
    if (!m_dry)
        m_branchTargets.emplace(toThen, position());
    emitLane(node.inputs[n - 2]);
    if (!m_dry)
        m_branchTargets.emplace(overThen, position());
    leaveRegion(Region::Branch, branch, false);
}

void FunctionProgramWriter::emitLoop(LaneNode& node)
{
    const uint32_t row = node.rowIndex;
    // Set by earlier dry runs, for a loop whose lanes would open and close it in different places.
    if (m_wholeLoop[row]) {
        emitWholeLoop(node);
        return;
    }
    // Lane 0 opens the loop and the last lane closes it; the lanes between run inside.
    if (node.lane == 0)
        emitLoopOpening(node);
    else if (m_dry && !loopIsOpen(row))
        markUnsound(row);
    // Each lane adds its body to the same open loop, so the loop's value lanes stay on the stack
    // in lane order.
    emitLane(programLoopBody(node));
    if (node.lane + 1 == Vuv::componentCount(node.row->valueType))
        emitLoopClosing(row);
}

void FunctionProgramWriter::emitLoopOpening(LaneNode& lane0)
{
    // These run once, ahead of the loop, for their effects or temporaries, so the values are
    // dropped.
    for (uint32_t i = 0; i < lane0.loopInitCount; ++i) {
        emitLane(lane0.inputs[i]);
        put(QUELM_TOKEN_DROP);
    }
    put(QUELM_TOKEN_LOOP_OPEN);
    put(lane0.row->value[0]);
    enterRegion(Region::Loop, lane0.rowIndex);
    // The loop returns to this point, after LOOP_OPEN and its operand word, so the initial nodes
    // and the opening are not repeated.
    if (!m_dry)
        m_loopStarts.push_back(position());
    int64_t exit = -1;
    if (lane0.loopHasExit) {
        // The condition stands at the loop start and is evaluated anew on each round, before the
        // body.
        emitLane(lane0.inputs[lane0.loopInitCount]);
        // The exit jump lands on the close token: nothing the condition opened may be open.
        leaveRegion(Region::Loop, lane0.rowIndex, true);
        exit = int64_t(putJump(QUELM_TOKEN_JUMP_IF));
    }
    // An entry is pushed even without an exit, as -1, so that both stacks stay in step and closing
    // pops one from each.
    if (!m_dry)
        m_loopExits.push_back(exit);
}

// In a dry run this only checks that the loop is still open and ends its region. The real run
// takes the innermost loop's start and exit from the stacks.
void FunctionProgramWriter::emitLoopClosing(uint32_t row)
{
    if (m_dry) {
        if (!loopIsOpen(row))
            markUnsound(row);
        else
            leaveRegion(Region::Loop, row, false);
        return;
    }
    if (m_loopStarts.empty()) {
        fail("function program closes a loop it did not open");
        return;
    }
    const uint64_t back = putJump(QUELM_TOKEN_LOOP_BACK);
    m_branchTargets.emplace(back, m_loopStarts.back());
    m_loopStarts.pop_back();
    const int64_t exit = m_loopExits.back();
    m_loopExits.pop_back();
    // The exit lands after the backward jump, on LOOP_CLOSE, so both ways out of the loop pass
    // through that token.
    if (exit != -1)
        m_branchTargets.emplace(uint64_t(exit), position());
    put(QUELM_TOKEN_LOOP_CLOSE);
}

void FunctionProgramWriter::emitWholeLoop(LaneNode& node)
{
    // The whole loop at once, then every lane into a temporary: the loop is one region
    // wherever its lanes are read.
    const uint32_t row = node.rowIndex;
    const uint32_t c = std::min(Vuv::componentCount(node.row->valueType), 4u);
    LaneNode& lane0 = m_lanes.node(row, 0);
    emitLoopOpening(lane0);
    // prepare has built all these lanes, also the unread ones, so every body is available here.
    for (uint32_t i = 0; i < c; ++i)
        emitLane(programLoopBody(m_lanes.node(row, i)));
    emitLoopClosing(row);
    // The last lane is on top of the stack, so lanes are stored backwards: with x y z on it, z
    // goes first, then y, then x.
    for (uint32_t i = c; i-- > 0;) {
        LaneNode& lane = m_lanes.node(row, i);
        lane.temp = int32_t(freshTemp());
        putSlot(QUELM_TOKEN_STORE, ProgramRefClass3Slot, uint32_t(lane.temp));
        put(QUELM_TOKEN_DROP);
    }
    // The loop above has set node.temp as well, since node is one of these lanes. Later reads of
    // any lane are plain loads in emitLane.
    putSlot(QUELM_TOKEN_LOAD, ProgramRefClass3Slot, uint32_t(node.temp));
}

void FunctionProgramWriter::emitSequence(LaneNode& node)
{
    const size_t n = node.inputs.size();
    for (size_t k = 0; k + 1 < n; ++k) {
        LaneNode* before = node.inputs[k];
        // A node with a temporary has run already, and running it again would repeat its effects.
        if (!before || before->temp != -1)
            continue;
        emitLane(before);
        if (before->row->valueType != 0)
            put(QUELM_TOKEN_DROP);
    }
    // The last input gives the sequence its value; without inputs, null makes it zero.
    emitLane(n ? node.inputs[n - 1] : nullptr);
}

void FunctionProgramWriter::emitCartesian(LaneNode& node)
{
    if (node.lane == 0) {
        emitInputs(node, 2);
        put(QUELM_TOKEN_CARTESIAN);
        // The token leaves two results with lane 1 on top. That one moves to extraTemp so that
        // only lane 0 remains, unless the row is the direct output and both must stay.
        if (!node.directOutput) {
            node.extraTemp = int32_t(freshTemp());
            putSlot(QUELM_TOKEN_STORE, ProgramRefClass3Slot, uint32_t(node.extraTemp));
            put(QUELM_TOKEN_DROP);
        }
        return;
    }
    LaneNode& first = m_lanes.node(node.rowIndex, 0);
    // Without a temporary on lane 0, the pair is computed here for the sake of extraTemp, and lane
    // 0's own value is dropped.
    if (first.temp == -1) {
        emitLane(&first);
        put(QUELM_TOKEN_DROP);
    }
    putSlot(QUELM_TOKEN_LOAD, ProgramRefClass3Slot, uint32_t(first.extraTemp));
}

bool FunctionProgramWriter::emitSample(LaneNode& node)
{
    const Vuv::ParameterEntry& row = *node.row;
    const uint32_t sampler = programData16(row);
    // The count is tested first because samplerBound does not check its index.
    if (sampler >= m_link.samplerCount() || !m_link.samplerBound(sampler)) {
        // A sample left as the function's whole result still gives all its lanes.
        const uint32_t lanes = node.directOutput ? Vuv::componentCount(row.valueType) : 1u;
        for (uint32_t i = 0; i < lanes; ++i)
            pushConstant(row.valueType, 0);
        return false;
    }
    const bool colour = (m_link.samplerFlags(sampler) & 1u) != 0;
    const bool gray = !colour;
    // Only lane 0 writes the coordinates and the sample token; the other lanes take their values
    // from what lane 0 kept.
    if (node.lane == 0) {
        emitInputs(node, 2);
        if (!m_dry) {
            // Bit 0 of value[1] moves to bit 8 of the token, and the sampler slot fills the high
            // half.
            const uint32_t operation = QUELM_TOKEN_SAMPLE_GRAY + (colour ? 1u : 0u) + ((row.value[1] & 1u) << 8);
            put(operation | (m_link.samplerSlot(sampler) & 0xFFFFu) << 16);
        }
    }
    if (row.kind == RowOp::SampleGray) {
        if (node.lane != 0) {
            // A gray sample has one value; a wider row reads zero past it.
            pushConstant(row.valueType, 0);
            return false;
        }
        if (colour) {
            // (red + green + blue) / 3
            put(QUELM_TOKEN_DROP);
            // Alpha was on top and is gone, leaving three colours: 0.3, 0.6 and 0.9 add up to 1.8
            // and give 0.6.
            put(QUELM_TOKEN_ADD);
            put(QUELM_TOKEN_ADD);
            put(QUELM_TOKEN_PUSH_WORD);
            put(ProgramOneThirdBits);
            put(QUELM_TOKEN_MUL);
        }
        return true;
    }
    if (node.lane == 0) {
        if (node.directOutput) {
            // (gray, gray, gray, 1), as the lanes of a gray sample read one by one.
            if (gray) {
                put(QUELM_TOKEN_DUP);
                put(QUELM_TOKEN_DUP);
                put(QUELM_TOKEN_PUSH_ONE);
            }
            return true;
        }
        // Keep the further results: the gray value, or alpha, blue and green in that order.
        if (gray)
            put(QUELM_TOKEN_DUP);
        // For a colour image three consecutive temporaries take alpha, blue and green, and red
        // stays as lane 0. extraTemp is the first of them.
        for (int i = 0; i < (gray ? 1 : 3); ++i) {
            const uint32_t t = freshTemp();
            if (i == 0)
                node.extraTemp = int32_t(t);
            putSlot(QUELM_TOKEN_STORE, ProgramRefClass3Slot, t);
            put(QUELM_TOKEN_DROP);
        }
        return true;
    }
    // A gray image has no alpha, so lane 3 is the constant 1 and needs no sample.
    if (gray && node.lane == 3) {
        put(QUELM_TOKEN_PUSH_ONE);
        return false;
    }
    LaneNode& first = m_lanes.node(node.rowIndex, 0);
    if (first.temp == -1) {
        emitLane(&first);
        // Lanes 0 to 2 of a gray image are the same value, so the one just emitted for lane 0
        // already is the result.
        if (gray)
            return true;
        put(QUELM_TOKEN_DROP);
    }
    // Counts back through the order of storing: green is extraTemp + 2, blue + 1 and alpha + 0.
    // Gray has the single temporary.
    putSlot(QUELM_TOKEN_LOAD, ProgramRefClass3Slot, uint32_t(first.extraTemp + (gray ? 0 : int32_t(3 - node.lane))));
    return true;
}

bool FunctionProgramWriter::resolveJumps(PieceWriter& writer)
{
    Piece& piece = *writer.piece();
    auto& refs = piece.refs;
    // Taken only now that the program is written, since a growing buffer could move its bytes.
    uint8_t* bytes = piece.store->bytes() + piece.start;
    for (size_t i = 0; i < refs.size();) {
        if (refs[i].kind != ProgramRefJump) {
            ++i;
            continue;
        }
        const auto target = m_branchTargets.find(refs[i].value);
        if (target == m_branchTargets.end()) {
            fail("function program jump without a target");
            return false;
        }
        // Distances count words from the one after the jump. A jump at byte 40 to byte 60 gets 20
        // / 4 - 1 = 4; one from 60 back to 40 gets -6.
        const int64_t distance = (int64_t(target->second) - int64_t(refs[i].value)) / 4 - 1;
        if (distance < INT16_MIN || distance > INT16_MAX) {
            fail("function program jump beyond 32767 words");
            return false;
        }
        const uint16_t operand = uint16_t(int16_t(distance));
        // The operand is stored low byte first, over the placeholder that putSlot wrote.
        bytes[refs[i].offset] = uint8_t(operand);
        bytes[refs[i].offset + 1] = uint8_t(operand >> 8);
        // Each resolved reference is replaced by the last one, which is examined next.
        refs[i] = refs.back();
        refs.pop_back();
    }
    return true;
}

void FunctionProgramWriter::fail(std::string error)
{
    // The first error is kept, as later ones may only follow from it.
    if (!m_failed)
        m_error = std::move(error);
    m_failed = true;
}

// --- Regions of the dry run --------------------------------------------------------------

void FunctionProgramWriter::enterRegion(Region kind, uint32_t id)
{
    if (m_dry)
        m_regions.push_back({kind, id});
}

// Ends the innermost region of this kind and id. With Loop 5, Branch 2 and Loop 7 open, ending
// Branch 2 marks loop 7 and leaves Loop 5, plus Branch 2 itself if keep is set.
void FunctionProgramWriter::leaveRegion(Region kind, uint32_t id, bool keep)
{
    if (!m_dry)
        return;
    size_t at = m_regions.size();
    while (at-- > 0)
        if (m_regions[at].kind == kind && m_regions[at].id == id)
            break;
    // The search counts down past 0 when nothing matches, which wraps at to this value; there is
    // then no region to end.
    if (at == size_t(-1))
        return;
    // Whatever was opened inside and is still open straddles this region's end (and a loop
    // ending there straddles it as well).
    for (size_t i = at + 1; i < m_regions.size(); ++i) {
        if (m_regions[i].kind == Region::Loop)
            markUnsound(m_regions[i].id);
        if (kind == Region::Loop)
            markUnsound(id);
    }
    m_regions.resize(keep ? at + 1 : at);
}

bool FunctionProgramWriter::loopIsOpen(uint32_t row) const
{
    return std::any_of(m_regions.begin(), m_regions.end(),
                       [&](const OpenRegion& r) { return r.kind == Region::Loop && r.id == row; });
}

void FunctionProgramWriter::markUnsound(uint32_t row)
{
    // Takes effect with the next run: this run goes on with the layout it started with.
    if (m_wholeLoop[row])
        return;
    // A row may be listed more than once in a run, which is harmless because writeFunction only
    // sets its flag.
    m_unsoundLoops.push_back(row);
}

} // namespace Dyx::Linker::Detail
