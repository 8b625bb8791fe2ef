#include "linker/dyncl/neon/NeonEmitter.h"

#include "linker/dyncl/sse/SseMemoryOperands.h"

#include <algorithm>

namespace Dyx::Linker::Detail::DynCl {

namespace {

constexpr uint32_t neonSp = 31;
constexpr uint32_t neonX0 = 0;
constexpr uint32_t neonX1 = 1;
constexpr uint32_t neonX9 = 9;
constexpr uint32_t neonX10 = 10;
constexpr uint32_t neonX11 = 11;

constexpr uint32_t neonRet = 0xD65F03C0;
constexpr uint32_t neonLoadPool = 0xF9400029;      // LDR x9, [x1]
constexpr uint32_t neonLoadContext = 0xF940042A;   // LDR x10, [x1, #8]
constexpr uint32_t neonLoadBlockTable = 0xF9401D4B; // LDR x11, [x10, #0x38]
constexpr uint32_t neonLoadBlockData = 0xF940016C; // LDR x12, [x11]
constexpr uint32_t neonMovzX2 = 0xD2800002;
constexpr uint32_t neonMovkX2Lsl16 = 0xF2A00002;
constexpr uint32_t neonUmovW13 = 0x0E043C0D;       // UMOV W13, Vn.S[l]
constexpr uint32_t neonCbnzW13 = 0x3500000D;
constexpr uint32_t neonBranch = 0x14000000;
constexpr uint32_t neonOrr = 0x4EA01C00;
constexpr uint32_t neonDupLane0 = 0x4E040400;
constexpr uint32_t neonIns = 0x6E000400;          // INS Vd.S[j], Vn.S[k] without the lane fields
constexpr uint32_t neonExt = 0x6E000000;          // EXT .16B without the byte index
constexpr uint32_t neonZip1 = 0x4E803800;
constexpr uint32_t neonZip2 = 0x4E807800;
constexpr uint32_t neonUzp2 = 0x4E805800;
constexpr uint32_t neonTrn1 = 0x4E802800;
constexpr uint32_t neonRev64 = 0x4EA00800;
constexpr uint32_t neonMvn = 0x6E205800;
constexpr uint32_t neonFcmeq = 0x4E20E400;
constexpr uint32_t neonFcmgt = 0x6EA0E400;
constexpr uint32_t neonFcmge = 0x6E20E400;
constexpr uint32_t neonBsl = 0x6E601C00;

// Operand order of a word: normal (Rn = operand 0, Rm = operand 1) or swapped.
enum class NeonOrder : uint8_t { None, One, Two, Swapped };

struct NeonWordForm {
    uint32_t base;
    NeonOrder order;
};

// The operations that are one word of one of the plain forms, by code; base 0: not plain.
NeonWordForm neonPlainForm(OpCode code)
{
    switch (code) {
    case OpCode::Zero: return {0x6F00E400, NeonOrder::None};
    case OpCode::AllOnes: return {0x6F07E7E0, NeonOrder::None};
    case OpCode::UnpackLo64: return {0x4EC03800, NeonOrder::Two};
    case OpCode::UnpackHi64: return {0x4EC07800, NeonOrder::Two};
    case OpCode::UnpackLo32: return {neonZip1, NeonOrder::Two};
    case OpCode::UnpackHi32: return {neonZip2, NeonOrder::Two};
    case OpCode::UnpackLo16: return {0x4E403800, NeonOrder::Two};
    case OpCode::UnpackHi16: return {0x4E407800, NeonOrder::Two};
    case OpCode::UnpackLo8: return {0x4E003800, NeonOrder::Two};
    case OpCode::UnpackHi8: return {0x4E007800, NeonOrder::Two};
    case OpCode::PackEven: return {0x4E801800, NeonOrder::Two};
    case OpCode::PackOdd: return {neonUzp2, NeonOrder::Two};
    case OpCode::And: return {0x4E201C00, NeonOrder::Two};
    case OpCode::AndNot: return {0x4E601C00, NeonOrder::Swapped};
    case OpCode::Or: return {neonOrr, NeonOrder::Two};
    case OpCode::Xor: return {0x6E201C00, NeonOrder::Two};
    case OpCode::Not: return {neonMvn, NeonOrder::One};
    case OpCode::IntToFloat: return {0x4E21D800, NeonOrder::One};
    case OpCode::FloatToInt: return {0x4EA1B800, NeonOrder::One};
    case OpCode::Add: return {0x4E20D400, NeonOrder::Two};
    case OpCode::Sub: return {0x4EA0D400, NeonOrder::Two};
    case OpCode::Mul: return {0x6E20DC00, NeonOrder::Two};
    case OpCode::Div: return {0x6E20FC00, NeonOrder::Two};
    case OpCode::Rcp: return {0x4EA1D800, NeonOrder::One};
    case OpCode::Abs: return {0x4EA0F800, NeonOrder::One};
    case OpCode::Neg: return {0x6EA0F800, NeonOrder::One};
    case OpCode::IAdd: return {0x4EA08400, NeonOrder::Two};
    case OpCode::ISub: return {0x6EA08400, NeonOrder::Two};
    case OpCode::MulEvenU32: return {0x2EA0C000, NeonOrder::Two};
    case OpCode::IMul: return {0x4EA09C00, NeonOrder::Two};
    case OpCode::CmpEq: return {neonFcmeq, NeonOrder::Two};
    case OpCode::CmpLt: return {neonFcmgt, NeonOrder::Swapped};
    case OpCode::CmpLe: return {neonFcmge, NeonOrder::Swapped};
    case OpCode::CmpGe: return {neonFcmge, NeonOrder::Two};
    case OpCode::CmpGt: return {neonFcmgt, NeonOrder::Two};
    case OpCode::ICmpEq: return {0x6EA08C00, NeonOrder::Two};
    case OpCode::Ceil: return {0x4EA18800, NeonOrder::One};
    case OpCode::Floor: return {0x4E219800, NeonOrder::One};
    case OpCode::RoundEven: return {0x4E218800, NeonOrder::One};
    case OpCode::Trunc: return {0x4EA19800, NeonOrder::One};
    case OpCode::Rsqrt: return {0x6EA1D800, NeonOrder::One};
    case OpCode::Min: return {0x4EA0C400, NeonOrder::Two};
    case OpCode::Max: return {0x4E20C400, NeonOrder::Two};
    case OpCode::IMin: return {0x4EA06C00, NeonOrder::Two};
    case OpCode::IMax: return {0x4EA06400, NeonOrder::Two};
    case OpCode::Sqrt: return {0x6EA1F800, NeonOrder::One};
    default: return {0, NeonOrder::None};
    }
}

uint32_t neonWord(uint32_t base, uint32_t d, uint32_t n, uint32_t m = 0)
{
    return base | (m & 31) << 16 | (n & 31) << 5 | (d & 31);
}

uint32_t neonMove(uint32_t d, uint32_t n)
{
    return neonWord(neonOrr, d, n, n);
}

// INS Vd.S[to], Vn.S[from].
uint32_t neonInsertLane(uint32_t d, uint32_t to, uint32_t n, uint32_t from)
{
    return neonIns | ((to & 3) << 3 | 4) << 16 | (from & 3) << 13 | (n & 31) << 5 | (d & 31);
}

// DUP Vd.4S, Vn.S[lane].
uint32_t neonDupLane(uint32_t d, uint32_t n, uint32_t lane)
{
    return neonDupLane0 | (lane & 3) << 19 | (n & 31) << 5 | (d & 31);
}

uint32_t neonExtBytes(uint32_t d, uint32_t n, uint32_t m, uint32_t bytes)
{
    return neonWord(neonExt, d, n, m) | (bytes & 15) << 11;
}

// Access sizes of loads and stores: S, D or Q.
struct NeonAccess {
    uint32_t bytes;
    uint32_t unsignedLoad, unsignedStore;
    uint32_t registerLoad, registerStore;
};

constexpr NeonAccess neonAccessS{4, 0xBD400000, 0xBD000000, 0xBC624800, 0xBC224800};
constexpr NeonAccess neonAccessD{8, 0xFD400000, 0xFD000000, 0xFC624800, 0xFC224800};
constexpr NeonAccess neonAccessQ{16, 0x3DC00000, 0x3D800000, 0x3CE24800, 0x3CA24800};

} // namespace

void NeonCode::putWithReference(uint32_t word, uint32_t kind, uint64_t value)
{
    m_references.push_back({position(), kind, value});
    put(word);
}

std::vector<uint8_t> NeonCode::bytes() const
{
    std::vector<uint8_t> out;
    out.reserve(4 * m_words.size());
    for (uint32_t w : m_words) {
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<uint8_t>(w >> (8 * b)));
    }
    return out;
}

