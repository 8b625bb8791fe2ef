/*
 * Checks how operand controllers edit the stored operands of a node, and how signals, undo steps
 * and input connectors follow those edits. The tests work on node 30 of the chain graph, except
 * the one on structured operands, which loads a package. The usual pattern is to edit through a
 * controller, take the recorded steps, compare names and counts, then undo them and look at the
 * data again. Taking the steps empties the recorder, so a later check sees what came after it.
 */
#include "ModuleControlTestSupport.h"

#include "data/modification/ModificationContext.h"
#include "control/module/ModuleParametersController.h"
#include "control/module/OperandValues.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

using namespace Dyx::ModuleDataControl;
using namespace Dyx::MDLData::Content;
using namespace ModuleControlTest;
using Zelk::Data::ModificationContext;

namespace {

class OperandControllerTest : public ModuleControlFixture
{
protected:
    // The base set-up comes first because addChainGraph() needs the package manager, and the
    // controllers can be looked up only once the graph is registered.
    void SetUp() override
    {
        ModuleControlFixture::SetUp();
        chain = addChainGraph();
        graph = controller("chain");
        c = nodeController(graph, 30);
    }

    // Changes the data directly, without an operand controller, so that a test sees how
    // controllers react to edits made elsewhere. The change is captured by reference and the tests
    // read its result right after the call, so it must have run by then.
    void edit(const std::function<void(ModificationContext&)>& change)
    {
        Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
            [&change](ModificationContext& context) {
                change(context);
                return true;
            },
            QStringLiteral("test edit"), QString());
    }
    // Uids of the nodes feeding node 30, in link order: {20, 10} while the chain is untouched.
    std::vector<int> sources() const
    {
        return std::vector<int>(c->getConnectionSources().begin(), c->getConnectionSources().end());
    }
    // Index 2 is node 30, the last one added to the chain. The list starts as roughness, tint,
    // weight.
    MDLOperandList& operandsOfC() const
    {
        auto* node = static_cast<MDLGraphNode*>(chain->nodes.itemAt(2));
        return node->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>()->operands;
    }

    MDLGraph* chain = nullptr;
    // Owned by the data component, which destroys its graph controllers in TearDown.
    ModuleGraphController* graph = nullptr;
    ModuleNodeController* c = nullptr;
};

TEST_F(OperandControllerTest, FlagEditsAreUndoableStepsAndSignalTheirChange)
{
    const auto roughness = c->getParameterController("roughness");
    ASSERT_NE(roughness, nullptr);
    int acceptSignals = 0;
    std::vector<bool> defaultSignals;
    // Declared after the counters and therefore destroyed before them, so no signal can reach a
    // counter that is gone.
    const QObject scope; // the connections end with the test
    QObject::connect(roughness.get(), &ModuleOperandBaseController::signalAcceptConnectionChanged, &scope,
                     [&acceptSignals] { ++acceptSignals; });
    QObject::connect(roughness.get(), &ModuleOperandBaseController::signalIsDefaultValueChanged, &scope,
                     [&defaultSignals](bool value) { defaultSignals.push_back(value); });

    roughness->setAcceptConnection(true); // unchanged: nothing
    EXPECT_TRUE(takeSteps().empty());
    EXPECT_EQ(acceptSignals, 0);

    // Refusing connections removes the link into the input in the same step.
    roughness->setAcceptConnection(false);
    EXPECT_FALSE(roughness->getAcceptConnection());
    // The link from node 20 into roughness is gone, while the one from node 10 into tint stays.
    EXPECT_EQ(sources(), (std::vector<int>{10}));
    EXPECT_TRUE(c->getInputConnectorByIdentifier("roughness")->getLinkedConnectors().isEmpty());
    std::vector<Step> recorded = takeSteps();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].name, QStringLiteral("Reset Accept Connection"));
    // One step with two commands in it, so a single undo has to bring back both the flag and the
    // link.
    EXPECT_EQ(recorded[0].names().size(), 2);
    recorded[0].undo();
    EXPECT_TRUE(roughness->getAcceptConnection());
    EXPECT_EQ(sources(), (std::vector<int>{20, 10}));
    EXPECT_EQ(c->getInputConnectorByIdentifier("roughness")->getLinkedConnectors().size(), 1);
    // One signal from the edit and one from its undo.
    EXPECT_EQ(acceptSignals, 2);
    // The undo has already restored the flag, so this call changes nothing. The empty list also
    // shows that undoing recorded no command.
    roughness->setAcceptConnection(true);
    EXPECT_TRUE(takeSteps().empty());

    roughness->setIsDefaultValue(true);
    roughness->setIsDefaultValue(false);
    roughness->setAcceptConnection(false);
    roughness->setAcceptConnection(true);
    // Setting the name it already has still records a step, unlike setting an unchanged accept
    // flag.
    roughness->setName("roughness");
    recorded = takeSteps();
    QStringList names;
    for (const Step& step : recorded)
        names.append(step.name);
    EXPECT_EQ(names, (QStringList{"Set Is Default Value", "Reset Is Default Value", "Reset Accept Connection",
                                  "Set Accept Connection", "Set Constant Node Name"}));
    // The accept flag and name edits in between send no default-value signal.
    EXPECT_EQ(defaultSignals, (std::vector<bool>{true, false}));
}

