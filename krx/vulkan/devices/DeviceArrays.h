#pragma once
// Typed use of the engine's growable arrays (krx/services/StretchyArray.h) for the device's lists: a
// pointer to the first element, null when empty, grown through an `IKRXMemory` heap.
#include <cstdint>

#include "krx/services/StretchyArray.h"

namespace Zelk::KRX::Vulkan {

template <typename T>
inline uint32_t arrayCount(const T* array)
{
    return stretchyCount(array);
}

// Appends `value`; false (array unchanged) when the heap cannot grow it.
template <typename T>
inline bool arrayPush(const KRXAllocator* heap, T*& array, const T& value)
{
    void* grown = stretchyAppend(heap, array, sizeof(T), &value);
    if (!grown)
        return false;
    array = static_cast<T*>(grown);
    return true;
}

// Removes and answers the last element; the array must not be empty.
template <typename T>
inline T arrayPop(T* array)
{
    StretchyHeader* header = stretchyHeader(array);
    return array[--header->count];
}

template <typename T>
inline void arrayClear(T* array)
{
    if (array)
        stretchyHeader(array)->count = 0;
}

template <typename T>
inline void arrayFree(const KRXAllocator* heap, T*& array)
{
    stretchyFree(heap, array, sizeof(T));
    array = nullptr;
}

// Fills `array` with what a count-then-data enumeration answers: `enumerate(&count, data)`
// is asked for the count (data null), then for the elements; a negative result counts as none.
// When the heap cannot grow the array, it is returned empty.
template <typename T, typename Enumerate>
T* arrayEnumerate(const KRXAllocator* heap, T* array, Enumerate enumerate)
{
    uint32_t count = 0;
    if (enumerate(&count, static_cast<T*>(nullptr)) < 0)
        count = 0;
    arrayClear(array);
    if (count == 0)
        return array;
    T* grown = static_cast<T*>(stretchyReserve(heap, array, sizeof(T), count));
    if (!grown)
        return array;
    if (enumerate(&count, grown) < 0)
        count = 0;
    stretchyHeader(grown)->count = count;
    return grown;
}

} // namespace Zelk::KRX::Vulkan