NeonFrame neonFrame(uint32_t registerDemand)
{
    NeonFrame frame;
    const auto r = static_cast<int32_t>(registerDemand);
    frame.spillBytes = r > 32 ? static_cast<uint32_t>(16 * (r - 32)) : 0;
    const int32_t highest = std::min(r, 32) - 1;
    frame.savedCount = highest >= 8 ? static_cast<uint32_t>(std::min(highest, 15) - 7) : 0;
    frame.frameBytes = (frame.spillBytes + 8 * frame.savedCount + 15) & ~15u;
    return frame;
}

NeonEmitter::NeonEmitter(NeonCode& out, uint32_t registerDemand, uint32_t functionFlags)
    : m_out(out), m_flags(functionFlags), m_frame(neonFrame(registerDemand))
{
    writePrologue();
}

void NeonEmitter::writePrologue()
{
    if (m_frame.frameBytes != 0) {
        emitSubImmediate(neonSp, m_frame.frameBytes);
        transferCalleeSaved(false);
    }
    if (m_flags & NeonUsage::ConstantPool)
        m_out.put(neonLoadPool);
    if (m_flags & NeonUsage::ContextRecord)
        m_out.put(neonLoadContext);
    if (m_flags & NeonUsage::Blocks) {
        m_out.put(neonLoadBlockTable);
        m_currentBlock = -1;
    }
}

