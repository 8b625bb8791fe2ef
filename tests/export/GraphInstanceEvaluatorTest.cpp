#include "tests/export/EvaluationTestSupport.h"

#include "export/MDLGraphNodeEvaluatorMDLGraphInstance.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "control/module/ModuleNodeEvaluator.h"

namespace EvaluationTest {
namespace {

// "instanced" (materials.qlm): root 2 instances library/coloured_matte, whose constants
// "base" and "gain" feed tint_scale 3 into the root matte 4; the instance's "base" is
// linked to the exposed colour 1 "outer", its "gain" holds 2.
class GraphInstanceEvaluatorTest : public EvaluationFixture
{
protected:
    void SetUp() override
    {
        EvaluationFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(load(QStringLiteral("../mdl_export/materials.qlm")));
        instanced = mdlController("instanced");
        ASSERT_TRUE(instanced);
        takeSteps();
    }

    // The value of the referenced graph's constant of that uid in the instance's evaluation.
    static std::string referencedValue(const std::shared_ptr<MDLGraphNodeEvaluator>& evaluator, unsigned int uid)
    {
        auto* graphInstance = dynamic_cast<Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorMDLGraphInstance*>(evaluator.get());
        const auto root = graphInstance ? graphInstance->getReferencedRootEvaluator() : nullptr;
        std::vector<Dyx::ModuleDataControl::ModuleNodeEvaluator::SPtr> upstream;
        if (root)
            Dyx::ModuleDataControl::collectInputEvaluators(upstream, root);
        for (const auto& found : upstream)
            if (found && found->getNode() && found->getNode()->uid.value() == uid)
                if (const auto value = std::dynamic_pointer_cast<MDLGraphNodeEvaluator>(found)->evaluate(0))
                    return value->toString();
        return "<none>";
    }

    MDLGraphController* instanced = nullptr;
};

TEST_F(GraphInstanceEvaluatorTest, TheReferencedGraphIsEvaluatedWithTheInstancesInputs)
{
    const auto instance = evaluator(instanced, 2);
    ASSERT_TRUE(instance);
    EXPECT_FALSE(instance->isEvaluationPending());
    const auto material = instance->getDefinitionInstance({});
    ASSERT_TRUE(material);
    EXPECT_EQ(material->getDefinition()->getDBName(), "mdl::studio::matte");
    EXPECT_EQ(callName(instance->evaluate(0)), material->getDBName());
    // The referenced graph is evaluated in a context of its own: the graph's own evaluation
    // of the same root is another call, and so is the call behind its tint.
    const auto direct = evaluator(mdlController("coloured_matte"), 4);
    ASSERT_TRUE(direct);
    EXPECT_NE(direct->getDefinitionInstance({})->getDBName(), material->getDBName());
    EXPECT_EQ(argument(material, "tint").rfind("mdl::studio::tint_scale", 0), 0u) << argument(material, "tint");
    EXPECT_NE(argument(material, "tint"), argument(direct->getDefinitionInstance({}), "tint"));

    // "base" (linked to "outer") and "gain" (its stored 2) reached the referenced constants
    // "base" (1) and "gain" (2).
    const auto outer = evaluator(instanced, 1)->evaluate(0);
    ASSERT_TRUE(outer);
    EXPECT_EQ(referencedValue(instance, 1), outer->toString());
    EXPECT_EQ(referencedValue(instance, 2), "2");
}

TEST_F(GraphInstanceEvaluatorTest, APushReachesTheReferencedConstantAtOnce)
{
    const auto instance = evaluator(instanced, 2);
    ASSERT_TRUE(instance);
    instance->isEvaluationPending();
    const auto changes = countOutputChanges(instance);
    auto value = std::make_shared<Zelk::IRay::MDLFloat>(Zelk::IRay::MDLTypeFloat::create(0), 0.5f);
    // The push is synchronous: the referenced constant holds the value at once, and the
    // instance reports its output changed.
    ASSERT_TRUE(instance->setInputValue("gain", value));
    EXPECT_EQ(referencedValue(instance, 2), "0.5");
    EXPECT_GE(*changes, 1);
    // The referenced graph's change that the push caused does not push the inputs again
    // (which would put the stored 2 back).
    wait(instance);
    EXPECT_EQ(referencedValue(instance, 2), "0.5");

    // An input the referenced graph lacks: refused with the reason naming it, for the caller
    // to tell.
    log->warnings.clear();
    auto* graphInstance = dynamic_cast<Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorBase*>(instance.get());
    ASSERT_TRUE(graphInstance);
    Zelk::IRay::ArgumentRefusal refusal;
    EXPECT_FALSE(graphInstance->setParameterValue("nothing", value, &refusal));
    EXPECT_EQ(refusal.reason, "the sub graph has no input parameter 'nothing'");
    EXPECT_TRUE(log->warnings.isEmpty());
}

// Graphs instancing themselves (instances.qlm of the controller fixtures): evaluation ends
// where the chain closes, with no referenced value there.
TEST_F(GraphInstanceEvaluatorTest, SelfInstancingChainsEndWithoutAValue)
{
    ASSERT_TRUE(load(QStringLiteral("../mdl_control/instances.qlm")));
    for (const char* name : {"self", "loop_a", "missing"}) {
        SCOPED_TRACE(name);
        const auto instance = evaluator(mdlController(name), 1);
        ASSERT_TRUE(instance);
        EXPECT_FALSE(instance->isEvaluationPending());
        instance->evaluate(0);
        EXPECT_FALSE(instance->getDefinitionInstance({}));
        auto* graphInstance = dynamic_cast<Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorMDLGraphInstance*>(instance.get());
        ASSERT_TRUE(graphInstance);
        // "self" and "loop_b" close their chains: no referenced evaluation where they do.
        if (std::string(name) == "self") {
            EXPECT_FALSE(graphInstance->getReferencedRootEvaluator());
        }
    }
}

} // namespace
} // namespace EvaluationTest
