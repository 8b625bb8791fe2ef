// Function-node controllers: typed function data with undo, generic types along links, and
// instance nodes that follow the function they call.
#include "FunctionsTestSupport.h"

#include "data/listener/DataMessage.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/values/ParamInput.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/functions/FuncDataModifier.h"

#include <functional>
#include <string>
#include <vector>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData;
using Zelk::Data::Vec;
using Int1 = Vec<int, 1>;
using Float2 = Vec<float, 2>;

namespace {

class FuncNodeControllerTest : public VornikTest::FunctionsTest
{
protected:
    void SetUp() override
    {
        FunctionsTest::SetUp();
        ASSERT_TRUE(openUnfinished(QStringLiteral("func_functions.qlm"), "func_functions"));
    }

    // The constant of the node's data entry, or null.
    static const Zelk::Data::BaseObject* storedConstant(const FuncNodeController& node)
    {
        const auto& datas = node.getFuncNode()->funcDatas;
        return datas.empty() ? nullptr : static_cast<Content::FuncData*>(datas.at(0))->constantValue.value();
    }

    std::vector<std::string> commandNames() const
    {
        std::vector<std::string> names;
        for (const auto& command : commands)
            names.push_back(command->getName().toStdString());
        return names;
    }
};

// One modifier per data type: a new node reads the type's default without an entry; a set
// creates the entry in one command, the same value runs none, undo removes the entry.
TEST_F(FuncNodeControllerTest, TypedFunctionDataWithUndo)
{
    struct Case
    {
        Desc::FunctionsEnum kind;
        boost::any value;
        std::function<bool(const boost::any&)> isDefault;
        std::function<bool(const boost::any&)> isValue;
    };
    const auto is = [](auto expected) {
        return [expected](const boost::any& held) {
            const auto* value = boost::any_cast<decltype(expected)>(&held);
            return value && *value == expected;
        };
    };
    const std::vector<Case> cases = {
        {Desc::FUNCTION_CONST_BOOL, true, is(false), is(true)},
        {Desc::FUNCTION_CONST_INT1, Vec<int, 1>{{-4}}, is(Vec<int, 1>{}), is(Vec<int, 1>{{-4}})},
        {Desc::FUNCTION_CONST_INT2, Vec<int, 2>{{1, 2}}, is(Vec<int, 2>{}), is(Vec<int, 2>{{1, 2}})},
        {Desc::FUNCTION_CONST_INT3, Vec<int, 3>{{1, 2, 3}}, is(Vec<int, 3>{}), is(Vec<int, 3>{{1, 2, 3}})},
        {Desc::FUNCTION_CONST_INT4, Vec<int, 4>{{1, 2, 3, 4}}, is(Vec<int, 4>{}), is(Vec<int, 4>{{1, 2, 3, 4}})},
        {Desc::FUNCTION_CONST_FLOAT1, Vec<float, 1>{{0.5f}}, is(Vec<float, 1>{}), is(Vec<float, 1>{{0.5f}})},
        {Desc::FUNCTION_CONST_FLOAT2, Vec<float, 2>{{0.5f, 1.f}}, is(Vec<float, 2>{}), is(Vec<float, 2>{{0.5f, 1.f}})},
        {Desc::FUNCTION_CONST_FLOAT3, Vec<float, 3>{{0.5f, 1.f, 2.f}}, is(Vec<float, 3>{}), is(Vec<float, 3>{{0.5f, 1.f, 2.f}})},
        {Desc::FUNCTION_CONST_FLOAT4, Vec<float, 4>{{0.5f, 1.f, 2.f, 3.f}}, is(Vec<float, 4>{}),
         is(Vec<float, 4>{{0.5f, 1.f, 2.f, 3.f}})},
        {Desc::FUNCTION_CONST_STRING, std::string("text"), is(std::string()), is(std::string("text"))},
        {Desc::FUNCTION_GET_FLOAT3, std::string("$pos"), is(std::string()), is(std::string("$pos"))},
    };
    FuncGraphController* graph = functionGraph("generic");
    ASSERT_NE(graph, nullptr);
    for (const Case& test : cases) {
        commands.clear();
        FuncNodeController* added = graph->addFunctionNode(test.kind);
        ASSERT_NE(added, nullptr) << test.kind;
        const unsigned int uid = added->getUid();
        EXPECT_TRUE(test.isDefault(added->getFuncDataValue())) << test.kind;
        EXPECT_FALSE(added->getFuncDataModifier()->resetFuncDataValue()) << test.kind;
        // A value of another class changes nothing and throws nothing.
        EXPECT_FALSE(added->setFuncDataValue(7u)) << test.kind;
        EXPECT_TRUE(added->setFuncDataValue(test.value)) << test.kind;
        EXPECT_FALSE(added->setFuncDataValue(test.value)) << test.kind;
        EXPECT_TRUE(test.isValue(added->getFuncDataValue())) << test.kind;
        EXPECT_EQ(commands.size(), 2u) << test.kind;
        // Undo the set: the entry goes; undo the addition too, then redo both.
        undoAll();
        EXPECT_EQ(graph->getNodeController(uid), nullptr) << test.kind;
        redoAll();
        flushDeletions();
        FuncNodeController* back = node(*graph, uid);
        ASSERT_NE(back, nullptr) << test.kind;
        EXPECT_TRUE(test.isValue(back->getFuncDataValue())) << test.kind;
    }
    EXPECT_EQ(commandNames().back().rfind("CHANGE_THE_FUNCDATA_VALUE_", 0), 0u);
}

TEST_F(FuncNodeControllerTest, StoredConstantsOfOtherClassesAreKeptOrReplaced)
{
    FuncGraphController* graph = functionGraph("generic");
    FuncNodeController* integer = node(*graph, 12); // const_int1 holding a ConstantValueInt1 3
    ASSERT_NE(integer, nullptr);
    // An unsigned entry keeps its class when set.
    edit([&](Zelk::Data::ModificationContext& context) {
        auto* stored = new Content::ConstantValueInt32;
        stored->setValueWithoutHistory(32u);
        static_cast<Content::FuncData*>(integer->getFuncNode()->funcDatas.at(0))->constantValue.setValue(context, stored);
    });
    EXPECT_EQ(boost::any_cast<Int1>(integer->getFuncDataValue())[0], 32);
    EXPECT_TRUE(integer->setFuncDataValue(Vec<int, 1>{{5}}));
    ASSERT_NE(dynamic_cast<const Content::ConstantValueInt32*>(storedConstant(*integer)), nullptr);
    EXPECT_EQ(boost::any_cast<Int1>(integer->getFuncDataValue())[0], 5);

    // A Float2 node whose entry holds a string gets a Float2 constant in the same command.
    FuncNodeController* vector = node(*graph, 11);
    edit([&](Zelk::Data::ModificationContext& context) {
        auto* stored = new Content::ConstantValueString;
        stored->setValueWithoutHistory("odd");
        static_cast<Content::FuncData*>(vector->getFuncNode()->funcDatas.at(0))->constantValue.setValue(context, stored);
    });
    EXPECT_EQ(boost::any_cast<Float2>(vector->getFuncDataValue())[0], 0.f);
    commands.clear();
    EXPECT_TRUE(vector->setFuncDataValue(Vec<float, 2>{{3.f, 4.f}}));
    EXPECT_NE(dynamic_cast<const Content::ConstantValueFloat2*>(storedConstant(*vector)), nullptr);
    undoAll();
    EXPECT_NE(dynamic_cast<const Content::ConstantValueString*>(storedConstant(*vector)), nullptr);
}

// A NaN component always counts as a change; the enum interpretation counts up.
TEST_F(FuncNodeControllerTest, ModifierDefaultsAndNaN)
{
    auto description = std::make_shared<Desc::Function>();
    description->identifier = "const_int3";
    description->options["valueInterpretation"] = QStringLiteral("enum");
    FuncDataModifier<Vec<int, 3>> enumeration({}, description);
    EXPECT_TRUE((enumeration.getFuncDataValue() == Vec<int, 3>{{0, 1, 2}}));
    description->options.clear();
    EXPECT_TRUE((enumeration.getFuncDataValue() == Vec<int, 3>{}));

    FuncNodeController* vector = node(*functionGraph("generic"), 11);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(vector->setFuncDataValue(Vec<float, 2>{{nan, 0.f}}));
    EXPECT_TRUE(vector->setFuncDataValue(Vec<float, 2>{{nan, 0.f}}));
}

TEST_F(FuncNodeControllerTest, ModifierRepeatsItsListener)
{
    FuncNodeController* vector = node(*functionGraph("generic"), 11);
    BaseFuncDataModifier* modifier = vector->getFuncDataModifier();
    int told = 0;
    const boost::signals2::scoped_connection counting = modifier->funcDataChanged.connect([&told] { ++told; });
    {
        FuncDataListener listener(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(&vector->getFuncNode()->funcDatas));
        FuncDataListener other(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(&vector->getFuncNode()->funcDatas));
        modifier->setFuncDataListener(&listener);
        EXPECT_EQ(told, 1);
        modifier->setFuncDataListener(&listener);
        EXPECT_EQ(told, 1);
        vector->setFuncDataValue(Vec<float, 2>{{9.f, 9.f}}); // one child-modified message
        EXPECT_EQ(told, 2);
        modifier->setFuncDataListener(&other);
        EXPECT_EQ(told, 4);
        modifier->setFuncDataListener(nullptr);
        EXPECT_EQ(told, 5);
        other.funcDataChanged();
        EXPECT_EQ(told, 5);
        modifier->setFuncDataListener(&other);
        EXPECT_EQ(told, 6);
    }
    // The listener's destruction told the modifier once more.
    EXPECT_EQ(told, 7);
}

// Template1: a link fixes the node and every generic input; unlinking releases it or takes
// another compatible source; an incompatible link is refused by the type test; undo
// restores the stored types exactly.
TEST_F(FuncNodeControllerTest, GenericTypesAlongLinks)
{
    FuncGraphController* graph = functionGraph("generic");
    FuncNodeController* add = node(*graph, 10);
    FuncNodeController* float2 = node(*graph, 11);
    FuncNodeController* integer = node(*graph, 12);
    ASSERT_TRUE(add && float2 && integer);
    const auto connect = [](FuncNodeController* source, FuncNodeController* target, const char* input) {
        InputConnectorController* connector = target->getInputConnectorByIdentifier(input);
        OutputConnectorController* output = source->getOutputConnector(0);
        if (!source->areConnectorsCompatible(output, connector))
            return false;
        return connector->connect(output);
    };
    EXPECT_EQ(add->getNodeTypeDescriptor().typeFlags, 0x20000);
    // Allowed types decide while the node is unresolved.
    EXPECT_TRUE(integer->areTypesCompatible("unique_filter_output", "a", add));
    EXPECT_TRUE(connect(float2, add, "a"));
    EXPECT_EQ(add->getNodeTypeDescriptor().typeFlags, 0x200);
    EXPECT_EQ(add->getInputConnectorType("b").typeFlags, 0x200);
    EXPECT_FALSE(connect(integer, add, "b"));
    EXPECT_TRUE(connect(float2, add, "b"));
    // Another generic input still linked to a compatible node keeps the type.
    EXPECT_TRUE(add->getInputConnectorByIdentifier("a")->disconnect());
    EXPECT_EQ(add->getNodeTypeDescriptor().typeFlags, 0x200);
    EXPECT_TRUE(add->getInputConnectorByIdentifier("b")->disconnect());
    EXPECT_EQ(add->getNodeTypeDescriptor().typeFlags, 0x20000);
    EXPECT_TRUE(connect(integer, add, "b"));
    EXPECT_EQ(add->getNodeTypeDescriptor().typeFlags, 0x10);
    undoAll();
    EXPECT_EQ(add->getNodeTypeDescriptor().typeFlags, 0x20000);
    EXPECT_TRUE(add->getInputConnectorByIdentifier("b")->getLinkedConnectors().isEmpty());
    redoAll();
    EXPECT_EQ(add->getNodeTypeDescriptor().typeFlags, 0x10);
    // Dots downstream of add are revisited; a loop of generic nodes ends.
    FuncGraphController* loop = functionGraph("loop");
    EXPECT_TRUE(connect(node(*loop, 23), node(*loop, 21), "b"));
    EXPECT_EQ(node(*loop, 21)->getNodeTypeDescriptor().typeFlags, 0x200);
}

// An instance node takes its function's inputs (labels, or identifiers without one), type
// and identifier, and follows each change of them; a missing function gives a ghost.
TEST_F(FuncNodeControllerTest, InstanceNodesFollowTheirFunction)
{
    FuncGraphController* graph = functionGraph("self_call");
    FuncNodeController* instance = node(*graph, 1);
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(instance->isGhost());
    EXPECT_EQ(instance->getIdentifier(), QStringLiteral("self_call"));
    EXPECT_EQ(instance->getReferencedGraphController(), graph);
    auto* function = dynamic_cast<Content::Function*>(resolve("self_call"));
    int updates = 0;
    const boost::signals2::scoped_connection counting = instance->referencedFunctionUpdated.connect([&updates] { ++updates; });
    const auto inputIds = [instance] {
        std::vector<std::string> result;
        for (const InputConnectorController* input : instance->getInputConnectors())
            result.push_back(input->getIdentifier() + "/" + input->getLabel().toStdString());
        return result;
    };
    edit([&](Zelk::Data::ModificationContext& context) {
        auto* input = new Content::ParamInput;
        input->identifier.setValueWithoutHistory("y");
        input->type.setValueWithoutHistory(0x100);
        input->attributes.label.setValueWithoutHistory("Why");
        function->paraminputs.insert(context, 0, input);
    });
    EXPECT_EQ(inputIds(), (std::vector<std::string>{"y/Why", "x/x"}));
    EXPECT_EQ(instance->getInputConnectorType("y").typeFlags, 0x100);
    // Renamed, the function is out of the URL's reach: a ghost that keeps its linked input;
    // named back, the node takes the function's inputs again.
    edit([&](Zelk::Data::ModificationContext& context) { function->identifier.setValue(context, "renamed"); });
    EXPECT_TRUE(instance->isGhost());
    EXPECT_EQ(inputIds(), (std::vector<std::string>{"x/x"}));
    EXPECT_EQ(instance->getInputConnectorType("x").typeFlags, 0x10000);
    EXPECT_EQ(instance->getInputConnectorByIdentifier("x")->getLinkedConnectorCount(), 1);
    edit([&](Zelk::Data::ModificationContext& context) { function->identifier.setValue(context, "self_call"); });
    EXPECT_FALSE(instance->isGhost());
    EXPECT_EQ(inputIds(), (std::vector<std::string>{"y/Why", "x/x"}));
    edit([&](Zelk::Data::ModificationContext& context) { function->type.setValue(context, 0x400); });
    EXPECT_EQ(instance->getNodeTypeDescriptor().typeFlags, 0x400);
    EXPECT_EQ(instance->getOutputConnectorType("unique_filter_output").typeFlags, 0x400);
    EXPECT_GE(updates, 3);

    FuncNodeController* ghost = node(*functionGraph("missing_call"), 1);
    EXPECT_TRUE(ghost->isGhost());
    EXPECT_EQ(ghost->getIdentifier(), QStringLiteral("Ghost Instance"));
    EXPECT_EQ(ghost->getFunctionDesc()->label, "Ghost Function");
    EXPECT_EQ(ghost->getReferencedGraphController(), nullptr);
    EXPECT_EQ(ghost->getOutputConnectorType("unique_filter_output").typeFlags, 0x10000);
}

// Commands of the function graph: additions do not merge, removal of the output clears it,
// undo brings the node back at its index with a new controller at the end of the list.
TEST_F(FuncNodeControllerTest, GraphCommandsWithUndo)
{
    FuncGraphController* graph = functionGraph("uses_uvtile");
    std::vector<unsigned int> added;
    int addedSignals = 0;
    const boost::signals2::scoped_connection counting =
        graph->nodeAddedSignal.connect([&addedSignals](unsigned int) { ++addedSignals; });
    for (int i = 0; i < 2; ++i)
        added.push_back(graph->addFunctionNode(Desc::FUNCTION_CONST_FLOAT1)->getUid());
    EXPECT_NE(added[0], added[1]);
    EXPECT_EQ(addedSignals, 2);
    FuncNodeController* instance = graph->addFuncInstanceNode(
        Zelk::Data::DataPointerBox<Content::Function>(dynamic_cast<Content::Function*>(resolve("calls_uvtile"))));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getInstanceUrl().rfind("pkg:///calls_uvtile", 0), 0u);
    std::vector<std::string> names = commandNames();
    std::erase_if(names, [](const std::string& name) { return name.find("node") == std::string::npos && name.find("Node") == std::string::npos; });
    EXPECT_EQ(names, (std::vector<std::string>{"Add function node", "Add function node", "Add Function Instance Node"}));

