// FX-map graph and data controllers, and the lookups from nodes to their controllers.
#include "FunctionsTestSupport.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "package/content/edits/NodeEdits.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/functions/FxMapDataController.h"
#include "control/qlm/controllers/functions/FxMapGraphController.h"
#include "control/qlm/controllers/nodes/NodeControllerLookup.h"
#include "control/qlm/controllers/parameters/ParameterController.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::DataPointerBox;

namespace {

class FxMapControllerTest : public VornikTest::FunctionsTest
{
protected:
    void SetUp() override
    {
        FunctionsTest::SetUp();
        ASSERT_TRUE(openFunctions(QStringLiteral("func_graphs.qlm"), "func_graphs"));
        graph = dynamic_cast<Graph*>(resolve("procs"));
        ASSERT_NE(graph, nullptr);
        fxMap = static_cast<CompFilter*>(compNode(50)->compImplementation.value())->paramsGraphs.itemAt(0);
    }

    CompNode* compNode(unsigned int uid) const
    {
        for (Zelk::Data::BaseObject* child : graph->compNodes)
            if (static_cast<CompNode*>(child)->uid.value() == uid)
                return static_cast<CompNode*>(child);
        return nullptr;
    }

    FxMapNode* fxNode(unsigned int uid) const
    {
        for (Zelk::Data::BaseObject* child : fxMap->paramsGraphNodes)
            if (static_cast<FxMapNode*>(child)->uid.value() == uid)
                return static_cast<FxMapNode*>(child);
        return nullptr;
    }

    FxMapGraphController* controller() const
    {
        return GraphControllerListener::sGetFxMapGraphController(DataPointerBox<Zelk::Data::BaseObject>(fxMap));
    }

    Graph* graph = nullptr;
    FxMapGraph* fxMap = nullptr;
};

// Each node kind finds its controller through its own graph's controller, built on demand;
// a node out of the tree finds none.
TEST_F(FxMapControllerTest, NodeControllersOfEveryKind)
{
    EXPECT_EQ(GraphControllerListener::find(*fxMap), nullptr);
    NodeController* fx = nodeControllerOf(DataPointerBox<FxMapNode>(fxNode(71)));
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->getUid(), 71u);
    EXPECT_NE(GraphControllerListener::find(*fxMap), nullptr);
    NodeController* comp = nodeControllerOf(DataPointerBox<CompNode>(compNode(80)));
    ASSERT_NE(comp, nullptr);
    EXPECT_EQ(comp->getUid(), 80u);
    auto* function = static_cast<Parameter*>(static_cast<CompFilter*>(compNode(80)->compImplementation.value())->parameters.at(0))
                         ->paramValue.valueAs<FuncGraph>();
    NodeController* func = nodeControllerOf(DataPointerBox<FuncNode>(static_cast<FuncNode*>(function->paramNodes.at(0))));
    ASSERT_NE(func, nullptr);
    EXPECT_EQ(func->getUid(), 1u);
    EXPECT_EQ(nodeControllerOf(DataPointerBox<FuncNode>()), nullptr);
    EXPECT_EQ(Zelk::Data::findAncestor<FxMapGraph>(fxMap), fxMap);
    EXPECT_EQ(Zelk::Data::findAncestor<FxMapGraph>(compNode(80)), nullptr);

    // A node removed from its graph (kept alive by the undo history) has no controller.
    const DataPointerBox<FxMapNode> removed(fxNode(72));
    controller()->removeNode(controller()->getNodeController(72), false);
    flushDeletions();
    ASSERT_TRUE(removed);
    EXPECT_EQ(nodeControllerOf(removed), nullptr);
}

