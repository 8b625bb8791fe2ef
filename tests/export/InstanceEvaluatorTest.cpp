/*
 * Checks how evaluators turn nodes into calls and keep those calls current through edits, links
 * and undo. The tests on the "tree" graph separate two timings: a value edited on the node itself
 * is in its call at once, while upstream and link changes leave the evaluator pending until a
 * wait. The tests on the "overloads" graph cover a link that changes the chosen definition, which
 * replaces the call, and a cycle of links. Calls are compared by database name, since that is the
 * text a linked argument shows.
 */
#include "tests/export/EvaluationTestSupport.h"

#include "control/mdl/parameters/MDLParameterController.h"
#include "export/MDLGraphNodeEvaluatorInstance.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "control/module/ModuleNodeEvaluator.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <algorithm>

using ModuleControlTest::Step;
using namespace Dyx::MDLDataControl;

namespace EvaluationTest {
namespace {

// Works on the "tree" graph. Root 8 takes "tint" from node 3 and "weight" from node 7; node 7
// takes "a" from node 6, and its linked "b" follows the value "w" of node 2.
class InstanceEvaluatorTest : public EvaluationFixture
{
protected:
    void SetUp() override
    {
        EvaluationFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(loadEvaluation());
        tree = mdlController("tree");
        ASSERT_TRUE(tree);
        // Discards the steps recorded so far, so that the step counts in the tests cover their own
        // edits alone.
        takeSteps();
    }

    MDLGraphController* tree = nullptr;
};

TEST_F(InstanceEvaluatorTest, RootBuildsTheTreeOfCalls)
{
    const auto root = evaluator(tree, 8);
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->isEvaluationPending());
    const auto instance = root->getDefinitionInstance({});
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->getMaterialInstance()) << "a material definition gives a material instance";
    EXPECT_EQ(instance->getDefinition()->getDBName(), "mdl::studio::plastic");
    EXPECT_EQ(callName(root->evaluate(0)), instance->getDBName());

    // Constants stand as values, linked inputs as the calls of the nodes upstream (through the dot).
    EXPECT_EQ(argument(instance, "roughness"), "0.5");
    EXPECT_EQ(argument(instance, "coats"), "3");
    const auto scale = evaluator(tree, 3);
    ASSERT_TRUE(scale);
    // A linked argument reads as the name of the upstream call, not as a computed value, so the
    // tree is checked by matching names from node to node.
    EXPECT_EQ(argument(instance, "tint"), scale->getDefinitionInstance({})->getDBName());
    EXPECT_EQ(argument(instance, "weight"), evaluator(tree, 7)->getDefinitionInstance({})->getDBName());
    EXPECT_EQ(argument(scale->getDefinitionInstance({}), "k"), "2");
    EXPECT_EQ(argument(evaluator(tree, 7)->getDefinitionInstance({}), "a"),
              evaluator(tree, 6)->getDefinitionInstance({})->getDBName());
    EXPECT_EQ(argument(evaluator(tree, 7)->getDefinitionInstance({}), "b"), "0.5");
}

