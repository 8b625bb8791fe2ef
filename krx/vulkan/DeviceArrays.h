#pragma once
// Typed use of the engine's growable arrays (krx/StretchyArray.h) for the device's lists: a
// pointer to the first element, null when empty, grown through an `IKRXMemory` heap.
#include <cstdint>

#include "krx/StretchyArray.h"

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

} // namespace Zelk::KRX::Vulkan
