// What follows a function's output: the function's own type and a value processor's output
// take the type the output node's controller resolves, not the type stored on the node.
#include "FunctionsTestSupport.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;

namespace {

class FuncBehaviorsTest : public VornikTest::FunctionsTest
{
};

// Node 2 is a "get_float2" whose stored type (256) is stale: its output is Float2.
TEST_F(FuncBehaviorsTest, FunctionTypeFollowsTheResolvedOutputType)
{
    ASSERT_TRUE(openUnfinished(QStringLiteral("func_functions.qlm"), "func_functions"));
    auto* function = dynamic_cast<Function*>(resolve("stale_root"));
    FuncGraphController* graph = functionGraph("stale_root");
    ASSERT_TRUE(function && graph);
    EXPECT_EQ(node(*graph, 2)->getResolvedOutputType(), 0x200u);
    graph->setOutputNode(node(*graph, 2));
    EXPECT_EQ(function->type.value(), 0x200u);
    undoAll();
    EXPECT_EQ(function->type.value(), 0x100u);
}

TEST_F(FuncBehaviorsTest, ValueProcessorOutputFollowsTheResolvedOutputType)
{
    ASSERT_TRUE(openFunctions(QStringLiteral("func_graphs.qlm"), "func_graphs"));
    auto* graph = dynamic_cast<Graph*>(resolve("procs"));
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(GraphControllerListener::sGetCompGraphController(Zelk::Data::DataPointerBox<Graph>(graph)), nullptr);
    CompNode* processor = nullptr;
    for (Zelk::Data::BaseObject* child : graph->compNodes)
        if (static_cast<CompNode*>(child)->uid.value() == 84)
            processor = static_cast<CompNode*>(child);
    ASSERT_NE(processor, nullptr);
    auto* filter = static_cast<CompFilter*>(processor->compImplementation.value());
    auto* function = static_cast<Parameter*>(filter->parameters.at(0))->paramValue.valueAs<FuncGraph>();
    FuncGraphController* functionGraph =
        GraphControllerListener::sGetFuncGraphController(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(function));
    ASSERT_NE(functionGraph, nullptr);
    functionGraph->setOutputNode(node(*functionGraph, 6));
    EXPECT_EQ(processor->compOutputs.itemAt(0)->comptype.value(), 0x200u);
}

} // namespace
