/*
 * Checks which evaluator class a node of the loaded graph "tree" gets and what that evaluator then
 * delivers: a value, a database call, a type modifier or a failure. Tests name nodes by uid and go
 * through the registered cache component, which shares an evaluator per node and context for as
 * long as somebody holds it. Several checks depend on that sharing: they compare database names of
 * calls, and these match only while both sides reach the same evaluator. The release test has its
 * own fixture, because there the graph controller must first be asked for inside a release scope.
 */
#include "tests/export/EvaluationTestSupport.h"

#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"
#include "export/MDLGraphNodeEvaluatorCache.h"
#include "export/MDLGraphNodeEvaluatorConstant.h"
#include "export/MDLGraphNodeEvaluatorInstance.h"
#include "export/MDLGraphNodeEvaluatorPassthrough.h"
#include "export/MDLGraphNodeEvaluatorStructureParameterSelector.h"
#include "export/MDLGraphNodeEvaluatorTexture2d.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/values/MDLData.h"

using namespace Dyx::MDLDataControl;

namespace EvaluationTest {
namespace {

using namespace Dyx::MDLDataEvaluation;

class NodeKindEvaluatorTest : public EvaluationFixture
{
protected:
    void SetUp() override
    {
        EvaluationFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // loading below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(loadEvaluation());
        tree = mdlController("tree");
        ASSERT_TRUE(tree);
    }

