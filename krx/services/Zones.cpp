#include "krx/services/Zones.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

#include "krx/services/SpinLock.h"
#include "krx/platform/Pages.h"

namespace Zelk::KRX {

namespace {

constexpr uint64_t zoneUnit = 0x400000; // 4 MiB, the block of level 0
constexpr uint64_t zoneRegionMax = 1ull << 37;
constexpr uint64_t zoneRegionMin = 1ull << 30;
constexpr uint32_t zoneNoRecord = 0xFFFFFFFFu;
constexpr uint32_t zoneMaxLevels = 16;

struct ZoneBlockRecord {
    uint64_t address;
    uint32_t level;
    uint32_t next;
};

struct ZoneChain {
    uint32_t head;
    uint32_t tail;
};

struct ZoneState {
    int32_t lock = 0;
    std::atomic<uint64_t> counter{0};
    uint64_t regionStart = zoneRegionMax;
    // normal zones
    char* base = nullptr;
    uint64_t regionSize = 0;
    uint64_t committedEnd = 0;
    uint32_t levelCount = 0;
    std::set<uint64_t> freeSets[zoneMaxLevels];
    std::vector<ZoneBlockRecord> records;
    uint32_t freeRecords = zoneNoRecord;
    std::unordered_map<uint64_t, ZoneChain> zones;
    // debug zones
    std::unordered_map<uint64_t, std::vector<void*>> guarded;
};

ZoneState& zoneState()
{
    static ZoneState state;
    return state;
}

struct ZoneLockGuard {
    explicit ZoneLockGuard(int32_t* word) : word(word) { spinLockAcquire(word); }
    ~ZoneLockGuard() { spinLockRelease(word); }
    int32_t* word;
};

bool zoneReserveRegion(ZoneState& state)
{
    for (uint64_t size = state.regionStart; size >= zoneRegionMin; size /= 2) {
        void* base = Platform::reservePages(size);
        if (!base)
            continue;
        state.base = static_cast<char*>(base);
        state.regionSize = size;
        state.committedEnd = 0;
        state.levelCount = static_cast<uint32_t>(std::countr_zero(size / zoneUnit)) + 1;
        for (auto& set : state.freeSets)
            set.clear();
        state.freeSets[state.levelCount - 1].insert(0);
        return true;
    }
    return false;
}

// Splits larger blocks as needed; false when the region holds no block of that level.
bool zoneTakeBlock(ZoneState& state, uint32_t level, uint64_t* offset)
{
    if (level >= state.levelCount)
        return false;
    auto& set = state.freeSets[level];
    if (!set.empty()) {
        *offset = *set.begin();
        set.erase(set.begin());
        return true;
    }
    uint64_t larger = 0;
    if (!zoneTakeBlock(state, level + 1, &larger))
        return false;
    state.freeSets[level].insert(larger + (zoneUnit << level));
    *offset = larger;
    return true;
}

void zoneGiveBack(ZoneState& state, uint64_t offset, uint32_t level)
{
    while (level + 1 < state.levelCount) {
        const uint64_t buddy = offset ^ (zoneUnit << level);
        auto it = state.freeSets[level].find(buddy);
        if (it == state.freeSets[level].end())
            break;
        state.freeSets[level].erase(it);
        offset = std::min(offset, buddy);
        ++level;
    }
    state.freeSets[level].insert(offset);
}

void* zoneAllocateNormal(uint64_t zone, uint64_t size)
{
    if (size == 0)
        return nullptr;
    ZoneState& state = zoneState();
    ZoneLockGuard guard(&state.lock);
    if (!state.base && !zoneReserveRegion(state))
        return nullptr;
    const uint64_t units = (size + zoneUnit - 1) / zoneUnit;
    const uint32_t level = units <= 1 ? 0u : static_cast<uint32_t>(std::bit_width(units - 1));
    uint64_t offset = 0;
    if (!zoneTakeBlock(state, level, &offset))
        return nullptr; // exhausted, or a request above the region
    const uint64_t end = offset + (zoneUnit << level);
    if (end > state.committedEnd) {
        if (!Platform::commitPages(state.base + state.committedEnd, end - state.committedEnd)) {
            zoneGiveBack(state, offset, level);
            return nullptr;
        }
        state.committedEnd = end;
    }
    uint32_t index = state.freeRecords;
    if (index != zoneNoRecord) {
        state.freeRecords = state.records[index].next;
    } else {
        index = static_cast<uint32_t>(state.records.size());
        state.records.push_back({});
    }
    ZoneBlockRecord& record = state.records[index];
    record.address = reinterpret_cast<uint64_t>(state.base + offset);
    record.level = level;
    auto found = state.zones.find(zone);
    if (found == state.zones.end()) {
        record.next = zoneNoRecord;
        state.zones[zone] = {index, index};
    } else {
        record.next = found->second.head;
        found->second.head = index;
    }
    return state.base + offset;
}

void zoneFreeNormal(uint64_t zone)
{
    ZoneState& state = zoneState();
    ZoneLockGuard guard(&state.lock);
    auto found = state.zones.find(zone);
    if (found == state.zones.end())
        return;
    for (uint32_t index = found->second.head; index != zoneNoRecord; index = state.records[index].next) {
        ZoneBlockRecord& record = state.records[index];
        zoneGiveBack(state, record.address - reinterpret_cast<uint64_t>(state.base), record.level);
        record.address = 0;
        record.level = 0xFFFFFFFFu;
    }
    state.records[found->second.tail].next = state.freeRecords;
    state.freeRecords = found->second.head;
    state.zones.erase(found);
}

uint64_t zoneNew()
{
    return zoneState().counter.fetch_add(1) + 1;
}

uint32_t zoneBlockSize()
{
    return static_cast<uint32_t>(zoneUnit);
}

void* zoneAllocateDebug(uint64_t zone, uint64_t size)
{
    ZoneState& state = zoneState();
    ZoneLockGuard guard(&state.lock);
    void* block = guardedAllocate(size);
    if (!block)
        return nullptr;
    state.guarded[zone].push_back(block);
    return block;
}

void zoneFreeDebug(uint64_t zone)
{
    ZoneState& state = zoneState();
    ZoneLockGuard guard(&state.lock);
    auto found = state.guarded.find(zone);
    if (found == state.guarded.end())
        return;
    for (void* block : found->second)
        guardedRelease(block);
    state.guarded.erase(found);
}

constexpr KRXZoneOps zoneOpsNormal = {zoneAllocateNormal, zoneFreeNormal, zoneNew, zoneBlockSize};
constexpr KRXZoneOps zoneOpsDebug = {zoneAllocateDebug, zoneFreeDebug, zoneNew, zoneBlockSize};

// --- zone allocators -------------------------------------------------------------------

using ZoneAllocatorState = decltype(KRXZoneAllocator::state);

void* zoneBumpAllocate(void* userData, uint64_t size, uint32_t alignment)
{
    auto* state = static_cast<ZoneAllocatorState*>(userData);
    if (alignment == 0)
        alignment = 1;
    if (!state->cursor || state->remaining < size + alignment) {
        const uint64_t x = size + alignment - 1;
        const uint64_t blockBytes = (x / zoneUnit + 1) * zoneUnit; // smallest multiple above x
        char* block = static_cast<char*>(zoneAllocateNormal(state->zone, blockBytes));
        if (!block)
            return nullptr;
        state->cursor = block;
        state->remaining = blockBytes;
    }
    const uint64_t misalignment = reinterpret_cast<uint64_t>(state->cursor) % alignment;
    const uint64_t pad = misalignment ? alignment - misalignment : 0;
    char* result = state->cursor + pad;
    state->cursor = result + size;
    state->remaining -= pad + size;
    return result;
}

void* zoneBumpReallocate(void* userData, void* pointer, uint64_t oldSize, uint64_t newSize)
{
    auto* state = static_cast<ZoneAllocatorState*>(userData);
    if (!pointer)
        return zoneBumpAllocate(userData, newSize, 16);
    char* bytes = static_cast<char*>(pointer);
    if (bytes + oldSize == state->cursor) {
        if (newSize <= oldSize) {
            state->cursor -= oldSize - newSize;
            state->remaining += oldSize - newSize;
            return newSize ? pointer : nullptr;
        }
        if (state->remaining >= newSize - oldSize) {
            state->cursor += newSize - oldSize;
            state->remaining -= newSize - oldSize;
            return pointer;
        }
    } else if (newSize <= oldSize) {
        return newSize ? pointer : nullptr;
    }
    void* moved = zoneBumpAllocate(userData, newSize, 16);
    if (moved)
        std::memcpy(moved, pointer, oldSize);
    return moved;
}

void zoneAllocatorReleaseNothing(void*, void*) {}

void zoneBumpReset(KRXZoneAllocator* self)
{
    zoneFreeNormal(self->state.zone);
    self->state.cursor = nullptr;
    self->state.remaining = 0;
}

void zoneBumpInit(KRXZoneAllocator* self)
{
    self->allocate = zoneBumpAllocate;
    self->reallocate = zoneBumpReallocate;
    self->release = zoneAllocatorReleaseNothing;
    self->reset = zoneBumpReset;
    self->userData = &self->state;
    self->state.cursor = nullptr;
    self->state.zone = zoneNew();
    self->state.remaining = 0;
}

// The debug form keeps only the zone id, in the state's first word.
uint64_t& zoneGuardedId(void* userData)
{
    return *static_cast<uint64_t*>(userData);
}

void* zoneGuardedAllocate(void* userData, uint64_t size, uint32_t)
{
    return zoneAllocateDebug(zoneGuardedId(userData), size);
}

void* zoneGuardedReallocate(void* userData, void* pointer, uint64_t oldSize, uint64_t newSize)
{
    void* moved = zoneAllocateDebug(zoneGuardedId(userData), newSize);
    if (moved && pointer)
        std::memcpy(moved, pointer, std::min(oldSize, newSize));
    return moved;
}

void zoneGuardedReset(KRXZoneAllocator* self)
{
    zoneFreeDebug(zoneGuardedId(self->userData));
}

void zoneGuardedInit(KRXZoneAllocator* self)
{
    self->allocate = zoneGuardedAllocate;
    self->reallocate = zoneGuardedReallocate;
    self->release = zoneAllocatorReleaseNothing;
    self->reset = zoneGuardedReset;
    self->userData = &self->state;
    zoneGuardedId(self->userData) = zoneNew();
}

constexpr KRXZoneAllocatorFactory zoneAllocatorsNormal = {zoneBumpInit};
constexpr KRXZoneAllocatorFactory zoneAllocatorsDebug = {zoneGuardedInit};

} // namespace

const KRXZoneOps& normalZoneOps() { return zoneOpsNormal; }
const KRXZoneOps& debugZoneOps() { return zoneOpsDebug; }
const KRXZoneAllocatorFactory& normalZoneAllocatorFactory() { return zoneAllocatorsNormal; }
const KRXZoneAllocatorFactory& debugZoneAllocatorFactory() { return zoneAllocatorsDebug; }

void* guardedAllocate(uint64_t size)
{
    const uint64_t page = Platform::pageSize();
    const uint64_t n = (size + page - 1) / page * page;
    char* base = static_cast<char*>(Platform::reservePages(n + page));
    if (!base)
        return nullptr;
    if (!Platform::commitPages(base, n)) {
        Platform::releasePages(base);
        return nullptr;
    }
    return base + n - size;
}

void guardedRelease(void* pointer)
{
    if (!pointer)
        return;
    const uint64_t page = Platform::pageSize();
    Platform::releasePages(reinterpret_cast<void*>(reinterpret_cast<uint64_t>(pointer) / page * page));
}

ZoneRegionStats zoneRegionStats()
{
    ZoneState& state = zoneState();
    ZoneLockGuard guard(&state.lock);
    ZoneRegionStats stats{};
    stats.base = state.base;
    stats.regionSize = state.base ? state.regionSize : 0;
    stats.committedEnd = state.committedEnd;
    stats.levelCount = state.levelCount;
    for (uint32_t level = 0; level < zoneMaxLevels; ++level)
        stats.freeBlocks[level] = static_cast<uint32_t>(state.freeSets[level].size());
    return stats;
}

void releaseZoneRegion()
{
    ZoneState& state = zoneState();
    ZoneLockGuard guard(&state.lock);
    if (!state.base)
        return;
    Platform::releasePages(state.base);
    state.base = nullptr;
    state.regionSize = 0;
    state.committedEnd = 0;
    state.levelCount = 0;
    for (auto& set : state.freeSets)
        set.clear();
    state.records.clear();
    state.freeRecords = zoneNoRecord;
    state.zones.clear();
}

void setZoneRegionSizeForTesting(uint64_t size)
{
    zoneState().regionStart = size;
}

} // namespace Zelk::KRX
