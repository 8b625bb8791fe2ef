/*
 * Checks what a function graph answers about variables: whether one is used, which nodes read it,
 * and how many nodes and links the graph holds. The fixture opens one package before the test body
 * runs, and the body then looks graphs up by function name. A table of function, variable and
 * expected answer comes first, followed by exact lists and counts on a single graph.
 */
#include "FunctionsTestSupport.h"

#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/parameters/ParameterController.h"

#include <string>
#include <vector>

using namespace Zelk::QLMDataControl;

namespace {

class FuncGraphControllerTest : public VornikTest::FunctionsTest
{
protected:
    void SetUp() override
    {
        FunctionsTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no graph is looked up in a
        // package that did not open.
        ASSERT_TRUE(openUnfinished(QStringLiteral("func_functions.qlm"), "func_functions"));
    }

    // Keeps the order of the list, so the comparisons with {1, 2} and {9} also check the order in
    // which the controllers come back.
    static std::vector<unsigned int> uids(const QList<FuncNodeController*>& nodes)
    {
        std::vector<unsigned int> result;
        for (const FuncNodeController* node : nodes)
            result.push_back(node->getUid());
        return result;
    }
};

// A variable counts as used only when a reader feeds the output, directly, through other
// nodes or inside an instanced function; walks through self-instancing end.
TEST_F(FuncGraphControllerTest, VariableUseFollowsLinksAndInstances)
{
    struct Case
    {
        const char* function;
        const char* variable;
        bool used;
    };
    const std::vector<Case> cases = {
        {"uses_uvtile", "$uvtile", true},
        {"uses_uvtile", "$physicalsize", true},
        {"uses_uvtile", "$UVTILE", false},
        {"uses_uvtile", "flag", false}, // read by a node that feeds nothing
        {"calls_uvtile", "$uvtile", true},
        {"calls_uvtile", "$physicalsize", true},
        {"calls_uvtile", "flag", false},
        {"self_call", "$uvtile", true},
        {"self_call", "$physicalsize", false},
        {"missing_call", "$uvtile", false},
        {"loop", "$uvtile", false},
    };
    for (const Case& test : cases) {
        FuncGraphController* graph = functionGraph(test.function);
        ASSERT_NE(graph, nullptr) << test.function;
        EXPECT_EQ(graph->isVariableUsed(test.variable), test.used) << test.function << " " << test.variable;
    }
    FuncGraphController* graph = functionGraph("uses_uvtile");
    EXPECT_EQ(uids(graph->getNodesUsingVariable("$uvtile")), (std::vector<unsigned int>{1, 2}));
    EXPECT_EQ(uids(graph->getNodesUsingVariable("i3")), (std::vector<unsigned int>{9}));
    EXPECT_TRUE(graph->getNodesUsingVariable("nothing").isEmpty());
    EXPECT_EQ(graph->getNodeControllers().size(), 14);
    // Compares pointers: the output must be the very controller that node() finds for uid 4.
    EXPECT_EQ(graph->getOutputNodeController(), node(*graph, 4));
    EXPECT_EQ(graph->getLinks().size(), 3u);
}

} // namespace
