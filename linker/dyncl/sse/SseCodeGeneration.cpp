#include "linker/dyncl/sse/SseCodeGeneration.h"

#include "linker/dyncl/CompilerBase.h"
#include "linker/dyncl/sse/SseEmitter.h"
#include "linker/dyncl/sse/SseRegisterAllocator.h"
#include "linker/output/PieceWriter.h"

namespace Dyx::Linker::Detail::DynCl {

Operation sseMoveRecord(const MoveRecord& move, const std::vector<Operation>& ops, uint32_t registerCount)
{
    const Operation& value = ops.at(move.value);
    Operation record;
    if (move.from == noOperation) {
        record = value;
        record.destRegister = move.to;
        record.sourceRegister = {noOperation, noOperation, noOperation};
        return record;
    }
    record.width = value.width;
    const bool fromRegister = move.from < registerCount;
    const bool toRegister = move.to < registerCount;
    if (fromRegister && toRegister) {
        record.opcode = static_cast<uint32_t>(OpCode::Move);
        record.sourceRegister[0] = move.from;
        record.destRegister = move.to;
    } else if (fromRegister) {
        record.opcode = static_cast<uint32_t>(OpCode::Store);
        record.flags = static_cast<uint32_t>(MemoryKind::MemSpill);
        record.immediate = move.to - registerCount;
        record.width = 4;
        record.sourceRegister[0] = move.from;
    } else {
        record.opcode = static_cast<uint32_t>(OpCode::Load);
        record.flags = static_cast<uint32_t>(MemoryKind::MemSpill);
        record.immediate = move.from - registerCount;
        record.width = 4;
        record.destRegister = move.to;
    }
    return record;
}

namespace {

// The frame and the base registers follow the usage flags. The code itself decides what
// it needs whatever the flags say: pool loads need the pool base, slot accesses the slot
// base, loops and gathers RBP saved and gathers the item register.
uint32_t sseUsageOfCode(const std::vector<Operation>& ops, uint32_t usage)
{
    for (const Operation& op : ops) {
        const OpCode code = op.code();
        if ((code == OpCode::Load || code == OpCode::Store) && !(op.flags & RecordFlag::NoCode && op.lastUse == noOperation)) {
            const auto kind = static_cast<MemoryKind>(op.memoryKind());
            if (kind == MemoryKind::MemConstantPool) {
                usage |= Usage::Constants;
            } else if (kind >= MemoryKind::MemInput && kind <= MemoryKind::MemTable9) {
                usage |= Usage::Slots;
            }
        }
        if (code == OpCode::LoopBegin || code == OpCode::BreakIfNonZero) {
            usage |= Usage::Loop;
        } else if ((code == OpCode::Gather || code == OpCode::SelectItem) && !(usage & sseTextureUsage)) {
            usage |= 0x1000;
        }
    }
    return usage;
}

} // namespace

SseCodeResult generateSseCode(const SseCodeRequest& request, std::vector<Operation>& ops,
                              std::vector<ConstantEntry>& constants, std::vector<uint32_t>& registerPool,
                              std::vector<MoveRecord>& moves, X86Code& out)
{
    const uint32_t registerCount = request.target.is64Bit() ? 16 : 8;
    SseCodeResult result;
    result.registerDemand = allocateSseRegisters(ops, constants, registerPool, moves, registerCount);
    const uint32_t usage = sseUsageOfCode(ops, request.usageFlags);
    SseEmitter emitter(request.target, out, ops, result.registerDemand, usage, request.defaultWidth);
    std::size_t m = 0;
    for (uint32_t i = 0; i < ops.size(); ++i) {
        for (; m < moves.size() && moves[m].before == i; ++m) {
            emitter.emit(sseMoveRecord(moves[m], ops, registerCount));
        }
        if (!(ops[i].flags & RecordFlag::NoCode)) {
            emitter.emit(ops[i]);
        }
    }
    emitter.finish();
    result.frameBytes = emitter.frame().frameBytes;
    return result;
}

void appendX86Code(PieceWriter& writer, const X86Code& code)
{
    const std::vector<uint8_t>& bytes = code.bytes();
    writer.reserve(bytes.size());
    uint32_t written = 0;
    for (const X86CodeReference& ref : code.references()) {
        writer.putBytes(bytes.data() + written, ref.position - written);
        written = ref.position;
        writer.addRef(static_cast<int32_t>(ref.kind), ref.value);
    }
    writer.putBytes(bytes.data() + written, bytes.size() - written);
}

} // namespace Dyx::Linker::Detail::DynCl
