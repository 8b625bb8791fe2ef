/*
 * Interprets a verified function program word by word over a stack of 32-bit words that hold
 * floats, integers or masks. The run first checks the environment against what the verifier
 * recorded, then dispatches each token until the end token hands over the stack and the seed.
 * Because the verifier has proved depths, jumps and loop shapes, the stack and the program counter
 * are not checked again here. Loops keep a frame each, so that leaving one always yields the same
 * number of values.
 */
#include "platform/quelm_engine/program/FastMath.h"
#include "platform/quelm_engine/program/FunctionProgram.h"
#include "platform/quelm_engine/program/ProgramTokenTable.h"
#include "quelm/QuelmBuiltinConstants.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Vornik::QuelmCpu {

// Runs a verified program. A main function computes with floats only (integers arrive
// converted); seed segments keep integers, so their additions, subtractions,
// multiplications and negations are 32-bit wrapping integer operations. Tokens with a
// cook-time fold counterpart compute what the fold computes (division and modulo by zero
// give 0; ln, exp, 2^x, log2 and pow are the fast approximations; comparisons with NaN are
// false except "not equal"); sine, cosine, tangent and atan2 are the C library's in single
// precision.
class FunctionProgramRunner {
public:
    // The stack is allocated once from the verified maximum depth and does not grow. Program and
    // environment are held by reference and must outlive the runner.
    FunctionProgramRunner(const FunctionProgram& program, ProgramEnvironment& env)
        : m_program(program), m_env(env), m_stack(program.m_maxDepth + 1)
    {
    }

    bool run(ProgramResult& result, std::string& error);

private:
    // One open loop: base is the stack height when it opened, start the word index of the body's
    // first token, count the back jumps reached so far, and width the number of values the loop
    // leaves. The saved values count only once hasSaved is set.
    struct Frame {
        uint32_t base;
        uint32_t limit;
        uint32_t count;
        uint32_t width;
        uint32_t start;
        bool hasSaved;
        std::vector<uint32_t> saved;  // the values the last completed iteration left
    };

    static float asFloat(uint32_t w) { return std::bit_cast<float>(w); }
    static uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }
    static uint32_t mask(bool b) { return b ? 0xFFFFFFFFu : 0u; }

    // No underflow check: this relies on the verifier having refused programs that pop too much.
    uint32_t pop() { return m_stack[--m_sp]; }
    float popFloat() { return asFloat(pop()); }
    void push(uint32_t w) { m_stack[m_sp++] = w; }
    void pushFloat(float f) { push(bitsOf(f)); }

    bool binary(uint32_t token, bool seedPart);
    bool unary(uint32_t token, bool seedPart);
    void initRandom();
    float random(float x);
    void sample(const TokenWord& t);
    void closeLoop();

    const FunctionProgram& m_program;
    ProgramEnvironment& m_env;
    std::vector<uint32_t> m_stack;
    uint32_t m_sp = 0;
    std::vector<Frame> m_frames;
    // Starts as the inherited seed and stays so when the program has no seed segment; otherwise
    // the segments add up here.
    uint32_t m_seed = 0;
    bool m_seedWritten = false;
    // Stays 0 until a RANDOM_INIT token derives it from the seed, so that token has to run after
    // the seed segments and before the first draw.
    uint32_t m_randomState = 0;
};

