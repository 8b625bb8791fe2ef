// The parameter rules of QLM-graph instances: the common parameters, the parameter made from
// a value input (its default's holder, else its exact type's), and how one follows its input.
// The synchronisation of an instance with its graph: bridgings, parameters and links.
#include "data/modification/HistoryScratch.h"
#include "data/modification/ModificationContext.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/parameters/OperandBuilding.h"
#include "control/mdl/nodes/SyncMDLQlmInstance.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/graphs/Graph.h"
#include "package/content/graphs/Node.h"
#include "package/content/values/ParamInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <typeinfo>
#include <vector>

using namespace Dyx::MDLData::Content;
using Dyx::MDLDataControl::SyncMDLQlmInstance;
using Zelk::Data::Vec;
namespace QLM = Zelk::QLMData::Content;

namespace {

// Runs the change in a modification of its own (no command manager needed).
void inModification(const std::function<void(Zelk::Data::ModificationContext&)>& change)
{
    Zelk::Data::ModificationContext context(std::make_shared<Zelk::Data::HistoryScratch>(), false);
    // The change gets the context as an argument, and code it calls can also find it as the
    // current one.
    Zelk::Data::ModificationContext::setCurrent(&context);
    change(context);
    // The current pointer refers to a local, so it has to be cleared before this function returns.
    Zelk::Data::ModificationContext::setCurrent(nullptr);
}

// Constant is the class of the default value and T the type it stores. T is deduced from the
// pointer, but a call passing nullptr has to name it, as the int2 and colour rows do.
template <class Constant, class T>
QLM::ParamInput* valueInput(unsigned int type, const T* value)
{
    auto* input = new QLM::ParamInput;
    input->identifier.setValueWithoutHistory("gain");
    input->type.setValueWithoutHistory(type);
    // A null pointer leaves the input without a default, so a parameter made from it has only the
    // type to go by.
    if (value) {
        auto* constant = new Constant;
        constant->setValueWithoutHistory(*value);
        input->defaultValue.setValueWithoutHistory(constant);
    }
    // The caller receives a raw pointer and has to give it an owner; the tests wrap it in a
    // unique_ptr.
    return input;
}

} // namespace

TEST(QlmInstanceParameters, CommonParametersAreAddedOnceAndKeepWhatIsThere)
{
    MDLGraphNodeImplementationQLMInstance instance;
    auto* tiling = new MDLParameter;
    tiling->name.setValueWithoutHistory("$tiling");
    // The int holder serves as a marker: had the call replaced this parameter or its value, the
    // check on item 0 would show it.
    tiling->value.setValueWithoutHistory(new ValueInt1);
    instance.parameters.pushBackWithoutHistory(tiling);
    EXPECT_TRUE(SyncMDLQlmInstance::addCommonParameters(&instance, nullptr));
    // One parameter was there and four are added, which gives 5; a second "$tiling" would make it
    // 6.
    ASSERT_EQ(instance.parameters.size(), 5u);
    EXPECT_TRUE(instance.parameters.itemAt(0)->value.valueAs<ValueInt1>()) << "the existing holder stays";
    EXPECT_EQ(instance.parameters.itemAt(1)->name.value(), "$directx_normal");
    EXPECT_TRUE(instance.parameters.itemAt(1)->value.valueAs<ValueBool>()->value());
    EXPECT_EQ(instance.parameters.itemAt(4)->name.value(), "$normal_mapping_path");
    // Nothing is added this time, yet the result is true again, while the constant below gives
    // false: the result tells whether the implementation is a QLM-graph instance, not whether
    // parameters were missing.
    EXPECT_TRUE(SyncMDLQlmInstance::addCommonParameters(&instance, nullptr));
    EXPECT_EQ(instance.parameters.size(), 5u);
    MDLGraphNodeImplementationConstant constant;
    EXPECT_FALSE(SyncMDLQlmInstance::addCommonParameters(&constant, nullptr));
    EXPECT_TRUE(SyncMDLQlmInstance::isQlmInstance(&instance));
    EXPECT_FALSE(SyncMDLQlmInstance::isQlmInstance(&constant));
}

