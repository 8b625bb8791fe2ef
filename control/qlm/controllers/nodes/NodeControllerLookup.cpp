#include "control/qlm/controllers/nodes/NodeControllerLookup.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/FxMapGraph.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/functions/FuncGraphController.h"
#include "control/qlm/controllers/functions/FxMapGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"

namespace Zelk::QLMDataControl {

namespace {

// The node's graph (its list's parent) handed to the accessor, then the node by uid.
template <class Node, class Accessor>
NodeController* lookUpNodeController(const Data::DataPointerBox<Node>& node, Accessor accessor)
{
    if (!node || !node->isInDataTree())
        return nullptr;
    const Data::BaseObject* list = node->parent();
    Data::BaseObject* graph = list ? list->parent() : nullptr;
    GraphController* controller = graph ? accessor(Data::DataPointerBox<Data::BaseObject>(graph)) : nullptr;
    return controller ? controller->getNodeController(node->uid.value()) : nullptr;
}

} // namespace

NodeController* nodeControllerOf(const Data::DataPointerBox<QLMData::Content::CompNode>& node)
{
    return lookUpNodeController(node, [](const Data::DataPointerBox<Data::BaseObject>& graph) -> GraphController* {
        return GraphControllerListener::sGetCompGraphController(graph);
    });
}

NodeController* nodeControllerOf(const Data::DataPointerBox<QLMData::Content::FuncNode>& node)
{
    return lookUpNodeController(node, [](const Data::DataPointerBox<Data::BaseObject>& graph) -> GraphController* {
        return GraphControllerListener::sGetFuncGraphController(graph);
    });
}

NodeController* nodeControllerOf(const Data::DataPointerBox<QLMData::Content::FxMapNode>& node)
{
    return lookUpNodeController(node, [](const Data::DataPointerBox<Data::BaseObject>& graph) -> GraphController* {
        return GraphControllerListener::sGetFxMapGraphController(graph);
    });
}

} // namespace Zelk::QLMDataControl
