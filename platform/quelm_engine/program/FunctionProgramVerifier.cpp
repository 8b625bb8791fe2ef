/*
 * Proves a function program sound in a single forward pass, so that the runner can execute it
 * without checks of its own. For each word the pass first settles any jumps that land there, then
 * requires the word to be reachable, and then applies the token's effect on the stack depth,
 * targets and loops. Along the way it gathers the maximum depth, slot and sampler counts, seed
 * boundary and loop shapes that the runner depends on.
 */
#include "platform/quelm_engine/program/FunctionProgram.h"
#include "platform/quelm_engine/program/ProgramTokenTable.h"

#include <algorithm>
#include <map>

namespace Vornik::QuelmCpu {

namespace {

// Programs the linker writes stay far below this; deeper ones are refused.
constexpr uint32_t programStackLimit = 4096;

std::string atWord(uint32_t p, const std::string& what)
{
    return "function program word " + std::to_string(p) + ": " + what;
}

} // namespace

// One linear pass over the tokens, tracking the stack depth of every position. Forward
// jumps record the depth and loop level their target must have; loops record the depth
// at their start and the number of values one iteration leaves.
class FunctionProgramVerifier {
public:
    explicit FunctionProgramVerifier(std::span<const uint32_t> words) : m_words(words) {}

    std::optional<FunctionProgram> run(std::string& error);

private:
    // What a jump promises about its landing word: the stack depth and the number of open loops
    // there.
    struct Target {
        uint32_t depth;
        uint32_t level;
    };
    // A loop whose close has not been reached. backAt is -1 until its back jump is seen, and width
    // has a meaning only after that.
    struct OpenLoop {
        uint32_t openAt;
        uint32_t start;
        uint32_t base;
        int64_t backAt = -1;
        uint32_t width = 0;
    };

    bool fail(uint32_t p, const std::string& what, std::string& error)
    {
        error = atWord(p, what);
        return false;
    }
    bool mergeTarget(uint32_t p, std::string& error);
    bool addTarget(uint32_t p, int64_t target, std::string& error);
    bool step(uint32_t& p, bool& ended, std::string& error);

