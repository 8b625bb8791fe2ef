#include "linker/api/ApiHandle.h"

#include <cstring>

#include "linker/core/LinkerCore.h"
#include "linker/core/OutputMap.h"

namespace Dyx::Linker::Api {

ApiHandle::ApiHandle(LinkerContext& owner)
    : context(&owner)
{
}

ApiHandle::~ApiHandle() = default;

bool ApiHandle::report(unsigned kind, unsigned oldUid, unsigned newUid)
{
    auto slot = callback<CollisionCallback>(CollisionSlot);
    if (!slot)
        return false;
    slot(this, kind, oldUid, newUid);
    return true;
}

Detail::Linker& ApiHandle::ensureLinker()
{
    if (!m_linker) {
        m_linker = std::make_unique<Detail::Linker>(context->platform, context->options.data(), this);
        // Turning every output off is never refused.
        if (deselectAllPending)
            (void)m_linker->core.selectOutput(false, 0);
        deselectAllPending = false;
    }
    return *m_linker;
}

int ApiHandle::link(const void** data, size_t* size)
{
    m_linked.clear();
    m_linkedSize = 0;
    *data = nullptr;
    if (size)
        *size = 0;
    if (!m_linker)
        return NothingToLink;
    m_description.clear();
    const bool linked = m_linker->core.link(m_linked, m_description);
    m_linkedSize = m_linked.size();
    m_linker->statistics = m_linker->core.statistics();

    auto slot = callback<MessageCallback>(MessageSlot);
    for (const Detail::LinkMessage& message : m_linker->core.settings().messages().entries()) {
        if (!slot)
            break;
        std::string text(1, 'L');
        text.append(std::to_string(uint32_t(message.code))).append(1, ' ').append(message.text).append(1, '.');
        slot(this, unsigned(message.severity), text.c_str());
    }
    if (!m_linked.empty()) {
        *data = m_linked.data();
        if (size)
            *size = size_t(m_linked.size());
    }
    statistics = m_linker->statistics;
    m_linker.reset();
    m_inputs.clear();
    m_mapBuilt = false;
    m_outputMap.clear();
    return linked ? Success : LinkFailed;
}

int ApiHandle::takeLinked(void** data, size_t* size)
{
    if (m_linked.empty())
        return NothingToLink;
    // Zero bytes up to the next multiple of 16 belong to the block, as readers of linked
    // buffers expect; without room for them the block stays here.
    const uint64_t padded = (m_linked.size() + 15) & ~uint64_t(15);
    if (padded > m_linked.capacity())
        return NothingToLink;
    std::memset(m_linked.data() + m_linked.size(), 0, size_t(padded - m_linked.size()));
    *size = size_t(m_linked.size());
    *data = m_linked.release();
    return Success;
}

int ApiHandle::outputMap(const void** map, size_t* size, const void* previousMap, size_t previousSize)
{
    *map = nullptr;
    if (size)
        *size = 0;
    if (m_linkedSize == 0)
        return NoLinkedBuffer;
    int result = Success;
    if (!m_mapBuilt) {
        if (m_description.empty())
            return NoOutputDescription;
        Detail::OutputMapWriter writer(m_description);
        m_outputMap.clear();
        if (previousMap && !writer.usePreviousMap(previousMap, previousSize)) {
            result = InvalidPreviousMap;
        } else {
            writer.writeMap(m_outputMap);
            m_mapBuilt = true;
        }
    }
    if (!m_outputMap.empty()) {
        *map = m_outputMap.data();
        if (size)
            *size = m_outputMap.size();
    }
    return result;
}

} // namespace Dyx::Linker::Api
