#include "linker/dyncl/shaders/ShaderRegisterAllocator.h"

#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/sse/SseOperationFlags.h"

#include <algorithm>

namespace Dyx::Linker::Detail::DynCl {

namespace {

constexpr uint32_t shaderRegisterFree = 0xFFFFFFFF;

// The pool with its next free index and high-water mark.
class ShaderRegisterPool
{
public:
    explicit ShaderRegisterPool(std::vector<uint32_t>& pool)
        : m_pool(pool)
    {
        m_pool.clear();
    }

    uint32_t allocate()
    {
        const uint32_t entry = m_nextFree;
        if (m_nextFree == m_pool.size()) {
            m_pool.push_back(shaderRegisterFree);
            m_highWater = std::max(m_highWater, uint32_t(m_pool.size()));
            m_nextFree = uint32_t(m_pool.size());
        } else {
            auto next = std::find(m_pool.begin() + m_nextFree + 1, m_pool.end(), shaderRegisterFree);
            m_nextFree = uint32_t(next - m_pool.begin());
        }
        m_pool[entry] = 1;
        return entry;
    }

    void retain(uint32_t entry)
    {
        if (entry != noOperation)
            ++m_pool.at(entry);
    }

    void release(uint32_t entry)
    {
        uint32_t& count = m_pool.at(entry);
        if (count == shaderRegisterFree || --count > 0)
            return;
        count = shaderRegisterFree;
        m_nextFree = std::min(m_nextFree, entry);
        while (!m_pool.empty() && m_pool.back() == shaderRegisterFree)
            m_pool.pop_back();
        m_nextFree = std::min(m_nextFree, uint32_t(m_pool.size()));
    }

    uint32_t highWater() const { return m_highWater; }

private:
    std::vector<uint32_t>& m_pool;
    uint32_t m_nextFree = 0;
    uint32_t m_highWater = 0;
};

} // namespace

uint32_t allocateShaderRegisters(CompileUnit& unit, uint32_t (*operationFlags)(OpCode))
{
    std::vector<Operation>& ops = unit.operations;
    unit.moves.clear();
    ShaderRegisterPool pool(unit.registerPool);
    // A value from before a loop that the body reads last must survive every iteration: its
    // register is released at the end of the outermost open loop that it precedes.
    struct OpenShaderLoop {
        uint32_t begin;
        std::vector<uint32_t> deferred;
    };
    std::vector<OpenShaderLoop> loops;
    const auto releaseValue = [&](uint32_t value) {
        Operation& source = ops[value];
        for (OpenShaderLoop& loop : loops) {
            if (value < loop.begin) {
                loop.deferred.push_back(source.location);
                source.location = noOperation;
                return;
            }
        }
        pool.release(source.location);
        source.location = noOperation;
    };
    for (uint32_t i = 0; i < ops.size(); ++i) {
        Operation& r = ops[i];
        const uint32_t f = operationFlags(r.code());
        if (r.code() == OpCode::LoopBegin) {
            loops.push_back(OpenShaderLoop{i, {}});
        } else if (r.code() == OpCode::LoopEnd && !loops.empty()) {
            for (uint32_t entry : loops.back().deferred)
                pool.release(entry);
            loops.pop_back();
        }
        if (r.code() == OpCode::Load && r.lastUse == noOperation) {
            r.flags |= RecordFlag::NoCode;
            r.location = noOperation;
            continue;
        }
        const bool folded = (f & OpFlag::NoCode) || (r.code() == OpCode::Load && (r.flags & RecordFlag::Uniform));
        if (folded) {
            r.flags |= RecordFlag::NoCode;
            r.destRegister = noOperation;
            if (f & OpFlag::ReadsOperand0) {
                r.location = ops.at(r.operand[0]).location;
                r.sourceRegister[0] = r.location;
                pool.retain(r.location);
            } else {
                r.location = noOperation;
            }
        }
        for (uint32_t k = 0; k < 3; ++k) {
            if (!(f & (OpFlag::ReadsOperand0 << k)))
                continue;
            const Operation& source = ops.at(r.operand[k]);
            if (source.flags & RecordFlag::NoCode)
                r.flags |= RecordFlag::Folded0 << k;
            r.sourceRegister[k] = source.location;
        }
        for (uint32_t k = 0; k < 3; ++k) {
            if (!(f & (OpFlag::ReadsOperand0 << k)) || r.nextUse[k] != noOperation || operandRepeats(r, k))
                continue;
            if (ops.at(r.operand[k]).location != noOperation)
                releaseValue(r.operand[k]);
        }
        if (r.flags & RecordFlag::NoCode)
            continue;
        r.destRegister = (f & OpFlag::DefinesValue) ? pool.allocate() : noOperation;
        r.location = r.destRegister;
    }
    return pool.highWater();
}

} // namespace Dyx::Linker::Detail::DynCl
