/*
 * Gives a graph object one controller, built on the first lookup and kept in a listener attached
 * to that object. The typed lookups and sGetListener all pass through findOrAttach, which returns
 * the attached listener, answers null for a graph whose controller is being built, or makes and
 * attaches a new listener. The listener's constructor picks the controller class from the object's
 * dynamic type. While that controller is built, the object stands on a list shared by all
 * listeners, because the listener can be found on the object only after its constructor has
 * returned.
 */
#include "control/qlm/controllers/graphs/GraphControllerListener.h"

#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/functions/FuncGraphController.h"
#include "control/qlm/controllers/functions/FxMapGraphController.h"

#include <algorithm>
#include <vector>

namespace Zelk::QLMDataControl {

namespace {

// The graphs whose controller is being built: a lookup reaching one of them again (a graph
// that instances itself, directly or through others) answers null instead of recursing.
std::vector<const Data::BaseObject*>& graphsUnderConstruction()
{
    static std::vector<const Data::BaseObject*> graphs;
    return graphs;
}

bool isUnderConstruction(const Data::BaseObject& object)
{
    const auto& graphs = graphsUnderConstruction();
    return std::find(graphs.begin(), graphs.end(), &object) != graphs.end();
}

} // namespace

GraphControllerListener::GraphControllerListener(Data::BaseObject* object)
    : graph(object)
{
    auto* compositing = dynamic_cast<QLMData::Content::Graph*>(object);
    auto* function = dynamic_cast<QLMData::Content::FuncGraph*>(object);
    auto* fxMap = dynamic_cast<QLMData::Content::FxMapGraph*>(object);
    if (!compositing && !function && !fxMap)
        return;
    // Entered before the controller is built, since find() cannot see this listener until
    // findOrAttach has attached it. When A instances B and B instances A, the list holds A, B by
    // the time B's nodes ask for A, and that lookup ends with null.
    graphsUnderConstruction().push_back(object);
    try {
        if (compositing)
            controller = new CompGraphController(Data::DataPointerBox<QLMData::Content::Graph>(compositing));
        else if (function)
            controller = new FuncGraphController(Data::DataPointerBox<QLMData::Content::FuncGraph>(function));
        else
            controller = new FxMapGraphController(Data::DataPointerBox<QLMData::Content::FxMapGraph>(fxMap));
    } catch (...) {
        // A failed build has to leave the list too, or later lookups of this object would keep
        // answering null. Nested builds push and pop in pairs, so the last entry is this object's.
        graphsUnderConstruction().pop_back();
        throw;
    }
    graphsUnderConstruction().pop_back();
}

GraphControllerListener::~GraphControllerListener()
{
    // The graph box and the profiling data are members, so they still exist while the controller
    // is destroyed.
    delete controller;
    controller = nullptr;
}

GraphControllerListener* GraphControllerListener::find(const Data::BaseObject& object)
{
    // The cast relies on the key: findOrAttach registers a GraphControllerListener under this same
    // one.
    return static_cast<GraphControllerListener*>(object.listenerOfKind(Data::listenerKey<GraphControllerListener>()));
}

GraphControllerListener* GraphControllerListener::findOrAttach(Data::BaseObject& object)
{
    if (GraphControllerListener* listener = find(object))
        return listener;
    if (isUnderConstruction(object))
        return nullptr;
    auto* listener = new GraphControllerListener(&object);
    object.addListener(listener, Data::listenerKey<GraphControllerListener>());
    return listener;
}

GraphControllerListener* GraphControllerListener::sGetListener(const Data::DataPointerBox<Data::BaseObject>& object)
{
    if (!object || !object->isInDataTree())
        return nullptr;
    return findOrAttach(*object);
}

CompGraphController* GraphControllerListener::sGetCompGraphController(const Data::DataPointerBox<Data::BaseObject>& object)
{
    if (!object)
        return nullptr;
    GraphControllerListener* listener = findOrAttach(*object);
    // A listener without a controller ends in null as well, because dynamic_cast of a null pointer
    // gives null.
    return listener ? dynamic_cast<CompGraphController*>(listener->controller) : nullptr;
}

FxMapGraphController* GraphControllerListener::sGetFxMapGraphController(const Data::DataPointerBox<Data::BaseObject>& object)
{
    if (!object)
        return nullptr;
    GraphControllerListener* listener = findOrAttach(*object);
    return listener ? dynamic_cast<FxMapGraphController*>(listener->controller) : nullptr;
}

FuncGraphController* GraphControllerListener::sGetFuncGraphController(const Data::DataPointerBox<Data::BaseObject>& object)
{
    if (!object)
        return nullptr;
    GraphControllerListener* listener = findOrAttach(*object);
    return listener ? dynamic_cast<FuncGraphController*>(listener->controller) : nullptr;
}

} // namespace Zelk::QLMDataControl