TEST_F(InstanceEvaluatorTest, ParameterEditsApplyAtOnce)
{
    const auto root = evaluator(tree, 8);
    const auto mix = evaluator(tree, 7);
    ASSERT_TRUE(root && mix);
    const auto changes = countOutputChanges(mix);
    // Kept for the whole test: later reads through this pointer show that edits reach the existing
    // call.
    const auto instance = mix->getDefinitionInstance({});

    ASSERT_TRUE(node(tree, 7)->getParameterController("t")->setValue(Zelk::IRay::MDLFloat::create(0.75f), false));
    EXPECT_EQ(argument(instance, "t"), "0.75");
    EXPECT_FALSE(mix->isEvaluationPending());
    EXPECT_EQ(*changes, 1);

    // A linked input keeps the upstream value over its edited stored one.
    ASSERT_TRUE(node(tree, 7)->getParameterController("b")->setValue(Zelk::IRay::MDLFloat::create(0.125f), false));
    EXPECT_EQ(argument(instance, "b"), "0.5");
    // The edit of "b" is reported as an output change even though the argument stays at the linked
    // 0.5, so two edits give two signals.
    EXPECT_EQ(*changes, 2);

    // An edit upstream reaches the consumer after the deferred refresh.
    ASSERT_TRUE(node(tree, 2)->getParameterController("w")->setValue(Zelk::IRay::MDLFloat::create(0.25f), false));
    // The pending state reaches the consumer at once, but the value does not: "b" still reads 0.5
    // until the wait.
    EXPECT_TRUE(mix->isEvaluationPending());
    EXPECT_EQ(argument(instance, "b"), "0.5");
    // Waiting on the root is enough to settle node 7 as well, since the root takes its input from
    // it.
    wait(root);
    EXPECT_FALSE(mix->isEvaluationPending());
    EXPECT_EQ(argument(instance, "b"), "0.25");
    EXPECT_EQ(mix->getDefinitionInstance({}), instance) << "values go into the same call";

    // Undoing the edit of "t" writes the stored value back at once.
    std::vector<Step> steps = takeSteps();
    // One step for each edit, of "t", "b" and "w" in that order. Undoing the first alone takes "t"
    // from 0.75 back to 0.25 without touching the later two.
    ASSERT_EQ(steps.size(), 3u);
    steps[0].undo();
    EXPECT_EQ(argument(instance, "t"), "0.25");
    EXPECT_FALSE(mix->isEvaluationPending());
}

TEST_F(InstanceEvaluatorTest, LinkEditsApplyAfterTheDeferredRefreshAndUndo)
{
    const auto root = evaluator(tree, 8);
    const auto mix = evaluator(tree, 7);
    ASSERT_TRUE(root && mix);
    const auto instance = mix->getDefinitionInstance({});
    // Counted on the root, not on the edited node, to see that the change passes on to consumers.
    const auto rootChanges = countOutputChanges(root);

    ASSERT_TRUE(node(tree, 7)->getInputConnectorByIdentifier("b")->disconnect());
    std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(mix->isEvaluationPending());
    EXPECT_EQ(argument(instance, "b"), "0.5") << "deferred";
    wait(root);
    EXPECT_FALSE(mix->isEvaluationPending());
    EXPECT_FALSE(root->isEvaluationPending());
    EXPECT_EQ(argument(instance, "b"), "1") << "the stored value once unlinked";
    // The list can hold null entries, so code that walks it has to check each one before use.
    const auto inputs = mix->getInputEvaluators();
    EXPECT_EQ(std::count(inputs.begin(), inputs.end(), nullptr), 1) << "the unlinked input keeps an empty entry";
    EXPECT_GE(*rootChanges, 1) << "the change travels downstream";

    steps[0].undo();
    // Undoing a link edit is deferred like the edit itself, unlike the undo of a plain value,
    // which needs no wait.
    EXPECT_TRUE(mix->isEvaluationPending());
    wait(root);
    EXPECT_EQ(argument(instance, "b"), "0.5");
    // Node 7 kept its call through unlinking and relinking, so the name held by the root still
    // matches.
    EXPECT_EQ(argument(root->getDefinitionInstance({}), "weight"), instance->getDBName());
}

TEST_F(InstanceEvaluatorTest, AnOperatorIsMadeWithItsArguments)
{
    const auto ternary = evaluator(tree, 14);
    const auto* instance = dynamic_cast<Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorInstance*>(ternary.get());
    ASSERT_TRUE(instance);
    EXPECT_TRUE(instance->isTemplated());
    const auto call = ternary->getDefinitionInstance({});
    ASSERT_TRUE(call);
    EXPECT_EQ(callName(ternary->evaluate(0)), call->getDBName());
    // The arguments are found by position and their names read from the table, so the test does
    // not rely on how the operator names its parameters. The size is asserted first because
    // entries 1 and 2 are indexed below.
    const auto parameters = call->getParametersController();
    ASSERT_TRUE(parameters);
    ASSERT_EQ(parameters->getParameterTable().size(), 3u);
    // The linked value, else the stored one.
    EXPECT_EQ(argument(call, parameters->getParameterTable()[1]->getName()), "0.5");
    EXPECT_EQ(argument(call, parameters->getParameterTable()[2]->getName()), "0.25");
}

