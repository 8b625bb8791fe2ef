#include "linker/dyncl/shaders/DxbcEmitter.h"

#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/shaders/ContainerChecksum.h"
#include "linker/dyncl/OperationSet.h"
#include "linker/output/PieceWriter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Dyx::Linker::Detail::DynCl {

namespace {

// Opcodes of the tokenized shader format.
enum DxbcOpcode : uint32_t {
    DxbcAdd = 0x00,
    DxbcAnd = 0x01,
    DxbcBreakc = 0x03,
    DxbcDiv = 0x0E,
    DxbcEndLoop = 0x16,
    DxbcEq = 0x18,
    DxbcExp = 0x19,
    DxbcFtoi = 0x1B,
    DxbcGe = 0x1D,
    DxbcIadd = 0x1E,
    DxbcIeq = 0x20,
    DxbcIshl = 0x29,
    DxbcIshr = 0x2A,
    DxbcItof = 0x2B,
    DxbcLog = 0x2F,
    DxbcLoop = 0x30,
    DxbcLt = 0x31,
    DxbcMin = 0x33,
    DxbcMax = 0x34,
    DxbcMov = 0x36,
    DxbcMovc = 0x37,
    DxbcMul = 0x38,
    DxbcNe = 0x39,
    DxbcNot = 0x3B,
    DxbcOr = 0x3C,
    DxbcRet = 0x3E,
    DxbcRoundNe = 0x40,
    DxbcRoundNi = 0x41,
    DxbcRoundPi = 0x42,
    DxbcRoundZ = 0x43,
    DxbcRsq = 0x44,
    DxbcSample = 0x45,
    DxbcSqrt = 0x4B,
    DxbcSinCos = 0x4D,
    DxbcUmul = 0x51,
    DxbcUshr = 0x55,
    DxbcXor = 0x57,
};

constexpr uint32_t dxbcTestNonZero = 1u << 18;
constexpr uint32_t dxbcAbsoluteModifier = 0x81;
constexpr uint32_t dxbcSeedMark = 0x0001FFFF;
constexpr uint32_t dxbcSizePlaceholder = 0xBADF00DF;
constexpr uint32_t dxbcSignBit = 0x80000000;
// Usage flag of the seed vector in cb0[0].
constexpr uint32_t dxbcSeedUsage = 0x40;
// Function input 8 is the texture coordinate, read from v0.
constexpr uint32_t dxbcTexcoordInput = 8;

// Blob offsets patched by finish().
constexpr uint32_t dxbcBlobHeaderBytes = 12;
constexpr uint32_t dxbcChecksumStart = 32;   // container byte 20
constexpr uint32_t dxbcShaderDataStart = 168; // first byte of the SHDR data

uint32_t dxbcFourCC(const char* text)
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// A signature chunk of one element named name at register 0 (44 data bytes).
void dxbcAppendSignature(std::vector<uint32_t>& words, const char* tag, const char* name, uint32_t mask)
{
    words.push_back(dxbcFourCC(tag));
    words.push_back(44);
    words.insert(words.end(), {1, 8, 32, 0, 0, 3, 0, mask});
    uint8_t text[12];
    std::memset(text, 0xAB, sizeof text);
    std::memcpy(text, name, std::strlen(name) + 1);
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t w;
        std::memcpy(&w, text + 4 * i, 4);
        words.push_back(w);
    }
}

uint32_t dxbcSwizzleLane(uint32_t swizzle, uint32_t j)
{
    return (swizzle >> (2 * j)) & 3;
}

// The value's components start at lane `lane` of the register.
uint32_t dxbcShiftSwizzleToLane(uint32_t swizzle, uint32_t lane)
{
    uint32_t result = 0;
    for (uint32_t j = 0; j < 4; ++j)
        result |= std::min<uint32_t>(dxbcSwizzleLane(swizzle, j) + lane, 3) << (2 * j);
    return result;
}

// The width's default swizzle moved up to start at lane: lanes below it read x.
uint32_t dxbcMoveUpSelector(uint32_t width, uint32_t lane)
{
    const uint32_t base = dxbcDefaultSwizzle(width);
    uint32_t result = 0;
    for (uint32_t j = 0; j < 4; ++j)
        result |= dxbcSwizzleLane(base, j < lane ? 0 : j - lane) << (2 * j);
    return result;
}

