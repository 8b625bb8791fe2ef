/*
 * Asks the registered data components for an object's graph controller and keeps the answer on the
 * object as a listener, so later requests skip the lookup. getCachedGraphController goes through
 * getWeakControllerCache, which reuses an attached cache or builds one with findGraphController.
 * Objects whose lookup is under way stand in one list shared by all calls, which ends a nested
 * request for the same object.
 */
#include "control/module/WeakControllerCache.h"

#include "package/content/components/DataComponent.h"

#include <algorithm>
#include <vector>

namespace Dyx::ModuleDataControl {

Zelk::QLMDataControl::GraphController* findGraphController(const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>& box)
{
    for (const auto& component : Zelk::QLMDataControl::registeredDataComponents())
        if (Zelk::QLMDataControl::GraphController* controller = component->getGraphController(box))
            return controller;
    return nullptr;
}

WeakControllerCache* findWeakControllerCache(const Zelk::Data::BaseObject& object)
{
    // Listeners of other kinds can hang on the object too, so the cache is recognised by its
    // dynamic type.
    for (const auto& entry : object.listenerEntries())
        if (auto* cache = dynamic_cast<WeakControllerCache*>(entry.listener.get()))
            return cache;
    return nullptr;
}

WeakControllerCache* getWeakControllerCache(Zelk::Data::BaseObject& object)
{
    if (WeakControllerCache* cache = findWeakControllerCache(object))
        return cache;
    // Building the controller can ask for it again (a graph instancing itself, directly or
    // through others): that nested request is answered null, cached, and the outer
    // request's answer replaces it.
    static std::vector<const Zelk::Data::BaseObject*> building;
    if (std::find(building.begin(), building.end(), &object) != building.end()) {
        auto* cache = new WeakControllerCache(nullptr);
        object.addListener(cache);
        return cache;
    }
    building.push_back(&object);
    Zelk::QLMDataControl::GraphController* controller =
        findGraphController(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(&object));
    building.erase(std::find(building.begin(), building.end(), &object));
    // A nested request has already attached a null cache. Filling that one instead of adding a
    // second keeps a single cache per object, and a controller already set there stays.
    if (WeakControllerCache* nested = findWeakControllerCache(object)) {
        if (!nested->controller)
            nested->controller = controller;
        return nested;
    }
    auto* cache = new WeakControllerCache(controller);
    object.addListener(cache);
    return cache;
}

Zelk::QLMDataControl::GraphController* getCachedGraphController(
    const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>& box)
{
    return box ? getWeakControllerCache(*box)->controller : nullptr;
}

} // namespace Dyx::ModuleDataControl
