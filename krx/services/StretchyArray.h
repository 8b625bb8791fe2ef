#pragma once
// The engine's growable array: a pointer to the first element with {u32 capacity, u32 count}
// directly in front of it; null is the empty array. Memory comes from an allocator's
// `reallocate` alone (byte size capacity × element size + 8).
#include <cstdint>

#include "krx/services/Memory.h"

namespace Zelk::KRX {

struct StretchyHeader {
    uint32_t capacity;
    uint32_t count;
};

inline StretchyHeader* stretchyHeader(void* array)
{
    return static_cast<StretchyHeader*>(array) - 1;
}
inline uint32_t stretchyCount(const void* array)
{
    return array ? (static_cast<const StretchyHeader*>(array) - 1)->count : 0;
}

// Makes room for `extra` more elements; grows (when count + extra ≥ capacity) to
// max(2 × capacity, count + extra), so a grown array keeps a free slot. Null on failure
// (the array is then unchanged).
void* stretchyReserve(const KRXAllocator* allocator, void* array, uint32_t elementSize, uint32_t extra);
// Appends one element; returns the (possibly moved) array, or null on failure.
void* stretchyAppend(const KRXAllocator* allocator, void* array, uint32_t elementSize, const void* element);
void stretchyFree(const KRXAllocator* allocator, void* array, uint32_t elementSize);
// A text built at its final size: count = length, room for the terminating zero.
char* stretchyText(const KRXAllocator* allocator, const char* text);

} // namespace Zelk::KRX