void NeonEmitter::finish()
{
    if (m_frame.frameBytes != 0) {
        transferCalleeSaved(true);
        emitAddImmediate(neonSp, m_frame.frameBytes);
    }
    m_out.put(neonRet);
}

// STR or LDR Di, [SP, #(S + 8 (i - 8))] for the saved registers d8 and up.
void NeonEmitter::transferCalleeSaved(bool load)
{
    const uint32_t base = load ? 0xFD4003E0 : 0xFD0003E0;
    for (uint32_t i = 8; i < 8 + m_frame.savedCount; ++i)
        m_out.put(base | ((m_frame.spillBytes + 8 * (i - 8)) / 8) << 10 | i);
}

void NeonEmitter::emitAddImmediate(uint32_t reg, uint32_t value)
{
    if (value > 4095)
        m_out.put(0x91400000 | ((value >> 12) & 0xFFF) << 10 | reg << 5 | reg);
    m_out.put(0x91000000 | (value & 0xFFF) << 10 | reg << 5 | reg);
}

void NeonEmitter::emitSubImmediate(uint32_t reg, uint32_t value)
{
    if (value > 4095)
        m_out.put(0xD1400000 | ((value >> 12) & 0xFFF) << 10 | reg << 5 | reg);
    m_out.put(0xD1000000 | (value & 0xFFF) << 10 | reg << 5 | reg);
}

void NeonEmitter::emit(const Operation& op)
{
    const uint32_t d = op.destRegister;
    const uint32_t n = op.sourceRegister[0];
    const uint32_t m = op.sourceRegister[1];
    const NeonWordForm plain = neonPlainForm(op.code());
    if (plain.base != 0) {
        switch (plain.order) {
        case NeonOrder::None: m_out.put(neonWord(plain.base, d, 0)); break;
        case NeonOrder::One: m_out.put(neonWord(plain.base, d, n)); break;
        case NeonOrder::Two: m_out.put(neonWord(plain.base, d, n, m)); break;
        case NeonOrder::Swapped: m_out.put(neonWord(plain.base, d, m, n)); break;
        }
        return;
    }
    switch (op.code()) {
    case OpCode::Load:
        emitLoadStore(op, true);
        break;
    case OpCode::Store:
        emitLoadStore(op, false);
        break;
    case OpCode::Move:
        m_out.put(neonMove(d, n));
        break;
    case OpCode::MoveLane0:
        // Lanes 1-3 of operand 0, lane 0 of operand 1 (the allocation keeps the result
        // out of operand 1's register unless both are one value).
        if (d != n)
            m_out.put(neonMove(d, n));
        m_out.put(neonInsertLane(d, 0, m, 0));
        break;
    case OpCode::Shuffle:
        emitShuffle(op);
        break;
    case OpCode::ShlImm:
        m_out.put(neonWord(0x4F205400 | (op.immediate & 31) << 16, d, n));
        break;
    case OpCode::SarImm:
        m_out.put(neonWord(0x4F000400 | ((64 - op.immediate) & 0x7F) << 16, d, n));
        break;
    case OpCode::ShrImm:
        m_out.put(neonWord(0x6F000400 | ((64 - op.immediate) & 0x7F) << 16, d, n));
        break;
    case OpCode::Shl:
        // The shift count is broadcast in operand 1's own register (the allocation keeps
        // no later reader of it there).
        m_out.put(neonDupLane(m, m, 0));
        m_out.put(neonWord(0x6EA04400, d, n, m));
        break;
    case OpCode::Select:
        emitSelect(op);
        break;
    case OpCode::CmpNe:
        m_out.put(neonWord(neonFcmeq, d, n, m));
        m_out.put(neonWord(neonMvn, d, d));
        break;
    case OpCode::SelectItem:
        emitSelectBlock(op.immediate);
        break;
    case OpCode::Gather:
        emitGather(op);
        break;
    case OpCode::LoopBegin:
    case OpCode::LoopEnd:
    case OpCode::BreakIfNonZero:
        emitLoop(op);
        break;
    default:
        // Sar, Shr: no code; the bit casts, transcendental functions and Sample never
        // reach this backend (its flag table marks them unavailable).
        break;
    }
}

