/*
 * Replays a register allocation on paper: a map from place to the index of the operation whose
 * value it holds is carried through the emission order. The constructor merges moves and
 * operations into one list of steps. walk then applies each move, checks each operation's operands
 * against the map before recording its result, and calls itself for loop bodies. Problems are
 * collected as text in a set, so a body walked several times reports the same one once.
 */
#include "tests/linker/support/NeonCodeCheck.h"

#include "linker/dyncl/neon/NeonOperationFlags.h"
#include "linker/dyncl/neon/NeonRegisterAllocator.h"
#include "linker/dyncl/sse/SseOperationFlags.h"

#include <map>
#include <set>

namespace LinkerTest {

namespace NeonDyn = Dyx::Linker::Detail::DynCl;

namespace {

// Stands for a content that is no operation's value, so an operand expected in such a place is
// reported.
constexpr uint32_t neonCheckClobbered = 0xFFFFFFFE;

using NeonPlaces = std::map<uint32_t, uint32_t>; // pool entry -> value held

// One step of the emission order: a move record (move != nullptr) or an operation.
struct NeonStep {
    // Null for an operation. For a move, op is the index of the operation it comes before.
    const NeonDyn::MoveRecord* move = nullptr;
    uint32_t op = 0;
};

// Keeps what both sides agree on: {3: 7, 5: 9} and {3: 7, 5: 2} give {3: 7}. A missing entry means
// unknown, so a meet can only shrink the map.
NeonPlaces neonMeet(const NeonPlaces& a, const NeonPlaces& b)
{
    NeonPlaces out;
    for (const auto& [entry, value] : a) {
        const auto found = b.find(entry);
        if (found != b.end() && found->second == value)
            out.emplace(entry, value);
    }
    return out;
}

class NeonContentsWalk
{
public:
    NeonContentsWalk(const std::vector<NeonDyn::Operation>& ops, const std::vector<NeonDyn::MoveRecord>& moves) : m_ops(ops)
    {
        std::size_t m = 0;
        for (uint32_t i = 0; i < ops.size(); ++i) {
            // The cursor only moves forward, so moves must be sorted by before. Moves ahead of a
            // NoCode operation still become steps.
            for (; m < moves.size() && moves[m].before == i; ++m)
                m_steps.push_back({&moves[m], i});
            if (!(ops[i].flags & NeonDyn::RecordFlag::NoCode))
                m_steps.push_back({nullptr, i});
        }
    }

    std::vector<std::string> run()
    {
        NeonPlaces places;
        walk(0, m_steps.size(), places);
        return {m_problems.begin(), m_problems.end()};
    }

private:
    // The step that closes the loop opened at step begin.
    std::size_t loopEnd(std::size_t begin) const
    {
        const uint32_t id = m_ops[m_steps[begin].op].immediate;
        for (std::size_t s = begin + 1; s < m_steps.size(); ++s) {
            const NeonDyn::Operation& op = m_ops[m_steps[s].op];
            // A move placed before the LoopEnd carries that operation's index too; without the
            // move test it would match and end the body too early.
            if (!m_steps[s].move && op.code() == NeonDyn::OpCode::LoopEnd && op.immediate == id)
                return s;
        }
        return m_steps.size();
    }

    void problem(uint32_t op, const std::string& what)
    {
        m_problems.insert("operation " + std::to_string(op) + " (code " + std::to_string(m_ops[op].opcode) + "): " + what);
    }

