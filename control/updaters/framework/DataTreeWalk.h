#pragma once
// A pre- or post-order walk over a data object's children for the package updaters.

#include <functional>

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMDataControl::UpdaterTools::Data {

// When the callback of recForAllChildren sees an object: before its children (pre-order)
// or after them (post-order).
enum CallbackCallTime : int
{
    BeforeChildren = 0,
    AfterChildren = 1
};

// Walks the tree under object through each object's children; the callback sees every
// object once. A false result stops the whole walk and is returned.
bool recForAllChildren(Zelk::Data::BaseObject* object, const std::function<bool(Zelk::Data::BaseObject*)>& callback,
                       CallbackCallTime when);

} // namespace Zelk::QLMDataControl::UpdaterTools::Data
