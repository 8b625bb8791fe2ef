#pragma once
// The controller of one FX-map graph: node and data controllers, the root and its commands.

#include "data/listener/Listener.h"
#include "package/content/graphs/FxMapGraph.h"
#include "control/qlm/controllers/graphs/GraphController.h"

#include <boost/signals2/signal.hpp>

#include <QList>

#include <list>
#include <unordered_map>

namespace Zelk::QLMDataControl {

class FxMapDataController;
class FxMapNodeController;

// The controller of one FX-map graph: one FxMapNodeController per node and one
// FxMapDataController per data record, both in content order, the root node, and the
// undoable commands "Remove Node" (a record goes with its last user) and "Set Node as
// Root". Built and owned by the graph's GraphControllerListener.
class FxMapGraphController : public GraphController
{
public:
    using GraphBox = Data::DataPointerBox<QLMData::Content::FxMapGraph>;

    explicit FxMapGraphController(const GraphBox& graph);
    ~FxMapGraphController() override;

    const GraphBox& getGraph() const { return graph; }

    void removeNode(NodeController* node, bool bridge) override;
    // No command when node is already the root.
    void setRootNode(const FxMapNodeController* node);
    FxMapNodeController* getRootNodeController() const;
    FxMapDataController* getFxMapDataController(unsigned int dataUid) const;
    FxMapDataController* getFxMapDataController(const FxMapNodeController* node) const;
    const QList<FxMapDataController*>& getFxMapDataControllers() const { return dataControllers; }

    boost::signals2::signal<void(unsigned int)> fxMapDataAddedSignal;
    boost::signals2::signal<void(unsigned int)> fxMapDataRemovedSignal;

private:
    void onNodesChanged(const Data::DataMessage& message);
    void onDatasChanged(const Data::DataMessage& message);
    void onRootNodeChanged(const Data::DataMessage& message);
    void updateNodeControllers(Data::ModificationContext* context, const Data::IndexChangeList& script);
    void updateDataControllers(const Data::IndexChangeList& script);
    void graphChanged();

    Data::ListenerBridge<3, 24> nodesBridge;
    Data::ListenerBridge<3, 24> datasBridge;
    Data::ListenerBridge<3, 2> rootBridge;
    GraphBox graph;
    std::list<FxMapNodeController*> nodeMirror;
    // Ended before the base deletes the node controllers.
    NodeSignals nodeSignals;
    std::list<FxMapDataController*> dataMirror;
    QList<FxMapDataController*> dataControllers;
};

} // namespace Zelk::QLMDataControl