// Identity on the lanes of mask.
bool dxbcSwizzleIdentityOn(uint32_t swizzle, uint32_t mask)
{
    for (uint32_t j = 0; j < 4; ++j)
        if ((mask >> j & 1) && dxbcSwizzleLane(swizzle, j) != j)
            return false;
    return true;
}

uint32_t dxbcWidthMask(uint32_t width)
{
    return (1u << std::min<uint32_t>(width, 4)) - 1;
}

DxbcOperand dxbcTempOperand(uint32_t index, uint32_t swizzle)
{
    DxbcOperand o;
    o.selection = swizzle;
    o.valueCount = 1;
    o.values[0] = index;
    return o;
}

DxbcOperand dxbcConstantBufferOperand(uint32_t index, uint32_t swizzle)
{
    DxbcOperand o;
    o.type = DxbcType::ConstantBuffer;
    o.selection = swizzle;
    o.valueCount = 2;
    o.values[0] = index; // innermost first: cb0[index]
    o.values[1] = 0;
    return o;
}

DxbcOperand dxbcImmediateOperand(const uint32_t* values, uint32_t count)
{
    DxbcOperand o;
    o.type = DxbcType::Immediate;
    o.componentCode = count == 1 ? 1 : 2;
    o.selectionMode = 0;
    o.selection = 0;
    o.valueCount = count;
    for (uint32_t j = 0; j < count; ++j)
        o.values[j] = values[j];
    return o;
}

DxbcOperand dxbcSplatImmediate(uint32_t value, uint32_t width)
{
    const uint32_t values[4] = {value, value, value, value};
    return dxbcImmediateOperand(values, width == 1 ? 1 : 4);
}

DxbcOperand dxbcNullOperand()
{
    DxbcOperand o;
    o.type = DxbcType::Null;
    o.componentCode = 0;
    o.selectionMode = 0;
    o.selection = 0;
    return o;
}

DxbcOperand dxbcMaskedOperand(uint32_t type, uint32_t index, uint32_t mask)
{
    DxbcOperand o;
    o.type = type;
    o.selectionMode = 0;
    o.selection = mask;
    o.valueCount = 1;
    o.values[0] = index;
    return o;
}

void dxbcWidenImmediate(DxbcOperand& o)
{
    if (o.type == DxbcType::Immediate && o.valueCount == 1) {
        o.values.fill(o.values[0]);
        o.valueCount = 4;
        o.componentCode = 2;
    }
}

// The swizzle selector applied to an operand: a register's swizzle, an immediate's values.
DxbcOperand dxbcComposed(DxbcOperand o, uint32_t selector)
{
    if (o.type == DxbcType::Immediate) {
        dxbcWidenImmediate(o);
        const std::array<uint32_t, 4> old = o.values;
        for (uint32_t j = 0; j < 4; ++j)
            o.values[j] = old[dxbcSwizzleLane(selector, j)];
        return o;
    }
    o.selection = dxbcComposeSwizzle(o.selection, selector);
    return o;
}

DxbcOperand dxbcNegated(DxbcOperand o)
{
    if (o.type == DxbcType::Immediate) {
        for (uint32_t j = 0; j < o.valueCount; ++j)
            o.values[j] ^= dxbcSignBit;
        return o;
    }
    // The extended token's neg bit toggles; its type alone (1) is no modifier.
    o.modifier = (o.modifier ^ 0x40) | 1;
    if (o.modifier == 1)
        o.modifier = 0;
    return o;
}

DxbcOperand dxbcAbsolute(DxbcOperand o)
{
    if (o.type == DxbcType::Immediate) {
        for (uint32_t j = 0; j < o.valueCount; ++j)
            o.values[j] &= ~dxbcSignBit;
        return o;
    }
    o.modifier = dxbcAbsoluteModifier;
    return o;
}

// A conditional reads one component.
DxbcOperand dxbcSingleComponent(DxbcOperand o)
{
    if (o.type == DxbcType::Immediate) {
        o.valueCount = 1;
        o.componentCode = 1;
        return o;
    }
    o.selectionMode = 2;
    o.selection = dxbcSwizzleLane(o.selection, 0);
    return o;
}

uint32_t dxbcDimensionOf(uint32_t type)
{
    switch (type) {
    case DxbcType::ConstantBuffer:
        return 2;
    case DxbcType::Immediate:
    case DxbcType::Null:
        return 0;
    default:
        return 1;
    }
}