// A new bridging's local identifier follows the highest "$<n>"; other texts do not count.
TEST(QlmInstanceParameters, ANewInputBridgingIsNumberedAfterTheHighest)
{
    // The second row shows that a gap is not filled: "$2" is free, but "$4" comes next. The third
    // shows that numbers are compared, not texts or positions: as text "$9" sorts after "$10", and
    // would lead to "$10", which is taken. In the last row no text is a "$" followed by digits
    // alone, so counting starts at "$1".
    const struct
    {
        std::vector<const char*> locals;
        const char* expected;
    } rows[] = {
        {{}, "$1"},
        {{"$1", "$3"}, "$4"},
        {{"$10", "$9"}, "$11"},
        {{"$", "$x", "$2a", "mask", "$-1"}, "$1"},
    };
    for (const auto& row : rows) {
        MDLGraphNodeImplementationQLMInstance instance;
        for (const char* local : row.locals) {
            auto* bridging = new InputBridging;
            bridging->localIdentifier.setValueWithoutHistory(local);
            instance.inputBridgings.pushBackWithoutHistory(bridging);
        }
        EXPECT_EQ(Dyx::MDLDataControl::makeInputBridgingLocalIdentifier(instance.inputBridgings).toStdString(), row.expected)
            << row.expected;
    }
}

TEST(QlmInstanceParameters, AValueInputGivesItsDefaultsHolderElseItsTypes)
{
    const float lone = 0.5f;
    // The largest 32-bit unsigned value. The parameter's holder is a signed int, where the same
    // bits read 4294967295 - 4294967296 = -1, as the last expectation of this test checks.
    const unsigned int allBits = 4294967295u;
    const Vec<float, 3> three{1.0f, 2.0f, 3.0f};
    struct Case
    {
        const char* what;
        std::unique_ptr<QLM::ParamInput> input;
        // The expected result of addQlmParameter, and with it whether the instance ends up with
        // one parameter or none.
        bool added;
        // The expected class of the parameter's value; null in the row where no parameter is made.
        const std::type_info* holder;
    };
    // This is a plain array because the unique_ptr makes a Case movable but not copyable, and a
    // vector built from a braced list would have to copy. The float3 row has the type 0x400, which
    // the next test gives to a float2 input as well: where a usable default exists, its class
    // picks the holder and not the type.
    Case cases[] = {
        {"lone float default, float type", std::unique_ptr<QLM::ParamInput>(valueInput<QLM::ConstantValueFloat>(0x100, &lone)), true,
         &typeid(ValueFloat1)},
        {"int2 without default", std::unique_ptr<QLM::ParamInput>(valueInput<QLM::ConstantValueInt2, Vec<int, 2>>(0x20, nullptr)),
         true, &typeid(ValueInt2)},
        {"colour without default", std::unique_ptr<QLM::ParamInput>(valueInput<QLM::ConstantValueFloat4, Vec<float, 4>>(0x1, nullptr)),
         false, nullptr},
        {"unsigned default", std::unique_ptr<QLM::ParamInput>(valueInput<QLM::ConstantValueInt32>(0x10, &allBits)), true,
         &typeid(ValueInt1)},
        {"float3 default", std::unique_ptr<QLM::ParamInput>(valueInput<QLM::ConstantValueFloat3>(0x400, &three)), true,
         &typeid(ValueFloat3)},
    };
    for (Case& c : cases) {
        MDLGraphNodeImplementationQLMInstance instance;
        bool added = false;
        inModification([&](Zelk::Data::ModificationContext& context) {
            added = SyncMDLQlmInstance::addQlmParameter(instance, context, *c.input);
        });
        EXPECT_EQ(added, c.added) << c.what;
        // Fatal on purpose, since item 0 is read below.
        ASSERT_EQ(instance.qlmParameters.size(), c.added ? 1u : 0u) << c.what;
        if (!c.added)
            continue;
        const MDLParameter* parameter = instance.qlmParameters.itemAt(0);
        EXPECT_EQ(parameter->name.value(), "gain");
        // The instance has not set the input: the parameter holds the graph's default and follows it.
        EXPECT_TRUE(parameter->isDefaultValue.value());
        ASSERT_TRUE(parameter->value.value()) << c.what;
        // typeid on a dereferenced pointer to a polymorphic object gives the object's own class,
        // so a holder of a sibling class fails here.
        EXPECT_EQ(typeid(*parameter->value.value()), *c.holder) << c.what;
    }
    MDLGraphNodeImplementationQLMInstance instance;
    inModification([&](Zelk::Data::ModificationContext& context) {
        // The rows are picked by position, 0 for the lone float and 3 for the unsigned default, so
        // a row inserted before them changes what the two expectations below look at. Both inputs
        // are named "gain", and the second still gets its own parameter: a name already in the
        // list does not stop addQlmParameter.
        SyncMDLQlmInstance::addQlmParameter(instance, context, *cases[0].input);
        SyncMDLQlmInstance::addQlmParameter(instance, context, *cases[3].input);
    });
    // The input's default was 0.5, but the holder was made from the type 0x100 and starts at zero.
    EXPECT_EQ(instance.qlmParameters.itemAt(0)->value.valueAs<ValueFloat1>()->value()[0], 0.0f) << "a lone float is no default";
    EXPECT_EQ(instance.qlmParameters.itemAt(1)->value.valueAs<ValueInt1>()->value()[0], -1);
}