void NeonEmitter::emitLoadStore(const Operation& op, bool load)
{
    const uint32_t t = load ? op.destRegister : op.sourceRegister[0];
    const auto kind = static_cast<MemoryKind>(op.memoryKind());
    const NeonAccess& access = kind == MemoryKind::MemSpill ? neonAccessQ
                               : op.width == 1              ? neonAccessS
                               : op.width == 2              ? neonAccessD
                                                            : neonAccessQ;
    const uint32_t slotLane = (op.immediate >> 2) + (op.immediate & 3);
    uint32_t base = neonX1;
    uint32_t offset = 0;
    uint32_t referenceKind = 0;
    uint64_t referenceValue = 0;
    uint32_t movzImmediate = 0;
    switch (kind) {
    case MemoryKind::MemSpill: base = neonSp; offset = 16 * op.immediate; break;
    case MemoryKind::MemBuiltinConstant: base = neonX0; offset = 16 * (op.immediate + 2); break;
    case MemoryKind::MemConstantPool: base = neonX9; referenceKind = 16; referenceValue = op.immediate; break;
    case MemoryKind::MemInput: base = neonX10; offset = 4 * slotLane; break;
    case MemoryKind::MemParameter:
        base = neonX10;
        referenceKind = 12;
        referenceValue = op.immediate;
        movzImmediate = (op.flags >> RecordFlag::ParameterLaneShift) & 3;
        break;
    case MemoryKind::MemTable7:
    case MemoryKind::MemTable8:
    case MemoryKind::MemTable9:
        base = neonX10;
        referenceKind = 13 + (static_cast<uint32_t>(kind) - static_cast<uint32_t>(MemoryKind::MemTable7));
        referenceValue = slotLane;
        break;
    case MemoryKind::MemSeed: base = neonX1; offset = 16; break;
    case MemoryKind::MemGeneratorConstant: base = neonX0; offset = 16 * (op.immediate + 59); break;
    case MemoryKind::MemSampler: base = neonX11; offset = op.immediate; break;
    case MemoryKind::MemOutput:
    default: base = neonX1; offset = 32 + 4 * op.immediate; break;
    }
    if (referenceKind != 0) {
        m_out.putWithReference(neonMovzX2 | movzImmediate << 5, referenceKind, referenceValue);
        m_out.put((load ? access.registerLoad : access.registerStore) | base << 5 | t);
        return;
    }
    // The scaled field holds offsets that are multiples of the access size below 4096 of
    // it. A 128-bit access to the group-0 values keeps the field's truncated offset / 16,
    // the layout's rule for those rows; any other offset the field cannot hold goes through
    // x2 (byte offset, unscaled).
    const bool fits = offset % access.bytes == 0 && offset / access.bytes < 4096;
    if (fits || (kind == MemoryKind::MemInput && access.bytes == 16)) {
        m_out.put((load ? access.unsignedLoad : access.unsignedStore) | (offset / access.bytes) << 10 | base << 5 | t);
        return;
    }
    m_out.put(neonMovzX2 | (offset & 0xFFFF) << 5);
    if (offset > 0xFFFF)
        m_out.put(neonMovkX2Lsl16 | (offset >> 16) << 5);
    m_out.put((load ? access.registerLoad : access.registerStore) | base << 5 | t);
}