TEST_F(OperandControllerTest, ValueEditsAreTypedAndGrouped)
{
    const auto roughness = c->getParameterController("roughness");
    int valueSignals = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(roughness.get(), &ModuleOperandBaseController::signalValueChanged, &scope, [&valueSignals] { ++valueSignals; });
    EXPECT_EQ(roughness->getType().kind, Zelk::Module::KindFloat);
    // The text "0.25" that instanceNode() stored, read as a float.
    EXPECT_FLOAT_EQ(roughness->getValue().get<float>(), 0.25f);

    EXPECT_TRUE(roughness->setValue(Zelk::Module::Value(0.75f), false));
    EXPECT_FLOAT_EQ(roughness->getValue().get<float>(), 0.75f);
    EXPECT_EQ(valueSignals, 1);
    // The same value with another default flag: only the flag changes.
    EXPECT_TRUE(roughness->setValue(Zelk::Module::Value(0.75f), true));
    // A value of another type, and an empty value, are refused without a step, saying why.
    EXPECT_FALSE(roughness->setValue(Zelk::Module::Value(1), false));
    EXPECT_EQ(roughness->failure(), QStringLiteral("a value of type 'int' is given to an operand of type 'float'"));
    EXPECT_FALSE(roughness->setValue(Zelk::Module::Value(), false));
    EXPECT_EQ(roughness->failure(), QStringLiteral("the value is empty"));
    // Resetting gives the description's default, marked as such, in one more step.
    EXPECT_TRUE(c->resetParameterToDefault("roughness"));
    // An unknown name is refused by the node's controller, which keeps its own failure text apart
    // from the operand's.
    EXPECT_FALSE(c->resetParameterToDefault("glossiness"));
    EXPECT_EQ(c->failure(), QStringLiteral("the node has no parameter 'glossiness'"));

    std::vector<Step> recorded = takeSteps();
    // The value edit, the flag edit and the reset. The three refused calls add nothing.
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_TRUE(roughness->getIsDefaultValue());
    // Steps are undone newest first: this one returns to 0.75 marked as default, the next clears
    // the flag, and the last restores 0.25.
    recorded.back().undo();
    recorded.pop_back();
    EXPECT_EQ(recorded[0].name, QStringLiteral("Change node value"));
    // The flag was false before and after this edit, so the group holds the value command alone.
    EXPECT_EQ(recorded[0].names(), (QStringList{"Change Module node value"}));
    EXPECT_EQ(recorded[1].names(), (QStringList{"Set Is Default Value"}));
    recorded[1].undo();
    recorded[0].undo();
    EXPECT_FLOAT_EQ(roughness->getValue().get<float>(), 0.25f);
    EXPECT_FALSE(roughness->getIsDefaultValue());
}