TEST(QlmInstanceParameters, AParameterFollowsItsInputsNameAndDefaultKind)
{
    const Vec<float, 2> two{1.0f, 2.0f};
    const Vec<float, 3> three{4.0f, 5.0f, 6.0f};
    MDLParameter parameter;
    parameter.name.setValueWithoutHistory("old");
    auto* holder = new ValueFloat2;
    holder->setValueWithoutHistory(Vec<float, 2>{7.0f, 8.0f});
    parameter.value.setValueWithoutHistory(holder);
    // The default {1, 2} differs from the held {7, 8}, so the check below can tell a kept value
    // from one copied from the input.
    const std::unique_ptr<QLM::ParamInput> same(valueInput<QLM::ConstantValueFloat2>(0x400, &two));
    inModification([&](Zelk::Data::ModificationContext& context) {
        SyncMDLQlmInstance::updateParameterFromInput(parameter, context, *same);
    });
    EXPECT_EQ(parameter.name.value(), "gain");
    EXPECT_EQ(parameter.value.valueAs<ValueFloat2>()->value(), (Vec<float, 2>{7.0f, 8.0f})) << "same holder class: kept";
    // A float3 default does not fit the float2 holder: the holder is replaced, and the new one
    // takes the default {4, 5, 6}.
    const std::unique_ptr<QLM::ParamInput> other(valueInput<QLM::ConstantValueFloat3>(0x400, &three));
    inModification([&](Zelk::Data::ModificationContext& context) {
        SyncMDLQlmInstance::updateParameterFromInput(parameter, context, *other);
    });
    ASSERT_TRUE(parameter.value.valueAs<ValueFloat3>());
    EXPECT_EQ(parameter.value.valueAs<ValueFloat3>()->value(), three);
}

namespace {

// A value input gets the type 0x100, from which addQlmParameter makes a ValueFloat1, as the holder
// table above shows. No default is set.
QLM::ParamInput* graphInput(const char* identifier, unsigned int uid, bool connectable)
{
    auto* input = new QLM::ParamInput;
    input->identifier.setValueWithoutHistory(identifier);
    input->uid.setValueWithoutHistory(uid);
    input->isConnectable.setValueWithoutHistory(connectable);
    input->type.setValueWithoutHistory(connectable ? 1u : 0x100u);
    return input;
}

// The uid matters to the links: those into node 8 name their source output by it, 10 or 11, in
// connRefOutput.
QLM::GraphOutput* graphOutput(const char* identifier, unsigned int uid)
{
    auto* output = new QLM::GraphOutput;
    output->identifier.setValueWithoutHistory(identifier);
    output->uid.setValueWithoutHistory(uid);
    return output;
}

// An MDL graph holding node 7, an instance of a graph with the connectable input "image"
// (bridged as "$1"), the value input "gain" and the outputs "colour" and "height"; node 8 is
// fed by both outputs and node 7's "$1" is linked.
struct FollowedInstance
{
    // Builds both sides already in step, using the calls without history, and creates the
    // synchroniser last. The state before an edit is therefore the one the "nothing" row expects.
    FollowedInstance()
    {
        graph.paraminputs.pushBackWithoutHistory(graphInput("image", 1, true));
        graph.paraminputs.pushBackWithoutHistory(graphInput("gain", 2, false));
        graph.graphOutputs.pushBackWithoutHistory(graphOutput("colour", 10));
        graph.graphOutputs.pushBackWithoutHistory(graphOutput("height", 11));
        auto* node = new MDLGraphNode;
        node->uid.setValueWithoutHistory(7);
        instance = new MDLGraphNodeImplementationQLMInstance;
        node->implementation.setValueWithoutHistory(instance);
        auto* bridging = new InputBridging;
        bridging->localIdentifier.setValueWithoutHistory("$1");
        bridging->identifier.setValueWithoutHistory("image");
        instance->inputBridgings.pushBackWithoutHistory(bridging);
        for (const auto& [identifier, uid] : {std::pair{"colour", 10u}, std::pair{"height", 11u}}) {
            auto* output = new QLM::OutputBridging;
            output->identifier.setValueWithoutHistory(identifier);
            // The bridging carries the same uid as the graph's output, so output, bridging and
            // link agree on 10 and 11.
            output->uid.setValueWithoutHistory(uid);
            instance->outputBridgings.pushBackWithoutHistory(output);
        }
        // The parameter "gain" comes from addQlmParameter itself, so it starts out marked as
        // holding the default, which the test of changed defaults builds on.
        inModification([&](Zelk::Data::ModificationContext& context) {
            SyncMDLQlmInstance::addQlmParameter(*instance, context, *graph.paraminputs.itemAt(1));
        });
        // The graph has no node 99. The link is there for its entry "$1", which has to survive a
        // rename of "image" and go when "image" is removed.
        node->connections.pushBackWithoutHistory(connection("$1", 99, 0));
        mdlGraph.nodes.pushBackWithoutHistory(node);
        auto* fed = new MDLGraphNode;
        fed->uid.setValueWithoutHistory(8);
        // Entry "a" hangs on output 10 and "b" on output 11, so removing one output shows whether
        // just its own link goes.
        fed->connections.pushBackWithoutHistory(connection("a", 7, 10));
        fed->connections.pushBackWithoutHistory(connection("b", 7, 11));
        mdlGraph.nodes.pushBackWithoutHistory(fed);
        sync = std::make_unique<SyncMDLQlmInstance>(*instance, graph);
    }