[[noreturn]] void dxbcUnsupported(const Operation& op, const std::string& what)
{
    throw DxbcUnsupported("the D3D1x code generator cannot emit " + std::string(operationFacts(op.code()).name) +
                          ": " + what);
}

} // namespace

bool DxbcOperand::sameSource(const DxbcOperand& other) const
{
    if (type != other.type || modifier != other.modifier || valueCount != other.valueCount)
        return false;
    if (type == DxbcType::Immediate)
        return values == other.values;
    return std::equal(values.begin(), values.begin() + valueCount, other.values.begin());
}

uint32_t dxbcDefaultSwizzle(uint32_t width)
{
    switch (width) {
    case 1:
        return 0x00;
    case 2:
        return 0x54;
    case 3:
        return 0xA4;
    default:
        return 0xE4;
    }
}

uint32_t dxbcComposeSwizzle(uint32_t swizzle, uint32_t selector)
{
    uint32_t result = 0;
    for (uint32_t j = 0; j < 4; ++j)
        result |= dxbcSwizzleLane(swizzle, dxbcSwizzleLane(selector, j)) << (2 * j);
    return result;
}

void encodeDxbcInstruction(std::vector<uint32_t>& tokens, uint32_t opcode, std::initializer_list<DxbcOperand> operands,
                           uint32_t extraBits)
{
    const size_t start = tokens.size();
    tokens.push_back(0);
    for (const DxbcOperand& o : operands) {
        const uint32_t dimension = dxbcDimensionOf(o.type);
        uint32_t token = o.componentCode | o.type << 12 | dimension << 20;
        if (o.componentCode == 2)
            token |= o.selectionMode << 2 | o.selection << 4;
        if (o.modifier != 0)
            token |= 1u << 31;
        tokens.push_back(token);
        if (o.modifier != 0)
            tokens.push_back(o.modifier);
        if (o.type == DxbcType::Immediate) {
            tokens.insert(tokens.end(), o.values.begin(), o.values.begin() + o.valueCount);
        } else {
            for (uint32_t d = dimension; d > 0; --d)
                tokens.push_back(o.values[d - 1]);
        }
    }
    tokens[start] = opcode | extraBits | uint32_t(tokens.size() - start) << 24;
}

DxbcEmitter::DxbcEmitter(CompileUnit& unit, const DxbcBlobRequest& request)
    : m_unit(unit)
    , m_request(request)
{
    SlotTable& slots = unit.slots;
    // Variable registers: the state variables (class 3), then the class-2 words written.
    uint32_t variables = uint32_t(slots.row(3).counter);
    slots.finish(variables);
    const uint32_t n0 = (request.usageFlags & dxbcSeedUsage) ? 1 : 0;
    m_class0Base = n0;
    m_parameterBase = m_class0Base + uint32_t(slots.row(0).counter);
    m_class1Base = m_parameterBase + uint32_t(slots.parameters().size());
    m_class2Base = m_class1Base + uint32_t(slots.row(1).counter);
    m_constantRegisters = m_class2Base + uint32_t(slots.row(2).counter);
    const uint32_t configurations = (request.usageFlags >> 12) & 0xF;
    uint32_t nextSampler = 0;
    for (uint32_t c = 0; c < 4; ++c)
        if (configurations >> c & 1)
            m_samplerOfConfiguration[c] = nextSampler++;

    std::vector<uint32_t>& w = m_words;
    w.reserve(64 + 4 * request.textureCount);
    w.insert(w.end(), {configurations | (n0 << 4), m_constantRegisters, dxbcSizePlaceholder});
    w.insert(w.end(), {dxbcFourCC("DXBC"), 0xBADF00D0, 0xBADF00D1, 0xBADF00D2, 0xBADF00D3, 1, 0xBADF00D4, 3, 44, 96, 148});
    dxbcAppendSignature(w, "ISGN", "TEXCOORD", 0x00000003);
    dxbcAppendSignature(w, "OSGN", "SV_Target", 0x0000000F);
    w.insert(w.end(), {dxbcFourCC("SHDR"), 0xBADF00D5, 0x00000040, 0xBADF00D6});
    w.insert(w.end(), {0x03001062, 0x00101032, 0});
    w.insert(w.end(), {0x03000065, 0x001020F2, 0});
    if (m_constantRegisters > 0)
        w.insert(w.end(), {0x04000059, 0x00208E46, 0, m_constantRegisters});
    const uint32_t temps = request.registerCount + variables;
    if (temps > 0)
        w.insert(w.end(), {0x02000068, temps});
    for (uint32_t s = 0; s < nextSampler; ++s)
        w.insert(w.end(), {0x0300005A, 0x00106000, s});
    for (uint32_t t = 0; t < request.textureCount; ++t)
        w.insert(w.end(), {0x04001858, 0x00107000, t, 0x00005555});
}

