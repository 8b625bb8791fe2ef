/*
 * Checks nodes that pass their input on unchanged, and the search for the inputs that an output
 * finally reaches through them. The tests share the graph "dots", loaded in SetUp, and do not
 * modify it. One helper runs both searches, getDownstreamInputs() and getLinkedInputs(), so that
 * their results for the same node can be compared directly.
 */
#include "tests/control/mdl/MDLControlTestSupport.h"

#include "control/mdl/checks/DownstreamInputs.h"
#include "control/mdl/nodes/MDLGraphNodeControllerPassthrough.h"
#include "mdl/wrapper/types/MDLType.h"

using namespace Dyx::MDLDataControl;

namespace MDLControlTest {
namespace {

using Zelk::QLMDataControl::ConnectorType;

class DotNodeControllerTest : public MDLControlFixture
{
protected:
    void SetUp() override
    {
        MDLControlFixture::SetUp();
        ASSERT_TRUE(loadControls());
        graphController = mdlController("dots");
        ASSERT_TRUE(graphController);
    }

    // Flattens a search result into pairs of node uid and input name, so order and content compare
    // in one expression. With eachInput set, every linked input is listed; otherwise a node
    // appears once.
    std::vector<std::pair<unsigned int, std::string>> downstream(unsigned int uid, bool eachInput = false) const
    {
        std::vector<std::pair<unsigned int, std::string>> result;
        auto* from = node(graphController, uid);
        for (const DownstreamInput& input : eachInput ? getLinkedInputs(from) : getDownstreamInputs(from))
            result.emplace_back(input.node->getUid(), input.inputIdentifier);
        return result;
    }

    MDLGraphController* graphController = nullptr;
};

TEST_F(DotNodeControllerTest, DotsForwardTheirInput)
{
    auto* dot = dynamic_cast<MDLGraphNodeControllerPassthrough*>(node(graphController, 2));
    ASSERT_TRUE(dot);
    EXPECT_TRUE(dot->isPassThrough());
    EXPECT_EQ(ModuleControlTest::inputIdentifiers(*dot), std::vector<std::string>{"input"});
    EXPECT_EQ(ModuleControlTest::outputIdentifiers(*dot), std::vector<std::string>{"output"});
    EXPECT_EQ(dot->getOutputTypeDescriptor("output"), (ConnectorType{1, 0, "mdl::float"}));
    // The dot has no modifier of its own and answers with that of the node feeding it.
    EXPECT_EQ(dot->getOutputTypeModifier(0), Zelk::IRay::MDLTypeBase::Uniform) << "the upstream modifier";
    EXPECT_EQ(node(graphController, 8)->getOutputTypeDescriptor("output"), (ConnectorType{1, 0, "*"}));
    // A null expected type goes together with the "*" output: nothing fixes the type of node 8.
    EXPECT_FALSE(node(graphController, 8)->getExpectedInputType("input"));
    const auto expected = node(graphController, 4)->getExpectedInputType("input");
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->getName(), "mdl::float");
    // Any type, even on a linked input.
    EXPECT_TRUE(node(graphController, 3)->areTypesCompatible("output", "input", dot));
    EXPECT_EQ(dot->getIdentifier(), QStringLiteral("Dot"));
}

TEST_F(DotNodeControllerTest, DownstreamInputsLookThroughDots)
{
    // Node 3 is reached twice (k directly, x through dot 2): once, with the first input met.
    EXPECT_EQ(downstream(1), (std::vector<std::pair<unsigned int, std::string>>{{3, "k"}, {5, "x"}}));
    // Starting at the dot itself, the direct link to "k" is out of reach, so node 3 is now
    // reported with "x".
    EXPECT_EQ(downstream(2), (std::vector<std::pair<unsigned int, std::string>>{{3, "x"}, {5, "x"}}));
    EXPECT_TRUE(downstream(5).empty());
    EXPECT_TRUE(downstream(6).empty());
    // A null start is allowed and gives an empty result, not a crash.
    EXPECT_TRUE(getDownstreamInputs(nullptr).empty());
}

TEST_F(DotNodeControllerTest, LinkedInputsKeepEveryInputOfANode)
{
    // Here node 3 appears twice, for "k" and for "x", where the other search keeps "k" alone.
    EXPECT_EQ(downstream(1, true), (std::vector<std::pair<unsigned int, std::string>>{{3, "k"}, {3, "x"}, {5, "x"}}));
    EXPECT_EQ(downstream(2, true), (std::vector<std::pair<unsigned int, std::string>>{{3, "x"}, {5, "x"}}));
    EXPECT_TRUE(downstream(5, true).empty());
    EXPECT_TRUE(getLinkedInputs(nullptr).empty());
}

} // namespace
} // namespace MDLControlTest