// The right operand is on top, so b is popped before a. False means the token has no case here;
// the operands are gone by then, and the caller ends the run.
bool FunctionProgramRunner::binary(uint32_t token, bool seedPart)
{
    // Operands of a seed segment are integers whose bits must not be read as floats. Unsigned
    // arithmetic wraps: 0xFFFFFFFF + 2 gives 1.
    if (seedPart && (token == QUELM_TOKEN_ADD || token == QUELM_TOKEN_SUB || token == QUELM_TOKEN_MUL)) {
        const uint32_t b = pop(), a = pop();
        push(token == QUELM_TOKEN_ADD ? a + b : token == QUELM_TOKEN_SUB ? a - b : a * b);
        return true;
    }
    // Masks are combined as raw bits, without a detour through float, where an all-ones mask would
    // be a NaN.
    if (token == QUELM_TOKEN_AND || token == QUELM_TOKEN_OR) {
        const uint32_t b = pop(), a = pop();
        push(token == QUELM_TOKEN_AND ? (a & b) : (a | b));
        return true;
    }
    const float b = popFloat(), a = popFloat();
    switch (token) {
    case QUELM_TOKEN_ADD: pushFloat(a + b); break;
    case QUELM_TOKEN_SUB: pushFloat(a - b); break;
    case QUELM_TOKEN_MUL: pushFloat(a * b); break;
    case QUELM_TOKEN_DIV: pushFloat(b == 0.0f ? 0.0f : a / b); break;
    // Rounding the quotient down gives the result the sign of b: -1 modulo 3 is -1 - (-1 * 3) = 2.
    case QUELM_TOKEN_MOD: pushFloat(b == 0.0f ? 0.0f : a - std::floor(a / b) * b); break;
    // When either operand is NaN the comparison is false and b, the top of the stack, is taken;
    // the maximum behaves alike.
    case QUELM_TOKEN_MIN: pushFloat(b > a ? a : b); break;
    case QUELM_TOKEN_MAX: pushFloat(a > b ? a : b); break;
    case QUELM_TOKEN_LESS: push(mask(a < b)); break;
    case QUELM_TOKEN_GREATER: push(mask(a > b)); break;
    case QUELM_TOKEN_EQUAL: push(mask(a == b)); break;
    case QUELM_TOKEN_NOT_EQUAL: push(mask(a != b)); break;
    case QUELM_TOKEN_ATAN2: pushFloat(std::atan2(b, a)); break;  // b is y (lane 1), a is x
    case QUELM_TOKEN_POW: pushFloat(fastPow(a, b)); break;
    default: return false;
    }
    return true;
}

bool FunctionProgramRunner::unary(uint32_t token, bool seedPart)
{
    if (token == QUELM_TOKEN_NOT) {
        push(~pop());
        return true;
    }
    // Two's complement negation: 5 becomes 0xFFFFFFFB.
    if (token == QUELM_TOKEN_NEG && seedPart) {
        push(0u - pop());
        return true;
    }
    const float a = popFloat();
    switch (token) {
    case QUELM_TOKEN_NEG: pushFloat(a * -1.0f); break;
    case QUELM_TOKEN_ABS: push(bitsOf(a) & 0x7FFFFFFFu); break;
    case QUELM_TOKEN_FLOOR: pushFloat(std::floor(a)); break;
    case QUELM_TOKEN_CEIL: pushFloat(std::ceil(a)); break;
    case QUELM_TOKEN_COS: pushFloat(std::cos(a)); break;
    case QUELM_TOKEN_SIN: pushFloat(std::sin(a)); break;
    case QUELM_TOKEN_TAN: pushFloat(std::tan(a)); break;
    // Negative input gives 0 instead of NaN, while a NaN fails the comparison and passes through
    // the root.
    case QUELM_TOKEN_SQRT: pushFloat(a < 0.0f ? 0.0f : std::sqrt(a)); break;
    case QUELM_TOKEN_LN: pushFloat(fastLog(a)); break;
    case QUELM_TOKEN_EXP: pushFloat(fastExp(a)); break;
    case QUELM_TOKEN_EXP2: pushFloat(fastExp2(a)); break;
    case QUELM_TOKEN_LOG2: pushFloat(fastLog2(a)); break;
    case QUELM_TOKEN_RANDOM: pushFloat(random(a)); break;
    default: return false;
    }
    return true;
}

// The random state starts from the seed; pixel functions (purpose 1) mix in the pixel
// position, input 8, with Jenkins' one-at-a-time hash.
void FunctionProgramRunner::initRandom()
{
    uint32_t h = m_seed;
    if (m_env.purpose == 1) {
        // Each position word is added after a mixing round, so the seed is stirred before the
        // first word and the round after the loop stirs in the second. The caller has already
        // checked that slots 8 and 9 exist.
        for (uint32_t word : {m_env.slots[8], m_env.slots[9]}) {
            h += h << 10;
            h ^= h >> 6;
            h += word;
        }
        h += h << 10;
        h ^= h >> 6;
        h += h << 3;
        h ^= h >> 11;
        h += h << 15;
    }
    m_randomState = h;
}