const SlotCell& DxbcEmitter::usedCell(uint32_t row, uint32_t column) const
{
    const SlotRow& cells = m_unit.slots.row(row);
    if (column >= cells.cells.size() || cells.cells[column].flags == 0)
        throw DxbcUnsupported("the D3D1x code generator found no slot " + std::to_string(column) + " of class " +
                              std::to_string(row));
    return cells.cells[column];
}

uint32_t DxbcEmitter::variableRegister(uint32_t row, uint32_t column) const
{
    return m_request.registerCount + uint32_t(usedCell(row, column).sequence);
}

DxbcOperand DxbcEmitter::slotOperand(uint32_t row, uint32_t packedSlot)
{
    const auto [column, lane] = unpackSlot(packedSlot);
    const SlotCell& cell = usedCell(row, column);
    const uint32_t swizzle = dxbcShiftSwizzleToLane(dxbcDefaultSwizzle(std::max<uint32_t>(cell.first, 1)), lane);
    const uint32_t position = uint32_t(cell.sequence);
    switch (row) {
    case 0:
        return dxbcConstantBufferOperand(m_class0Base + position, swizzle);
    case 1:
        return dxbcConstantBufferOperand(m_class1Base + position, swizzle);
    case 2:
        if (cell.flags & 2)
            return dxbcTempOperand(m_request.registerCount + position, swizzle);
        return dxbcConstantBufferOperand(m_class2Base + position, swizzle);
    default:
        return dxbcTempOperand(m_request.registerCount + position, swizzle);
    }
}

DxbcOperand DxbcEmitter::memoryOperand(const Operation& load)
{
    const uint32_t i = load.immediate;
    const uint32_t width = load.width;
    switch (static_cast<MemoryKind>(load.memoryKind())) {
    case MemoryKind::MemConstantPool: {
        const ConstantEntry& entry = m_unit.constants.at(i);
        uint32_t values[4];
        for (uint32_t j = 0; j < 4; ++j)
            values[j] = entry.lanes[std::min<uint32_t>(j, std::max<uint32_t>(width, 1) - 1)];
        return dxbcImmediateOperand(values, width == 1 ? 1 : 4);
    }
    case MemoryKind::MemInput: {
        const uint32_t lane = i & 3;
        if ((i >> 2) == dxbcTexcoordInput) {
            DxbcOperand v0 = dxbcTempOperand(0, dxbcShiftSwizzleToLane(0x54, lane));
            v0.type = DxbcType::Input;
            return v0;
        }
        return slotOperand(0, i);
    }
    case MemoryKind::MemParameter: {
        const auto [entry, position] = m_unit.slots.findKey(i);
        if (!entry)
            dxbcUnsupported(load, "parameter " + std::to_string(i) + " is not declared");
        const uint32_t lane = (load.flags >> RecordFlag::ParameterLaneShift) & 3;
        return dxbcConstantBufferOperand(m_parameterBase + position,
                                     dxbcShiftSwizzleToLane(dxbcDefaultSwizzle(entry->componentCount), lane));
    }
    case MemoryKind::MemTable7:
        return slotOperand(1, i);
    case MemoryKind::MemTable8:
        return slotOperand(2, i);
    case MemoryKind::MemTable9:
        return slotOperand(3, i);
    case MemoryKind::MemSeed:
        return dxbcConstantBufferOperand(0, dxbcDefaultSwizzle(width));
    case MemoryKind::MemGeneratorConstant: {
        const auto [multiplier, increment] = generatorConstants(i >> 1);
        return dxbcSplatImmediate((i & 1) ? increment : multiplier, width);
    }
    case MemoryKind::MemOutput:
    case MemoryKind::MemSpill:
    case MemoryKind::MemSampler:
        dxbcUnsupported(load, "a pixel shader has no such memory");
    default: {
        if (i >= builtinConstantCount)
            dxbcUnsupported(load, "no built-in constant " + std::to_string(i));
        return dxbcImmediateOperand(builtinConstantRow(i), width == 1 ? 1 : 4);
    }
    }
}