    // Not owned. It is set last in SetUp and is non-null in test bodies, since a fatal failure in
    // SetUp keeps the body from running.
    MDLGraphController* tree = nullptr;
};

TEST_F(NodeKindEvaluatorTest, TheComponentPicksTheEvaluatorOfTheNodeKind)
{
    struct Case
    {
        unsigned int uid;
        const char* kind;
        // A plain function pointer is enough because the lambdas in the table capture nothing. A
        // dynamic_cast of null yields null, so a node without evaluator fails the same check as
        // one with the wrong class.
        bool (*is)(MDLGraphNodeEvaluator*);
    };
    const Case cases[] = {
        {1, "constant", [](MDLGraphNodeEvaluator* e) { return dynamic_cast<MDLGraphNodeEvaluatorConstant*>(e) != nullptr; }},
        {3, "instance", [](MDLGraphNodeEvaluator* e) { return dynamic_cast<MDLGraphNodeEvaluatorInstance*>(e) != nullptr; }},
        {4, "dot", [](MDLGraphNodeEvaluator* e) { return dynamic_cast<MDLGraphNodeEvaluatorPassthrough*>(e) != nullptr; }},
        {6, "selector",
         [](MDLGraphNodeEvaluator* e) { return dynamic_cast<MDLGraphNodeEvaluatorStructureParameterSelector*>(e) != nullptr; }},
        {12, "texture constant",
         [](MDLGraphNodeEvaluator* e) { return dynamic_cast<MDLGraphNodeEvaluatorTexture2dConstant*>(e) != nullptr; }},
    };
    // The temporary shared pointer lives until the end of the full expression, so the raw pointer
    // handed to the check stays valid during the call.
    for (const Case& c : cases)
        EXPECT_TRUE(c.is(evaluator(tree, c.uid).get())) << c.uid << " " << c.kind;
    // The path is built from the graph itself rather than from one of its nodes, and the lookup
    // must answer with null.
    EXPECT_FALSE(Dyx::MDLDataControl::MDLGraphNodeEvaluatorComponent::sGetEvaluator(Zelk::Data::NodeInstancePath(graph("tree")),
                                                                                   context))
        << "a graph is no node";
}

TEST_F(NodeKindEvaluatorTest, OneEvaluatorPerNodeAndContextWhileHeld)
{
    // Not const, because the test later gives up this reference to see the evaluator go.
    auto first = evaluator(tree, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(evaluator(tree, 3), first);
    // The second context wraps the same SDK context, so the differences found below come from the
    // evaluation context alone.
    const auto other = std::make_shared<Dyx::MDLDataControl::MDLGraphNodeEvaluationContext>(context->sdkContext);
    const auto inOther =
        Dyx::MDLDataControl::MDLGraphNodeEvaluatorComponent::sGetEvaluator(pathOf(tree, 3), other);
    ASSERT_TRUE(inOther);
    EXPECT_NE(inOther, first);
    EXPECT_EQ(inOther->context, other);
    // Both evaluators make a call for the same node in one SDK context, so the calls need
    // different database names to exist side by side.
    EXPECT_NE(inOther->getDefinitionInstance({})->getDBName(), first->getDefinitionInstance({})->getDBName());

    // The weak pointer observes the evaluator without keeping it alive, and the name is copied now
    // because the evaluator cannot be asked after the reset.
    const std::weak_ptr<MDLGraphNodeEvaluator> dropped = first;
    const std::string droppedName = first->getDefinitionInstance({})->getDBName();
    first.reset();
    // Expiry shows that neither the cache nor the evaluator of the other context, still held here,
    // keeps a strong reference to this one.
    EXPECT_TRUE(dropped.expired());
    const auto again = evaluator(tree, 3);
    ASSERT_TRUE(again);
    EXPECT_NE(again->getDefinitionInstance({})->getDBName(), droppedName) << "a new evaluator with a new call";

    // Without a context the component's default one.
    const auto component = Zelk::Core::ComponentsTable::get<Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorCache>();
    ASSERT_TRUE(component && component->getDefaultContext());
    const auto byDefault = Dyx::MDLDataControl::MDLGraphNodeEvaluatorComponent::sGetEvaluator(pathOf(tree, 3), nullptr);
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(byDefault->context, component->getDefaultContext());
}

// An evaluator keeps its node's controller once found; one that outlives the graph's
// controllers (let go by a release scope, as the package export does) must find the node's
// new controller, never the deleted one.
class ReleasedControllersEvaluatorTest : public EvaluationFixture
{
};

TEST_F(ReleasedControllersEvaluatorTest, AnEvaluatorFindsTheNewControllerOfItsNodeAfterARelease)
{
    ASSERT_TRUE(loadEvaluation());
    // Declared outside the block so that the evaluator outlives the release scope and with it the
    // controllers it has seen.
    std::shared_ptr<MDLGraphNodeEvaluator> held;
    {
        const MDLGraphController::ReleaseScope scope;
        MDLGraphController* first = mdlController("tree");
        ASSERT_TRUE(first);
        held = evaluator(first, 3);
        ASSERT_TRUE(held);
        // The first call has to look the controller up, the second can answer with the one kept
        // from it. Both must agree with the controller the graph itself gives for node 3.
        EXPECT_EQ(held->getNodeController(), node(first, 3));
        EXPECT_EQ(held->getNodeController(), node(first, 3)) << "asked again";
    }
    // Confirms the release really took place. If the old controller were still registered, the
    // checks below would pass without the evaluator having to look anything up again.
    ASSERT_FALSE(MDLGraphController::sFindController(MDLGraphController::GraphBox(graph("tree"))));
    // The evaluator is asked before the test calls mdlController again, so it must reach a valid
    // controller by its own means and cannot profit from one the test has just fetched.
    MDLGraphNodeController* found = held->getNodeController();
    ASSERT_TRUE(found);
    MDLGraphNodeController* current = node(mdlController("tree"), 3);
    ASSERT_TRUE(current);
    EXPECT_EQ(found, current);
    // Equal controllers must also stand for the same data node, so the lookup has led back to node
    // 3 of the unchanged graph data.
    EXPECT_EQ(found->getMDLGraphNode().get(), current->getMDLGraphNode().get());
}

TEST_F(NodeKindEvaluatorTest, NoEvaluatorWithoutARegisteredComponent)
{
    auto* registry = Zelk::Core::ComponentsTable::instance();
    const auto component = Zelk::Core::ComponentsTable::get<Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorCache>();
    ASSERT_TRUE(component);
    // Evaluators are handed out through this component, so taking it from the registry must turn
    // the next lookup into null rather than a crash.
    registry->remove(component);
    EXPECT_FALSE(evaluator(tree, 3));
    // The replacement is a new, empty cache. The lookup after it shows that the component is
    // searched for again and that the earlier null was not remembered.
    registry->add(new Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorCache);
    EXPECT_TRUE(evaluator(tree, 3)) << "found again once registered";
}

TEST_F(NodeKindEvaluatorTest, ConstantsCarryTheExposedModifier)
{
    const auto exposed = evaluator(tree, 1);
    const auto plain = evaluator(tree, 2);
    ASSERT_TRUE(exposed && plain);
    const auto tint = exposed->evaluate(0);
    ASSERT_TRUE(tint && tint->getType());
    EXPECT_EQ(tint->getType()->getModifier(), Zelk::IRay::MDLTypeBase::Varying) << "stored 1: varying";
    // A constant has one value, so the output index is ignored: index 5 prints the same as index
    // 0. The comparison is by text, since it does not matter whether both calls return one object.
    EXPECT_EQ(exposed->evaluate(5)->toString(), tint->toString()) << "any output index";
    const auto w = plain->evaluate(0);
    ASSERT_TRUE(w && w->getType());
    EXPECT_EQ(w->getType()->getModifier(), Zelk::IRay::MDLTypeBase::NoModifier);
    EXPECT_EQ(w->toString(), "0.5");
    EXPECT_EQ(exposed->getOutputTypeModifier(0), 0);
    // A constant delivers a value and makes no call in the database, so there is no definition
    // instance to return.
    EXPECT_FALSE(exposed->getDefinitionInstance({}));

    // A pushed value that prints like the current one is dropped; null falls back to the stored value.
    auto* constant = dynamic_cast<MDLGraphNodeEvaluatorConstant*>(plain.get());
    ASSERT_TRUE(constant);
    // Counting starts before the first push, so the numbers below contain only what
    // setParameterValue causes.
    const auto changes = countOutputChanges(plain);
    // The stored value is 0.5. The first 0.75 changes it and is announced, count 1; the second
    // prints the same and is dropped, count still 1, yet it also returns true. Null then brings
    // back 0.5, which is a change again, count 2.
    EXPECT_TRUE(constant->setParameterValue("w", Zelk::IRay::MDLFloat::create(0.75f), nullptr));
    EXPECT_TRUE(constant->setParameterValue("w", Zelk::IRay::MDLFloat::create(0.75f), nullptr));
    EXPECT_EQ(*changes, 1);
    EXPECT_EQ(plain->evaluate(0)->toString(), "0.75");
    EXPECT_TRUE(constant->setParameterValue("w", nullptr, nullptr));
    EXPECT_EQ(*changes, 2);
    EXPECT_EQ(plain->evaluate(0)->toString(), "0.5");
}

TEST_F(NodeKindEvaluatorTest, DotsPassTheUpstreamValueOn)
{
    const auto dot = evaluator(tree, 4);
    ASSERT_TRUE(dot);
    const auto value = dot->evaluate(0);
    // Dot 4 is fed by node 3, and its value must name the very call of that node. This works
    // because the lookup of node 3 gives the evaluator the dot already uses; a separate one would
    // have a call of another name.
    EXPECT_EQ(callName(value), evaluator(tree, 3)->getDefinitionInstance({})->getDBName());
    EXPECT_EQ(dot->evaluate(0), value) << "the same object every time";
    EXPECT_FALSE(dot->getDefinitionInstance({}));
    auto* passthrough = dynamic_cast<MDLGraphNodeEvaluatorPassthrough*>(dot.get());
    ASSERT_TRUE(passthrough);
    // A dot knows the single parameter name "input"; any other name has no type. The first
    // argument may be null here.
    EXPECT_TRUE(passthrough->getParameterType(nullptr, "input"));
    EXPECT_FALSE(passthrough->getParameterType(nullptr, "other"));

    // Node 11 is a dot with nothing linked to it. It still gets an evaluator, which delivers null
    // and the modifier 0.
    const auto unlinked = evaluator(tree, 11);
    ASSERT_TRUE(unlinked);
    EXPECT_FALSE(unlinked->evaluate(0));
    EXPECT_EQ(unlinked->getOutputTypeModifier(0), 0);
}

TEST_F(NodeKindEvaluatorTest, SelectorsCallTheMemberGetter)
{
    struct Case
    {
        unsigned int uid;
        std::string getter;
        // Every string ends with the empty string, so the endsWith check alone would accept any
        // failure for a case that expects none. The has_value check beside it rules that out.
        const char* failure; // the end of the node's failure; empty for none
    };
    const Case cases[] = {
        {6, "mdl::studio::layer.weight(::studio::layer)", ""},
        {9, "", "as 'float', but the field is of type 'mdl::float'"},
        {10, "", "selects a field of the type 'mdl::float', which is no struct"},
    };
    for (const Case& c : cases) {
        log->warnings.clear();
        const auto selector = evaluator(tree, c.uid);
        ASSERT_TRUE(selector) << c.uid;
        // Drops whatever creating the evaluator has logged, so that the list checked below holds
        // only the warnings of evaluate and getDefinitionInstance.
        log->warnings.clear();
        const auto value = selector->evaluate(0);
        const auto call = selector->getDefinitionInstance({});
        // A missing call is mapped to the empty string, which is what cases 9 and 10 expect as
        // getter.
        EXPECT_EQ(call ? call->getDefinition()->getDBName() : std::string(), c.getter) << c.uid;
        EXPECT_EQ(callName(value), call ? call->getDBName() : "<none>") << c.uid;
        // Said once, as the node's failure, not as a warning of each evaluation.
        EXPECT_EQ(log->warnings, QStringList()) << c.uid;
        const std::optional<QString> failure = selector->getFailure();
        EXPECT_EQ(failure.has_value(), *c.failure != 0) << c.uid;
        // The streamed message is built only when the check fails, and it can fail only if there
        // is a failure text, so the dereference in the message never meets an empty optional.
        EXPECT_TRUE(!failure || failure->endsWith(QLatin1String(c.failure))) << c.uid << ": " << failure->toStdString();
    }
    // The getter's argument is the struct upstream; evaluating again keeps the call.
    const auto selector = evaluator(tree, 6);
    const std::string name = selector->getDefinitionInstance({})->getDBName();
    EXPECT_EQ(callName(selector->evaluate(0)), name);
    // The getter takes one argument, the struct, so whatever name is asked for is answered with
    // the name of that argument. The next check uses it to read the argument from the call.
    EXPECT_EQ(selector->getParameterName("anything"), selector->getParameterName("input"));
    EXPECT_EQ(argument(selector->getDefinitionInstance({}), selector->getParameterName("input")),
              evaluator(tree, 5)->getDefinitionInstance({})->getDBName());
}

} // namespace
} // namespace EvaluationTest