float FunctionProgramRunner::random(float x)
{
    // One step of a linear congruential generator, wrapping at 32 bits, with a multiplier and
    // increment chosen by purpose.
    const uint32_t t = m_randomState * quelmGeneratorConstants[m_env.purpose][0] + quelmGeneratorConstants[m_env.purpose][1];
    m_randomState = t;
    float u;
    if (m_env.purpose != 0) {
        // Bits 1 to 23 of t become the mantissa of a float in [1, 2), and subtracting 1 gives [0,
        // 1). For t = 0x00800000 the float is 0x3FC00000 = 1.5, so u = 0.5.
        u = asFloat(((t << 8) >> 9) | 0x3F800000u) - 1.0f;
    } else {
        // Purpose 0 scales the low 24 bits directly, one bit more than the mantissa route; a float
        // holds such an integer exactly.
        u = static_cast<float>(static_cast<int32_t>((t << 8) >> 8)) * asFloat(0x33800000u);
    }
    return u * x;
}

void FunctionProgramRunner::sample(const TokenWord& t)
{
    const float v = popFloat(), u = popFloat();
    const SampledTexture& texture = m_env.samplers[t.operand];
    // The flags are tested with the filtering bit moved down by 8, because they hold the upper
    // byte of the token's low half.
    const bool bilinear = (t.flags & (QUELM_TOKEN_SAMPLE_BILINEAR >> 8)) != 0;
    const std::array<float, 4> texel = sampleTexture(texture, u, v, bilinear);
    if (t.token == QUELM_TOKEN_SAMPLE_GRAY) {
        // A colour texture read as one value: the mean of red, green and blue.
        pushFloat(texture.color ? (texel[0] + (texel[2] + texel[1])) * asFloat(0x3EAAAAABu) : texel[0]);
        return;
    }
    if (texture.color) {
        for (float c : texel) {
            pushFloat(c);
        }
    } else {
        // A gray texture read as a colour: (gray, gray, gray, 1).
        pushFloat(texel[0]);
        pushFloat(texel[0]);
        pushFloat(texel[0]);
        pushFloat(1.0f);
    }
}

// At the close the stack holds the values of the last iteration: left in place when the
// limit ended the loop, restored when the exit condition did (zeros when no iteration
// completed).
void FunctionProgramRunner::closeLoop()
{
    Frame& frame = m_frames.back();
    // A loop ended by its limit arrives with its values still above base. One of width 0 also
    // matches this test, and then nothing is pushed.
    if (m_sp == frame.base) {
        for (uint32_t i = 0; i < frame.width; ++i) {
            push(frame.hasSaved ? frame.saved[i] : 0u);
        }
    }
    m_frames.pop_back();
}

