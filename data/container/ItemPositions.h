#pragma once
// The positions of a large list's items, kept beside the list so that item changes need no scan.

#include <cstdint>
#include <unordered_map>

namespace Zelk::Data {

class BaseObject;
class ContainerListBase;

// The positions of a list's items beside the list, for lists whose items ask for their
// position at every change inside them (the message of each change carries it up): without
// it, each change inside an item of a large list scans the list. The lookup is rebuilt on
// the first request after the list changed; a short list is scanned instead, so that it
// holds no index.
class ItemPositions
{
public:
    // Called from the list's changed hook.
    void invalidate() { m_stale = true; }
    // -1 when the object is not an item of the list.
    std::int64_t find(const ContainerListBase& list, const BaseObject* item) const;

private:
    mutable std::unordered_map<const BaseObject*, std::int64_t> m_positions;
    mutable bool m_stale = true;
};

} // namespace Zelk::Data