void NeonEmitter::emitShuffle(const Operation& op)
{
    const uint32_t d = op.destRegister;
    const uint32_t n = op.sourceRegister[0];
    const uint32_t swizzle = op.immediate & 0xFF;
    switch (swizzle) {
    case 0x00:
        m_out.put(neonDupLane(d, n, 0));
        return;
    case 0x01:
    case 0x02:
    case 0x03:
        m_out.put(neonDupLane(d, n, 0));
        m_out.put(neonInsertLane(d, 0, n, swizzle));
        return;
    case 0x28:
        m_out.put(neonWord(neonTrn1, d, n, n));
        m_out.put(neonExtBytes(d, d, d, 4));
        return;
    case 0x39:
        m_out.put(neonExtBytes(d, n, n, 4));
        return;
    case 0x40:
        m_out.put(neonDupLane(d, n, 0));
        m_out.put(neonInsertLane(d, 3, n, 1));
        return;
    case 0x50:
        m_out.put(neonWord(neonZip1, d, n, n));
        return;
    case 0x55:
        m_out.put(neonDupLane(d, n, 1));
        return;
    case 0xC6:
        m_out.put(neonWord(neonRev64, d, n));
        m_out.put(neonExtBytes(d, d, d, 12));
        return;
    case 0xF5:
        m_out.put(neonWord(neonUzp2, d, n, n));
        m_out.put(neonWord(neonZip1, d, d, d));
        return;
    case 0xFA:
        m_out.put(neonWord(neonZip2, d, n, n));
        return;
    default:
        // Any other swizzle lane by lane (the allocation keeps the result out of
        // operand 0's register for it).
        for (uint32_t j = 0; j < 4; ++j)
            m_out.put(neonInsertLane(d, j, n, (swizzle >> (2 * j)) & 3));
        return;
    }
}

void NeonEmitter::emitSelect(const Operation& op)
{
    const uint32_t d = op.destRegister;
    const uint32_t mask = op.sourceRegister[0];
    const uint32_t set = op.sourceRegister[1];
    const uint32_t clear = op.sourceRegister[2];
    if (set == clear) {
        m_out.put(neonMove(d, set));
        return;
    }
    if (d != mask)
        m_out.put(neonMove(d, mask));
    m_out.put(neonBsl | (clear & 31) << 16 | (set & 31) << 5 | (d & 31));
}

void NeonEmitter::emitSelectBlock(uint32_t block)
{
    const auto b = static_cast<int32_t>(block);
    if (b == m_currentBlock)
        return;
    const int32_t current = m_currentBlock < 0 ? 0 : m_currentBlock;
    if (b > current)
        emitAddImmediate(neonX11, static_cast<uint32_t>(64 * (b - current)));
    else
        emitSubImmediate(neonX11, static_cast<uint32_t>(64 * (current - b)));
    m_out.put(neonLoadBlockData);
    m_currentBlock = b;
}

void NeonEmitter::emitGather(const Operation& op)
{
    const uint32_t lane = (op.immediate >> 8) & 3;
    m_out.put(neonUmovW13 | lane << 19 | (op.sourceRegister[0] & 31) << 5);
    const uint32_t t = op.destRegister & 31;
    switch (op.immediate & 0xFF) {
    case 1: m_out.put(0x3C6D4980 | t); break;
    case 2: m_out.put(0x7C6D7980 | t); break;
    case 4: m_out.put(0xBC6D7980 | t); break;
    case 8: m_out.put(0xFC6D7980 | t); break;
    default: m_out.put(0x3CED7980 | t); break;
    }
}

void NeonEmitter::reloadBlockBase()
{
    if (m_flags & NeonUsage::Blocks) {
        m_out.put(neonLoadBlockTable);
        m_currentBlock = -1;
    }
}

void NeonEmitter::emitLoop(const Operation& op)
{
    const uint32_t loop = op.immediate;
    switch (op.code()) {
    case OpCode::LoopBegin:
        m_loopLabels[loop] = m_out.position();
        reloadBlockBase();
        break;
    case OpCode::BreakIfNonZero:
        m_out.put(neonUmovW13 | (op.sourceRegister[0] & 31) << 5);
        m_loopExits[loop].push_back(m_out.position());
        m_out.put(neonCbnzW13);
        break;
    case OpCode::LoopEnd: {
        const uint32_t q = m_out.position();
        for (uint32_t p : m_loopExits[loop])
            m_out.wordAt(p) |= (((q + 4 - p) / 4) & 0x7FFFF) << 5;
        m_loopExits.erase(loop);
        const uint32_t label = m_loopLabels[loop];
        m_out.put(neonBranch | (static_cast<uint32_t>(static_cast<int32_t>(label - q) / 4) & 0x03FFFFFF));
        reloadBlockBase();
        break;
    }
    default:
        break;
    }
}

} // namespace Dyx::Linker::Detail::DynCl
