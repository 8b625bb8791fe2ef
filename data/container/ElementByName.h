#pragma once
// Makes the data object of the first of a list of classes whose element name matches, and
// names the element names the list takes.

#include "data/object/BaseObject.h"

#include <QStringList>
#include <QStringView>

namespace Zelk::Data {

// A new object of the first of Ts whose element name (T::staticMeta().name) equals name
// exactly, or null; the caller owns it. The names before the first class are never tested.
template <class T, class... Rest>
BaseObject* createElementByName(QStringView name)
{
    if (name == T::staticMeta().name)
        return new T;
    if constexpr (sizeof...(Rest) > 0)
        return createElementByName<Rest...>(name);
    else
        return nullptr;
}

// The element names createElementByName<Ts...> makes an object for, in that order.
template <class... Ts>
QStringList elementNamesOf()
{
    return {Ts::staticMeta().name...};
}

} // namespace Zelk::Data
