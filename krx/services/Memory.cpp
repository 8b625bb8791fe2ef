#include "krx/services/Memory.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "krx/services/Zones.h"
#include "krx/platform/Pages.h"

namespace {

// --- heap ------------------------------------------------------------------------------

void* heapAllocate(void*, uint64_t size, uint32_t alignment)
{
    void* block = nullptr;
    const std::size_t align = std::max<std::size_t>(alignment, sizeof(void*));
    return posix_memalign(&block, align, size ? size : 1) == 0 ? block : nullptr;
}

void* heapReallocate(void*, void* pointer, uint64_t, uint64_t newSize)
{
    if (pointer && newSize == 0) {
        std::free(pointer);
        return nullptr;
    }
    return std::realloc(pointer, newSize);
}

void heapRelease(void*, void* pointer)
{
    std::free(pointer);
}

void* guardedHeapAllocate(void*, uint64_t size, uint32_t)
{
    return Zelk::KRX::guardedAllocate(size);
}

void* guardedHeapReallocate(void*, void* pointer, uint64_t oldSize, uint64_t newSize)
{
    using Zelk::KRX::guardedAllocate;
    using Zelk::KRX::guardedRelease;
    if (!pointer)
        return guardedAllocate(newSize);
    if (newSize == 0) {
        guardedRelease(pointer);
        return nullptr;
    }
    void* moved = guardedAllocate(newSize);
    if (!moved)
        return nullptr; // the old block stays valid, as with realloc
    std::memcpy(moved, pointer, std::min(oldSize, newSize));
    guardedRelease(pointer);
    return moved;
}

void guardedHeapRelease(void*, void* pointer)
{
    Zelk::KRX::guardedRelease(pointer);
}

constexpr KRXAllocator heapNormal = {heapAllocate, heapReallocate, heapRelease, nullptr};
constexpr KRXAllocator heapDebug = {guardedHeapAllocate, guardedHeapReallocate, guardedHeapRelease, nullptr};

// --- pages -----------------------------------------------------------------------------

void* pagesReserve(uint64_t size)
{
    return Zelk::KRX::Platform::reservePages(size);
}

void* pagesCommit(void* address, uint64_t size)
{
    return Zelk::KRX::Platform::commitPages(address, size);
}

int32_t pagesRelease(void* base)
{
    return Zelk::KRX::Platform::releasePages(base) ? 1 : 0;
}

constexpr KRXPageAllocator pagesTable = {pagesReserve, pagesCommit, pagesRelease};

// --- scratch arenas --------------------------------------------------------------------

struct ScratchChunk {
    uint64_t remaining;
    char* cursor;
    ScratchChunk* next;
};
static_assert(sizeof(ScratchChunk) == 24 && sizeof(KRXScratchArena) == 32);

void* scratchInit(void* buffer, uint64_t size)
{
    auto* arena = static_cast<KRXScratchArena*>(buffer);
    arena->growSize = size;
    arena->remaining = size - sizeof(KRXScratchArena);
    arena->cursor = static_cast<char*>(buffer) + sizeof(KRXScratchArena);
    arena->next = nullptr;
    return arena->cursor;
}

// Bumps inside one chunk; null when it does not fit.
void* scratchBump(uint64_t& remaining, char*& cursor, uint64_t size, uint32_t alignment)
{
    const uint64_t misalignment = alignment > 1 ? reinterpret_cast<uint64_t>(cursor) % alignment : 0;
    const uint64_t pad = misalignment ? alignment - misalignment : 0;
    if (remaining < pad || remaining - pad < size)
        return nullptr;
    char* result = cursor + pad;
    cursor = result + size;
    remaining -= pad + size;
    return result;
}

void* scratchAllocate(void* buffer, uint64_t size, uint32_t alignment)
{
    auto* arena = static_cast<KRXScratchArena*>(buffer);
    if (void* result = scratchBump(arena->remaining, arena->cursor, size, alignment))
        return result;
    for (;;) {
        arena->growSize *= 2;
        const uint64_t chunkSize = std::max(arena->growSize, size + sizeof(ScratchChunk));
        auto* chunk = static_cast<ScratchChunk*>(heapAllocate(nullptr, chunkSize, 16));
        if (!chunk)
            return nullptr; // no heap: the request fails rather than writing into nothing
        chunk->remaining = chunkSize - sizeof(ScratchChunk);
        chunk->cursor = reinterpret_cast<char*>(chunk + 1);
        chunk->next = static_cast<ScratchChunk*>(arena->next);
        arena->next = chunk;
        if (void* result = scratchBump(chunk->remaining, chunk->cursor, size, alignment))
            return result;
    }
}

void scratchRelease(void* buffer)
{
    auto* arena = static_cast<KRXScratchArena*>(buffer);
    for (auto* chunk = static_cast<ScratchChunk*>(arena->next); chunk;) {
        ScratchChunk* older = chunk->next;
        heapRelease(nullptr, chunk);
        chunk = older;
    }
}

char* scratchFormatWith(void* (*allocate)(void*, uint64_t, uint32_t), void* arena, const char* format,
                        va_list arguments)
{
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return nullptr;
    auto* text = static_cast<char*>(allocate(arena, static_cast<uint64_t>(length) + 1, 1));
    if (text)
        std::vsnprintf(text, static_cast<std::size_t>(length) + 1, format, arguments);
    return text;
}

char* scratchFormat(void* arena, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char* text = scratchFormatWith(scratchAllocate, arena, format, arguments);
    va_end(arguments);
    return text;
}

// Debug arenas: the buffer's first 8 bytes hold a zone of guarded blocks.
void* scratchGuardedInit(void* buffer, uint64_t)
{
    *static_cast<uint64_t*>(buffer) = Zelk::KRX::debugZoneOps().newZone();
    return nullptr;
}

void* scratchGuardedAllocate(void* buffer, uint64_t size, uint32_t)
{
    return Zelk::KRX::debugZoneOps().allocate(*static_cast<uint64_t*>(buffer), size);
}

void scratchGuardedRelease(void* buffer)
{
    Zelk::KRX::debugZoneOps().freeZone(*static_cast<uint64_t*>(buffer));
}

char* scratchGuardedFormat(void* arena, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char* text = scratchFormatWith(scratchGuardedAllocate, arena, format, arguments);
    va_end(arguments);
    return text;
}

constexpr KRXScratchArenaOps scratchNormal = {scratchInit, scratchRelease, scratchAllocate, scratchFormat};
constexpr KRXScratchArenaOps scratchDebug = {scratchGuardedInit, scratchGuardedRelease, scratchGuardedAllocate,
                                             scratchGuardedFormat};

IKRXMemory memoryTable{};

} // namespace

namespace Zelk::KRX {

const IKRXMemory& normalMemoryTables()
{
    static const IKRXMemory tables = {&heapNormal, &pagesTable, &scratchNormal, &normalZoneAllocatorFactory(),
                                      &normalZoneOps()};
    return tables;
}

const IKRXMemory& debugMemoryTables()
{
    static const IKRXMemory tables = {&heapDebug, &pagesTable, &scratchDebug, &debugZoneAllocatorFactory(),
                                      &Zelk::KRX::debugZoneOps()};
    return tables;
}

} // namespace Zelk::KRX

void krxMemoryModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        // Presence alone counts; an empty value switches the debug form on as well.
        memoryTable = std::getenv("KRX_DEBUG_ALLOCATOR") ? Zelk::KRX::debugMemoryTables()
                                                     : Zelk::KRX::normalMemoryTables();
        manager->registerInterface("IKRXMemory", sizeof(IKRXMemory), &memoryTable);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXMemory", sizeof(IKRXMemory));
        Zelk::KRX::releaseZoneRegion();
    }
}
