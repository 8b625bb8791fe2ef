/*
 * Interprets a list of operations on values of four 32-bit lanes, giving the results SSE
 * instructions would. The evaluator's run keeps the position, follows loops by searching for their
 * marks and hands everything else to execute, which files each result under the operation's own
 * index, where later operands find it. Loads and stores work on the caller's EvaluatorMemory, so
 * it keeps what was written even when the run ends in an error. SelectItem sets the image that
 * later gathers and sampler loads use; until then it is item 0.
 */
#include "OperationEvaluator.h"

#include "linker/dyncl/sse/SseMemoryOperands.h"
#include "linker/dyncl/sse/SseOperationFlags.h"
#include "quelm/QuelmBuiltinConstants.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace LinkerTest {

using Dyx::Linker::Detail::DynCl::ConstantEntry;
using Dyx::Linker::Detail::DynCl::MemoryKind;
using Dyx::Linker::Detail::DynCl::noOperation;
using Dyx::Linker::Detail::DynCl::OpCode;
using Dyx::Linker::Detail::DynCl::Operation;

float asFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

uint32_t asBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

namespace {

uint32_t cvttps2dq(float f)
{
    if (!(f >= -2147483648.0f && f < 2147483648.0f))
        return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(f));
}

// Bytes of a register as 16 little-endian bytes.
std::array<uint8_t, 16> bytesOf(const Lanes& v)
{
    // The copy keeps the host's byte order, so lane 0's low byte comes first only on a
    // little-endian host.
    std::array<uint8_t, 16> b;
    std::memcpy(b.data(), v.data(), 16);
    return b;
}

Lanes lanesOf(const std::array<uint8_t, 16>& b)
{
    Lanes v;
    std::memcpy(v.data(), b.data(), 16);
    return v;
}

// PUNPCKL/H of elements of `size` bytes.
Lanes unpack(const Lanes& a, const Lanes& b, uint32_t size, bool high)
{
    // Takes 8 / size elements from one half of each source and alternates them, a first. With size
    // 4, low gives {a0, b0, a1, b1} and high gives {a2, b2, a3, b3}.
    const auto x = bytesOf(a), y = bytesOf(b);
    std::array<uint8_t, 16> r{};
    const uint32_t start = high ? 8 : 0;
    for (uint32_t e = 0; e < 8 / size; ++e) {
        std::memcpy(&r[2 * e * size], &x[start + e * size], size);
        std::memcpy(&r[(2 * e + 1) * size], &y[start + e * size], size);
    }
    return lanesOf(r);
}

uint32_t mask(bool b)
{
    return b ? 0xFFFFFFFFu : 0u;
}

// Holds spans and a reference, so operations, constants and memory must outlive it. There is one
// value per operation, not per iteration: a loop body overwrites its values on each round, and an
// operand can see the previous round's result.
class Evaluator
{
public:
    Evaluator(std::span<const Operation> ops, std::span<const ConstantEntry> constants, EvaluatorMemory& memory,
              bool sse41)
        : m_ops(ops)
        , m_constants(constants)
        , m_memory(memory)
        , m_values(ops.size())
        , m_sse41(sse41)
    {
    }

    // Sets completed only when the position passes the last operation; each early return leaves a
    // message in error instead.
    EvaluationResult run(uint64_t maxSteps)
    {
        EvaluationResult result;
        size_t pc = 0;
        while (pc < m_ops.size()) {
            // LoopEnd jumps back unconditionally, so a loop whose break never fires ends only
            // here. Loop marks count as steps too, and exactly maxSteps operations may run.
            if (++result.steps > maxSteps) {
                result.error = "step limit reached at operation " + std::to_string(pc);
                return result;
            }
            const Operation& op = m_ops[pc];
            size_t next = pc + 1;
            switch (op.code()) {
            case OpCode::LoopBegin:
                break;
            case OpCode::LoopEnd:
                next = findMark(OpCode::LoopBegin, op.immediate, pc, false);
                break;
            case OpCode::BreakIfNonZero:
                // Lane 0 alone decides; the other lanes of the condition are ignored.
                if (value(op.operand[0])[0] != 0) {
                    next = findMark(OpCode::LoopEnd, op.immediate, pc, true);
                    // Continues behind the LoopEnd, which would otherwise jump back. notFound is
                    // the largest size_t, so incrementing it would wrap to 0 and restart the
                    // program instead of reporting the missing mark.
                    if (next != notFound)
                        ++next;
                }
                break;
            default:
                // Checked when an operation is reached, so one in a part that is never executed
                // goes unreported.
                if (!Dyx::Linker::Detail::DynCl::sseAvailable(op.code(), m_sse41)) {
                    result.error = "operation " + std::to_string(op.opcode) + " at " + std::to_string(pc) +
                                   " is not an SSE operation of this target";
                    return result;
                }
                if (!execute(pc, op, result.error))
                    return result;
            }
            if (next == notFound) {
                result.error = "loop mark missing for operation " + std::to_string(pc);
                return result;
            }
            pc = next;
        }
        result.completed = true;
        return result;
    }

private:
    static constexpr size_t notFound = ~size_t(0);