    void walk(std::size_t from, std::size_t to, NeonPlaces& places)
    {
        for (std::size_t s = from; s < to; ++s) {
            const NeonStep& step = m_steps[s];
            if (step.move) {
                applyMove(*step.move, places);
                continue;
            }
            const NeonDyn::Operation& op = m_ops[step.op];
            if (op.code() == NeonDyn::OpCode::LoopBegin) {
                const std::size_t end = loopEnd(s);
                if (end == m_steps.size()) {
                    problem(step.op, "loop without end");
                    return;
                }
                // The body runs from the meet of the entry and the back edge, until stable.
                NeonPlaces entry = places;
                std::vector<NeonPlaces> exits;
                for (int pass = 0; pass < 8; ++pass) {
                    NeonPlaces body = entry;
                    // Breaks noted in the previous pass started from an entry that has since
                    // shrunk, so each pass collects its own.
                    m_exits[op.immediate].clear();
                    walk(s + 1, end, body);
                    exits = m_exits[op.immediate];
                    const NeonPlaces next = neonMeet(entry, body);
                    if (next == entry)
                        break;
                    entry = next;
                }
                // Code after the loop is reached through breaks alone. Without one, nothing is
                // known there.
                places = exits.empty() ? NeonPlaces{} : exits.front();
                for (const NeonPlaces& e : exits)
                    places = neonMeet(places, e);
                // The loop's increment then steps over the LoopEnd itself.
                s = end;
                continue;
            }
            applyOperation(step.op, places);
        }
    }

    static void applyMove(const NeonDyn::MoveRecord& move, NeonPlaces& places)
    {
        // Without a source place the record names the value itself. An unknown source only marks
        // the destination; the report comes when an operation reads it.
        if (move.from == NeonDyn::noOperation) {
            places[move.to] = move.value;
            return;
        }
        const auto found = places.find(move.from);
        places[move.to] = found == places.end() ? neonCheckClobbered : found->second;
    }

    void applyOperation(uint32_t index, NeonPlaces& places)
    {
        const NeonDyn::Operation& op = m_ops[index];
        const uint32_t flags = NeonDyn::neonOperationFlags(op.code());
        // Operands are checked before the result is recorded, since the result may take over a
        // source's register.
        for (uint32_t k = 0; k < 3; ++k) {
            if (!(flags & (NeonDyn::OpFlag::ReadsOperand0 << k)) || op.operand[k] == NeonDyn::noOperation)
                continue;
            const auto found = places.find(op.sourceRegister[k]);
            if (op.sourceRegister[k] >= NeonDyn::neonRegisterCount)
                problem(index, "operand " + std::to_string(k) + " not in a register");
            else if (found == places.end() || found->second != op.operand[k])
                problem(index, "operand " + std::to_string(k) + " (value " + std::to_string(op.operand[k]) +
                                   ") not in register " + std::to_string(op.sourceRegister[k]));
        }
        const uint32_t d = op.destRegister;
        const auto& src = op.sourceRegister;
        // The result may share the mask's register, and with equal value operands there is nothing
        // to lose.
        if (op.code() == NeonDyn::OpCode::Select && src[1] != src[2] && d != src[0] && (d == src[1] || d == src[2]))
            problem(index, "select result over a value operand");
        if (op.code() == NeonDyn::OpCode::Shuffle && NeonDyn::neonShuffleOverwritesSource(op.immediate) && d == src[0])
            problem(index, "shuffle result over its source");
        if (op.code() == NeonDyn::OpCode::MoveLane0 && d == src[1] && src[1] != src[0])
            problem(index, "lane move result over operand 1");
        if (op.code() == NeonDyn::OpCode::Shl && src[1] != d)
            places[src[1]] = neonCheckClobbered; // the broadcast count
        // Filed under the loop's id, so a break out of an outer loop from inside an inner one
        // reaches the right exits.
        if (op.code() == NeonDyn::OpCode::BreakIfNonZero)
            m_exits[op.immediate].push_back(places);
        if ((flags & NeonDyn::OpFlag::DefinesValue) && d < NeonDyn::neonRegisterCount)
            places[d] = index;
    }

    // Held by reference, while the steps point into the caller's moves: both vectors must outlive
    // the walk.
    const std::vector<NeonDyn::Operation>& m_ops;
    std::vector<NeonStep> m_steps;
    std::map<uint32_t, std::vector<NeonPlaces>> m_exits;
    std::set<std::string> m_problems;
};

} // namespace

std::vector<std::string> neonAllocationProblems(const std::vector<NeonDyn::Operation>& ops, const std::vector<NeonDyn::MoveRecord>& moves)
{
    return NeonContentsWalk(ops, moves).run();
}

} // namespace LinkerTest
