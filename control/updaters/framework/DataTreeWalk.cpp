/*
 * Recursive walk that includes the start object itself and passes a false from the callback up
 * through the levels above, ending them early.
 */
#include "control/updaters/framework/DataTreeWalk.h"

#include "data/object/BaseObject.h"

namespace Zelk::QLMDataControl::UpdaterTools::Data {

bool recForAllChildren(Zelk::Data::BaseObject* object, const std::function<bool(Zelk::Data::BaseObject*)>& callback,
                       CallbackCallTime when)
{
    if (when == BeforeChildren && !callback(object))
        return false;
    // forEachChild stops at the first true: a child walk that failed.
    const bool stopped =
        object->forEachChild([&](Zelk::Data::BaseObject* child) { return !recForAllChildren(child, callback, when); });
    if (stopped)
        return false;
    // In pre-order the callback has already accepted this object, so finished children are enough.
    return when == AfterChildren ? callback(object) : true;
}

} // namespace Zelk::QLMDataControl::UpdaterTools::Data
