/*
 * Runs selector node controllers on the "selectors" graph and checks the operand data they leave
 * behind. Node 1 supplies a struct, node 2 is a selector with nothing chosen, and node 3 is a
 * selector whose input and member are already set. Tests act through the controller, then read
 * either its output type or the stored implementation. takeSteps() hands over the undo steps
 * recorded since the previous call, so it must be called before an edit whose steps are to be
 * counted.
 */
#include "tests/control/mdl/MDLControlTestSupport.h"

#include "control/mdl/nodes/MDLGraphNodeControllerSelector.h"
#include "mdl/wrapper/types/MDLType.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

using namespace Dyx::MDLDataControl;
using namespace Dyx::MDLData::Content;

namespace MDLControlTest {
namespace {

using Zelk::QLMDataControl::ConnectorType;

class SelectorNodeControllerTest : public MDLControlFixture
{
protected:
    void SetUp() override
    {
        MDLControlFixture::SetUp();
        ASSERT_TRUE(loadControls());
        graphController = mdlController("selectors");
        ASSERT_TRUE(graphController);
        takeSteps();
    }

    MDLGraphNodeControllerSelector* selector(unsigned int uid) const
    {
        return dynamic_cast<MDLGraphNodeControllerSelector*>(node(graphController, uid));
    }
    MDLGraphNodeImplementationSelector* stored(unsigned int uid) const
    {
        // Relies on the nodes being stored in uid order starting at 1, so uid 3 is item 2.
        return graph("selectors")->nodes.itemAt(uid - 1)->implementation.valueAs<MDLGraphNodeImplementationSelector>();
    }

    MDLGraphController* graphController = nullptr;
};

TEST_F(SelectorNodeControllerTest, OutputIsTheSelectedMember)
{
    MDLGraphNodeControllerSelector* fed = selector(3);
    ASSERT_TRUE(fed);
    EXPECT_EQ(ModuleControlTest::inputIdentifiers(*fed), std::vector<std::string>{"input"});
    EXPECT_EQ(fed->getOutputTypeDescriptor("output"), (ConnectorType{1, 0, "mdl::color"}));
    EXPECT_EQ(selector(2)->getOutputTypeDescriptor("output"), (ConnectorType{1, 0, "*"}));
    const auto pair = node(graphController, 1)->getOutputType(0).type;
    ASSERT_TRUE(pair);
    EXPECT_TRUE(fed->acceptsType(0, pair));
    EXPECT_FALSE(fed->acceptsType(0, nullptr));
    EXPECT_FALSE(fed->acceptsType(1, pair));
    EXPECT_FALSE(fed->acceptsType(0, fed->getOutputType(0).type)) << "not a struct";

    // A known struct with an unknown member, then a type that is no struct: both calls are dropped
    // without an undo step.
    fed->setSelectorValues("mdl::ctl::pair", "nothing");
    fed->setSelectorValues("mdl::float", "a");
    EXPECT_TRUE(takeSteps().empty());
    fed->setSelectorValues("mdl::ctl::pair", "a");
    const std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].name, QStringLiteral("Set Selector value"));
    EXPECT_EQ(fed->getOutputTypeDescriptor("output"), (ConnectorType{1, 0, "mdl::float"}));
}

TEST_F(SelectorNodeControllerTest, AStructLinkedInSelectsItsFirstMember)
{
    MDLGraphNodeControllerSelector* empty = selector(2);
    ASSERT_TRUE(empty->getInputConnectorByIdentifier("input")->connect(
        node(graphController, 1)->getOutputConnectorByIdentifier("output")));
    const std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(stored(2)->structType.value(), "mdl::ctl::pair");
    EXPECT_EQ(stored(2)->name.value(), "a");
    EXPECT_EQ(stored(2)->type.value(), "mdl::float");
    // Link and member choice share one step, so a single undo also clears the stored member name
    // and type.
    steps[0].undo();
    EXPECT_EQ(stored(2)->name.value(), "");
    EXPECT_EQ(stored(2)->type.value(), "");
}

} // namespace
} // namespace MDLControlTest
