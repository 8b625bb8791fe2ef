#pragma once
// The listener that owns a graph object's controller and gives the typed lookups to it.

#include "data/listener/Listener.h"
#include "control/qlm/renders/GraphProfilingData.h"

namespace Zelk::QLMData::Content {
struct Graph;
}

namespace Zelk::QLMDataControl {

class CompGraphController;
class FuncGraphController;
class FxMapGraphController;
class GraphController;

// Owns the controller of the graph object it is attached to and dies with that object.
// A compositing graph gets a CompGraphController at once, a function graph a
// FuncGraphController, an FX-map graph an FxMapGraphController; any other object gets a
// listener without a controller. The typed lookups are the only way from a graph to its
// controller.
class GraphControllerListener : public Data::ListenerSimple<7, 4>
{
public:
    explicit GraphControllerListener(Data::BaseObject* graph);
    ~GraphControllerListener() override;

    bool isOwnedByObject() const override { return true; }

    GraphController* getController() const { return controller; }
    // The engine timings the graph's renders left, keyed by the uids of its nodes.
    GraphProfilingData& getProfilingData() { return profilingData; }
    const Data::DataPointerBox<Data::BaseObject>& getGraph() const { return graph; }

    // The object's listener, attached first when it has none; null (and nothing attached)
    // for an empty box or an object outside the live data tree.
    static GraphControllerListener* sGetListener(const Data::DataPointerBox<Data::BaseObject>& object);
    // The controller of the asked kind, attaching the listener (and building the
    // controller) on first use, whether or not the object is in the data tree; null for an
    // empty box, another kind, a kind without controller, and for a graph whose controller
    // is being built (a graph reached again through its own instance nodes).
    static CompGraphController* sGetCompGraphController(const Data::DataPointerBox<Data::BaseObject>& object);
    template <class T>
    static CompGraphController* sGetCompGraphController(const Data::DataPointerBox<T>& object)
    {
        return sGetCompGraphController(Data::DataPointerBox<Data::BaseObject>(object.get()));
    }
    static FxMapGraphController* sGetFxMapGraphController(const Data::DataPointerBox<Data::BaseObject>& object);
    static FuncGraphController* sGetFuncGraphController(const Data::DataPointerBox<Data::BaseObject>& object);

    // The listener of the object, without attaching one.
    static GraphControllerListener* find(const Data::BaseObject& object);

protected:
    void handleMessage(const Data::DataMessage&) override {}

private:
    static GraphControllerListener* findOrAttach(Data::BaseObject& object);

    Data::DataPointerBox<Data::BaseObject> graph;
    GraphController* controller = nullptr;
    GraphProfilingData profilingData;
};

} // namespace Zelk::QLMDataControl
