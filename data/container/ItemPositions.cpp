#include "data/container/ItemPositions.h"

#include "data/container/ContainerList.h"

namespace Zelk::Data {

namespace {

// Below this many items a scan costs less than keeping the index.
constexpr std::size_t indexedSize = 64;

} // namespace

std::int64_t ItemPositions::find(const ContainerListBase& list, const BaseObject* item) const
{
    if (list.size() < indexedSize) {
        if (!m_positions.empty())
            m_positions = {};
        return list.ContainerListBase::indexOf(item);
    }
    if (m_stale || m_positions.empty()) {
        m_positions.clear();
        m_positions.reserve(list.size());
        std::int64_t position = 0;
        for (const BaseObject* child : list)
            m_positions.emplace(child, position++);
        m_stale = false;
    }
    const auto found = m_positions.find(item);
    return found == m_positions.end() ? -1 : found->second;
}

} // namespace Zelk::Data
