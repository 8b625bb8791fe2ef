#pragma once
// The listener on a node's data that tells when its controller rebuilt it from its graph.

#include "data/listener/Listener.h"

#include <boost/signals2/signal.hpp>

namespace Zelk::QLMDataControl {

// One rebuild of a node from the graph it stands for.
struct SubGraphChangeDesc
{
    // 0: the node was rebuilt from the graph it stands for (the only kind told).
    int kind = 0;
    Data::DataPointerBox<Data::BaseObject> object;
};

// Hung on a node's data object: tells, to whoever holds the object, that the controller
// rebuilt the node from the graph it instances. Receives no data message; dies with the
// object.
class SubGraphListener : public Data::ListenerDeaf
{
public:
    // The object's listener, attached first when it has none; never null.
    static SubGraphListener* sGetOrCreate(Data::BaseObject* object);
    // The object's listener, or null.
    static SubGraphListener* sFind(const Data::BaseObject& object);
    // Tells the object's listener, when there is one, that the object was rebuilt.
    static void sNotifyRebuilt(Data::BaseObject& object);

    boost::signals2::signal<void(const SubGraphChangeDesc&)> subGraphChangedSignal;
};

} // namespace Zelk::QLMDataControl