    // Finds the nearest mark with this label, excluding the starting position itself. The backward
    // loop tests before it decrements, so starting from 0 ends at once instead of wrapping.
    size_t findMark(OpCode code, uint32_t label, size_t from, bool forward) const
    {
        if (forward) {
            for (size_t i = from + 1; i < m_ops.size(); ++i)
                if (m_ops[i].code() == code && m_ops[i].immediate == label)
                    return i;
        } else {
            for (size_t i = from; i-- > 0;)
                if (m_ops[i].code() == code && m_ops[i].immediate == label)
                    return i;
        }
        return notFound;
    }

    // An index beyond the list throws std::out_of_range rather than producing an error result.
    const Lanes& value(uint32_t index) const { return m_values.at(index); }

    // Word of a packed slot (index x 4 + lane) in the engine's slot block: index + lane.
    static uint32_t slotWord(uint32_t packed) { return (packed >> 2) + (packed & 3); }

    // Widths 1 and 2 keep that many lanes; 3 counts as a full register and keeps all four.
    static Lanes limit(Lanes v, uint32_t width)
    {
        const uint32_t lanes = width >= 3 ? 4 : width;
        for (uint32_t i = lanes; i < 4; ++i)
            v[i] = 0;
        return v;
    }

    bool load(const Operation& op, Lanes& out, std::string& error)
    {
        Lanes v{};
        // Its meaning depends on the memory kind: a row of the builtin constants, a pool index, a
        // parameter's key, a packed slot, or a selector for samplers.
        const uint32_t slot = op.immediate;
        // Reads four consecutive words, with 0 for those never written. Packed slot 13 is index 3,
        // lane 1, so the lanes come from words 4 to 7.
        const auto words = [&](const std::map<uint32_t, uint32_t>& table) {
            for (uint32_t i = 0; i < 4; ++i) {
                auto it = table.find(slotWord(slot) + i);
                v[i] = it == table.end() ? 0 : it->second;
            }
        };
        switch (static_cast<MemoryKind>(op.memoryKind())) {
        case MemoryKind::MemBuiltinConstant:
            std::memcpy(v.data(), quelmBuiltinConstants[slot], 16);
            break;
        case MemoryKind::MemConstantPool:
            v = m_constants[slot].lanes;
            break;
        case MemoryKind::MemInput:
            words(m_memory.inputs);
            break;
        case MemoryKind::MemParameter: {
            auto it = m_memory.parameters.find(slot);
            if (it == m_memory.parameters.end()) {
                error = "parameter " + std::to_string(slot) + " not given";
                return false;
            }
            // Bits 8-9 of the flags name the first component. The rest move down and zeros follow:
            // component 2 gives {p2, p3, 0, 0}.
            const uint32_t component = (op.flags >> 8) & 3;
            for (uint32_t i = 0; i + component < 4; ++i)
                v[i] = it->second[component + i];
            break;
        }
        case MemoryKind::MemTable7:
        case MemoryKind::MemTable8:
        case MemoryKind::MemTable9:
            // Relies on MemTable7 to MemTable9 having the values 7 to 9, which select tables 0 to
            // 2; store does the same.
            words(m_memory.tables[op.memoryKind() - 7]);
            break;
        case MemoryKind::MemSeed:
            // The memory keeps a single seed word. A load repeats it in four lanes, and a store
            // takes back lane 0.
            v = {m_memory.seed, m_memory.seed, m_memory.seed, m_memory.seed};
            break;
        case MemoryKind::MemGeneratorConstant: {
            // The lowest bit picks the word and the rest the row: slot 5 is row 2, word 1.
            const uint32_t word = quelmGeneratorConstants[slot >> 1][slot & 1];
            v = {word, word, word, word};
            break;
        }
        case MemoryKind::MemSampler: {
            const EvaluatorItem& item = m_memory.items.at(m_item);
            // Slot 16 gives the size as floats, twice. In the last case the zero above each row
            // shift makes lanes 0 and 1 a valid 64-bit count for the shift operations.
            if (slot == 16)
                v = {asBits(item.width), asBits(item.height), asBits(item.width), asBits(item.height)};
            else if (slot == 32)
                v = item.masks;
            else
                v = {item.rowShift, 0, item.rowShift, 0};
            break;
        }
        default:
            error = "load of memory kind " + std::to_string(op.memoryKind());
            return false;
        }
        out = limit(v, op.width);
        return true;
    }