// Data controllers in content order, shared records, a missing record, and the signals that
// reach the graph's change signal.
TEST_F(FxMapControllerTest, DataControllersFollowTheRecords)
{
    FxMapGraphController* fx = controller();
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(fx->getFxMapDataControllers().size(), 2);
    EXPECT_EQ(fx->getFxMapDataControllers()[0]->getUid(), 60u);
    auto* shared = static_cast<FxMapNodeController*>(fx->getNodeController(70));
    auto* other = static_cast<FxMapNodeController*>(fx->getNodeController(71));
    EXPECT_EQ(shared->getDataController(), other->getDataController());
    EXPECT_EQ(fx->getFxMapDataController(shared), fx->getFxMapDataControllers()[0]);
    EXPECT_EQ(static_cast<FxMapNodeController*>(fx->getNodeController(73))->getDataController(), nullptr);
    EXPECT_EQ(FxMapDataController::sGetController(FxMapDataController::DataBox(fxMap->paramsGraphDatas.itemAt(1))),
              fx->getFxMapDataControllers()[1]);
    EXPECT_EQ(fx->getRootNodeController(), shared);
    EXPECT_FALSE(shared->getDataController()->getParameterControllers().isEmpty());

    std::vector<std::string> told;
    const boost::signals2::scoped_connection added =
        fx->fxMapDataAddedSignal.connect([&told](unsigned int at) { told.push_back("+" + std::to_string(at)); });
    const boost::signals2::scoped_connection removed =
        fx->fxMapDataRemovedSignal.connect([&told](unsigned int at) { told.push_back("-" + std::to_string(at)); });
    int changes = 0;
    const boost::signals2::scoped_connection changed = fx->graphChangedSignal.connect([&changes] { ++changes; });

    // A node with a record of its own: the record joins the list at its content position.
    edit([&](Zelk::Data::ModificationContext& context) {
        Zelk::QLMData::addFxMapNode(context, Zelk::QLMData::Box<FxMapGraph>(fxMap), "addnode");
    });
    ASSERT_EQ(fx->getFxMapDataControllers().size(), 3);
    EXPECT_EQ(fx->getFxMapDataControllers()[2]->getType(), "addnode");
    // A parameter change of a record reaches the graph's change signal.
    ParameterController* iterations = fx->getFxMapDataControllers()[2]->getParameterController("numberadded");
    ASSERT_NE(iterations, nullptr);
    const int before = changes;
    EXPECT_TRUE(iterations->switchToConstantValue(boost::any(3u)));
    EXPECT_GT(changes, before);
    // Removing the last user of the shared record drops it; undo brings it back. Of the two
    // GUI objects tied to node 71 only the first goes with it.
    fx->removeNode(fx->getNodeController(71), false);
    ASSERT_EQ(fxMap->GUIObjects.size(), 1u);
    EXPECT_EQ(fxMap->GUIObjects.itemAt(0)->uid.value(), 91u);
    fx->removeNode(fx->getNodeController(70), false);
    flushDeletions();
    EXPECT_EQ(fx->getFxMapDataControllers().size(), 2);
    EXPECT_EQ(fx->getRootNodeController(), nullptr);
    undoAll();
    flushDeletions();
    EXPECT_EQ(told, (std::vector<std::string>{"+2", "-0", "+0", "-2"}));
    EXPECT_EQ(fxMap->GUIObjects.size(), 2u);
}

// The FX-map filter node follows its FX-map graph: a new node, a parameter of its record, the
// removal of a node that feeds the root and a new root each invalidate it once.
TEST_F(FxMapControllerTest, FilterNodeFollowsItsFxMapGraph)
{
    auto* filter = dynamic_cast<CompFilterNodeController*>(nodeControllerOf(DataPointerBox<CompNode>(compNode(50))));
    ASSERT_NE(filter, nullptr);
    FxMapGraphController* fx = controller();
    ASSERT_NE(fx, nullptr);
    int invalidations = 0;
    const boost::signals2::scoped_connection counted =
        filter->invalidatedSignal.connect([&invalidations](const InvalidationContext&) { ++invalidations; });

    edit([&](Zelk::Data::ModificationContext& context) {
        Zelk::QLMData::addFxMapNode(context, Zelk::QLMData::Box<FxMapGraph>(fxMap), "addnode");
    });
    EXPECT_EQ(invalidations, 1);

    invalidations = 0;
    ASSERT_EQ(fx->getFxMapDataControllers().size(), 3);
    ParameterController* parameter = fx->getFxMapDataControllers()[2]->getParameterController("numberadded");
    ASSERT_NE(parameter, nullptr);
    EXPECT_TRUE(parameter->switchToConstantValue(boost::any(3u)));
    EXPECT_EQ(invalidations, 1);

    invalidations = 0;
    fx->removeNode(fx->getNodeController(72), false);
    flushDeletions();
    ASSERT_EQ(fx->getNodeController(72), nullptr);
    EXPECT_EQ(invalidations, 1);

    invalidations = 0;
    fx->setRootNode(static_cast<FxMapNodeController*>(fx->getNodeController(71)));
    ASSERT_EQ(fx->getRootNodeController(), fx->getNodeController(71));
    EXPECT_EQ(invalidations, 1);
}

} // namespace
