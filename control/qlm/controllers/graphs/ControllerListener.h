#pragma once
// A deaf listener that hands out its object's shared controller, building it when none lives.

#include "data/listener/Listener.h"

#include <QSharedPointer>
#include <QWeakPointer>

namespace Zelk::QLMDataControl {

// A deaf listener that lives and dies with its object and hands out the object's shared
// controller, building it when none is alive. It never keeps the controller alive itself.
template <class Object, class Controller>
class ControllerListener : public Data::ListenerDeaf
{
public:
    explicit ControllerListener(Object* object)
        : object(object)
    {
    }

    // The object's listener of this class, attached first when it has none.
    template <class Derived>
    static Derived* sGetListenerOf(Object& object)
    {
        if (auto* listener = object.listenerOfKind(Data::listenerKey<Derived>()))
            return static_cast<Derived*>(listener);
        auto* listener = new Derived(&object);
        object.addListener(listener, Data::listenerKey<Derived>());
        return listener;
    }

    QSharedPointer<Controller> controller()
    {
        if (QSharedPointer<Controller> alive = weak.toStrongRef())
            return alive;
        QSharedPointer<Controller> made(new Controller(object));
        weak = made;
        return made;
    }

    const Data::DataPointerBox<Object>& getObject() const { return object; }

private:
    Data::DataPointerBox<Object> object;
    QWeakPointer<Controller> weak;
};

} // namespace Zelk::QLMDataControl
