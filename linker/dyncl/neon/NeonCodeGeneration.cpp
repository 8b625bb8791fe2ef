#include "linker/dyncl/neon/NeonCodeGeneration.h"

#include "linker/dyncl/neon/NeonRegisterAllocator.h"
#include "linker/dyncl/sse/SseCodeGeneration.h"
#include "linker/dyncl/sse/SseMemoryOperands.h"
#include "linker/output/PieceWriter.h"

namespace Dyx::Linker::Detail::DynCl {

namespace {

// The base registers the prologue loads: the compiler's flags, and whatever the code
// itself reads (a missing flag would leave a base register undefined). Block records are
// found through the context record.
uint32_t neonFunctionFlags(const std::vector<Operation>& ops, uint32_t usage)
{
    uint32_t flags = usage & (NeonUsage::ConstantPool | NeonUsage::ContextRecord | NeonUsage::Blocks);
    for (const Operation& op : ops) {
        const OpCode code = op.code();
        if ((code == OpCode::Load || code == OpCode::Store) && !(op.flags & RecordFlag::NoCode)) {
            const auto kind = static_cast<MemoryKind>(op.memoryKind());
            if (kind == MemoryKind::MemConstantPool)
                flags |= NeonUsage::ConstantPool;
            else if (kind >= MemoryKind::MemInput && kind <= MemoryKind::MemTable9)
                flags |= NeonUsage::ContextRecord;
            else if (kind == MemoryKind::MemSampler)
                flags |= NeonUsage::Blocks;
        } else if (code == OpCode::SelectItem || code == OpCode::Gather) {
            flags |= NeonUsage::Blocks;
        }
    }
    if (flags & NeonUsage::Blocks)
        flags |= NeonUsage::ContextRecord;
    return flags;
}

} // namespace

NeonCodeResult generateNeonCode(uint32_t usageFlags, std::vector<Operation>& ops, std::vector<uint32_t>& registerPool,
                                std::vector<MoveRecord>& moves, NeonCode& out)
{
    NeonCodeResult result;
    result.registerDemand = allocateNeonRegisters(ops, registerPool, moves);
    result.functionFlags = neonFunctionFlags(ops, usageFlags);
    NeonEmitter emitter(out, result.registerDemand, result.functionFlags);
    std::size_t m = 0;
    for (uint32_t i = 0; i < ops.size(); ++i) {
        for (; m < moves.size() && moves[m].before == i; ++m)
            emitter.emit(sseMoveRecord(moves[m], ops, neonRegisterCount));
        if (!(ops[i].flags & RecordFlag::NoCode))
            emitter.emit(ops[i]);
    }
    emitter.finish();
    result.frame = emitter.frame();
    return result;
}

void appendNeonCode(PieceWriter& writer, const NeonCode& code)
{
    const std::vector<uint8_t> bytes = code.bytes();
    writer.reserve(bytes.size());
    uint32_t written = 0;
    for (const NeonCodeReference& ref : code.references()) {
        writer.putBytes(bytes.data() + written, ref.byteOffset - written);
        written = ref.byteOffset;
        writer.addRef(static_cast<int32_t>(ref.kind), ref.value);
    }
    writer.putBytes(bytes.data() + written, bytes.size() - written);
}

} // namespace Dyx::Linker::Detail::DynCl