    // The entry names the input on the receiving node; source is the uid of the feeding node and
    // output the uid of that node's output.
    static QLM::Connection* connection(const char* entry, unsigned int source, unsigned int output)
    {
        auto* link = new QLM::Connection;
        link->identifier.setValueWithoutHistory(entry);
        link->connRef.setValueWithoutHistory(source);
        link->connRefOutput.setValueWithoutHistory(output);
        return link;
    }

    // "local=identifier" per input bridging, "name" per QLM parameter, "identifier" per
    // output bridging, and the entries of the links into nodes 7 and 8.
    std::string state() const
    {
        // An empty section leaves its separators in place: without parameters the text reads
        // "$1=image | | colour height | $1 a b", and without input bridgings it starts with "|".
        // The expected strings depend on these blanks.
        std::string text;
        for (const Zelk::Data::BaseObject* child : instance->inputBridgings) {
            // The list hands out its items as BaseObject. The unchecked cast relies on the list
            // holding input bridgings alone; the casts below rely on the same for their lists.
            const auto* bridging = static_cast<const InputBridging*>(child);
            text += bridging->localIdentifier.value() + "=" + bridging->identifier.value() + " ";
        }
        text += "|";
        for (const Zelk::Data::BaseObject* child : instance->qlmParameters)
            text += " " + static_cast<const MDLParameter*>(child)->name.value();
        text += " |";
        for (const Zelk::Data::BaseObject* child : instance->outputBridgings)
            text += " " + static_cast<const QLM::OutputBridging*>(child)->identifier.value();
        text += " |";
        // Nodes are visited in list order, 7 before 8, so "$1" comes before "a" and "b". The text
        // does not say which node an entry belongs to; the distinct entries do.
        for (const Zelk::Data::BaseObject* node : mdlGraph.nodes)
            for (const Zelk::Data::BaseObject* child : static_cast<const MDLGraphNode*>(node)->connections)
                text += " " + static_cast<const QLM::Connection*>(child)->identifier.value();
        return text;
    }

    QLM::Graph graph;
    MDLGraph mdlGraph;
    // Points at the implementation set on node 7 of mdlGraph, so it is valid only while that node
    // keeps it.
    MDLGraphNodeImplementationQLMInstance* instance = nullptr;
    // Members are destroyed in reverse order of declaration, so standing last makes the
    // synchroniser go before the graph and the instance it was built on.
    std::unique_ptr<SyncMDLQlmInstance> sync;
};

} // namespace