TEST_F(InstanceEvaluatorTest, WaitDoesNotPauseWhileNothingIsPending)
{
    const auto root = evaluator(tree, 8);
    ASSERT_TRUE(root);
    // The counter is compared with its value before the wait, so pauses made earlier in the same
    // process do not affect the result.
    const std::uint64_t before = Dyx::ModuleDataControl::evaluationWaitSleepCount();
    wait(root);
    EXPECT_EQ(Dyx::ModuleDataControl::evaluationWaitSleepCount(), before);
}

// Works on the "overloads" graph. The overload chosen for node 2 follows the type linked into its
// "x", and nodes 8 and 9 are linked in a cycle.
class OverloadEvaluatorTest : public ControlsEvaluationFixture
{
protected:
    void SetUp() override
    {
        ControlsEvaluationFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(loadControls());
        overloads = mdlController("overloads");
        ASSERT_TRUE(overloads);
        takeSteps();
    }

    MDLGraphController* overloads = nullptr;
};

TEST_F(OverloadEvaluatorTest, AnOverloadSwitchRebuildsTheCallWithEveryInput)
{
    const auto scale = evaluator(overloads, 2);
    ASSERT_TRUE(scale);
    ASSERT_TRUE(scale->getDefinitionInstance({}));
    EXPECT_EQ(scale->getDefinitionInstance({})->getDefinition()->getDBName(), "mdl::ctl::scale(float,float)");
    const auto changes = countOutputChanges(scale);

    auto* x = node(overloads, 2)->getInputConnectorByIdentifier("x");
    // Links a three-component value into "x", which moves the node from scale(float,float) to
    // scale(float3,float).
    ASSERT_TRUE(x->connect(node(overloads, 1)->getOutputConnectorByIdentifier("output")));
    wait(scale);
    // Fetched again after the wait, because a change of definition gives a new call instead of new
    // values in the old one.
    const auto switched = scale->getDefinitionInstance({});
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->getDefinition()->getDBName(), "mdl::ctl::scale(float3,float)");
    EXPECT_EQ(callName(scale->evaluate(0)), switched->getDBName());
    EXPECT_GE(*changes, 1);
    EXPECT_EQ(argument(switched, "x"), "1;2;3");
    EXPECT_EQ(argument(switched, "k"), "4") << "the other inputs are written into the new call too";

    std::vector<Step> steps = takeSteps();
    ASSERT_FALSE(steps.empty());
    // The last step is the one undone, and the check above asks only for a non-empty list, so the
    // test does not fix how many steps a link that switches the overload records.
    steps.back().undo();
    wait(scale);
    const auto back = scale->getDefinitionInstance({});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getDefinition()->getDBName(), "mdl::ctl::scale(float,float)");
    // With the link gone, "x" falls back to its stored 3, and "k" is carried over into the rebuilt
    // call once more.
    EXPECT_EQ(argument(back, "x"), "3");
    EXPECT_EQ(argument(back, "k"), "4");
}

TEST_F(OverloadEvaluatorTest, ACycleOfLinksEndsTheConstruction)
{
    // Node 8 is asked for first, so node 9 is reached as its input and the link from 9 back to 8
    // is the one that closes the cycle and stays empty.
    const auto first = evaluator(overloads, 8);
    ASSERT_TRUE(first);
    const auto inputs = first->getInputEvaluators();
    ASSERT_EQ(inputs.size(), 1u);
    const auto second = evaluator(overloads, 9);
    // The same evaluator is expected whether it is reached through the link or asked for by uid,
    // as both lookups use the test's context.
    EXPECT_EQ(inputs.front(), second);
    const auto back = second->getInputEvaluators();
    EXPECT_TRUE(std::none_of(back.begin(), back.end(), [](const auto& input) { return input != nullptr; }))
        << "the link closing the cycle gets no evaluator";
    // The wait has to return despite the cycle, leaving nothing pending.
    wait(first);
    EXPECT_FALSE(first->isEvaluationPending());
}

} // namespace
} // namespace EvaluationTest
