#pragma once
// The name, uid and position orders of the cooker's structures, and lookup by uid.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Zelk::Cooker::Detail {

// Name order of identifiers: byte by byte as unsigned characters (strcmp), no case folding.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Uid order: ascending unsigned 32-bit values (a uid with its top bit set sorts last).
struct UidLess
{
    template <class T>
    bool operator()(const T* a, const T* b) const
    {
        return static_cast<std::uint32_t>(a->uid) < static_cast<std::uint32_t>(b->uid);
    }
};

// Position order of curve points and gradient keys: ascending float positions.
struct PositionLess
{
    template <class T>
    bool operator()(const T& a, const T& b) const
    {
        return a.position < b.position;
    }
};

// Sorts an index of structure pointers by uid (unstable).
template <class It>
void sortByUid(It first, It last)
{
    std::sort(first, last, UidLess{});
}

// Lookup in an index sorted by uid: the first entry whose uid is not below the wanted one,
// accepted only when equal; null otherwise.
template <class It>
auto findByUid(It first, It last, std::uint32_t uid) -> std::remove_cvref_t<decltype(*first)>
{
    It it = std::lower_bound(first, last, uid, [](const auto* entry, std::uint32_t wanted) {
        return static_cast<std::uint32_t>(entry->uid) < wanted;
    });
    if (it != last && static_cast<std::uint32_t>((*it)->uid) == uid)
        return *it;
    return nullptr;
}

} // namespace Zelk::Cooker::Detail