TEST(QlmInstanceSynchronisation, BridgingsAndParametersFollowTheGraphsInputsAndOutputs)
{
    using Edit = std::function<void(QLM::Graph&, Zelk::Data::ModificationContext&)>;
    const struct
    {
        const char* what;
        Edit edit;
        std::string expected;
    } rows[] = {
        {"nothing", [](QLM::Graph&, Zelk::Data::ModificationContext&) {}, "$1=image | gain | colour height | $1 a b"},
        {"connectable input added",
         [](QLM::Graph& graph, Zelk::Data::ModificationContext& context) {
             // The new bridging takes the input's place in the graph, ahead of "image", but the
             // next free number. "image" keeps "$1", so the link into "$1" still feeds the same
             // input.
             graph.paraminputs.insert(context, 0, graphInput("mask", 3, true));
         },
         "$2=mask $1=image | gain | colour height | $1 a b"},
        {"value input added",
         [](QLM::Graph& graph, Zelk::Data::ModificationContext& context) {
             // The insertion index counts connectable inputs too: position 1 in the graph, right
             // after "image", is the first place among the parameters.
             graph.paraminputs.insert(context, 1, graphInput("bias", 3, false));
         },
         "$1=image | bias gain | colour height | $1 a b"},
        {"connectable input renamed",
         [](QLM::Graph& graph, Zelk::Data::ModificationContext& context) {
             // Only the graph side of the bridging changes. The links use the local "$1", so they
             // need no edit.
             graph.paraminputs.itemAt(0)->identifier.setValue(context, "picture");
         },
         "$1=picture | gain | colour height | $1 a b"},
        {"value input renamed",
         [](QLM::Graph& graph, Zelk::Data::ModificationContext& context) {
             graph.paraminputs.itemAt(1)->identifier.setValue(context, "amount");
         },
         "$1=image | amount | colour height | $1 a b"},
        {"connectable input removed",
         [](QLM::Graph& graph, Zelk::Data::ModificationContext& context) {
             // The link into "$1" has to go together with its bridging, or it would name an entry
             // that no longer exists.
             graph.paraminputs.erase(context, graph.paraminputs.itemAt(0));
         },
         "| gain | colour height | a b"},
        {"value input removed",
         [](QLM::Graph& graph, Zelk::Data::ModificationContext& context) {
             graph.paraminputs.erase(context, graph.paraminputs.itemAt(1));
         },
         "$1=image | | colour height | $1 a b"},
        {"output added",
         [](QLM::Graph& graph, Zelk::Data::ModificationContext& context) {
             // The new output lands between the two others, so the bridgings have to follow the
             // graph's order and not just grow at the end.
             graph.graphOutputs.insert(context, 1, graphOutput("rough", 12));
         },
         "$1=image | gain | colour rough height | $1 a b"},
        {"output moved",
         [](QLM::Graph& graph, Zelk::Data::ModificationContext& context) { graph.graphOutputs.move(context, 0, 1); },
         "$1=image | gain | height colour | $1 a b"},
        {"output renamed",
         [](QLM::Graph& graph, Zelk::Data::ModificationContext& context) {
             graph.graphOutputs.itemAt(1)->identifier.setValue(context, "depth");
         },
         "$1=image | gain | colour depth | $1 a b"},
        {"value input made connectable: its parameter stays, no bridging is made",
         [](QLM::Graph& graph, Zelk::Data::ModificationContext& context) {
             graph.paraminputs.itemAt(1)->isConnectable.setValue(context, true);
         },
         "$1=image | gain | colour height | $1 a b"},
        {"connectable input made a value input: its bridging and link stay, no parameter is made",
         [](QLM::Graph& graph, Zelk::Data::ModificationContext& context) {
             graph.paraminputs.itemAt(0)->isConnectable.setValue(context, false);
             // 0x100 is the type graphInput gives a value input, so the input now has the flag and
             // the type of one, and still no parameter is made.
             graph.paraminputs.itemAt(0)->type.setValue(context, 0x100u);
         },
         "$1=image | gain | colour height | $1 a b"},
        {"output removed",
         [](QLM::Graph& graph, Zelk::Data::ModificationContext& context) {
             // The removed output has uid 10, so link "a" goes with it while "b", fed by 11,
             // stays.
             graph.graphOutputs.erase(context, graph.graphOutputs.itemAt(0));
         },
         "$1=image | gain | height | $1 b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh instance per row keeps the edits from adding up.
        FollowedInstance followed;
        // Nothing here calls the synchroniser: the expected state has to come from its own
        // reaction to the edit.
        inModification([&](Zelk::Data::ModificationContext& context) { row.edit(followed.graph, context); });
        EXPECT_EQ(followed.state(), row.expected);
    }
}

TEST(QlmInstanceSynchronisation, AnEditOutsideAModificationOrADeletedGraphChangesNothing)
{
    FollowedInstance followed;
    const std::string before = followed.state();
    // Loading adds inputs without history: nothing is written.
    followed.graph.paraminputs.pushBackWithoutHistory(graphInput("mask", 3, true));
    EXPECT_EQ(followed.state(), before);
    auto graph = std::make_unique<QLM::Graph>();
    // A second synchroniser over the same instance, whose graph is destroyed on the next line
    // while the synchroniser lives on. The edit that follows must not make it touch the dead
    // graph.
    SyncMDLQlmInstance sync(*followed.instance, *graph);
    graph.reset();
    inModification([&](Zelk::Data::ModificationContext& context) {
        // This gives node 8 the uid 9. state() prints no uids, so an equal text means that
        // bridgings, parameters and link entries were left alone.
        followed.mdlGraph.nodes.itemAt(1)->uid.setValue(context, 9);
    });
    EXPECT_EQ(followed.state(), before);
}

TEST(QlmInstanceSynchronisation, ASwitchedInputKeepsItsEntryAndLaterEditsFollowItsNewKind)
{
    FollowedInstance followed;
    // The reference is used up to the removal at the end of the test and must not be used after
    // it.
    QLM::ParamInput& gain = *followed.graph.paraminputs.itemAt(1);
    inModification([&](Zelk::Data::ModificationContext& context) { gain.isConnectable.setValue(context, true); });
    // Renamed as a connectable input it has no bridging to rename; the parameter keeps its name.
    inModification([&](Zelk::Data::ModificationContext& context) { gain.identifier.setValue(context, "amount"); });
    EXPECT_EQ(followed.state(), "$1=image | gain | colour height | $1 a b");
    // Back to a value input of its old name: it finds its parameter again, and a removal takes it.
    inModification([&](Zelk::Data::ModificationContext& context) {
        // The old name comes back while the input is still connectable, so by the time it turns
        // into a value input its name matches the parameter "gain" again.
        gain.identifier.setValue(context, "gain");
        gain.isConnectable.setValue(context, false);
    });
    EXPECT_EQ(followed.state(), "$1=image | gain | colour height | $1 a b");
    inModification([&](Zelk::Data::ModificationContext& context) { followed.graph.paraminputs.erase(context, &gain); });
    // The parameter is gone, while "$1" and its link, which belong to "image", stay.
    EXPECT_EQ(followed.state(), "$1=image | | colour height | $1 a b");
}

// Runs the same edit twice, differing only in the parameter's isDefaultValue flag. That flag
// decides whether a new default in the graph overwrites the held value.
TEST(QlmInstanceSynchronisation, AChangedDefaultReachesOnlyParametersStillHoldingTheDefault)
{
    for (const bool isDefault : {true, false}) {
        SCOPED_TRACE(isDefault ? "default" : "set by the user");
        FollowedInstance followed;
        MDLParameter& parameter = *followed.instance->qlmParameters.itemAt(0);
        // The held 0.75 differs from the new default 0.125, so the result shows which one won.
        // Both are exact in binary, which makes the plain equality below sound.
        auto* holder = new ValueFloat1;
        holder->setValueWithoutHistory(Vec<float, 1>{0.75f});
        parameter.value.setValueWithoutHistory(holder);
        parameter.isDefaultValue.setValueWithoutHistory(isDefault);
        inModification([&](Zelk::Data::ModificationContext& context) {
            // A ConstantValueFloat1 and not the lone ConstantValueFloat, which does not count as a
            // default.
            auto* constant = new QLM::ConstantValueFloat1;
            constant->setValueWithoutHistory(Vec<float, 1>{0.125f});
            followed.graph.paraminputs.itemAt(1)->defaultValue.setValue(context, constant);
        });
        ASSERT_TRUE(parameter.value.valueAs<ValueFloat1>());
        EXPECT_EQ(parameter.value.valueAs<ValueFloat1>()->value()[0], isDefault ? 0.125f : 0.75f);
        // Taking over the new default leaves the flag set, so the parameter still counts as
        // holding the default; a value set by the user keeps its cleared flag.
        EXPECT_EQ(parameter.isDefaultValue.value(), isDefault);
    }
}
