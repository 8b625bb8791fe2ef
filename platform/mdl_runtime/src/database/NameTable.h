#pragma once
// Values found by name, kept in the order they were added: the database's scopes and a
// transaction's changes.
//
// A module's load stores one definition per name (100,000 for a struct of as many fields) and
// its description reads them back in the order they were stored. A node-based map reached
// four places scattered over memory for each name (its bucket, the node before, the node and
// the key's text); here the slots hold an entry's number and a part of its hash, and entries
// lie in the order they were added. A look-up first tries the entry after the one found last,
// so names read in that order reach neighbouring entries and no slot. Names are hashed once
// for every table a look-up or a commit visits.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mdlrt {

// A name with its hash.
struct HashedName {
    explicit HashedName(std::string_view name) : text(name), hash(std::hash<std::string_view>{}(name)) {}
    HashedName(std::string_view name, std::size_t nameHash) : text(name), hash(nameHash) {}
    std::string_view text;
    std::size_t hash;
};

// References to values stay valid while their entry is in the table (entries never move,
// until a table grows with more removed entries than live ones). At most 2^32 - 2 entries.
template <class Value>
class NameTable {
public:
    struct Entry {
        std::string name;
        std::size_t hash = 0;
        Value value{};
        bool live = true;
    };

    std::size_t size() const { return m_live; }
    bool empty() const { return m_live == 0; }

    Value* find(const HashedName& name)
    {
        // Each look-up that finds its entry names the next one to try: tables are read from
        // several threads, and a guess read or written meanwhile by another is only a guess.
        const std::size_t guess = m_nextGuess.load(std::memory_order_relaxed);
        if (guess < m_entries.size()) {
            Entry& next = m_entries[guess];
            if (next.live && next.hash == name.hash && next.name == name.text) {
                m_nextGuess.store(guess + 1, std::memory_order_relaxed);
                return &next.value;
            }
        }
        const std::size_t slot = slotOf(name);
        if (slot == none)
            return nullptr;
        const std::uint32_t entry = m_slots[slot].entry;
        m_nextGuess.store(std::size_t(entry) + 1, std::memory_order_relaxed);
        return &m_entries[entry].value;
    }
    const Value* find(const HashedName& name) const { return const_cast<NameTable*>(this)->find(name); }

    // The value of `name`, and whether it was added now (value-initialised, after the others).
    std::pair<Value*, bool> tryEmplace(const HashedName& name)
    {
        if (Value* found = find(name))
            return {found, false};
        return {&add(std::string(name.text), name.hash), true};
    }
    // The same, taking the name's text when it is added.
    std::pair<Value*, bool> tryEmplace(std::string&& name, std::size_t hash)
    {
        if (Value* found = find(HashedName(name, hash)))
            return {found, false};
        return {&add(std::move(name), hash), true};
    }

    bool erase(const HashedName& name)
    {
        const std::size_t slot = slotOf(name);
        if (slot == none)
            return false;
        Entry& entry = m_entries[m_slots[slot].entry];
        entry.live = false;
        entry.value = Value{};
        std::string().swap(entry.name);
        m_slots[slot].entry = removedSlot;
        --m_live;
        return true;
    }

    // Room for `count` entries in all without growing the slots.
    void reserve(std::size_t count)
    {
        if (2 * count > m_slots.size())
            rehash(slotCountFor(count));
    }

    void clear()
    {
        m_entries.clear();
        m_slots.clear();
        m_live = 0;
        m_usedSlots = 0;
    }

    // Each live entry, in the order they were added.
    template <class Visit>
    void forEach(Visit&& visit)
    {
        for (Entry& entry : m_entries)
            if (entry.live)
                visit(entry);
    }

    // Hands each live entry, in the order they were added, to `take`, and empties the table as
    // it goes: the memory of the entries walked is free for what `take` adds elsewhere.
    template <class Take>
    void drain(Take&& take)
    {
        std::vector<Slot>().swap(m_slots);
        m_live = 0;
        m_usedSlots = 0;
        for (; !m_entries.empty(); m_entries.pop_front())
            if (m_entries.front().live)
                take(m_entries.front());
    }

private:
    struct Slot {
        std::uint32_t entry = emptySlot;
        std::uint32_t hashBits = 0;
    };
    static constexpr std::uint32_t emptySlot = UINT32_MAX;
    static constexpr std::uint32_t removedSlot = UINT32_MAX - 1;
    static constexpr std::size_t none = SIZE_MAX;

    // The part of the hash a slot keeps: bits the slot's place does not already give.
    static std::uint32_t hashBits(std::size_t hash) { return std::uint32_t(std::uint64_t(hash) >> 32); }

    // A power of two at least twice `count`.
    static std::size_t slotCountFor(std::size_t count)
    {
        std::size_t slots = 16;
        while (slots < 2 * count)
            slots *= 2;
        return slots;
    }

    std::size_t slotOf(const HashedName& name) const
    {
        if (m_slots.empty())
            return none;
        const std::size_t mask = m_slots.size() - 1;
        const std::uint32_t bits = hashBits(name.hash);
        for (std::size_t at = name.hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.entry == emptySlot)
                return none;
            if (slot.entry != removedSlot && slot.hashBits == bits) {
                const Entry& entry = m_entries[slot.entry];
                if (entry.hash == name.hash && entry.name == name.text)
                    return at;
            }
        }
    }

    // Only for a name the table does not hold.
    Value& add(std::string&& name, std::size_t hash)
    {
        if (2 * (m_usedSlots + 1) > m_slots.size())
            rehash(slotCountFor(m_live + 1));
        m_entries.push_back(Entry{std::move(name), hash, Value{}, true});
        place(std::uint32_t(m_entries.size() - 1), hash);
        ++m_live;
        return m_entries.back().value;
    }

    void place(std::uint32_t entry, std::size_t hash)
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = hash & mask;
        while (m_slots[at].entry != emptySlot && m_slots[at].entry != removedSlot)
            at = (at + 1) & mask;
        if (m_slots[at].entry == emptySlot)
            ++m_usedSlots;
        m_slots[at] = Slot{entry, hashBits(hash)};
    }

    // New slots for the live entries; the removed entries go when they outnumber the live ones.
    void rehash(std::size_t slotCount)
    {
        if (m_entries.size() > 2 * m_live) {
            std::deque<Entry> live;
            for (Entry& entry : m_entries)
                if (entry.live)
                    live.push_back(std::move(entry));
            m_entries = std::move(live);
        }
        m_slots.assign(std::max(slotCount, slotCountFor(m_live)), Slot{});
        m_usedSlots = 0;
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].live)
                place(std::uint32_t(i), m_entries[i].hash);
    }

    std::deque<Entry> m_entries;
    mutable std::atomic<std::size_t> m_nextGuess{0}; // the entry a look-up tries first
    std::vector<Slot> m_slots; // a power of two, at most half of them used (live or removed)
    std::size_t m_live = 0;
    std::size_t m_usedSlots = 0;
};

} // namespace mdlrt
