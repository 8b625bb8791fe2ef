#pragma once
// The raw objects behind a list of handles, as a cache key.

#include "data/object/BaseObject.h"

#include <vector>

namespace Zelk::Data {

// The raw objects of a list of handles, in order (null for an empty handle): the key of
// caches filed by instance path, hashed and compared without touching the handles.
template <class T>
std::vector<const BaseObject*> toPointerList(const std::vector<DataPointerBox<T>>& boxes)
{
    std::vector<const BaseObject*> pointers;
    pointers.reserve(boxes.size());
    for (const auto& box : boxes)
        pointers.push_back(box.get());
    return pointers;
}

} // namespace Zelk::Data
