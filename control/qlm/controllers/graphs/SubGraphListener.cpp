/*
 * Attaches a listener to a data object on demand and signals through it when the object was
 * rebuilt; one listener key ties creation and lookup together.
 */
#include "control/qlm/controllers/graphs/SubGraphListener.h"

namespace Zelk::QLMDataControl {

SubGraphListener* SubGraphListener::sGetOrCreate(Data::BaseObject* object)
{
    if (SubGraphListener* found = sFind(*object))
        return found;
    auto* listener = new SubGraphListener;
    object->addListener(listener, Data::listenerKey<SubGraphListener>());
    return listener;
}

SubGraphListener* SubGraphListener::sFind(const Data::BaseObject& object)
{
    // The static_cast holds only while nothing but a SubGraphListener is attached under this key.
    return static_cast<SubGraphListener*>(object.listenerOfKind(Data::listenerKey<SubGraphListener>()));
}

void SubGraphListener::sNotifyRebuilt(Data::BaseObject& object)
{
    SubGraphListener* listener = sFind(object);
    if (listener)
        listener->subGraphChangedSignal(SubGraphChangeDesc{0, Data::DataPointerBox<Data::BaseObject>(&object)});
}

} // namespace Zelk::QLMDataControl
