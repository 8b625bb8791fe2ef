/*
 * Finds the graph controller of a data object and remembers it in a listener attached to that
 * object, so repeated requests skip the search through the registered components.
 */
#include "module/control/WeakControllerCache.h"

#include "qlm/content/DataComponent.h"

namespace Dyx::ModuleDataControl {

Zelk::QLMDataControl::GraphController* findGraphController(const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>& box)
{
    // Components are asked in registration order; the first non-null answer wins.
    for (const auto& component : Zelk::QLMDataControl::registeredDataComponents())
        if (Zelk::QLMDataControl::GraphController* controller = component->getGraphController(box))
            return controller;
    return nullptr;
}

WeakControllerCache* findWeakControllerCache(const Zelk::Data::BaseObject& object)
{
    for (const auto& entry : object.listenerEntries())
        if (auto* cache = dynamic_cast<WeakControllerCache*>(entry.listener.get()))
            return cache;
    return nullptr;
}

WeakControllerCache* getWeakControllerCache(Zelk::Data::BaseObject& object)
{
    if (WeakControllerCache* cache = findWeakControllerCache(object))
        return cache;
    // A null search result is passed on too. Later calls find this cache and do not search again.
    auto* cache = new WeakControllerCache(findGraphController(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(&object)));
    object.addListener(cache);
    return cache;
}

Zelk::QLMDataControl::GraphController* getCachedGraphController(
    const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>& box)
{
    // An empty box gives null and attaches nothing; otherwise the first request adds a listener to
    // the object.
    return box ? getWeakControllerCache(*box)->controller : nullptr;
}

} // namespace Dyx::ModuleDataControl
