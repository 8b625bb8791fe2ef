#pragma once

// Small typed lookups on content objects.

#include "data/container/ContainerList.h"
#include "data/object/BaseObject.h"

#include <string>

namespace Zelk::QLMData {

// Whether the box designates a live T.
template <class T, class Box>
bool isA(const Box& box)
{
    return box && dynamic_cast<const T*>(box.get()) != nullptr;
}

// The first item of a content list whose "uid" is uid; the list's end when none is.
template <class T>
typename Data::ContainerList<T>::iterator findItemByUid(Data::ContainerList<T>& list, unsigned int uid)
{
    auto item = list.begin();
    for (; item != list.end(); ++item)
        if (static_cast<T*>(*item)->uid.value() == uid)
            break;
    return item;
}

// The first item of a content list whose "identifier" is identifier; the list's end when
// none is.
template <class T>
typename Data::ContainerList<T>::iterator findItemByIdentifier(Data::ContainerList<T>& list,
                                                               const std::string& identifier)
{
    auto item = list.begin();
    for (; item != list.end(); ++item)
        if (static_cast<T*>(*item)->identifier.value() == identifier)
            break;
    return item;
}

// The item itself, or null when none matched.
template <class T>
T* findByUid(const Data::ContainerList<T>& list, unsigned int uid)
{
    auto& mutableList = const_cast<Data::ContainerList<T>&>(list);
    const auto item = findItemByUid(mutableList, uid);
    return item == mutableList.end() ? nullptr : static_cast<T*>(*item);
}

template <class T>
T* findByIdentifier(const Data::ContainerList<T>& list, const std::string& identifier)
{
    auto& mutableList = const_cast<Data::ContainerList<T>&>(list);
    const auto item = findItemByIdentifier(mutableList, identifier);
    return item == mutableList.end() ? nullptr : static_cast<T*>(*item);
}

} // namespace Zelk::QLMData
