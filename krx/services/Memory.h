#pragma once
// The engine's memory service "IKRXMemory": heap, pages, scratch arenas, zones and zone
// allocators. "KRX_DEBUG_ALLOCATOR" (present at load) switches to the page-guarded forms.
#include <cstdint>

#include "krx/ComponentManager.h"

struct KRXAllocator {
    void* (*allocate)(void* userData, uint64_t size, uint32_t alignment);
    void* (*reallocate)(void* userData, void* pointer, uint64_t oldSize, uint64_t newSize);
    void (*release)(void* userData, void* pointer);
    void* userData;
};

struct KRXPageAllocator {
    void* (*reserve)(uint64_t size);
    void* (*commit)(void* address, uint64_t size);
    int32_t (*release)(void* base);
};

// The first 32 bytes of the caller's arena buffer.
struct KRXScratchArena {
    uint64_t growSize;
    uint64_t remaining;
    char* cursor;
    void* next;
};

struct KRXScratchArenaOps {
    void* (*init)(void* arena, uint64_t size);
    void (*release)(void* arena);
    void* (*allocate)(void* arena, uint64_t size, uint32_t alignment);
    char* (*format)(void* arena, const char* format, ...);
};

struct KRXZoneOps {
    void* (*allocate)(uint64_t zone, uint64_t size);
    void (*freeZone)(uint64_t zone);
    uint64_t (*newZone)();
    uint32_t (*blockSize)();
};

// A bump allocator over a zone, living inside its owner. Used only through its fields.
struct KRXZoneAllocator {
    void* (*allocate)(void* userData, uint64_t size, uint32_t alignment);
    void* (*reallocate)(void* userData, void* pointer, uint64_t oldSize, uint64_t newSize);
    void (*release)(void* userData, void* pointer);
    void* userData; // points at `state`
    void (*reset)(KRXZoneAllocator* self);
    struct {
        char* cursor;      // normal form only
        uint64_t zone;     // the debug form keeps its zone id in `cursor`'s place
        uint64_t remaining;
    } state;
};

struct KRXZoneAllocatorFactory {
    void (*init)(KRXZoneAllocator* allocator);
};

struct IKRXMemory {
    const KRXAllocator* heap;
    const KRXPageAllocator* pages;
    const KRXScratchArenaOps* scratch;
    const KRXZoneAllocatorFactory* zoneAllocator;
    const KRXZoneOps* zones;
};

void krxMemoryModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

namespace Zelk::KRX {

// The tables the memory module chooses between (normal and page-guarded debug forms).
const IKRXMemory& normalMemoryTables();
const IKRXMemory& debugMemoryTables();

// Bookkeeping of the normal zones, for checks of the buddy allocator.
struct ZoneRegionStats {
    void* base;
    uint64_t regionSize;   // 0 before the first allocation
    uint64_t committedEnd; // bytes committed from the base
    uint32_t levelCount;
    uint32_t freeBlocks[16]; // free blocks per level
};
ZoneRegionStats zoneRegionStats();
// Releases the zones' region (the memory module's unload step).
void releaseZoneRegion();
// The region reservation tries 128 GiB and halves down to 1 GiB; tests may lower the start.
void setZoneRegionSizeForTesting(uint64_t size);

} // namespace Zelk::KRX