DxbcOperand DxbcEmitter::folded(const Operation& d, uint32_t width)
{
    switch (d.code()) {
    case OpCode::Zero:
        return dxbcSplatImmediate(0, 4);
    case OpCode::AllOnes:
        return dxbcSplatImmediate(0xFFFFFFFF, 4);
    case OpCode::Load:
        return memoryOperand(d);
    case OpCode::Shuffle:
        return dxbcComposed(source(d, 0, 4), d.immediate);
    case OpCode::Abs:
        return dxbcAbsolute(source(d, 0, width));
    case OpCode::Neg:
        return dxbcNegated(source(d, 0, width));
    default:
        dxbcUnsupported(d, "the value cannot be read without a register");
    }
}

DxbcOperand DxbcEmitter::source(const Operation& op, uint32_t n, uint32_t width)
{
    if (!(op.flags & (RecordFlag::Folded0 << n)))
        return dxbcTempOperand(op.sourceRegister[n], dxbcDefaultSwizzle(width));
    return folded(m_unit.operations.at(op.operand[n]), width);
}

DxbcOperand DxbcEmitter::destination(const Operation& op) const
{
    return dxbcMaskedOperand(DxbcType::Temp, op.destRegister, dxbcWidthMask(op.width));
}

void DxbcEmitter::mov(const DxbcOperand& dest, const DxbcOperand& src)
{
    encodeDxbcInstruction(m_words, DxbcMov, {dest, src});
}

void DxbcEmitter::unary(uint32_t opcode, const Operation& op)
{
    encodeDxbcInstruction(m_words, opcode, {destination(op), source(op, 0, op.width)});
}

void DxbcEmitter::binary(uint32_t opcode, const Operation& op, bool swapped)
{
    const DxbcOperand a = source(op, 0, op.width);
    const DxbcOperand b = source(op, 1, op.width);
    encodeDxbcInstruction(m_words, opcode, {destination(op), swapped ? b : a, swapped ? a : b});
}

void DxbcEmitter::emitStore(const Operation& op)
{
    const uint32_t lane = op.immediate & 3;
    const uint32_t mask = (dxbcWidthMask(op.width) << lane) & 0xF;
    DxbcOperand dest;
    switch (static_cast<MemoryKind>(op.memoryKind())) {
    case MemoryKind::MemOutput:
        dest = dxbcMaskedOperand(DxbcType::Output, 0, mask);
        break;
    case MemoryKind::MemTable8:
        dest = dxbcMaskedOperand(DxbcType::Temp, variableRegister(2, op.immediate >> 2), mask);
        break;
    case MemoryKind::MemTable9:
        dest = dxbcMaskedOperand(DxbcType::Temp, variableRegister(3, op.immediate >> 2), mask);
        break;
    default:
        dxbcUnsupported(op, "a pixel shader writes only its output and its variables");
    }
    mov(dest, dxbcComposed(source(op, 0, 4), dxbcMoveUpSelector(op.width, lane)));
}