    std::span<const uint32_t> m_words;
    FunctionProgram m_program;
    // Jump targets still ahead of the pass, keyed by word index. Each is erased when the pass
    // arrives, so one left at the end token was never landed on.
    std::map<uint32_t, Target> m_targets;
    std::vector<OpenLoop> m_open;
    uint32_t m_depth = 0;
    // False after an unconditional jump, until a recorded target makes the code reachable again.
    bool m_reachable = true;
};

bool FunctionProgramVerifier::mergeTarget(uint32_t p, std::string& error)
{
    const auto it = m_targets.find(p);
    if (it == m_targets.end()) {
        return true;
    }
    const Target target = it->second;
    m_targets.erase(it);
    if (target.level != m_open.size()) {
        return fail(p, "a jump enters or leaves a loop", error);
    }
    // The exit of a loop lands on its close token with the loop's start depth.
    const bool loopExit = !m_open.empty() && m_open.back().backAt >= 0 && p == m_open.back().backAt + 1
        && target.depth == m_open.back().base;
    // The exit carries fewer values than the fall-through from the back jump, which is allowed
    // because the runner's close restores the missing ones. The depth of the fall-through is kept.
    if (loopExit) {
        return true;
    }
    // After an unconditional jump nothing falls through to this word, so the depth comes from the
    // jump that lands here.
    if (!m_reachable) {
        m_depth = target.depth;
        m_reachable = true;
    } else if (target.depth != m_depth) {
        return fail(p, "paths meet with different stack depths", error);
    }
    return true;
}

bool FunctionProgramVerifier::addTarget(uint32_t p, int64_t target, std::string& error)
{
    // Only forward jumps pass, since a single pass could not check a target behind it. A distance
    // of -1 would land on the jump itself and is refused, while 0 lands on the next word.
    if (target <= p || target >= static_cast<int64_t>(m_words.size())) {
        return fail(p, "jump target outside the program", error);
    }
    // The depth already has the jump's own pops taken off, so a conditional jump records the stack
    // without its condition.
    const Target entry{m_depth, static_cast<uint32_t>(m_open.size())};
    const auto [it, inserted] = m_targets.emplace(static_cast<uint32_t>(target), entry);
    if (!inserted && (it->second.depth != entry.depth || it->second.level != entry.level)) {
        // Both must agree; an exit and a fall-through of a loop are told apart at the close.
        return fail(p, "jumps to one target with different stack depths", error);
    }
    return true;
}

bool FunctionProgramVerifier::step(uint32_t& p, bool& ended, std::string& error)
{
    const uint32_t word = m_words[p];
    const TokenWord t(word);
    // A number beyond the table is never used for a lookup.
    const TokenInfo info = t.token < programTokenCount ? programTokenInfo(t.token) : TokenInfo{};
    if (info.form == TokenForm::Unknown) {
        return fail(p, "unknown token " + std::to_string(word), error);
    }
    const bool operandForm = info.form == TokenForm::Slot || info.form == TokenForm::Sampler
        || info.form == TokenForm::Jump || info.form == TokenForm::JumpIf || info.form == TokenForm::LoopBack;
    const uint32_t allowedFlags = info.form == TokenForm::Sampler ? QUELM_TOKEN_SAMPLE_BILINEAR >> 8 : 0u;
    // Stray bits are refused: a plain token must have an empty operand, and only sampling tokens
    // may carry a flag.
    if ((t.flags & ~allowedFlags) != 0 || (!operandForm && t.operand != 0)) {
        return fail(p, "malformed token " + std::to_string(word), error);
    }
    // This has to come before the unsigned subtraction below, which would wrap to a huge depth.
    if (m_depth < info.pops) {
        return fail(p, "stack underflow", error);
    }
    m_depth = m_depth - info.pops + info.pushes;
    if (m_depth > programStackLimit) {
        return fail(p, "stack deeper than " + std::to_string(programStackLimit), error);
    }
    // The runner sizes its stack from this maximum, so every depth a token can produce must pass
    // through here.
    m_program.m_maxDepth = std::max(m_program.m_maxDepth, m_depth);
    // Data words of PushWord and LoopOpen.
    const uint32_t size = info.form == TokenForm::PushWord || info.form == TokenForm::LoopOpen ? 2 : 1;
    if (p + size > m_words.size()) {
        return fail(p, "the token's data word is missing", error);
    }

    switch (info.form) {
    case TokenForm::Slot:
        // Operand 4 needs a block of 5 slots.
        m_program.m_slotsNeeded = std::max(m_program.m_slotsNeeded, t.operand + 1);
        break;
    case TokenForm::Sampler:
        m_program.m_samplersNeeded = std::max(m_program.m_samplersNeeded, t.operand + 1);
        break;
    case TokenForm::Jump:
        if (!addTarget(p, int64_t(p) + 1 + t.distance(), error)) {
            return false;
        }
        m_reachable = false;
        break;
    case TokenForm::JumpIf:
        if (!addTarget(p, int64_t(p) + 1 + t.distance(), error)) {
            return false;
        }
        break;
    case TokenForm::SeedEnd:
        if (!m_open.empty()) {
            return fail(p, "a seed segment ends inside a loop", error);
        }
        // The position only grows, so the last seed segment sets the boundary and everything
        // before it counts as seed code.
        m_program.m_seedEnd = p + 1;
        break;
    case TokenForm::LoopOpen:
        m_open.push_back({p, p + 2, m_depth});
        break;
    case TokenForm::LoopBack: {
        // A loop has one back jump, and it must land exactly on the first word of the body.
        if (m_open.empty() || m_open.back().backAt >= 0
            || int64_t(p) + 1 + t.distance() != m_open.back().start) {
            return fail(p, "back jump to no open loop start", error);
        }
        OpenLoop& loop = m_open.back();
        // Fewer values than at the start would make the unsigned width wrap. A loop opened at
        // depth 2 that reaches its back jump at depth 3 has width 1.
        if (m_depth < loop.base) {
            return fail(p, "a loop body consumes values from before the loop", error);
        }
        loop.backAt = p;
        loop.width = m_depth - loop.base;
        break;
    }
    case TokenForm::LoopClose: {
        // The close must directly follow the back jump, because mergeTarget recognizes a loop exit
        // by that position.
        if (m_open.empty() || m_open.back().backAt != int64_t(p) - 1) {
            return fail(p, "loop close without its back jump", error);
        }
        const OpenLoop loop = m_open.back();
        m_open.pop_back();
        m_program.m_loops.push_back({loop.openAt, loop.width});
        // Both ways out, limit and exit condition, leave this depth once closeLoop has run.
        m_depth = loop.base + loop.width;
        break;
    }
    case TokenForm::End:
        if (!m_open.empty()) {
            return fail(p, "the program ends inside a loop", error);
        }
        // The pass steps over data words, so a jump into one stays in the map and is caught here,
        // as is a jump past the end token.
        if (!m_targets.empty()) {
            return fail(m_targets.begin()->first, "jump target not on a token before the end", error);
        }
        // Words after the end token are not examined and do not belong to the program.
        m_program.m_length = p + 1;
        ended = true;
        break;
    default:
        break;
    }
    p += size;
    return true;
}

std::optional<FunctionProgram> FunctionProgramVerifier::run(std::string& error)
{
    m_program.m_words = m_words;
    uint32_t p = 0;
    bool ended = false;
    while (!ended) {
        if (p >= m_words.size()) {
            error = "function program without an end token";
            return std::nullopt;
        }
        // Landing jumps come first, since they can make this word reachable and set the depth that
        // step starts from.
        if (!mergeTarget(p, error)) {
            return std::nullopt;
        }
        if (!m_reachable) {
            error = atWord(p, "unreachable token");
            return std::nullopt;
        }
        if (!step(p, ended, error)) {
            return std::nullopt;
        }
    }
    // Loops are recorded as they close, inner before outer: an outer loop at word 4 and an inner
    // one at 10 arrive as 10, 4. The runner's binary search needs 4, 10.
    std::sort(m_program.m_loops.begin(), m_program.m_loops.end(),
              [](const auto& a, const auto& b) { return a.openAt < b.openAt; });
    return m_program;
}

std::optional<FunctionProgram> FunctionProgram::verify(std::span<const uint32_t> words, std::string& error)
{
    return FunctionProgramVerifier(words).run(error);
}

} // namespace Vornik::QuelmCpu
