#pragma once
// One elementary change of a modification: a value changed, a child inserted, removed or moved.

#include <any>
#include <cstdint>

namespace Zelk::Data {

class BaseObject;

// One elementary change of a modification.
struct ModificationItem
{
    enum Kind : int { ValueChanged = 2, ChildInserted = 8, ChildRemoved = 16, ChildMoved = 128 };

    BaseObject* object = nullptr; // the attribute, list or union that changed
    int kind = 0;
    bool partOfLongMove = false; // one half of a move from one list into another
    BaseObject* child = nullptr; // inserted, removed or moved child; a union's previous alternative
    std::uint64_t oldIndex = 0;
    std::uint64_t newIndex = 0;
    std::any oldValue; // an attribute's value before the change
};

} // namespace Zelk::Data
