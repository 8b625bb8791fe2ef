#include "data/listener/Listener.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace Zelk::Data {

namespace {

constexpr std::uint32_t NoSlot = ~std::uint32_t(0);
// The generation takes bits 2 to 31 of a reference: bit 1 stays clear, which tells a data
// object's inline reference from its Watch.
constexpr std::uint32_t GenerationMask = 0x3fffffff;

struct Slot
{
    std::atomic<ListenerBase*> listener{nullptr};
    std::atomic<std::uint32_t> generation{0};
};

// Slots come in blocks that never move, found through a directory that a larger copy replaces
// as the table grows (the one it replaces is kept for a reader that still holds it), so that a
// reference is read without the lock: the entries of every watched object are read that way
// at each message. Modifications run on the main thread, but nothing keeps a listener from
// being made or destroyed on another, so making and releasing slots is locked. The table
// grows by blocks of 512 slots and never copies them (a table of a vector would double, and for
// a moment hold both copies, when the listeners of a large package fill it): 8 KiB, small
// enough for the allocator's slabs, large enough that the slots of a graph's listeners lie
// together (blocks of 32 made adding nodes a sixth slower).
constexpr std::uint32_t BlockBits = 9;
constexpr std::uint32_t BlockSize = 1u << BlockBits;

struct Directory
{
    explicit Directory(std::size_t capacity)
        : blocks(capacity)
    {
    }

    std::vector<std::atomic<Slot*>> blocks;
    std::unique_ptr<Directory> replaced;
};

struct SlotTable
{
    std::mutex mutex;
    std::atomic<Directory*> directory{nullptr};
    std::atomic<std::uint32_t> size{0};
    std::vector<std::uint32_t> released;

    // Only below size.
    Slot& at(std::uint32_t index) const
    {
        const Directory* current = directory.load(std::memory_order_acquire);
        return current->blocks[index >> BlockBits].load(std::memory_order_acquire)[index & (BlockSize - 1)];
    }
    // Under the lock: a new block for the slot index, the first of it.
    void addBlock(std::uint32_t index)
    {
        const std::size_t block = index >> BlockBits;
        Directory* current = directory.load(std::memory_order_relaxed);
        if (!current || block >= current->blocks.size()) {
            auto grown = std::make_unique<Directory>(current ? 2 * current->blocks.size() : 64);
            for (std::size_t i = 0; current && i < current->blocks.size(); ++i)
                grown->blocks[i].store(current->blocks[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
            grown->replaced.reset(current);
            current = grown.release();
            directory.store(current, std::memory_order_release);
        }
        current->blocks[block].store(new Slot[BlockSize], std::memory_order_release);
    }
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
    Slot& slot = table.at(m_slot);
    slot.listener.store(nullptr, std::memory_order_release);
    slot.generation.store((slot.generation.load(std::memory_order_relaxed) + 1) & GenerationMask,
                          std::memory_order_release);
    table.released.push_back(m_slot);
}

std::uint64_t ListenerBase::inlineReference() const
{
    SlotTable& table = slotTable();
    const std::lock_guard lock(table.mutex);
    if (m_slot == NoSlot) {
        if (table.released.empty()) {
            const std::uint32_t index = table.size.load(std::memory_order_relaxed);
            if (index == NoSlot)
                throw std::length_error("more listeners at once than the listener table numbers");
            if (index % BlockSize == 0)
                table.addBlock(index);
            table.size.store(index + 1, std::memory_order_release);
            m_slot = index;
        } else {
            m_slot = table.released.back();
            table.released.pop_back();
        }
        table.at(m_slot).listener.store(const_cast<ListenerBase*>(this), std::memory_order_release);
    }
    const std::uint32_t generation = table.at(m_slot).generation.load(std::memory_order_relaxed);
    return (std::uint64_t(m_slot) << 32) | (std::uint64_t(generation) << 2) | 1u;
}

ListenerBase* ListenerBase::fromInlineReference(std::uint64_t reference)
{
    const SlotTable& table = slotTable();
    const auto index = static_cast<std::uint32_t>(reference >> 32);
    if (index >= table.size.load(std::memory_order_acquire))
        return nullptr;
    const Slot& slot = table.at(index);
    const auto generation = static_cast<std::uint32_t>((reference >> 2) & GenerationMask);
    if (slot.generation.load(std::memory_order_acquire) != generation)
        return nullptr;
    ListenerBase* listener = slot.listener.load(std::memory_order_acquire);
    // A slot released and taken again in between has moved to another generation.
    return slot.generation.load(std::memory_order_acquire) == generation ? listener : nullptr;
}

} // namespace Zelk::Data
