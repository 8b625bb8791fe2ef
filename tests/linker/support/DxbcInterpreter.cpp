/*
 * Executes the token stream of a DXBC shader on the CPU for one invocation and returns its output
 * register. runDxbc copies the tokens into a Machine, then steps from instruction to instruction,
 * decoding operands through a cursor that each decode advances, so operands must be decoded in
 * stream order. Registers hold raw 32-bit patterns, and each operation chooses whether to treat
 * them as floats or integers. Failed register accesses are kept in the Machine's error text, which
 * the main loop turns into the end of the run.
 */
#include "tests/linker/support/DxbcInterpreter.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace LinkerTest {

namespace {

using Reg = std::array<uint32_t, 4>;

float f(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

uint32_t b(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// One decoded operand. values holds the literal's components when type is 4, and the register's
// indices otherwise.
struct Operand {
    uint32_t type = 0;
    uint32_t componentCode = 0;
    uint32_t mode = 0;
    // A write mask for a destination, four two-bit component numbers for a source in mode 1, a
    // single component number in mode 2.
    uint32_t selection = 0;
    uint32_t modifier = 0;
    std::array<uint32_t, 4> values{};
    uint32_t valueCount = 0;
};

struct Machine {
    std::vector<uint32_t> tokens;
    std::vector<Reg> temps;
    std::vector<std::array<uint32_t, 4>> cb0;
    Reg v0{};
    Reg o0{};
    // A failed read yields zeros and a failed write is dropped, so an instruction finishes before
    // this text is looked at.
    std::string error;

    // Leaves the index just past the operand, ready for the next call. For example 0x00208E46
    // gives component code 2, mode 1, selection 0xE4, type 8 and dimension 2: a constant buffer
    // row, followed by two index tokens.
    Operand decode(size_t& at)
    {
        Operand o;
        const uint32_t token = tokens.at(at++);
        o.componentCode = token & 3;
        o.mode = (token >> 2) & 3;
        o.selection = (token >> 4) & 0xFF;
        o.type = (token >> 12) & 0xFF;
        const uint32_t dimension = (token >> 20) & 3;
        // Bit 31 announces a modifier token that stands before the indices or literal values. It
        // has to be consumed first, or each of them would be read one token too early.
        if (token >> 31)
            o.modifier = tokens.at(at++);
        if (o.type == 4) {
            o.valueCount = o.componentCode == 1 ? 1 : 4;
            for (uint32_t j = 0; j < o.valueCount; ++j)
                o.values[j] = tokens.at(at++);
        } else {
            o.valueCount = dimension;
            for (uint32_t d = 0; d < dimension; ++d)
                o.values[d] = tokens.at(at++); // outermost first
        }
        return o;
    }

    // The pointer refers to the Machine's own storage, so a later dcl_temps invalidates one into
    // temps. Null means that error has been set.
    Reg* registerOf(const Operand& o)
    {
        switch (o.type) {
        case 0:
            if (o.values[0] >= temps.size()) {
                error = "temp r" + std::to_string(o.values[0]) + " beyond dcl_temps";
                return nullptr;
            }
            return &temps[o.values[0]];
        case 1:
            return &v0;
        case 2:
            return &o0;
        default:
            error = "no register of type " + std::to_string(o.type);
            return nullptr;
        }
    }

    Reg read(const Operand& o)
    {
        Reg raw{};
        if (o.type == 4) {
            for (uint32_t j = 0; j < 4; ++j)
                raw[j] = o.values[o.valueCount == 1 ? 0 : j];
        } else if (o.type == 8) {
            // values[1] is the row. The buffer number in values[0] is not looked at.
            if (o.values[1] >= cb0.size()) {
                error = "cb0[" + std::to_string(o.values[1]) + "] beyond the buffer";
                return raw;
            }
            raw = cb0[o.values[1]];
        } else if (Reg* r = registerOf(o)) {
            raw = *r;
        }
        Reg value = raw;
        // Selection 0x1B, for instance, holds 3, 2, 1, 0 from the low bits up and reverses the
        // components. Literals skip this, being already in order.
        if (o.type != 4 && o.componentCode == 2) {
            for (uint32_t j = 0; j < 4; ++j) {
                if (o.mode == 1)
                    value[j] = raw[(o.selection >> (2 * j)) & 3];
                else if (o.mode == 2)
                    value[j] = raw[o.selection & 3];
            }
        }
        // The absolute value comes before the negation, so an operand with both gives -|x|: -2.0
        // becomes 2.0, then -2.0 again.
        if (o.modifier & 0x80)
            for (uint32_t& v : value)
                v &= 0x7FFFFFFF;
        if (o.modifier & 0x40)
            for (uint32_t& v : value)
                v ^= 0x80000000;
        return value;
    }

    void write(const Operand& o, const Reg& value)
    {
        // Type 13 is the null register, used to discard one result of a two-result instruction.
        if (o.type == 13)
            return;
        Reg* r = registerOf(o);
        if (!r)
            return;
        // Bit j of the mask guards component j: a mask of 5 writes x and z and leaves y and w as
        // they were.
        for (uint32_t j = 0; j < 4; ++j)
            if (o.selection >> j & 1)
                (*r)[j] = value[j];
    }
};

using Unary = std::function<uint32_t(uint32_t)>;
using Binary = std::function<uint32_t(uint32_t, uint32_t)>;

// True is all ones so that a bitwise and can select a value: with the bits of 1.0 it gives 1.0 for
// true and 0.0 for false.
uint32_t mask(bool c)
{
    return c ? 0xFFFFFFFF : 0;
}

} // namespace

// Success is reported only on reaching ret with no error pending. maxSteps counts every
// instruction executed, declarations and loop markers included, so a shader that never leaves a
// loop still ends with an error.
DxbcRun runDxbc(const std::vector<uint8_t>& container, const std::vector<std::array<uint32_t, 4>>& cb0,
                std::array<float, 2> texcoord, uint64_t maxSteps)
{
    DxbcRun run;
    // 176 is the 168 bytes in front of the tokens plus the two leading tokens that the main loop
    // skips.
    if (container.size() < 176) {
        run.error = "container too short";
        return run;
    }
    Machine m;
    m.tokens.resize((container.size() - 168) / 4);
    std::memcpy(m.tokens.data(), container.data() + 168, m.tokens.size() * 4);
    m.cb0 = cb0;
    m.v0 = {b(texcoord[0]), b(texcoord[1]), 0, 0};

    // Shift counts keep only their low five bits, because in C++ shifting a 32-bit value by 32 or
    // more is undefined: a count of 33 shifts by 1.
    const std::map<uint32_t, Binary> binaries = {
        {0x00, [](uint32_t x, uint32_t y) { return b(f(x) + f(y)); }},
        {0x01, [](uint32_t x, uint32_t y) { return x & y; }},
        {0x0E, [](uint32_t x, uint32_t y) { return b(f(x) / f(y)); }},
        {0x18, [](uint32_t x, uint32_t y) { return mask(f(x) == f(y)); }},
        {0x1D, [](uint32_t x, uint32_t y) { return mask(f(x) >= f(y)); }},
        {0x1E, [](uint32_t x, uint32_t y) { return x + y; }},
        {0x20, [](uint32_t x, uint32_t y) { return mask(x == y); }},
        {0x29, [](uint32_t x, uint32_t y) { return x << (y & 31); }},
        {0x2A, [](uint32_t x, uint32_t y) { return uint32_t(int32_t(x) >> (y & 31)); }},
        {0x31, [](uint32_t x, uint32_t y) { return mask(f(x) < f(y)); }},
        {0x33, [](uint32_t x, uint32_t y) { return b(std::fmin(f(x), f(y))); }},
        {0x34, [](uint32_t x, uint32_t y) { return b(std::fmax(f(x), f(y))); }},
        {0x38, [](uint32_t x, uint32_t y) { return b(f(x) * f(y)); }},
        {0x39, [](uint32_t x, uint32_t y) { return mask(f(x) != f(y)); }},
        {0x3C, [](uint32_t x, uint32_t y) { return x | y; }},
        {0x55, [](uint32_t x, uint32_t y) { return x >> (y & 31); }},
        {0x57, [](uint32_t x, uint32_t y) { return x ^ y; }},
    };
    // nearbyint follows the host's rounding mode, by default ties to even: 2.5 gives 2 and 3.5
    // gives 4, where std::round would give 3 and 4.
    const std::map<uint32_t, Unary> unaries = {
        {0x19, [](uint32_t x) { return b(std::exp2(f(x))); }},
        {0x1B, [](uint32_t x) { return uint32_t(int32_t(std::trunc(f(x)))); }},
        {0x2B, [](uint32_t x) { return b(float(int32_t(x))); }},
        {0x2F, [](uint32_t x) { return b(std::log2(f(x))); }},
        {0x36, [](uint32_t x) { return x; }},
        {0x3B, [](uint32_t x) { return ~x; }},
        {0x40, [](uint32_t x) { return b(std::nearbyint(f(x))); }},
        {0x41, [](uint32_t x) { return b(std::floor(f(x))); }},
        {0x42, [](uint32_t x) { return b(std::ceil(f(x))); }},
        {0x43, [](uint32_t x) { return b(std::trunc(f(x))); }},
        {0x44, [](uint32_t x) { return b(1.0f / std::sqrt(f(x))); }},
        {0x4B, [](uint32_t x) { return b(std::sqrt(f(x))); }},
    };
    std::vector<size_t> loops; // token index after each open loop instruction
    uint64_t steps = 0;
    for (size_t at = 2; at < m.tokens.size();) {
        if (++steps > maxSteps) {
            run.error = "too many steps";
            return run;
        }
        const uint32_t token = m.tokens[at];
        const uint32_t opcode = token & 0x7FF;
        const uint32_t length = (token >> 24) & 0x7F;
        // The length includes the opcode token itself, so a length of 0 would keep the loop on the
        // same instruction.
        if (length == 0) {
            run.error = "instruction of length 0";
            return run;
        }
        const size_t next = at + length;
        size_t cursor = at + 1;
        // Tested before the range of declarations below, which contains 0x68 too. Until it runs
        // there are no temps, and any access to one fails.
        if (opcode == 0x68) {
            m.temps.assign(m.tokens.at(at + 1), Reg{});
        } else if (opcode >= 0x58 && opcode <= 0x6A) {
            // other declarations
        } else if (opcode == 0x3E) {
            // A breakc that leaves its loop skips the error check at the bottom, so an error from
            // its condition can still be pending here.
            run.completed = m.error.empty();
            run.error = m.error;
            run.output = m.o0;
            return run;
        } else if (opcode == 0x30) {
            loops.push_back(next);
        } else if (opcode == 0x16) {
            if (loops.empty()) {
                run.error = "endloop without loop";
                return run;
            }
            // Jumps to the body rather than to the loop instruction, which would push a second
            // entry. The entry stays, since the loop is still open.
            at = loops.back();
            continue;
        } else if (opcode == 0x03) {
            const Operand condition = m.decode(cursor);
            const bool nonZero = m.read(condition)[0] != 0;
            // Bit 18 picks the test: set leaves on a nonzero value, clear leaves on zero. Only the
            // first component after the swizzle counts.
            if (nonZero == ((token >> 18 & 1) != 0)) {
                // Leave the innermost loop: past its endloop at the same depth.
                size_t scan = next;
                int depth = 0;
                for (;;) {
                    if (scan >= m.tokens.size()) {
                        run.error = "breakc without endloop";
                        return run;
                    }
                    const uint32_t op = m.tokens[scan] & 0x7FF;
                    if (op == 0x30)
                        ++depth;
                    // The comparison uses the depth before the decrement: the endloop of a nested
                    // loop sees 1 and goes on, the one that closes this loop sees 0 and stops.
                    if (op == 0x16 && depth-- == 0)
                        break;
                    scan += (m.tokens[scan] >> 24) & 0x7F;
                }
                loops.pop_back();
                // endloop is a single token, so the next instruction follows directly.
                at = scan + 1;
                continue;
            }
        } else if (opcode == 0x37) {
            const Operand d = m.decode(cursor);
            // Declarators are evaluated from left to right, which keeps the cursor in operand
            // order; as arguments of one call the order would be unspecified.
            const Reg c = m.read(m.decode(cursor)), x = m.read(m.decode(cursor)), y = m.read(m.decode(cursor));
            Reg r;
            for (uint32_t j = 0; j < 4; ++j)
                r[j] = c[j] ? x[j] : y[j];
            m.write(d, r);
        } else if (opcode == 0x4D) {
            const Operand sine = m.decode(cursor);
            const Operand cosine = m.decode(cursor);
            const Reg x = m.read(m.decode(cursor));
            Reg s, c;
            for (uint32_t j = 0; j < 4; ++j) {
                s[j] = b(std::sin(f(x[j])));
                c[j] = b(std::cos(f(x[j])));
            }
            // Both results are complete before the first write, so a destination may be the source
            // register.
            m.write(sine, s);
            m.write(cosine, c);
        } else if (opcode == 0x51) {
            const Operand high = m.decode(cursor);
            const Operand low = m.decode(cursor);
            const Reg x = m.read(m.decode(cursor)), y = m.read(m.decode(cursor));
            Reg hi, lo;
            for (uint32_t j = 0; j < 4; ++j) {
                // Widened before multiplying to keep the upper half: 0xFFFFFFFF times 2 gives high
                // 1 and low 0xFFFFFFFE.
                const uint64_t p = uint64_t(x[j]) * y[j];
                lo[j] = uint32_t(p);
                hi[j] = uint32_t(p >> 32);
            }
            m.write(high, hi);
            m.write(low, lo);
        } else if (auto u = unaries.find(opcode); u != unaries.end()) {
            const Operand d = m.decode(cursor);
            const Reg x = m.read(m.decode(cursor));
            Reg r;
            for (uint32_t j = 0; j < 4; ++j)
                r[j] = u->second(x[j]);
            m.write(d, r);
        } else if (auto bi = binaries.find(opcode); bi != binaries.end()) {
            const Operand d = m.decode(cursor);
            const Reg x = m.read(m.decode(cursor)), y = m.read(m.decode(cursor));
            Reg r;
            for (uint32_t j = 0; j < 4; ++j)
                r[j] = bi->second(x[j], y[j]);
            m.write(d, r);
        } else {
            run.error = "opcode " + std::to_string(opcode) + " is not interpreted";
            return run;
        }
        if (!m.error.empty()) {
            run.error = m.error;
            return run;
        }
        // Stopping short of next is allowed, as declarations decode no operands; next alone
        // decides where the following instruction starts.
        if (cursor > next) {
            run.error = "operands run past the instruction";
            return run;
        }
        at = next;
    }
    // The tokens ran out before a ret, so o0 is not copied to the result.
    run.error = "no ret";
    return run;
}

} // namespace LinkerTest