bool FunctionProgramRunner::run(ProgramResult& result, std::string& error)
{
    // These checks cover every slot and sampler operand in the program, which is why the token
    // cases index without looking.
    if (m_env.slots.size() < m_program.m_slotsNeeded) {
        error = "function program reads slot " + std::to_string(m_program.m_slotsNeeded - 1) + " outside the slot block";
        return false;
    }
    if (m_env.samplers.size() < m_program.m_samplersNeeded) {
        error = "function program reads sampler " + std::to_string(m_program.m_samplersNeeded - 1) + " that is not bound";
        return false;
    }
    // The purpose indexes the generator constants, so it must be in range even if the program
    // draws no random number.
    if (m_env.purpose >= QUELM_GENERATOR_COUNT) {
        error = "function program purpose " + std::to_string(m_env.purpose) + " has no random generator";
        return false;
    }
    const std::span<const uint32_t> words = m_program.m_words;
    m_seed = m_env.seed;
    uint32_t p = 0;
    for (;;) {
        const TokenWord t(words[p]);
        const bool seedPart = p < m_program.m_seedEnd;
        uint32_t next = p + 1;
        switch (t.token) {
        case QUELM_TOKEN_END:
            // Everything left on the stack is a result. The result is written only here, so a
            // failed run leaves it as it was, though slots may already have been stored to.
            result.values.assign(m_stack.begin(), m_stack.begin() + m_sp);
            result.seed = m_seed;
            return true;
        case QUELM_TOKEN_PUSH_WORD: push(words[p + 1]); next = p + 2; break;
        case QUELM_TOKEN_DROP: --m_sp; break;
        case QUELM_TOKEN_DUP: push(m_stack[m_sp - 1]); break;
        case QUELM_TOKEN_OVER: push(m_stack[m_sp - 2]); break;
        case QUELM_TOKEN_LOAD: push(m_env.slots[t.operand]); break;
        case QUELM_TOKEN_STORE: m_env.slots[t.operand] = m_stack[m_sp - 1]; break;
        case QUELM_TOKEN_LOAD_INT: pushFloat(static_cast<float>(static_cast<int32_t>(m_env.slots[t.operand]))); break;
        // Any nonzero input becomes all ones because AND and OR work bitwise: raw inputs 1 and 2
        // would combine to 0.
        case QUELM_TOKEN_LOAD_BOOL: push(mask(m_env.slots[t.operand] != 0)); break;
        case QUELM_TOKEN_PUSH_ZERO: push(0); break;
        case QUELM_TOKEN_PUSH_ONE: pushFloat(1.0f); break;
        case QUELM_TOKEN_CARTESIAN: {
            const float angle = popFloat(), length = popFloat();
            pushFloat(std::cos(angle) * length);
            pushFloat(std::sin(angle) * length);
            break;
        }
        // The distance counts from the following word: a jump at word 10 with distance 3 continues
        // at word 14.
        case QUELM_TOKEN_JUMP: next = p + 1 + t.distance(); break;
        case QUELM_TOKEN_JUMP_IF:
            if (pop() != 0) {
                next = p + 1 + t.distance();
            }
            break;
        case QUELM_TOKEN_RANDOM_INIT:
            // No token names slots 8 and 9 for this use, so the verified slot count does not cover
            // them.
            if (m_env.purpose == 1 && m_env.slots.size() < 10) {
                error = "function program of a pixel function without the pixel position (slots 8 and 9)";
                return false;
            }
            initRandom();
            break;
        case QUELM_TOKEN_SEED_INHERIT:
        case QUELM_TOKEN_SEED_REPLACE: {
            // The first segment starts a new seed; an inheriting one adds the node's seed.
            if (!m_seedWritten) {
                m_seed = 0;
                m_seedWritten = true;
            }
            // With an inherited seed of 7, an inheriting segment that leaves 5 gives 12; a
            // replacing segment that leaves 3 then brings it to 15.
            m_seed += pop() + (t.token == QUELM_TOKEN_SEED_INHERIT ? m_env.seed : 0u);
            break;
        }
        case QUELM_TOKEN_SAMPLE_GRAY:
        case QUELM_TOKEN_SAMPLE_COLOR: sample(t); break;
        case QUELM_TOKEN_LOOP_OPEN: {
            // The loops are sorted by openAt and the verifier records each one, so the search hits
            // the entry for p exactly and needs no end check.
            const auto shape = std::lower_bound(m_program.m_loops.begin(), m_program.m_loops.end(), p,
                                                [](const auto& loop, uint32_t at) { return loop.openAt < at; });
            // No limit, or one beyond what the cooker ever writes, stops at the cap.
            const uint32_t limit = words[p + 1] == 0 ? QUELM_PROGRAM_LOOP_CAP : std::min(words[p + 1], QUELM_PROGRAM_LOOP_CAP);
            m_frames.push_back({m_sp, limit, 0, shape->width, p + 2, false, {}});
            next = p + 2;
            break;
        }
        case QUELM_TOKEN_LOOP_BACK: {
            Frame& frame = m_frames.back();
            // With a limit of 3 the first two back jumps repeat the body, and the third falls
            // through to the close with its values still on the stack.
            if (++frame.count < frame.limit) {
                // The values are copied before the stack is cut back to base. The next iteration
                // may exit early, and closeLoop then needs them.
                frame.saved.assign(m_stack.begin() + frame.base, m_stack.begin() + m_sp);
                frame.hasSaved = true;
                m_sp = frame.base;
                next = frame.start;
            }
            break;
        }
        case QUELM_TOKEN_LOOP_CLOSE: closeLoop(); break;
        default: {
            const TokenInfo info = programTokenInfo(t.token);
            // The tokens left over here pop one or two values, and the table's pop count picks the
            // handler.
            const bool done = info.pops == 2 ? binary(t.token, seedPart) : unary(t.token, seedPart);
            if (!done) {
                error = "function program token " + std::to_string(t.token) + " has no interpretation";
                return false;
            }
            break;
        }
        }
        p = next;
    }
}

bool FunctionProgram::run(ProgramEnvironment& env, ProgramResult& result, std::string& error) const
{
    // A new runner for each call means no stack, seed or loop state carries over; only what the
    // program stores in the slots does.
    return FunctionProgramRunner(*this, env).run(result, error);
}

} // namespace Vornik::QuelmCpu
