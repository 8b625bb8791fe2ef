/*
 * Pins the sentence describeValueRoot gives for a graph whose root yields a plain value. One test
 * moves the root of a single graph from node to node, and the other uses a graph whose stored root
 * instances a second graph, so that the description has to cross into it.
 */
#include "control/mdl/checks/MDLValueRoot.h"

#include "tests/control/mdl/MDLControlTestSupport.h"

#include <vector>

using namespace Dyx::MDLDataControl;

namespace MDLControlTest {

namespace {

class ValueRootTest : public MDLControlFixture
{
};

struct ValueRootCase
{
    unsigned int root;
    const char* reason;
};

// The graph "dots" of controls.qlm: constant 1 feeds dot 2, which feeds dot 4; dot 8 is fed by
// nothing.
TEST_F(ValueRootTest, AValueRootIsFollowedThroughDotsToWhatGivesTheValue)
{
    ASSERT_TRUE(loadControls());
    MDLGraphController* graph = mdlController("dots");
    ASSERT_NE(graph, nullptr);
    const std::vector<ValueRootCase> cases = {
        {1, "node 1 is a constant: a value, not an instance of an MDL definition"},
        {4, "node 4 is a dot fed by node 2, which is a dot fed by node 1, which is a constant: a value, not an instance "
            "of an MDL definition"},
        {8, "node 8 is a dot with nothing linked into it"},
    };
    for (const ValueRootCase& c : cases) {
        // The same controller serves the whole table, so each row replaces the root set by the row
        // before.
        graph->setRootNode(node(graph, c.root));
        EXPECT_EQ(describeValueRoot(graph).toStdString(), c.reason) << "root " << c.root;
    }
    // Without a graph the description is empty.
    EXPECT_TRUE(describeValueRoot(nullptr).isEmpty());
}

TEST_F(ValueRootTest, AValueRootIsFollowedIntoTheGraphItInstances)
{
    ASSERT_TRUE(loadControls(QStringLiteral("templates.qlm")));
    // The root of "outer" is left as loaded; the sentence names the inner graph first and then
    // that graph's own root.
    EXPECT_EQ(describeValueRoot(mdlController("outer")).toStdString(),
              "node 1 instances the MDL graph 'inner', whose root node 2 is a constant: a value, not an instance of an MDL "
              "definition");
}

} // namespace
} // namespace MDLControlTest
