#include "tests/control/mdl/MDLControlTestSupport.h"

#include "control/mdl/checks/DownstreamInputs.h"
#include "control/mdl/nodes/MDLGraphNodeControllerQLMGraphInstance.h"

namespace MDLControlTest {
namespace {

using HostileContentTest = MDLControlFixture;

// Every MDL graph of the fixture packages gets its controller: dangling links and inputs,
// duplicate uids, cycles of links, unknown definitions and types build without a crash, and
// every node kind, instances of QLM graphs included, gets its controller.
TEST_F(HostileContentTest, ControllersAreBuiltOverDamagedGraphs)
{
    ASSERT_TRUE(loadControls());
    ASSERT_TRUE(load(QStringLiteral("kinds.qlm")));
    ASSERT_TRUE(load(QStringLiteral("broken_links.qlm")));
    for (const char* identifier :
         {"constants", "overloads", "dots", "selectors", "all_kinds", "base_layer", "dangling", "odd_nodes"}) {
        SCOPED_TRACE(identifier);
        MDLGraphController* controller = mdlController(identifier);
        ASSERT_TRUE(controller);
        for (Zelk::QLMDataControl::NodeController* node : controller->getNodeControllers())
            getDownstreamInputs(dynamic_cast<MDLGraphNodeController*>(node));
        controller->getInputNodeControllers();
        controller->getRootNodeController();
    }
    MDLGraphController* kinds = mdlController("all_kinds");
    EXPECT_TRUE(kinds->getNodeController(7)) << "an MDL-graph instance";
    EXPECT_TRUE(dynamic_cast<MDLGraphNodeControllerQLMGraphInstance*>(kinds->getNodeController(6))) << "a QLM-graph instance";
    EXPECT_TRUE(kinds->getNodeController(4)) << "an instance fed by an MDL-graph instance";
    EXPECT_TRUE(kinds->getNodeController(8)) << "a dot";
    EXPECT_TRUE(kinds->getNodeController(5)) << "a selector fed by a QLM-graph instance";
}

} // namespace
} // namespace MDLControlTest