void DxbcEmitter::emitLaneMerge(const Operation& op, uint32_t maskA, uint32_t swizzleA, uint32_t maskB,
                                uint32_t swizzleB)
{
    const uint32_t lanes = dxbcWidthMask(op.width);
    maskA &= lanes;
    maskB &= lanes;
    DxbcOperand a = dxbcComposed(source(op, 0, 4), swizzleA);
    DxbcOperand b = dxbcComposed(source(op, 1, 4), swizzleB);
    const uint32_t d = op.destRegister;
    const auto isDest = [d](const DxbcOperand& o) {
        return o.type == DxbcType::Temp && o.values[0] == d;
    };
    if (a.type == DxbcType::Immediate && b.type == DxbcType::Immediate) {
        for (uint32_t j = 0; j < 4; ++j)
            if (maskB >> j & 1)
                a.values[j] = b.values[j];
        mov(dxbcMaskedOperand(DxbcType::Temp, d, lanes), a);
        return;
    }
    if (!a.sameSource(b)) {
        if (isDest(a) && isDest(b)) {
            const uint32_t select[4] = {maskA & 1, maskA & 2, maskA & 4, maskA & 8};
            encodeDxbcInstruction(m_words, DxbcMovc,
                                  {dxbcMaskedOperand(DxbcType::Temp, d, lanes), dxbcImmediateOperand(select, 4), a, b});
            return;
        }
        const bool moveA = maskA != 0 && !(isDest(a) && a.modifier == 0 && dxbcSwizzleIdentityOn(a.selection, maskA));
        const bool moveB = maskB != 0 && !(isDest(b) && b.modifier == 0 && dxbcSwizzleIdentityOn(b.selection, maskB));
        if (!isDest(b)) {
            if (moveA)
                mov(dxbcMaskedOperand(DxbcType::Temp, d, maskA), a);
            if (moveB)
                mov(dxbcMaskedOperand(DxbcType::Temp, d, maskB), b);
        } else {
            if (moveB)
                mov(dxbcMaskedOperand(DxbcType::Temp, d, maskB), b);
            if (moveA)
                mov(dxbcMaskedOperand(DxbcType::Temp, d, maskA), a);
        }
        return;
    }
    // One register for both: one swizzle picks the lanes.
    uint32_t merged = 0;
    for (uint32_t j = 0; j < 4; ++j)
        merged |= dxbcSwizzleLane((maskB >> j & 1) ? b.selection : a.selection, j) << (2 * j);
    a.selection = merged;
    if (isDest(a) && a.modifier == 0 && dxbcSwizzleIdentityOn(merged, lanes))
        return;
    mov(dxbcMaskedOperand(DxbcType::Temp, d, lanes), a);
}

void DxbcEmitter::emit(const Operation& op)
{
    switch (op.code()) {
    case OpCode::Load:
        mov(destination(op), memoryOperand(op));
        return;
    case OpCode::Store:
        emitStore(op);
        return;
    case OpCode::Move:
        unary(DxbcMov, op);
        return;
    case OpCode::UnpackLo32:
        emitLaneMerge(op, 0x5, 0x50, 0xA, 0x50);
        return;
    case OpCode::UnpackHi32:
        emitLaneMerge(op, 0x5, 0xFA, 0xA, 0xFA);
        return;
    case OpCode::PackEven:
        emitLaneMerge(op, 0x3, 0x08, 0xC, 0x80);
        return;
    case OpCode::PackOdd:
        emitLaneMerge(op, 0x3, 0x5D, 0xC, 0xD5);
        return;
    case OpCode::ShlImm:
    case OpCode::SarImm:
    case OpCode::ShrImm: {
        const uint32_t opcode = op.code() == OpCode::ShlImm ? DxbcIshl : op.code() == OpCode::SarImm ? DxbcIshr : DxbcUshr;
        encodeDxbcInstruction(m_words, opcode,
                              {destination(op), source(op, 0, op.width), dxbcSplatImmediate(op.immediate, op.width)});
        return;
    }
    case OpCode::And:
        binary(DxbcAnd, op);
        return;
    case OpCode::Or:
        binary(DxbcOr, op);
        return;
    case OpCode::Xor:
        binary(DxbcXor, op);
        return;
    case OpCode::Not:
        unary(DxbcNot, op);
        return;
    case OpCode::Select:
        encodeDxbcInstruction(m_words, DxbcMovc,
                              {destination(op), source(op, 0, op.width), source(op, 1, op.width),
                               source(op, 2, op.width)});
        return;
    case OpCode::IntToFloat:
        unary(DxbcItof, op);
        return;
    case OpCode::FloatToInt:
        unary(DxbcFtoi, op);
        return;
    case OpCode::Sample: {
        DxbcOperand texture = dxbcTempOperand(op.immediate, dxbcDefaultSwizzle(op.width));
        texture.type = DxbcType::Resource;
        DxbcOperand sampler = dxbcMaskedOperand(DxbcType::Sampler, 0, 0);
        sampler.componentCode = 0;
        sampler.values[0] = m_samplerOfConfiguration[(op.flags >> RecordFlag::SamplingShift) & 3];
        encodeDxbcInstruction(m_words, DxbcSample, {destination(op), source(op, 0, 2), texture, sampler});
        return;
    }
    case OpCode::LoopBegin:
        encodeDxbcInstruction(m_words, DxbcLoop, {});
        return;
    case OpCode::LoopEnd:
        encodeDxbcInstruction(m_words, DxbcEndLoop, {});
        return;
    case OpCode::BreakIfNonZero:
        encodeDxbcInstruction(m_words, DxbcBreakc, {dxbcSingleComponent(source(op, 0, 1))}, dxbcTestNonZero);
        return;
    default:
        emitArithmetic(op);
    }
}

