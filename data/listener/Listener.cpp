#include "data/listener/Listener.h"

#include <deque>
#include <mutex>
#include <vector>

namespace Zelk::Data {

namespace {

constexpr std::uint32_t NoSlot = ~std::uint32_t(0);
// The generation takes bits 2 to 31 of a reference: bit 1 stays clear, which tells a data
// object's inline reference from its Watch.
constexpr std::uint32_t GenerationMask = 0x3fffffff;

struct Slot
{
    ListenerBase* listener = nullptr;
    std::uint32_t generation = 0;
};

// Modifications run on the main thread, but nothing keeps a listener from being made or
// destroyed on another, so the table is locked. A deque grows by blocks: a table of a vector
// would double, and for a moment hold both copies, when the listeners of a large package
// fill it.
struct SlotTable
{
    std::mutex mutex;
    std::deque<Slot> entries;
    std::vector<std::uint32_t> released;
};

SlotTable& slotTable()
{
    // Never destroyed: listeners of static lifetime (shared behaviours) outlive any static
    // object made after them.
    static auto* table = new SlotTable;
    return *table;
}

} // namespace

ListenerBase::~ListenerBase()
{
    if (m_slot == NoSlot)
        return;
    SlotTable& table = slotTable();
    const std::lock_guard lock(table.mutex);
    Slot& slot = table.entries[m_slot];
    slot.listener = nullptr;
    slot.generation = (slot.generation + 1) & GenerationMask;
    table.released.push_back(m_slot);
}

std::uint64_t ListenerBase::inlineReference() const
{
    SlotTable& table = slotTable();
    const std::lock_guard lock(table.mutex);
    if (m_slot == NoSlot) {
        if (table.released.empty()) {
            m_slot = static_cast<std::uint32_t>(table.entries.size());
            table.entries.emplace_back();
        } else {
            m_slot = table.released.back();
            table.released.pop_back();
        }
        table.entries[m_slot].listener = const_cast<ListenerBase*>(this);
    }
    return (std::uint64_t(m_slot) << 32) | (std::uint64_t(table.entries[m_slot].generation) << 2) | 1u;
}

ListenerBase* ListenerBase::fromInlineReference(std::uint64_t reference)
{
    SlotTable& table = slotTable();
    const std::lock_guard lock(table.mutex);
    const auto index = static_cast<std::uint32_t>(reference >> 32);
    if (index >= table.entries.size())
        return nullptr;
    const Slot& slot = table.entries[index];
    return slot.generation == ((reference >> 2) & GenerationMask) ? slot.listener : nullptr;
}

} // namespace Zelk::Data