    // Follows the width rule of limit, so width 3 writes four words. Outputs are addressed by the
    // plain immediate plus lane, whereas the tables take packed slots.
    bool store(const Operation& op, std::string& error)
    {
        const Lanes& v = value(op.operand[0]);
        const uint32_t lanes = op.width >= 3 ? 4 : op.width;
        switch (static_cast<MemoryKind>(op.memoryKind())) {
        case MemoryKind::MemOutput:
            for (uint32_t i = 0; i < lanes; ++i)
                m_memory.outputs[op.immediate + i] = v[i];
            return true;
        case MemoryKind::MemTable7:
        case MemoryKind::MemTable8:
        case MemoryKind::MemTable9:
            for (uint32_t i = 0; i < lanes; ++i)
                m_memory.tables[op.memoryKind() - 7][slotWord(op.immediate) + i] = v[i];
            return true;
        case MemoryKind::MemSeed:
            m_memory.seed = v[0];
            return true;
        default:
            error = "store to memory kind " + std::to_string(op.memoryKind());
            return false;
        }
    }

    // The index counts texels, not bytes: with size 4, index 3 reads bytes 12 to 15 into lane 0
    // and leaves the others zero. The size must not exceed 16, the bytes of v.
    Lanes gather(const Operation& op) const
    {
        const EvaluatorItem& item = m_memory.items.at(m_item);
        const uint32_t size = op.immediate & 0xFF;
        const uint32_t index = value(op.operand[0])[0];
        Lanes v{};
        const size_t at = static_cast<size_t>(index) * size;
        if (at + size <= item.texels.size())
            std::memcpy(v.data(), item.texels.data() + at, size);
        else
            v = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF}; // outside the texture: visibly wrong
        return v;
    }

    bool execute(size_t pc, const Operation& op, std::string& error)
    {
        const Lanes none{};
        // An absent operand reads as zeros. The others are references into m_values, which stay
        // valid because the result is built in r and the vector is never resized.
        const Lanes& a = op.operand[0] == noOperation ? none : value(op.operand[0]);
        const Lanes& b = op.operand[1] == noOperation ? none : value(op.operand[1]);
        const Lanes& c = op.operand[2] == noOperation ? none : value(op.operand[2]);
        Lanes r{};
        const auto eachFloat = [&](auto f) {
            for (int i = 0; i < 4; ++i)
                r[i] = asBits(f(asFloat(a[i]), asFloat(b[i])));
        };
        const auto eachWord = [&](auto f) {
            for (int i = 0; i < 4; ++i)
                r[i] = f(a[i], b[i]);
        };
        // The variable shifts take their count from the low 64 bits of b, as PSLLD does, and apply
        // it to every lane. With b = {1, 1, 0, 0} the count is 2^32 + 1, which shifts everything
        // out.
        const uint64_t count = uint64_t(b[0]) | (uint64_t(b[1]) << 32);
        switch (op.code()) {
        case OpCode::Zero: break;
        case OpCode::AllOnes: r = {~0u, ~0u, ~0u, ~0u}; break;
        case OpCode::Load:
            if (!load(op, r, error))
                return false;
            break;
        case OpCode::Store:
            if (!store(op, error))
                return false;
            // A store passes its operand on as its own value, so later operations can name the
            // store as an operand.
            r = a;
            break;
        case OpCode::Move: r = a; break;
        case OpCode::MoveLane0: r = a; r[0] = b[0]; break;
        case OpCode::UnpackLo64: r = {a[0], a[1], b[0], b[1]}; break;
        case OpCode::UnpackHi64: r = {a[2], a[3], b[2], b[3]}; break;
        case OpCode::UnpackLo32: r = unpack(a, b, 4, false); break;
        case OpCode::UnpackHi32: r = unpack(a, b, 4, true); break;
        case OpCode::UnpackLo16: r = unpack(a, b, 2, false); break;
        case OpCode::UnpackHi16: r = unpack(a, b, 2, true); break;
        case OpCode::UnpackLo8: r = unpack(a, b, 1, false); break;
        case OpCode::UnpackHi8: r = unpack(a, b, 1, true); break;
        case OpCode::Shuffle:
            // Two bits per destination lane, lowest first: 0x1B reads 3, 2, 1, 0 and so reverses
            // the lanes.
            for (uint32_t i = 0; i < 4; ++i)
                r[i] = a[(op.immediate >> (2 * i)) & 3];
            break;
        case OpCode::PackEven: r = {a[0], a[2], b[0], b[2]}; break;
        case OpCode::PackOdd: r = {a[1], a[3], b[1], b[3]}; break;
        // A C++ shift by 32 or more is undefined, while the instruction gives 0.
        case OpCode::ShlImm: for (int i = 0; i < 4; ++i) r[i] = op.immediate > 31 ? 0 : a[i] << op.immediate; break;
        case OpCode::ShrImm: for (int i = 0; i < 4; ++i) r[i] = op.immediate > 31 ? 0 : a[i] >> op.immediate; break;
        case OpCode::SarImm:
            // Arithmetic shifts saturate instead: any count above 31 fills the lane with its sign,
            // so 0x80000000 shifted by 40 gives 0xFFFFFFFF.
            for (int i = 0; i < 4; ++i)
                r[i] = uint32_t(int32_t(a[i]) >> std::min<uint32_t>(op.immediate, 31));
            break;
        case OpCode::Shl: for (int i = 0; i < 4; ++i) r[i] = count > 31 ? 0 : a[i] << count; break;
        case OpCode::Shr: for (int i = 0; i < 4; ++i) r[i] = count > 31 ? 0 : a[i] >> count; break;
        case OpCode::Sar:
            for (int i = 0; i < 4; ++i)
                r[i] = uint32_t(int32_t(a[i]) >> std::min<uint64_t>(count, 31));
            break;
        case OpCode::And: eachWord([](uint32_t x, uint32_t y) { return x & y; }); break;
        case OpCode::AndNot: eachWord([](uint32_t x, uint32_t y) { return ~x & y; }); break;
        case OpCode::Or: eachWord([](uint32_t x, uint32_t y) { return x | y; }); break;
        case OpCode::Xor: eachWord([](uint32_t x, uint32_t y) { return x ^ y; }); break;
        case OpCode::Not: for (int i = 0; i < 4; ++i) r[i] = ~a[i]; break;
        // Works bit by bit, not lane by lane: a mask lane that is neither all ones nor zero mixes
        // bits of b and c.
        case OpCode::Select: for (int i = 0; i < 4; ++i) r[i] = (a[i] & b[i]) | (~a[i] & c[i]); break;
        case OpCode::IntToFloat: for (int i = 0; i < 4; ++i) r[i] = asBits(float(int32_t(a[i]))); break;
        case OpCode::FloatToInt: for (int i = 0; i < 4; ++i) r[i] = cvttps2dq(asFloat(a[i])); break;
        // The bits pass unchanged: AsInt of 1.0 is 0x3F800000, where FloatToInt gives 1.
        case OpCode::AsInt:
        case OpCode::AsFloat: r = a; break;
        case OpCode::Add: eachFloat([](float x, float y) { return x + y; }); break;
        case OpCode::Sub: eachFloat([](float x, float y) { return x - y; }); break;
        case OpCode::Mul: eachFloat([](float x, float y) { return x * y; }); break;
        case OpCode::Div: eachFloat([](float x, float y) { return x / y; }); break;
        // Full-precision division, as for Rsqrt below, where the RCPPS and RSQRTPS instructions
        // give only about 12 bits.
        case OpCode::Rcp: eachFloat([](float x, float) { return 1.0f / x; }); break;
        case OpCode::Rsqrt: eachFloat([](float x, float) { return 1.0f / std::sqrt(x); }); break;
        case OpCode::Sqrt: eachFloat([](float x, float) { return std::sqrt(x); }); break;
        case OpCode::IAdd: eachWord([](uint32_t x, uint32_t y) { return x + y; }); break;
        case OpCode::ISub: eachWord([](uint32_t x, uint32_t y) { return x - y; }); break;
        // The low 32 bits of a product are the same for signed and unsigned words, so this serves
        // both.
        case OpCode::IMul: eachWord([](uint32_t x, uint32_t y) { return x * y; }); break;
        case OpCode::MulEvenU32: {
            // Lanes 1 and 3 are ignored. The cast widens before multiplying, which keeps the high
            // half: 0x80000000 times 2 gives {0, 1}.
            const uint64_t p0 = uint64_t(a[0]) * b[0], p2 = uint64_t(a[2]) * b[2];
            r = {uint32_t(p0), uint32_t(p0 >> 32), uint32_t(p2), uint32_t(p2 >> 32)};
            break;
        }
        // CMPPS: EQ, LT, LE false on NaN; NEQ, NLT (>=), NLE (>) true on NaN.
        case OpCode::CmpEq: eachWord([](uint32_t x, uint32_t y) { return mask(asFloat(x) == asFloat(y)); }); break;
        case OpCode::CmpNe: eachWord([](uint32_t x, uint32_t y) { return mask(!(asFloat(x) == asFloat(y))); }); break;
        case OpCode::CmpLt: eachWord([](uint32_t x, uint32_t y) { return mask(asFloat(x) < asFloat(y)); }); break;
        case OpCode::CmpLe: eachWord([](uint32_t x, uint32_t y) { return mask(asFloat(x) <= asFloat(y)); }); break;
        // Has to stay a negation: x >= y would be false on NaN.
        case OpCode::CmpGe: eachWord([](uint32_t x, uint32_t y) { return mask(!(asFloat(x) < asFloat(y))); }); break;
        case OpCode::CmpGt: eachWord([](uint32_t x, uint32_t y) { return mask(!(asFloat(x) <= asFloat(y))); }); break;
        case OpCode::ICmpEq: eachWord([](uint32_t x, uint32_t y) { return mask(x == y); }); break;
        case OpCode::Ceil: eachFloat([](float x, float) { return std::ceil(x); }); break;
        case OpCode::Floor: eachFloat([](float x, float) { return std::floor(x); }); break;
        // nearbyint follows the current rounding mode, so this holds only in the default one: 2.5
        // gives 2 and 3.5 gives 4.
        case OpCode::RoundEven: eachFloat([](float x, float) { return std::nearbyint(x); }); break;
        case OpCode::Trunc: eachFloat([](float x, float) { return std::trunc(x); }); break;
        // Returns the second operand if either is NaN, like MINPS, so operand order matters: (NaN,
        // 1) gives 1 but (1, NaN) gives NaN. std::min would return the first operand in both.
        case OpCode::Min: eachFloat([](float x, float y) { return x < y ? x : y; }); break;
        case OpCode::Max: eachFloat([](float x, float y) { return x > y ? x : y; }); break;
        // The words are compared as signed: 0xFFFFFFFF is -1 and so less than 1.
        case OpCode::IMin: eachWord([](uint32_t x, uint32_t y) { return int32_t(x) < int32_t(y) ? x : y; }); break;
        case OpCode::IMax: eachWord([](uint32_t x, uint32_t y) { return int32_t(x) > int32_t(y) ? x : y; }); break;
        case OpCode::SelectItem:
            // Checked here so that a missing image becomes an error result; the later at() calls
            // would throw.
            if (op.immediate >= m_memory.items.size()) {
                error = "image item " + std::to_string(op.immediate) + " not given";
                return false;
            }
            m_item = op.immediate;
            break;
        case OpCode::Gather: r = gather(op); break;
        default:
            error = "operation " + std::to_string(op.opcode) + " at " + std::to_string(pc) + " is not an SSE operation";
            return false;
        }
        // Written last, so an operation that fails leaves its earlier value in place.
        m_values[pc] = r;
        return true;
    }

    std::span<const Operation> m_ops;
    std::span<const ConstantEntry> m_constants;
    EvaluatorMemory& m_memory;
    // Zeros until the operation at that index has run for the first time.
    std::vector<Lanes> m_values;
    bool m_sse41;
    uint32_t m_item = 0;
};

} // namespace

// Each call starts with fresh values, but memory carries over: a second call with the same memory
// sees the seed and tables the first one left.
EvaluationResult evaluateOperations(std::span<const Operation> ops, std::span<const ConstantEntry> constants,
                                    EvaluatorMemory& memory, bool sse41, uint64_t maxSteps)
{
    return Evaluator(ops, constants, memory, sse41).run(maxSteps);
}

} // namespace LinkerTest
