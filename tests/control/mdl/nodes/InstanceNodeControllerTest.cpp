/*
 * Checks nodes that call an MDL function definition, mostly in the graph "overloads". Connectors
 * and types come from the definition, while the stored node keeps a path and a list of operands.
 * Linking an input can select another overload or deduce other operand types, and the stored path
 * and operands are then rewritten within the step of the link. The tests therefore make a link
 * through the connectors, read the stored node, and replay undo and redo. The last test loads a
 * second document for operands whose types depend on each other.
 */
#include "tests/control/mdl/MDLControlTestSupport.h"

#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"
#include "mdl/wrapper/types/MDLType.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

using namespace Dyx::MDLDataControl;
using namespace Dyx::MDLData::Content;

namespace MDLControlTest {
namespace {

using Zelk::QLMDataControl::ConnectorType;

class InstanceNodeControllerTest : public MDLControlFixture
{
protected:
    // Emptying the steps here also checks their names: requesting the controllers must not rewrite
    // any operand. Tests start with an empty record afterwards.
    void SetUp() override
    {
        MDLControlFixture::SetUp();
        ASSERT_TRUE(loadControls());
        graphController = mdlController("overloads");
        ASSERT_TRUE(graphController);
        // The type refresh of the first request edits nothing: only the missing graph
        // annotations are recorded.
        for (const Step& step : takeSteps())
            EXPECT_EQ(step.name, QStringLiteral("Add new MDL annotation"));
    }

    MDLGraphNodeControllerInstance* instance(unsigned int uid) const
    {
        return dynamic_cast<MDLGraphNodeControllerInstance*>(node(graphController, uid));
    }
    // Searches by uid, since the position in the stored list need not match it, and gives null
    // when no node has that uid.
    MDLGraphNodeImplementationMDLInstance* implementation(unsigned int uid) const
    {
        for (Zelk::Data::BaseObject* child : graph("overloads")->nodes) {
            auto* graphNode = static_cast<MDLGraphNode*>(child);
            if (graphNode->uid.value() == uid)
                return graphNode->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>();
        }
        return nullptr;
    }
    // Reads the stored type, not the controller's answer. The uid must name an instance that has
    // an operand at that index.
    std::string operandType(unsigned int uid, std::size_t index) const
    {
        return implementation(uid)->operands.itemAt(index)->type.value();
    }

    MDLGraphController* graphController = nullptr;
};

// Compares what an instance answers while its definition is known with what remains when it is
// not.
TEST_F(InstanceNodeControllerTest, ConnectorsFollowTheDefinition)
{
    MDLGraphNodeControllerInstance* scale = instance(2);
    ASSERT_TRUE(scale);
    EXPECT_EQ(ModuleControlTest::inputIdentifiers(*scale), (std::vector<std::string>{"x", "k"}));
    EXPECT_EQ(ModuleControlTest::outputIdentifiers(*scale), std::vector<std::string>{"output"});
    EXPECT_EQ(scale->getOutputTypeDescriptor("output"), (ConnectorType{1, 0, "mdl::float"}));
    // Both overloads fit an unlinked "x": its type stays open; "k" is float in both.
    EXPECT_EQ(scale->getInputTypeDescriptor("x"), (ConnectorType{1, 0, ""}));
    EXPECT_EQ(scale->getInputTypeDescriptor("k"), (ConnectorType{1, 0, "mdl::float"}));
    EXPECT_EQ(instance(5)->getDefinitionDBName(), "mdl::ctl::sum(float[])");
    EXPECT_EQ(scale->getIdentifier(), QStringLiteral("scale"));
    // The path contains the parameter types, which is how one overload is told from another.
    EXPECT_EQ(scale->getDefinitionDBName(), "mdl::ctl::scale(float,float)");
    EXPECT_EQ(scale->getDefinitionKind(), MDLGraphNodeControllerInstance::FunctionDefinitionKind);
    EXPECT_EQ(scale->getParameterName("k"), "k");
    // There are two parameters, so -1 and 2 are out of range and refused. Within the range a null
    // type, meaning none is known, is accepted.
    EXPECT_FALSE(scale->acceptsType(-1, nullptr));
    EXPECT_FALSE(scale->acceptsType(2, nullptr));
    EXPECT_TRUE(scale->acceptsType(1, nullptr));

    // An unknown definition: no connectors and no type, the stored operands stay.
    MDLGraphNodeControllerInstance* unknown = instance(6);
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->getInputConnectors().isEmpty());
    EXPECT_TRUE(unknown->getOutputConnectors().isEmpty());
    EXPECT_EQ(unknown->getDefinitionKind(), MDLGraphNodeControllerInstance::NoDefinition);
    // The node still gives readable texts: a name made from the path, and the full path as its
    // description.
    EXPECT_EQ(unknown->getIdentifier(), QStringLiteral("no such function"));
    EXPECT_EQ(unknown->getDescription(), QStringLiteral("mdl::ctl::no_such_function(float)"));
    // The operand must survive even though no connector shows it; otherwise merely opening the
    // graph would lose stored data.
    EXPECT_EQ(implementation(6)->operands.size(), 1u);
    // Cycles of links are built like any other.
    EXPECT_TRUE(instance(8));
    EXPECT_TRUE(instance(9));
}

// Asks without making any link, so the overload of node 2 stays as stored and the rows do not
// influence each other.
TEST_F(InstanceNodeControllerTest, LinksIntoInstancesFollowTheOverloads)
{
    struct Case
    {
        const char* what;
        unsigned int from;
        unsigned int to;
        std::string input;
        bool accepted;
    };
    // Node 4 shows that the modifier counts as well as the type: the same output is refused by "k"
    // and accepted by "x". In the first row the stored overload takes a float, and the float3 is
    // accepted because another overload fits.
    const std::vector<Case> cases = {
        {"an overload takes float3", 1, 2, "x", true},
        {"varying into a uniform parameter", 4, 2, "k", false},
        {"varying into a varying parameter", 4, 2, "x", true},
        {"a fixed-size array into a deferred-size one", 7, 5, "values", true},
        {"a struct into a float, no generator", 8, 2, "x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(node(graphController, c.from)->areTypesCompatible("output", c.input, node(graphController, c.to)),
                  c.accepted)
            << c.what;
}

// The link and the change of overload must share one step. Split in two, an undo could leave a
// float3 linked to a float parameter.
TEST_F(InstanceNodeControllerTest, LinkingAFloat3SwitchesTheOverloadInTheSameUndoStep)
{
    MDLGraphNodeControllerInstance* scale = instance(2);
    Zelk::QLMDataControl::InputConnectorController* x = scale->getInputConnectorByIdentifier("x");
    ASSERT_TRUE(x->connect(node(graphController, 1)->getOutputConnectorByIdentifier("output")));
    const std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].name, QStringLiteral("Connect Nodes"));
    // Path, operand types and output type have to move together, as they describe the same
    // overload.
    EXPECT_EQ(implementation(2)->path.value(), "mdl::ctl::scale(float3,float)");
    EXPECT_EQ(operandType(2, 0), "mdl::float3");
    EXPECT_EQ(operandType(2, 1), "mdl::float");
    // "k" has the same type in both overloads and keeps its name and place.
    EXPECT_EQ(implementation(2)->operands.itemAt(1)->name.value(), "k");
    EXPECT_EQ(scale->getOutputTypeDescriptor("output"), (ConnectorType{1, 0, "mdl::float3"}));
    EXPECT_EQ(scale->getInputTypeDescriptor("x"), (ConnectorType{1, 0, "mdl::float3"}));
    EXPECT_EQ(ModuleControlTest::inputIdentifiers(*scale), (std::vector<std::string>{"x", "k"}));

