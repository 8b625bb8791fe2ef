#pragma once
// Remembers on a data object, without owning it, the graph controller made for it.

#include "data/listener/Listener.h"

namespace Zelk::QLMDataControl {
class GraphController;
}

namespace Dyx::ModuleDataControl {

// Remembers on a data object the graph controller that the registered data components gave
// for it. Owned by the object; it never owns the controller, and a null answer is kept too
// (but replaced by the answer of the request that was building the controller meanwhile).
class WeakControllerCache : public Zelk::Data::ListenerDeaf
{
public:
    explicit WeakControllerCache(Zelk::QLMDataControl::GraphController* controller_) : controller(controller_) {}

    Zelk::QLMDataControl::GraphController* controller = nullptr;
};

// The first controller that a registered data component gives for the box, uncached.
Zelk::QLMDataControl::GraphController* findGraphController(const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>& box);
WeakControllerCache* findWeakControllerCache(const Zelk::Data::BaseObject& object);
// The cache attached to the object, asked of the data components and attached when missing.
WeakControllerCache* getWeakControllerCache(Zelk::Data::BaseObject& object);
// The box's object must exist.
Zelk::QLMDataControl::GraphController* getCachedGraphController(
    const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>& box);

} // namespace Dyx::ModuleDataControl
