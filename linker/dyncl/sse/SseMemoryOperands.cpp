#include "linker/dyncl/sse/SseMemoryOperands.h"

namespace Dyx::Linker::Detail::DynCl {

namespace {

constexpr SseRoles sseRoles32 = {X86Reg::cx, X86Reg::dx, X86Reg::ax, X86Reg::bx, X86Reg::si, X86Reg::di, X86Reg::bp};
constexpr SseRoles sseRolesSysV = {X86Reg::di, X86Reg::si, X86Reg::ax, X86Reg::cx, X86Reg::r9, X86Reg::r10, X86Reg::bp};
constexpr SseRoles sseRolesWin64 = {X86Reg::cx, X86Reg::dx, X86Reg::ax, X86Reg::r8, X86Reg::r9, X86Reg::r10, X86Reg::bp};

// First byte of record A's built-in constants and of its generator constants, in 16-byte
// units.
constexpr int32_t builtinRow = 2;
constexpr int32_t generatorRow = 59;

} // namespace

const SseRoles& sseRoles(uint32_t mode)
{
    return mode == 1 ? sseRolesSysV : mode == 3 ? sseRolesWin64 : sseRoles32;
}

X86Operand sseMemoryOperand(uint32_t mode, uint32_t kind, uint32_t immediate, uint32_t width,
                            uint32_t laneBits, uint32_t widthStride)
{
    const SseRoles& roles = sseRoles(mode);
    const auto i = static_cast<int32_t>(immediate);
    const uint32_t packedIndex = immediate >> 2;
    const uint32_t packedLane = immediate & 3u;
    X86Operand op;
    bool scalarKind = false;
    switch (static_cast<MemoryKind>(kind)) {
    case MemoryKind::MemSpill:
        op = X86Operand::memory(X86Reg::sp, 16 * i);
        break;
    case MemoryKind::MemBuiltinConstant:
        op = X86Operand::memory(roles.recordA, 16 * (i + builtinRow));
        break;
    case MemoryKind::MemConstantPool:
        op = X86Operand::reference(roles.poolBase, sseLinkPlaceholder, 11, immediate);
        scalarKind = true;
        break;
    case MemoryKind::MemInput:
        op = X86Operand::memory(roles.slotBase, static_cast<int32_t>(4 * (packedIndex + packedLane)));
        scalarKind = true;
        break;
    case MemoryKind::MemParameter:
        op = X86Operand::reference(roles.slotBase, sseLinkPlaceholder | static_cast<int32_t>(laneBits & 3u), 7, immediate);
        scalarKind = true;
        break;
    case MemoryKind::MemTable7:
    case MemoryKind::MemTable8:
    case MemoryKind::MemTable9:
        // Reference kinds 8, 9, 10 for the slot tables of classes 1, 2, 3.
        op = X86Operand::reference(roles.slotBase, sseLinkPlaceholder, kind + 1, packedIndex + packedLane);
        scalarKind = true;
        break;
    case MemoryKind::MemSeed:
        op = X86Operand::memory(roles.recordB, 16);
        break;
    case MemoryKind::MemGeneratorConstant:
        op = X86Operand::memory(roles.recordA, 16 * (i + generatorRow));
        break;
    case MemoryKind::MemSampler:
        op = X86Operand::memory(roles.item, i);
        break;
    case MemoryKind::MemOutput:
    default:
        op = X86Operand::memory(roles.recordB, static_cast<int32_t>(32 + immediate * widthStride));
        break;
    }
    op.scalar = scalarKind && width == 1;
    return op;
}

} // namespace Dyx::Linker::Detail::DynCl