    commands.clear();
    graph->removeNode(graph->getOutputNodeController(), false);
    flushDeletions();
    EXPECT_EQ(graph->getOutputNodeController(), nullptr);
    EXPECT_FALSE(graph->isVariableUsed("$uvtile"));
    const auto size = graph->getNodeControllers().size();
    undoAll();
    EXPECT_EQ(graph->getNodeControllers().size(), size + 1);
    EXPECT_EQ(graph->getNodeControllers().back(), graph->getOutputNodeController());
    EXPECT_EQ(graph->getGraph()->paramNodes.indexOf(graph->getOutputNodeController()->getData().get()), 3);
    EXPECT_TRUE(graph->isVariableUsed("$uvtile"));
    // Setting the current output runs no command.
    commands.clear();
    graph->setOutputNode(graph->getOutputNodeController());
    EXPECT_TRUE(commands.empty());
}

// The label is the owner's: the function's label, else its identifier; a change of either
// is told.
TEST_F(FuncNodeControllerTest, LabelFollowsTheOwningFunction)
{
    FuncGraphController* graph = functionGraph("generic");
    auto* function = dynamic_cast<Content::Function*>(resolve("generic"));
    int told = 0;
    const boost::signals2::scoped_connection counting = graph->labelChangedSignal.connect([&told] { ++told; });
    EXPECT_EQ(graph->getLabel(), QStringLiteral("Generic add"));
    edit([&](Zelk::Data::ModificationContext& context) { function->attributes.label.setValue(context, ""); });
    EXPECT_EQ(graph->getLabel(), QStringLiteral("generic"));
    edit([&](Zelk::Data::ModificationContext& context) { function->identifier.setValue(context, "summed"); });
    EXPECT_EQ(graph->getLabel(), QStringLiteral("summed"));
    EXPECT_EQ(told, 2);
}

} // namespace