void DxbcEmitter::emitArithmetic(const Operation& op)
{
    switch (op.code()) {
    case OpCode::Add:
        binary(DxbcAdd, op);
        return;
    case OpCode::Mul:
        binary(DxbcMul, op);
        return;
    case OpCode::Div:
        binary(DxbcDiv, op);
        return;
    case OpCode::Sub:
        encodeDxbcInstruction(m_words, DxbcAdd,
                              {destination(op), source(op, 0, op.width), dxbcNegated(source(op, 1, op.width))});
        return;
    case OpCode::Log2:
        unary(DxbcLog, op);
        return;
    case OpCode::Exp2:
        unary(DxbcExp, op);
        return;
    case OpCode::Sin:
        encodeDxbcInstruction(m_words, DxbcSinCos, {destination(op), dxbcNullOperand(), source(op, 0, op.width)});
        return;
    case OpCode::Cos:
        encodeDxbcInstruction(m_words, DxbcSinCos, {dxbcNullOperand(), destination(op), source(op, 0, op.width)});
        return;
    case OpCode::IAdd:
        binary(DxbcIadd, op);
        return;
    case OpCode::IMul:
        encodeDxbcInstruction(m_words, DxbcUmul,
                              {dxbcNullOperand(), destination(op), source(op, 0, op.width), source(op, 1, op.width)});
        return;
    case OpCode::CmpEq:
        binary(DxbcEq, op);
        return;
    case OpCode::CmpNe:
        binary(DxbcNe, op);
        return;
    case OpCode::CmpLt:
        binary(DxbcLt, op);
        return;
    case OpCode::CmpGe:
        binary(DxbcGe, op);
        return;
    case OpCode::CmpLe:
        binary(DxbcGe, op, true);
        return;
    case OpCode::CmpGt:
        binary(DxbcLt, op, true);
        return;
    case OpCode::ICmpEq:
        binary(DxbcIeq, op);
        return;
    case OpCode::Ceil:
        unary(DxbcRoundPi, op);
        return;
    case OpCode::Floor:
        unary(DxbcRoundNi, op);
        return;
    case OpCode::RoundEven:
        unary(DxbcRoundNe, op);
        return;
    case OpCode::Trunc:
        unary(DxbcRoundZ, op);
        return;
    case OpCode::Rsqrt:
        unary(DxbcRsq, op);
        return;
    case OpCode::Sqrt:
        unary(DxbcSqrt, op);
        return;
    case OpCode::Min:
        binary(DxbcMin, op);
        return;
    case OpCode::Max:
        binary(DxbcMax, op);
        return;
    default:
        dxbcUnsupported(op, "no pixel shader instruction");
    }
}

void DxbcEmitter::finish(PieceWriter& out)
{
    encodeDxbcInstruction(m_words, DxbcRet, {});
    std::vector<uint32_t>& w = m_words;
    const uint32_t end = uint32_t(4 * w.size());
    w[2] = end - dxbcBlobHeaderBytes;
    w[9] = end - dxbcBlobHeaderBytes;
    w[41] = end - dxbcShaderDataStart;
    w[43] = (end - dxbcShaderDataStart) / 4;
    std::vector<uint8_t> bytes(end);
    std::memcpy(bytes.data(), w.data(), end);
    uint8_t checksum[16];
    containerChecksum(checksum, bytes.data() + dxbcChecksumStart, end - dxbcChecksumStart);
    std::memcpy(bytes.data() + 16, checksum, 16);
    std::memcpy(w.data() + 4, checksum, 16);

    const SlotTable& slots = m_unit.slots;
    const uint64_t slotMapBytes =
        4 * (uint64_t(slots.row(0).counter) + slots.parameters().size() + slots.row(1).counter + slots.row(2).counter);
    out.reserve(end + 4 + slotMapBytes + 4 * uint64_t(m_constantRegisters));
    out.putBytes(bytes.data(), end);
    if (m_request.usageFlags & dxbcSeedUsage)
        out.put32(dxbcSeedMark);
    slots.writeSlotMap(out);
    m_unit.constants.resize(std::min<size_t>(m_unit.constants.size(), m_unit.entriesAtReset));
}

} // namespace Dyx::Linker::Detail::DynCl