    steps[0].undo();
    EXPECT_EQ(implementation(2)->path.value(), "mdl::ctl::scale(float,float)");
    EXPECT_EQ(operandType(2, 0), "mdl::float");
    // Undo brings back the operand's stored value "3" along with its type, not a fresh default.
    EXPECT_EQ(static_cast<MDLOperandValue*>(implementation(2)->operands.itemAt(0))->value.value(), "3");
    EXPECT_EQ(scale->getOutputTypeDescriptor("output"), (ConnectorType{1, 0, "mdl::float"}));
    // Redo must repeat the overload change too, without the link being made by hand again.
    steps[0].redo();
    EXPECT_EQ(implementation(2)->path.value(), "mdl::ctl::scale(float3,float)");
    EXPECT_EQ(operandType(2, 0), "mdl::float3");
}

// The operand types of this call are not fixed by one signature but deduced from what is linked,
// so one link can change operands that it does not touch.
TEST_F(InstanceNodeControllerTest, TemplateLikeOperandsFollowTheLinkedTypes)
{
    // Loads another document on top of the fixture's setup. The graph is looked up anew below, and
    // the members tied to "overloads" are not used here.
    ASSERT_TRUE(loadControls(QStringLiteral("templates.qlm")));
    MDLGraphController* ternaryGraph = mdlController("ternary");
    ASSERT_TRUE(ternaryGraph);
    auto* ternary = dynamic_cast<MDLGraphNodeControllerInstance*>(node(ternaryGraph, 2));
    ASSERT_TRUE(ternary);
    // Fatal, because a connector is taken by index further down.
    ASSERT_EQ(ternary->getInputConnectors().size(), 3);
    takeSteps();
    // Item 1 is the node with uid 2. The pointer leads to the list and not to its items, so it can
    // still be used after the operands are rebuilt.
    auto* operands = &graph("ternary")->nodes.itemAt(1)->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>()->operands;
    const auto types = [operands] {
        std::vector<std::string> result;
        for (Zelk::Data::BaseObject* child : *operands)
            result.push_back(static_cast<MDLOperandBase*>(child)->type.value());
        return result;
    };
    // A snapshot taken before linking, to compare with after the undo.
    const std::vector<std::string> stored = types();

    // A float3 into one branch: every operand rebuilt with the deduced types, in the link's step.
    ASSERT_TRUE(ternary->getInputConnectors()[1]->connect(node(ternaryGraph, 1)->getOutputConnectorByIdentifier("output")));
    const std::vector<Step> steps = takeSteps();
    ASSERT_EQ(steps.size(), 1u);
    // One branch is linked, yet both become float3, because the two results of the choice must
    // share a type. The condition stays bool.
    EXPECT_EQ(types(), (std::vector<std::string>{"mdl::bool", "mdl::float3", "mdl::float3"}));
    EXPECT_EQ(static_cast<MDLOperandBase*>(operands->itemAt(1))->name.value(), "true_exp");
    steps[0].undo();
    EXPECT_EQ(types(), stored);
    // The unlinked branch was rebuilt as well, so its earlier value "6" has to come back with the
    // undo. The item is fetched again from the list, as it may be another object by now.
    EXPECT_EQ(static_cast<MDLOperandValue*>(operands->itemAt(2))->value.value(), "6");
    steps[0].redo();
    EXPECT_EQ(types(), (std::vector<std::string>{"mdl::bool", "mdl::float3", "mdl::float3"}));
}

} // namespace
} // namespace MDLControlTest