TEST_F(OperandControllerTest, StructuredOperandsAndTheirChildren)
{
    ASSERT_TRUE(load(QStringLiteral("kinds.qlm")));
    ModuleNodeController* constant = nodeController(controller("all_kinds"), 3);
    const auto stack = constant->getParametersController()->getParameterController(0);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->getName(), "stack");
    EXPECT_TRUE(stack->getIsDefaultValue());
    EXPECT_EQ(stack->getChildOperandCount(), 2);
    EXPECT_EQ(stack->getChildOperands().size(), 2u);
    const auto layers = stack->getChildOperand(0);
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->name.value(), "layers");
    // The children have indexes 0 and 1; an index past the end gives an empty result.
    EXPECT_FALSE(stack->getChildOperand(2));
    EXPECT_FALSE(stack->getParentOperand());
    // Controllers can also be made straight from an operand, without going through the node's
    // parameter list.
    ModuleOperandController layersController(layers);
    EXPECT_EQ(layersController.getChildOperandCount(), 2);
    ModuleOperandController item(layersController.getChildOperand(1));
    EXPECT_EQ(item.getParentOperand().get(), layers.get());
    EXPECT_FALSE(item.setValue(Zelk::Module::Value(1.0f), false));
    EXPECT_EQ(item.failure(), QStringLiteral("a struct or array operand holds no value text"));

    // A member's change reaches the struct operand's controller.
    int structSignals = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(stack.get(), &ModuleOperandBaseController::signalValueChanged, &scope, [&structSignals] { ++structSignals; });
    // The temporary controller serves just to reach the child operand; weight is then built on
    // that operand.
    ModuleOperandController weight(ModuleOperandController(item.getChildOperand(0)).getOperand());
    EXPECT_TRUE(weight.setValue(Zelk::Module::Value(0.5f), false));
    // The change happens three levels down, in stack, layers, item, weight. The check asks for at
    // least one signal and leaves the exact number open.
    EXPECT_GE(structSignals, 1);
    EXPECT_EQ(constant->getParametersController()->getParameterController(1), nullptr);
}

TEST_F(OperandControllerTest, ParametersAndInputConnectorsFollowTheOperandList)
{
    const auto parameters = c->getParametersController();
    int listSignals = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(parameters.get(), &ModuleParametersController::signalItemListChanged, &scope, [&listSignals] { ++listSignals; });
    EXPECT_EQ(inputIdentifiers(*c), (std::vector<std::string>{"roughness", "tint", "weight"}));
    // Moving the first operand to the end moves its parameter controller; the connectors keep
    // the description's order.
    const auto first = parameters->getParameterController(0);
    // Roughness, tint, weight becomes tint, weight, roughness.
    edit([&](ModificationContext& context) { operandsOfC().move(context, 0, 2); });
    // It is the same controller object at a new index, so holders of the pointer keep a working
    // one.
    EXPECT_EQ(parameters->getParameterController(2), first);
    EXPECT_EQ(listSignals, 1);
    EXPECT_EQ(inputIdentifiers(*c), (std::vector<std::string>{"roughness", "tint", "weight"}));
    // Without its operand an input loses its connector, and gets it back with it.
    edit([&](ModificationContext& context) { operandsOfC().eraseAt(context, operandsOfC().begin()); });
    // The first operand was tint after the move, so weight and roughness remain.
    EXPECT_EQ(parameters->getParameterCount(), 2u);
    EXPECT_EQ(parameters->getParameterController("tint"), nullptr);
    EXPECT_EQ(inputIdentifiers(*c), (std::vector<std::string>{"roughness", "weight"}));
    // Undoes just the last step, the removal. The earlier move stays in effect, yet the connectors
    // return in the description's order.
    takeSteps().back().undo();
    EXPECT_EQ(inputIdentifiers(*c), (std::vector<std::string>{"roughness", "tint", "weight"}));
    EXPECT_EQ(parameters->getParameterController("tint")->getName(), "tint");
    // The tint link survives with its connector's return: links follow the stored connection.
    EXPECT_EQ(c->getInputConnectorByIdentifier("tint")->getLinkedConnectors().size(), 1);
}

} // namespace
