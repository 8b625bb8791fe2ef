#include "data/container/ItemPositions.h"

#include "data/container/ContainerList.h"

namespace Zelk::Data {

namespace {

// Below this many items a scan costs less than keeping the index.
constexpr std::size_t indexedSize = 64;

// The chain counts by walking: only as far as the answer needs.
bool isShort(const ContainerListBase& list)
{
    std::size_t count = 0;
    for (auto item = list.begin(); item != list.end(); ++item)
        if (++count == indexedSize)
            return false;
    return true;
}

} // namespace

std::int64_t ItemPositions::find(const ContainerListBase& list, const BaseObject* item) const
{
    if (m_stale) {
        // A short list stays stale and is scanned: it holds no index.
        m_positions.clear();
        if (isShort(list))
            return list.ContainerListBase::indexOf(item);
        std::int64_t position = 0;
        for (const BaseObject* child : list)
            m_positions.emplace(child, position++);
        m_stale = false;
    }
    const auto found = m_positions.find(item);
    return found == m_positions.end() ? -1 : found->second;
}

} // namespace Zelk::Data
