#include "krx/services/StretchyArray.h"

#include <algorithm>
#include <cstring>

namespace Zelk::KRX {

namespace {

uint64_t stretchyBytes(uint32_t capacity, uint32_t elementSize)
{
    return static_cast<uint64_t>(capacity) * elementSize + sizeof(StretchyHeader);
}

void* stretchyResize(const KRXAllocator* allocator, void* array, uint32_t elementSize, uint32_t capacity)
{
    StretchyHeader* old = array ? stretchyHeader(array) : nullptr;
    const uint64_t oldBytes = old ? stretchyBytes(old->capacity, elementSize) : 0;
    const uint32_t count = old ? old->count : 0;
    auto* header = static_cast<StretchyHeader*>(
        allocator->reallocate(allocator->userData, old, oldBytes, stretchyBytes(capacity, elementSize)));
    if (!header)
        return nullptr;
    header->capacity = capacity;
    header->count = count;
    return header + 1;
}

} // namespace

void* stretchyReserve(const KRXAllocator* allocator, void* array, uint32_t elementSize, uint32_t extra)
{
    const uint32_t count = stretchyCount(array);
    const uint32_t capacity = array ? stretchyHeader(array)->capacity : 0;
    if (array && uint64_t(count) + extra < capacity)
        return array;
    const uint64_t wanted = std::max<uint64_t>(2ull * capacity, uint64_t(count) + extra);
    if (wanted > 0xFFFFFFFFull)
        return nullptr;
    return stretchyResize(allocator, array, elementSize, static_cast<uint32_t>(wanted));
}

void* stretchyAppend(const KRXAllocator* allocator, void* array, uint32_t elementSize, const void* element)
{
    void* grown = stretchyReserve(allocator, array, elementSize, 1);
    if (!grown)
        return nullptr;
    StretchyHeader* header = stretchyHeader(grown);
    std::memcpy(static_cast<char*>(grown) + uint64_t(header->count) * elementSize, element, elementSize);
    ++header->count;
    return grown;
}

void stretchyFree(const KRXAllocator* allocator, void* array, uint32_t elementSize)
{
    if (!array)
        return;
    StretchyHeader* header = stretchyHeader(array);
    allocator->reallocate(allocator->userData, header, stretchyBytes(header->capacity, elementSize), 0);
}

char* stretchyText(const KRXAllocator* allocator, const char* text)
{
    const std::size_t length = std::strlen(text);
    if (length >= 0xFFFFFFFFull)
        return nullptr;
    auto* chars = static_cast<char*>(stretchyResize(allocator, nullptr, 1, static_cast<uint32_t>(length + 1)));
    if (!chars)
        return nullptr;
    std::memcpy(chars, text, length + 1);
    stretchyHeader(chars)->count = static_cast<uint32_t>(length);
    return chars;
}

} // namespace Zelk::KRX
