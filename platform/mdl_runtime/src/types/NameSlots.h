#pragma once
// An index by name over numbered entries whose names are held elsewhere (a list's entries, a
// definition's parameters): open addressing over the entries' numbers, a power of two of
// slots. It holds no copy of a name.

#include "mi/BaseInterface.h"

#include <bit>
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace mdlrt {

class NameSlots {
public:
    // Shorter lists (nearly all: a call's arguments) are searched in order, with no index to keep.
    static constexpr std::size_t IndexedFrom = 32;

    std::size_t size() const { return m_slots.size(); }
    bool empty() const { return m_slots.empty(); }
    // Whether `count` entries leave at least half the slots free, so that a search meets a free one soon.
    bool fits(std::size_t count) const { return 2 * count <= m_slots.size(); }

    // `slots` (a power of two) slots for the entries 0 .. count - 1, named by nameOf(i).
    template <class NameOf>
    void assign(std::size_t slots, std::size_t count, const NameOf& nameOf)
    {
        m_slots.assign(slots, 0);
        for (std::size_t i = 0; i < count; ++i)
            place(i, nameOf(i));
    }

    // The index of a list that does not grow (a definition's parameters): its `count` entries in
    // twice as many slots, rounded up to a power of two.
    template <class NameOf>
    void assignAll(std::size_t count, const NameOf& nameOf)
    {
        assign(std::bit_ceil(2 * count), count, nameOf);
    }

    // Entry `i` into the first free slot from its name's: slots hold entry numbers + 1, 0 is free.
    void place(std::size_t i, std::string_view name)
    {
        std::size_t slot = hashOf(name) & (m_slots.size() - 1);
        while (m_slots[slot] != 0)
            slot = (slot + 1) & (m_slots.size() - 1);
        m_slots[slot] = static_cast<mi::Sint32>(i + 1);
    }

    // The number of the entry named `key`, -1 when there is none.
    template <class NameOf>
    mi::Sint32 find(std::string_view key, const NameOf& nameOf) const
    {
        for (std::size_t slot = hashOf(key) & (m_slots.size() - 1);; slot = (slot + 1) & (m_slots.size() - 1)) {
            const mi::Sint32 taken = m_slots[slot];
            if (taken == 0)
                return -1;
            if (nameOf(std::size_t(taken - 1)) == key)
                return taken - 1;
        }
    }

private:
    static std::size_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

    std::vector<mi::Sint32> m_slots;
};

} // namespace mdlrt
