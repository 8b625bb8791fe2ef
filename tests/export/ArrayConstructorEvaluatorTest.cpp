/*
 * Checks how the evaluator of an array constructor node fills the arguments of its call and when
 * it replaces that call. The tests address nodes of the "arrays" graph by uid: 3 starts with no
 * links and no stored values, 6 has stored values alone, and 10 mixes links with stored values.
 * One test follows where the elements come from and how input identifiers map to argument names.
 * The other changes values and links, then reads the arguments back as text to see whether the
 * held call was written into or rebuilt.
 */
#include "tests/export/EvaluationTestSupport.h"

#include "control/mdl/parameters/MDLDynamicParametersController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerArrayConstructor.h"
#include "export/MDLGraphNodeEvaluatorArrayConstructor.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

namespace EvaluationTest {
namespace {

using Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorArrayConstructor;

class ArrayConstructorEvaluatorTest : public ControlsEvaluationFixture
{
protected:
    void SetUp() override
    {
        ControlsEvaluationFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this check
        // keeps the loading below from running on a half-built fixture.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(loadControls(QStringLiteral("arrays.qlm")));
        arrays = mdlController("arrays");
        ASSERT_TRUE(arrays);
        takeSteps();
    }

    std::shared_ptr<MDLGraphNodeEvaluatorArrayConstructor> arrayEvaluator(unsigned int uid) const
    {
        // Null both for a missing evaluator and for one of another class, so asserting the result
        // also checks which class was picked.
        return std::dynamic_pointer_cast<MDLGraphNodeEvaluatorArrayConstructor>(evaluator(arrays, uid));
    }
    // The arguments of the held call, "0", "1", ... in order, as texts.
    static std::vector<std::string> arguments(const std::shared_ptr<MDLGraphNodeEvaluator>& evaluator)
    {
        std::vector<std::string> result;
        const auto call = evaluator->getDefinitionInstance({});
        const auto parameters = call ? call->getParametersController() : nullptr;
        // No call and no parameters controller both give an empty list, so a comparison with
        // expected elements fails instead of dereferencing null.
        if (!parameters)
            return result;
        for (const auto& parameter : parameters->getParameterTable())
            result.push_back(parameter->getName() + "=" + argument(call, parameter->getName()));
        return result;
    }

    MDLGraphController* arrays = nullptr;
};

TEST_F(ArrayConstructorEvaluatorTest, ElementsComeFromInputsElseStoredValues)
{
    // Nothing linked and nothing stored: no call.
    const auto empty = arrayEvaluator(3);
    ASSERT_TRUE(empty) << "the component picks the array constructor's evaluator";
    EXPECT_FALSE(empty->getDefinitionInstance({}));
    EXPECT_FALSE(empty->evaluate(0));
    EXPECT_EQ(empty->getParameterName("element"), "");
    // With no call held there is no argument to write, so even a plain index and a float value are
    // refused.
    EXPECT_FALSE(empty->setParameterValue("0", Zelk::IRay::MDLFloat::create(1), nullptr));

    // Stored values only.
    const auto stored = arrayEvaluator(6);
    ASSERT_TRUE(stored);
    EXPECT_EQ(arguments(stored), (std::vector<std::string>{"0=1", "1=2"}));
    EXPECT_EQ(callName(stored->evaluate(0)), stored->getDefinitionInstance({})->getDBName());
    EXPECT_EQ(stored->getOutputTypeModifier(0), 0);
    // The consumer takes the call.
    EXPECT_EQ(argument(evaluator(arrays, 4)->getDefinitionInstance({}), "values"),
              stored->getDefinitionInstance({})->getDBName());

    // Four inputs (0 and 2 linked to 0.5) over three stored values: a linked input wins, a
    // free one takes the stored value, the fourth has neither and is left out.
    const auto mixed = arrayEvaluator(10);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(arguments(mixed), (std::vector<std::string>{"0=0.5", "1=2", "2=0.5"}));
    EXPECT_EQ(mixed->getParameterName("element:2"), "2");
    EXPECT_EQ(mixed->getParameterName("element:3"), "") << "past the arguments";
    EXPECT_EQ(mixed->getParameterName("nothing"), "");

    // Without stored values the gap closes: position 2 becomes argument "1".
    ASSERT_TRUE(node(arrays, 10)->getDynamicParametersController()->clear());
    // Rebuilds directly, so the arguments can be read on the next line without waiting for a
    // refresh.
    mixed->rebuildInstance();
    EXPECT_EQ(arguments(mixed), (std::vector<std::string>{"0=0.5", "1=0.5"}));
    // The index counts arguments, not linked inputs: input 1 has neither link nor value now, yet
    // "element:1" resolves because the call holds two arguments.
    EXPECT_EQ(mixed->getParameterName("element:1"), "1");
}

TEST_F(ArrayConstructorEvaluatorTest, WritesGoIntoTheCallAndTypeChangesRebuildIt)
{
    const auto stored = arrayEvaluator(6);
    ASSERT_TRUE(stored);
    const auto call = stored->getDefinitionInstance({});
    // Without an index, "element" means argument "0". The pointer fetched before the write shows
    // 0.25, so the value went into the same call.
    ASSERT_TRUE(stored->setInputValue("element", Zelk::IRay::MDLFloat::create(0.25f)));
    EXPECT_EQ(argument(call, "0"), "0.25");
    // The call holds arguments "0" and "1", so index 5 is refused rather than growing the array.
    EXPECT_FALSE(stored->setInputValue("element:5", Zelk::IRay::MDLFloat::create(0.25f)));
    EXPECT_FALSE(stored->setParameterValue("", Zelk::IRay::MDLFloat::create(0.25f), nullptr));
    EXPECT_FALSE(stored->getParameterDefaultValue(""));

    // Linking a float into the free constructor types it: a new call with the linked value.
    const auto fresh = arrayEvaluator(3);
    ASSERT_TRUE(fresh);
    // Connected before the link is made, so that changes signalled during the connect are counted
    // too.
    const auto changes = countOutputChanges(fresh);
    ASSERT_TRUE(node(arrays, 3)->getInputConnectorByIdentifier("element")->connect(
        node(arrays, 1)->getOutputConnectors().front()));
    wait(fresh);
    EXPECT_GE(*changes, 1);
    EXPECT_EQ(arguments(fresh), std::vector<std::string>{"0=0.5"});
}

} // namespace
} // namespace EvaluationTest
