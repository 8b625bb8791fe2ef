// The values the node evaluators give parameters, read through the parameter controllers
// over the graphs of tests/data/mdl_control.

#include "control/mdl/parameters/MDLParameterController.h"
#include "mdl/wrapper/values/MDLData.h"
#include "tests/export/EvaluationTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace EvaluationTest;

class EvaluatedValueTest : public EvaluationFixture
{
protected:
    // The graphs of these tests use the module of the control tests' MDL root.
    std::string mdlRoot() const override { return MDLControlFixture::mdlRoot(); }

    static std::string text(const std::shared_ptr<Zelk::IRay::Data>& value)
    {
        return value ? value->toString() : "<none>";
    }
};

TEST_F(EvaluatedValueTest, InstanceParametersTakeWhatFeedsThem)
{
    ASSERT_TRUE(loadControls());
    MDLGraphController* graph = mdlController("dots");
    ASSERT_NE(graph, nullptr);
    const auto constant = node(graph, 1)->getParameterController("f");
    ASSERT_NE(constant, nullptr);
    const std::string fed = text(constant->createIRayData());
    ASSERT_NE(fed, "<none>");
    // x through a dot, k directly from the constant.
    for (const char* name : {"x", "k"}) {
        SCOPED_TRACE(name);
        const auto parameter = node(graph, 3)->getParameterController(name);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(text(parameter->getEvaluatedValue()), fed);
    }

    // An unlinked input: the stored value.
    const auto unlinked = node(graph, 5)->getParameterController("k");
    ASSERT_NE(unlinked, nullptr);
    EXPECT_EQ(text(unlinked->getEvaluatedValue()), text(unlinked->createIRayData()));
}

TEST_F(EvaluatedValueTest, NothingWithoutAnEvaluatedInstance)
{
    ASSERT_TRUE(loadControls(QStringLiteral("instances.qlm")));
    // A graph instance of a missing graph, and one whose referenced constant nothing feeds.
    for (const auto& [graphName, parameterName] :
         std::vector<std::pair<std::string, std::string>>{{"missing", "a"}, {"uses_layer", "weight"}}) {
        SCOPED_TRACE(graphName);
        MDLGraphController* graph = mdlController(graphName);
        ASSERT_NE(graph, nullptr);
        const auto parameter = node(graph, 1)->getParameterController(parameterName);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getEvaluatedValue(), nullptr);
    }
}

TEST_F(EvaluatedValueTest, GraphInstanceInputsTakeWhatFeedsTheReferencedConstant)
{
    ASSERT_TRUE(loadControls(QStringLiteral("templates.qlm")));
    MDLGraphController* graph = mdlController("outer");
    ASSERT_NE(graph, nullptr);
    const auto parameter = node(graph, 1)->getParameterController("s");
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(text(parameter->getEvaluatedValue()), "7");
}

} // namespace
