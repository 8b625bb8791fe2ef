// Graph instances in the cooker's front end: input bridges, instancing with its
// refusals, flattening and inlining, and the reuse of records that earlier
// cooks left in the path cache.

#include "cooker/CookContext.h"
#include "cooker/Errors.h"
#include "cooker/GraphCooker.h"
#include "cooker/ObjectPathCache.h"
#include "cooker/frontend/Frontend.h"
#include "cooker/parameters/InputBridges.h"
#include "core/log/Log.h"
#include "data/xml/XmlDataReader.h"
#include "cooker/OutList.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/nodes/Filters.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageEntry.h"
#include "tests/cooker/OpenPackage.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/TestPaths.h"

#include <QFile>

#include <boost/variant/get.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

using namespace Zelk;
using namespace Zelk::Cooker;
using namespace Zelk::Cooker::Detail;
namespace Content = Zelk::QLMData::Content;

namespace {

// ---------------------------------------------------------------- input
// bridges

// An instance node (uid 50) in an outer graph, with its instanced graph holding
// three inputs.
struct BridgeWorld
{
    // outer stays empty: the instance merely points at it, and the feeder is reached through the
    // pointer in the connection, not through a map of uids.
    GraphStruct outer{nullptr};
    std::shared_ptr<GraphStruct> sub = std::make_shared<GraphStruct>(nullptr);
    boost::intrusive_ptr<CompNodeStruct> instance{new CompNodeStruct(nullptr)};
    boost::intrusive_ptr<CompNodeStruct> feeder{new CompNodeStruct(nullptr)};
    InputBridgeStack stack{nullptr};

    BridgeWorld()
    {
        instance->uid = 50;
        instance->kind = CompNodeStruct::InstanceNode;
        instance->graph = &outer;
        instance->instancedGraph = sub;
        feeder->uid = 40;
        // With indices 0 to 2 taken, the first bridge gets index 3 and from it the uid 3 + 1000000
        // = 1000003, which the tests below look for.
        for (std::uint32_t uid : {7u, 8u, 9u}) {
            ParamInputStructPtr input(new ParamInputStruct);
            input->uid = uid;
            input->graph = sub.get();
            sub->inputs.emplace(uid, input);
        }
        // "#x" is a fed value input; "#y" is declared but not connected.
        instance->inputValues.emplace("#x", InputValueEntry{256, 0});
        instance->inputValues.emplace("#y", InputValueEntry{16, 0});
        // 40 is the feeder's uid and 401 the output read from it. A bridge made for "#x" has to
        // repeat both numbers and the pointer.
        instance->inputs.push_back(Connection{"#x", 40, 401, feeder.get()});
    }
};

const ParamInputStruct* inputNamed(const GraphStruct& graph, const char* identifier)
{
    return graph.findInputByIdentifier(identifier);
}

TEST(InputBridges, ValueInputsBecomeOneBridgeFedLikeTheInput)
{
    BridgeWorld world;
    // The scope makes the instance current on the stack for as long as it lives. What a reference
    // then does depends on the mode and on the parameter or node bound at that moment.
    InputBridgeScope scope(world.stack, *world.instance);
    {
        const ScopedBridgeMode mode(world.stack, BridgeMode::InstanceParameters);
        // Two parameters read the same input. They share one bridge, so entries holds one element,
        // while the uses are kept per parameter and p1 and p2 have one apiece.
        for (const char* parameter : {"p1", "p2"}) {
            const ScopedParameterBinding binding(world.stack, parameter);
            world.stack.referenceVariable("#x");
            world.stack.referenceVariable("");   // nothing
            world.stack.referenceVariable("#y"); // no connection: nothing
            world.stack.referenceVariable("z");  // no parent scope: nothing
        }
        world.stack.referenceVariable("#x"); // no parameter bound: nothing
    }
    ASSERT_EQ(scope.entries().size(), 1u);
    // The "#" of the input is dropped when the name is formed: "#x" gives the prefix
    // "__inpvalue__bridge__" followed by "x".
    const ParamInputStruct* bridge = inputNamed(*world.sub, "__inpvalue__bridge__x");
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->uid, 1000003u);
    EXPECT_EQ(bridge->index, 3);
    // The type is the 256 entered for "#x" in the instance's input values; the subgraph's three
    // inputs were given none.
    EXPECT_EQ(bridge->type, 256u);
    EXPECT_EQ(bridge->engineType, 0u); // Float
    EXPECT_TRUE(bridge->showAsPin);
    // The bridge exists twice under one uid: as an input of the subgraph and as the node through
    // which the subgraph's nodes can read it. The map finds the node, so later connections can
    // name 1000003 as their source.
    ASSERT_EQ(world.sub->inputNodes.size(), 1u);
    const CompNodeStruct& node = *world.sub->inputNodes.front();
    EXPECT_EQ(node.kind, std::uint32_t(CompNodeStruct::InputBridge));
    EXPECT_EQ(node.uid, 1000003u);
    EXPECT_EQ(node.bridgeUid, 1000003u);
    EXPECT_EQ(world.sub->nodeByUid.at(1000003u), &node);
    EXPECT_EQ(world.sub->nodes.size(), 0u) << "bridge nodes are not among the graph's nodes";
    // One feeding connection, a copy of the bridged input's.
    ASSERT_EQ(world.instance->inputs.size(), 2u);
    const Connection& feed = world.instance->inputs[1];
    EXPECT_STREQ(feed.identifier, "__inpvalue__bridge__x");
    EXPECT_EQ(feed.sourceUid, 40u);
    EXPECT_EQ(feed.sourceOutputUid, 401u);
    EXPECT_EQ(feed.source, world.feeder.get());
    for (const char* parameter : {"p1", "p2"}) {
        ASSERT_NE(scope.uses(parameter), nullptr) << parameter;
        EXPECT_EQ(scope.uses(parameter)->size(), 1u) << parameter;
    }
}

TEST(InputBridges, BridgeUidsStepPastTakenUids)
{
    BridgeWorld world;
    // Both entries serve only to occupy keys, so the feeder can stand behind the two of them. The
    // collision moves the uid alone: the index remains 3, because it counts the inputs and not the
    // attempts.
    world.sub->nodeByUid.emplace(1000003u, world.feeder.get());
    world.sub->nodeByUid.emplace(1100006u, world.feeder.get());
    InputBridgeScope scope(world.stack, *world.instance);
    const ScopedBridgeMode mode(world.stack, BridgeMode::InstanceParameters);
    const ScopedParameterBinding binding(world.stack, "p");
    world.stack.referenceVariable("#x");
    const ParamInputStruct* bridge = inputNamed(*world.sub, "__inpvalue__bridge__x");
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->index, 3);
    EXPECT_EQ(bridge->uid, 1200009u) << "3 + 1000000, then twice 100003 higher";
}

TEST(InputBridges, NodesAndNestedInstancesReceiveTheBridgesTheyDependOn)
{
    BridgeWorld world;
    InputBridgeScope outer(world.stack, *world.instance);
    {
        // Binding "level" while "#x" is referenced records that "level" depends on the bridge of
        // x. The steps below refer to "level" and reach the bridge through that record, so this
        // block has to run first.
        const ScopedBridgeMode mode(world.stack, BridgeMode::InstanceParameters);
        const ScopedParameterBinding binding(world.stack, "level");
        world.stack.referenceVariable("#x");
    }
    // A node reading "level" twice gets one extra value input.
    CompNodeStruct reader(nullptr);
    {
        // With the mode block closed the stack is back in node mode, where a reference adds inputs
        // to the bound node instead of creating bridges.
        const ScopedNodeBinding binding(world.stack, &reader);
        world.stack.referenceVariable("level");
        world.stack.referenceVariable("level");
        world.stack.referenceVariable("unknown");
    }
    // Three references leave one input: the second "level" finds its bridge already connected, and
    // "unknown" has no recorded uses to follow.
    ASSERT_EQ(reader.inputs.size(), 1u);
    // On a node the bridge is read as a value input, so its identifier gets a "#" in front. The
    // same key must appear in inputValues, which declares the input that the connection feeds.
    EXPECT_STREQ(reader.inputs[0].identifier, "#__inpvalue__bridge__x");
    EXPECT_EQ(reader.inputs[0].sourceUid, 1000003u);
    EXPECT_EQ(reader.inputValues.count("#__inpvalue__bridge__x"), 1u);

    // A graph parameter reading "level" forwards the bridge to every node below.
    {
        // Leaving the inner mode puts the stack in NodeParameters although this outer guard is
        // still alive. Code that needs InstanceParameters after a nested guard has to set it
        // again.
        const ScopedBridgeMode instanceMode(world.stack, BridgeMode::InstanceParameters);
        {
            const ScopedBridgeMode graphMode(world.stack, BridgeMode::GraphParameters);
            world.stack.referenceVariable("level");
        }
        EXPECT_EQ(outer.mode(), BridgeMode::NodeParameters) << "modes do not nest";
    }
    // The set belongs to the outer scope and outlives the mode block, which is how the inner scope
    // created below can still take the bridge over.
    EXPECT_EQ(outer.forwardSet().size(), 1u);

    // One level deeper: the inner instance's parameter reads the outer graph
    // input "level".
    auto innerSub = std::make_shared<GraphStruct>(nullptr);
    CompNodeStruct innerInstance(nullptr);
    innerInstance.kind = CompNodeStruct::InstanceNode;
    innerInstance.instancedGraph = innerSub;
    {
        // Constructing the scope is enough to bring the forwarded bridge in: the lookup that
        // follows happens before anything is referenced in it.
        InputBridgeScope inner(world.stack, innerInstance);
        // The forwarded bridge arrived with its "__up^" key.
        const ParamInputStruct* forwarded = inputNamed(*innerSub, "__inpvalue__bridge__x__up^");
        ASSERT_NE(forwarded, nullptr);
        {
            const ScopedBridgeMode mode(world.stack, BridgeMode::InstanceParameters);
            const ScopedParameterBinding binding(world.stack, "inner");
            world.stack.referenceVariable("level");
        }
        // The name is the prefix "__inpnumeric__bridge__" followed by the whole name of the outer
        // bridge, "__inpvalue__bridge__x". It therefore differs from the forwarded "__up^" input,
        // although both lead back to the same x.
        const ParamInputStruct* numeric = inputNamed(*innerSub, "__inpnumeric__bridge____inpvalue__bridge__x");
        ASSERT_NE(numeric, nullptr);
        // The order shows when they were added: the forwarded input at the scope's construction,
        // the numeric one at the reference to "level".
        ASSERT_EQ(innerInstance.inputs.size(), 2u);
        EXPECT_STREQ(innerInstance.inputs[0].identifier, "__inpvalue__bridge__x__up^");
        EXPECT_STREQ(innerInstance.inputs[1].identifier, "__inpnumeric__bridge____inpvalue__bridge__x");
        EXPECT_EQ(innerInstance.inputs[1].sourceUid, 1000003u) << "fed from the outer bridge node";
        EXPECT_EQ(innerInstance.inputs[1].sourceOutputUid, 0u);
        // Every node bound below receives the forwarded bridge.
        CompNodeStruct below(nullptr);
        {
            const ScopedNodeBinding binding(world.stack, &below);
        }
        // The inner graph has two bridges by now, but this node refers to no variable. It gets the
        // forwarded one alone; the numeric one would need a reference to "inner".
        ASSERT_EQ(below.inputs.size(), 1u);
        EXPECT_STREQ(below.inputs[0].identifier, "#__inpvalue__bridge__x__up^");
        EXPECT_EQ(world.stack.currentScope(), &inner);
    }
    EXPECT_EQ(world.stack.currentScope(), &outer);
    {
        // While this guard lives the stack acts as if it had no scope, and at its end the outer
        // scope is current again without being rebuilt.
        const ScopedBridgeSuspension suspended(world.stack);
        EXPECT_EQ(world.stack.currentScope(), nullptr);
        world.stack.referenceVariable("#x"); // harmless without a scope
    }
    EXPECT_EQ(world.stack.currentScope(), &outer);
}

TEST(InputBridges, RegisteredInputsKeepTheFirstEntry)
{
    BridgeWorld world;
    InputBridgeScope scope(world.stack, *world.instance);
    ParamInputStruct first;
    first.uid = 77;
    first.identifier = "rebuilt";
    // The copy keeps the identifier "rebuilt" and changes the uid, so the two inputs collide by
    // name but not by uid.
    ParamInputStruct second = first;
    second.uid = 78;
    world.stack.registerBridgeInput(first);
    world.stack.registerBridgeInput(second);
    ASSERT_EQ(scope.entries().size(), 1u);
    // Entries go by identifier: 77 came first and stays, and 78 does not replace it.
    EXPECT_EQ(scope.entries().begin()->second.node->uid, 77u);
    ASSERT_NE(scope.uses("rebuilt"), nullptr);
    EXPECT_EQ(scope.uses("rebuilt")->size(), 1u);
    EXPECT_EQ(world.sub->inputNodes.size(), 2u) << "the repeated input still got its node";
}

// ---------------------------------------------------------------- instancing
// and flattening

using Fixtures::OpenPackage;
using Fixtures::readFixture;
using Fixtures::readPackage;

const Content::Graph* contentGraph(const OpenPackage& open, const char* identifier)
{
    // Searches the package's direct content and passes over what is not a graph; the first match
    // wins. The result points into the package, so the OpenPackage has to outlive it.
    for (auto* child : open.package->content)
        if (auto* graph = dynamic_cast<const Content::Graph*>(child))
            if (graph->identifier.value() == identifier)
                return graph;
    return nullptr;
}

Content::CompNode* contentNode(const Content::Graph& graph, std::uint32_t uid)
{
    // A uid identifies a node within one graph only: the fixture has a node 3 both in "tint" and
    // in "outer_flat". The caller must therefore pick the right graph first.
    for (std::size_t index = 0; index < graph.compNodes.size(); ++index)
        if (graph.compNodes.itemAt(index)->uid.value() == uid)
            return graph.compNodes.itemAt(index);
    return nullptr;
}

// Holds a front end with the diagnostics and the cache it works on. Members are destroyed in
// reverse order, so the front end goes before the Errors it was given by reference and the cache
// it was given by pointer; keep them declared in this order.
struct InstancingTest : ::testing::Test
{
    Core::ObjectPathCache cache;
    std::unique_ptr<Errors> errors = std::make_unique<Errors>();
    std::unique_ptr<Frontend> frontend = std::make_unique<Frontend>(*errors, 0x40, &cache);
    QSharedPointer<VornikTest::LogRecorder> log = QSharedPointer<VornikTest::LogRecorder>::create();
    // Keeps the recorder installed as a log delegate for the length of one test.
    Core::Log::ScopedPushLogDelegate logGuard{log};

    QStringList messagesOfLevel(int level) const
    {
        QStringList result;
        // Matches the level exactly. In these tests level 2 comes with a refused load and level 1
        // with a graph that loaded all the same.
        for (const auto& error : errors->errors())
            if (error.level == level)
                result.append(error.message);
        return result;
    }
    // A new front end with new diagnostics over the same cache.
    void restart()
    {
        // The old front end refers to the old Errors, so it has to go before they are replaced.
        // The cache is left as it is, which lets records pass from one front end to the next.
        frontend.reset();
        errors = std::make_unique<Errors>();
        frontend = std::make_unique<Frontend>(*errors, 0x40, &cache);
    }
    bool loadGraph(const OpenPackage& open, const char* identifier)
    {
        const Content::Graph* graph = contentGraph(open, identifier);
        // The steps run from left to right and stop at the first failure: an unknown identifier
        // gives false without a load, and finishLoading runs only on a graph that was loaded.
        return graph && frontend->loadGraphStruct(open.package, *graph, false) && frontend->finishLoading(open.package);
    }
    static CompNodeStruct* node(const GraphStruct& graph, std::uint32_t uid)
    {
        // Goes by the uid map and not by the list of nodes. It therefore finds bridge nodes too,
        // but not a node that was left out of the map.
        const auto found = graph.nodeByUid.find(uid);
        return found == graph.nodeByUid.end() ? nullptr : found->second;
    }
};

TEST_F(InstancingTest, InstanceIsFlattenedIntoItsParent)
{
    const auto open = readFixture("instances.qlm");
    ASSERT_TRUE(loadGraph(open, "outer")) << messagesOfLevel(2).join('|').toStdString();
    EXPECT_TRUE(errors->errors().empty());
    // The graph that was asked for stands first in the list; the subgraph is reached through the
    // instance and not by position.
    const GraphStruct& outer = *frontend->graphs().front();
    CompNodeStruct* instance = node(outer, 2);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->instancedGraph);
    const GraphStruct& sub = *instance->instancedGraph;
    EXPECT_EQ(sub.instanceParent->node, instance);
    EXPECT_EQ(outer.childGraphs.size(), 1u);
    ASSERT_NE(instance->findParameter("amount"), nullptr) << "a value input of the subgraph is a parameter";

    // Copies keep their free uids and stand in the parent; input bridges are not
    // copied.
    CompNodeStruct* levels = node(outer, 3);
    CompNodeStruct* blend = node(outer, 4);
    CompNodeStruct* last = node(outer, 6);
    ASSERT_TRUE(levels && blend && last);
    EXPECT_EQ(levels->graph, &sub) << "a copy names the graph it was loaded in";
    EXPECT_EQ(node(sub, 3)->replacedBy, levels);
    // Uid 1 occurs in both graphs: in outer it is the node that feeds the instance, in the
    // subgraph it is an input bridge. Being a bridge, it has no copy to point to.
    EXPECT_EQ(node(sub, 1)->replacedBy, nullptr);
    // 21 is the uid the instance gives its output, and last is the copy of the subgraph node that
    // produces it. Readers of the instance are led to the copy through this map.
    EXPECT_EQ(instance->outputSources.at(21), last);

    // The connected input reads the parent's node, the grey input its default
    // through a uniform node, and the black transparent input nothing.
    ASSERT_EQ(levels->inputs.size(), 1u);
    EXPECT_EQ(levels->inputs[0].source, node(outer, 1));
    // The two links end in different places: inputs are already aimed at the real source, while
    // the primary connection stops at the bridge. It takes one more step, through the bridge's own
    // primary connection, to arrive at the parent's node.
    EXPECT_EQ(levels->primaryConnection.source, node(sub, 1)) << "the primary input comes through the bridge";
    EXPECT_EQ(node(sub, 1)->primaryConnection.source, node(outer, 1));
    ASSERT_EQ(blend->inputs.size(), 3u);
    const CompNodeStruct* uniform = blend->inputs[2].source;
    ASSERT_NE(uniform, nullptr);
    EXPECT_EQ(uniform->type, 2u);
    EXPECT_EQ(uniform->graph, &sub);
    // The grey default 0.25 is spread over three channels with alpha 1. boost::get throws if the
    // parameter holds another type, so the type is checked along with the numbers.
    EXPECT_EQ((boost::get<Data::Vec<float, 4>>(uniform->findParameter("outputcolor")->value)),
        (Data::Vec<float, 4>{{0.25f, 0.25f, 0.25f, 1.0f}}));
    EXPECT_EQ(outer.nodeByUid.count(uniform->uid), 0u) << "the uniform node is not entered in the map";
    ASSERT_EQ(last->inputs.size(), 2u) << "the glow input (grey 0) is dropped";
    EXPECT_EQ(last->inputs[0].source, blend);
    EXPECT_EQ(last->inputs[1].source, node(outer, 1));
    // The output bridge of the parent reads the copy through the instance.
    EXPECT_EQ(outer.outputNodes.front().node->inputs.front().source, last);
}

TEST_F(InstancingTest, EachInstanceGetsItsOwnSubgraphAndOutputsFromInputsArePassedThrough)
{
    // Graph "two" instances "pass" twice; "pass" wires its input straight to its output.
    const QString pass = QStringLiteral(
        "<graph><identifier v=\"pass\"/><uid v=\"1\"/><paraminputs><paraminput><identifier v=\"in\"/>"
        "<uid v=\"500\"/><isConnectable v=\"1\"/><type v=\"1\"/><defaultValue><constantValueFloat4 v=\"0 0 0 1\"/>"
        "</defaultValue><defaultWidget><name v=\"\"/><options/></defaultWidget></paraminput></paraminputs>"
        "<graphOutputs><graphoutput><identifier v=\"out\"/><uid v=\"600\"/></graphoutput></graphOutputs>"
        "<compNodes><compNode><uid v=\"1\"/><compImplementation><compInputBridge><entry v=\"500\"/><parameters/>"
        "</compInputBridge></compImplementation></compNode><compNode><uid v=\"9\"/><connections><connection>"
        "<identifier v=\"inputNodeOutput\"/><connRef v=\"1\"/></connection></connections><compImplementation>"
        "<compOutputBridge><output v=\"600\"/></compOutputBridge></compImplementation></compNode></compNodes>"
        "<baseParameters/><root><rootOutputs/></root></graph>");
    // The output uid is uid * 10 + 1, so instance 1 serves output 11 and instance 2 output 21.
    // outputSources is keyed by these numbers.
    const auto instanceXml = [](int uid, const char* bridging) {
        return QStringLiteral("<compNode><uid v=\"%1\"/><compImplementation><compInstance><path v=\"pkg:///pass\"/>"
                              "<parameters/><outputBridgings><outputBridging><uid v=\"%2\"/><identifier v=\"%3\"/>"
                              "</outputBridging></outputBridgings></compInstance></compImplementation></compNode>")
            .arg(uid)
            .arg(uid * 10 + 1)
            .arg(QLatin1String(bridging));
    };
    // The two-argument form of arg fills both markers in one pass, so inserted XML is not searched
    // for markers again.
    const QString two = QStringLiteral("<graph><identifier v=\"two\"/><uid v=\"2\"/><paraminputs/><graphOutputs/>"
                                       "<compNodes>%1%2</compNodes><baseParameters/><root><rootOutputs/></root></graph>")
                            .arg(instanceXml(1, "out"), instanceXml(2, "nothere"));
    const auto open = readPackage(QStringLiteral("<package><identifier v=\"p\"/><formatVersion v=\"1.1.0.202501\"/>"
                                                 "<fileUID v=\"{p}\"/><versionUID v=\"1\"/><dependencies/><content>")
        + pass + two + QStringLiteral("</content></package>"));
    ASSERT_TRUE(loadGraph(open, "two"));
    const GraphStruct& graph = *frontend->graphs().front();
    const CompNodeStruct* first = node(graph, 1);
    const CompNodeStruct* second = node(graph, 2);
    ASSERT_TRUE(first->instancedGraph && second->instancedGraph);
    // A subgraph carries state of its one instance, such as instanceParent and the replacedBy
    // links of its nodes, so two instances of the same graph cannot share it.
    EXPECT_NE(first->instancedGraph, second->instancedGraph);
    // The output fed by the input is served by a copied passthrough ("warp" of
    // intensity 0).
    ASSERT_EQ(first->outputSources.size(), 1u);
    const CompNodeStruct* served = first->outputSources.at(11);
    ASSERT_NE(served, nullptr);
    // The output's direct source in the subgraph is an input bridge, and bridges are not copied
    // into the parent. A real node has to take its place, and unlike a uniform node it is entered
    // in the parent's map.
    EXPECT_NE(served->kind, std::uint32_t(CompNodeStruct::InputBridge));
    EXPECT_EQ(graph.nodeByUid.at(served->uid), served);
    // The second instance names an output the subgraph lacks.
    EXPECT_TRUE(second->outputSources.empty());
    // loadGraph succeeded above, so an unknown output name costs no more than a level 1 message
    // and an output without a source. U+2028 is the Unicode line separator; it divides the fields
    // inside one message.
    EXPECT_EQ(messagesOfLevel(1),
        QStringList{QStringLiteral("Can't find subgraph output:\u2028   Output identifier: nothere\u2028   Subgraph Url: "
                                   "pkg:///pass\u2028   From Graph: pkg:///two")});
}

TEST_F(InstancingTest, UnconnectedInputsReadTheirDefaultsOrNothing)
{
    struct Case
    {
        unsigned int type;
        const char* defaultValue;
        std::optional<Data::Vec<float, 4>> colour; // none: the connections are dropped
    };
    // A default that is zero in all its channels feeds nothing. Opaque black is kept, because its
    // alpha of 1 makes it differ from that. Grey 0.5 becomes 0.5, 0.5, 0.5 with alpha 1. The last
    // case is a plain number of type 256: it is not zero, yet it gets no uniform node, as it is no
    // image input.
    const Case cases[] = {
        {1, "<constantValueFloat4 v=\"0 0 0 0\"/>", std::nullopt},
        {1, "<constantValueFloat4 v=\"0 0 0 1\"/>", Data::Vec<float, 4>{{0, 0, 0, 1}}},
        {2, "<constantValueFloat1 v=\"0\"/>", std::nullopt},
        {2, "<constantValueFloat1 v=\"0.5\"/>", Data::Vec<float, 4>{{0.5f, 0.5f, 0.5f, 1}}},
        {256, "<constantValueFloat1 v=\"0.5\"/>", std::nullopt},
    };
    // Both readers take "input1" from node 1, the input bridge, and so compete for the same
    // default. That allows the check below that they do not share a uniform node.
    const auto readerXml = [](int uid) {
        return QStringLiteral("<compNode><uid v=\"%1\"/><connections><connection><identifier v=\"input1\"/><connRef "
                              "v=\"1\"/></connection></connections><compOutputs><compOutput><uid v=\"%1\"/><comptype "
                              "v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter><filter v=\"levels\"/>"
                              "<parameters/></compFilter></compImplementation></compNode>")
            .arg(uid);
    };
    for (const Case& c : cases) {
        // arg fills the lowest numbered markers first: the type goes to %1, then one call puts the
        // default value in %2 and the two readers in %3 and %4.
        const QString sub =
            QStringLiteral("<graph><identifier v=\"s\"/><uid v=\"1\"/><paraminputs><paraminput><identifier v=\"in\"/>"
                           "<uid v=\"500\"/><isConnectable v=\"1\"/><type v=\"%1\"/><defaultValue>%2</defaultValue>"
                           "<defaultWidget><name v=\"\"/><options/></defaultWidget></paraminput></paraminputs>"
                           "<graphOutputs><graphoutput><identifier v=\"out\"/><uid v=\"600\"/></graphoutput>"
                           "</graphOutputs><compNodes><compNode><uid v=\"1\"/><compImplementation><compInputBridge>"
                           "<entry v=\"500\"/><parameters/></compInputBridge></compImplementation></compNode>%3%4"
                           "</compNodes><baseParameters/><root><rootOutputs/></root></graph>")
                .arg(c.type)
                .arg(QLatin1String(c.defaultValue), readerXml(2), readerXml(3));
        // The instance has uid 7, which leaves 2 and 3 free in the parent. The readers keep these
        // uids when they are copied, so they can be looked up by them.
        const QString top = QStringLiteral(
            "<graph><identifier v=\"top\"/><uid v=\"2\"/><paraminputs/><graphOutputs/><compNodes><compNode><uid "
            "v=\"7\"/><compImplementation><compInstance><path v=\"pkg:///s\"/><parameters/><outputBridgings>"
            "<outputBridging><uid v=\"71\"/><identifier v=\"out\"/></outputBridging></outputBridgings></compInstance>"
            "</compImplementation></compNode></compNodes><baseParameters/><root><rootOutputs/></root></graph>");
        const auto open = readPackage(QStringLiteral("<package><identifier v=\"p\"/><formatVersion v=\"1.1.0.202501\"/>"
                                                     "<fileUID v=\"{p}\"/><versionUID v=\"1\"/><dependencies/><content>")
            + sub + top + QStringLiteral("</content></package>"));
        // Without a new front end the graphs of the preceding case would still be listed, and
        // front() would return one of them.
        restart();
        ASSERT_TRUE(loadGraph(open, "top")) << c.defaultValue;
        const GraphStruct& graph = *frontend->graphs().front();
        const CompNodeStruct* first = node(graph, 2);
        const CompNodeStruct* second = node(graph, 3);
        ASSERT_TRUE(first && second) << c.defaultValue;
        // The readers themselves are copied even when they lose their connection, so an empty
        // input list is expected and not a missing node.
        if (!c.colour) {
            EXPECT_TRUE(first->inputs.empty() && second->inputs.empty()) << c.type << ' ' << c.defaultValue;
            continue;
        }
        ASSERT_EQ(first->inputs.size(), 1u) << c.defaultValue;
        ASSERT_EQ(second->inputs.size(), 1u) << c.defaultValue;
        const CompNodeStruct* uniformA = first->inputs[0].source;
        const CompNodeStruct* uniformB = second->inputs[0].source;
        ASSERT_TRUE(uniformA && uniformB) << c.defaultValue;
        EXPECT_NE(uniformA, uniformB) << "each reader gets a uniform node of its own";
        EXPECT_NE(uniformA->uid, uniformB->uid);
        // The uniform node takes the type of the input, 1 or 2, although its colour is held as
        // four floats in both cases.
        EXPECT_EQ(uniformA->type, c.type) << c.defaultValue;
        EXPECT_EQ((boost::get<Data::Vec<float, 4>>(uniformA->findParameter("outputcolor")->value)), *c.colour)
            << c.defaultValue;
        EXPECT_EQ(first->primaryConnection.source, uniformA) << "the primary input is the uniform node";
    }
}

TEST_F(InstancingTest, RecursiveAndMissingInstancesAreRefused)
{
    struct Case
    {
        const char* graph;
        QString message;
    };
    const auto open = readFixture("hostile/instances.qlm");
    const Case cases[] = {
        {"self",
            QStringLiteral("Detected a graph containing an instance of itself:\u2028   Graph url: "
                           "pkg:///self\u2028   Instance node uid: 2")},
        {"ping",
            QStringLiteral("Detected a graph containing an instance of itself:\u2028   Graph url: "
                           "pkg:///ping\u2028   Instance node uid: 2")},
    };
    for (const Case& c : cases) {
        restart();
        EXPECT_FALSE(loadGraph(open, c.graph)) << c.graph;
        // Comparing whole lists demands a single message: the refusal is reported where it is
        // found and not again while the load is given up.
        EXPECT_EQ(messagesOfLevel(2), QStringList{c.message}) << c.graph;
    }

    // A chain of 70 graphs, each instancing the next: refused below 64 levels.
    QString graphs;
    // The graphs are g0 to g69, so the instance in g69 names a g70 that does not exist. Loading
    // from g0 is refused before it gets there; the last check of this test starts at g69 to reach
    // it.
    for (int level = 0; level < 70; ++level)
        graphs += QStringLiteral("<graph><identifier v=\"g%1\"/><uid v=\"%1\"/><paraminputs/><graphOutputs/><compNodes>"
                                 "<compNode><uid v=\"1\"/><compImplementation><compInstance><path v=\"pkg:///g%2\"/>"
                                 "<parameters/><outputBridgings/></compInstance></compImplementation></compNode>"
                                 "</compNodes><baseParameters/><root><rootOutputs/></root></graph>")
                      .arg(level)
                      .arg(level + 1);
    const auto chain = readPackage(QStringLiteral("<package><identifier v=\"p\"/><formatVersion v=\"1.1.0.202501\"/>"
                                                  "<fileUID v=\"{p}\"/><versionUID v=\"1\"/><dependencies/><content>")
        + graphs + QStringLiteral("</content></package>"));
    restart();
    EXPECT_FALSE(loadGraph(chain, "g0"));
    // From g0 to g64 there are 64 steps. The node named here is the one in g64 that would take the
    // 65th.
    EXPECT_EQ(messagesOfLevel(2),
        QStringList{QStringLiteral("Graph instances nested deeper than 64 levels:\u2028   Graph url: "
                                   "pkg:///g64\u2028   Instance node uid: 1")});

    // Sixteen instances of the next graph per graph, five levels deep: stopped at 65536.
    QString fanOut;
    // f0 to f4 hold sixteen instances each and f5, the leaf, holds none. Fully expanded that is 16
    // + 256 + 4096 + 65536 + 1048576 instances. The depth of 5 is far from the limit of 64, so the
    // refusal can only come from the count.
    for (int level = 0; level < 6; ++level) {
        QString nodes;
        for (int uid = 1; level < 5 && uid <= 16; ++uid)
            nodes += QStringLiteral("<compNode><uid v=\"%1\"/><compImplementation><compInstance><path v=\"pkg:///f%2\"/>"
                                    "<parameters/><outputBridgings/></compInstance></compImplementation></compNode>")
                         .arg(uid)
                         .arg(level + 1);
        fanOut += QStringLiteral("<graph><identifier v=\"f%1\"/><uid v=\"%1\"/><paraminputs/><graphOutputs/><compNodes>%2"
                                 "</compNodes><baseParameters/><root><rootOutputs/></root></graph>")
                      .arg(level)
                      .arg(nodes);
    }
    const auto wide = readPackage(QStringLiteral("<package><identifier v=\"p\"/><formatVersion v=\"1.1.0.202501\"/>"
                                                 "<fileUID v=\"{p}\"/><versionUID v=\"1\"/><dependencies/><content>")
        + fanOut + QStringLiteral("</content></package>"));
    restart();
    EXPECT_FALSE(loadGraph(wide, "f0"));
    // front() below needs a list that is not empty, so this check has to end the test if it fails.
    // Only the start of the message is compared, which leaves out the place where the count ran
    // over.
    ASSERT_FALSE(messagesOfLevel(2).isEmpty());
    EXPECT_TRUE(messagesOfLevel(2).front().startsWith(QStringLiteral("More than 65536 graph instances:")));

    // The chain's last graph instances one that does not exist: the line lists the first 20 of
    // the package's graphs, of which the path is likely a slip.
    restart();
    EXPECT_FALSE(loadGraph(chain, "g69"));
    QStringList listed;
    // The package has 70 graphs and 20 are named, g0 to g19 in package order, which leaves the 50
    // of the closing words.
    for (int i = 0; i < 20; ++i)
        listed << QStringLiteral("'pkg:///g%1'").arg(i);
    EXPECT_EQ(messagesOfLevel(2),
              QStringList{QStringLiteral("Can't find subgraph:\u2028   Subgraph Url: pkg:///g70\u2028"
                                         "   From Graph: pkg:///g69\u2028   Graphs of its package: ") +
                          listed.join(QStringLiteral(", ")) + QStringLiteral(" and 50 more")});
}

// ---------------------------------------------------------------- records of
// earlier cooks

InheritedValueMapPtr recordOf(int width, bool stale = false)
{
    // The width has no meaning of its own; it only fills the record with a value that a cook could
    // have left.
    auto record = std::make_shared<InheritedValueMap>();
    (*record)["outputsize"].value = Data::Vec<int, 2>{{width, width}};
    // A stale record differs from a fresh one by a program flagged Volatile on "randomseed", with
    // "outputsize" unchanged. The program is an optional and must be created before its flags can
    // be set.
    if (stale) {
        (*record)["randomseed"].program.emplace();
        (*record)["randomseed"].program->flags |= DynamicProgram::Volatile;
    }
    return record;
}

TEST_F(InstancingTest, NodeRecordsOfEarlierCooksAreReusedUnlessStale)
{
    const auto open = readFixture("instances.qlm");
    Content::CompNode* levels = contentNode(*contentGraph(open, "outer_flat"), 3);
    CompNodeStruct bound(nullptr);
    // The content gives the node its place in the package, and from that comes the path under
    // which the cache is searched. A node without content can only count as cached through a
    // record it already holds.
    bound.content.emplace(levels);
    CompNodeStruct unbound(nullptr);

    EXPECT_FALSE(frontend->isOutputCached(unbound, 0));
    EXPECT_FALSE(frontend->isOutputCached(bound, 0)) << "nothing cached yet";
    cache.insert(Data::NodeInstancePath(levels), recordOf(7, true));
    EXPECT_FALSE(frontend->isOutputCached(bound, 0)) << "a stale record is never taken";
    // The refusal must leave the node untouched, since a record in hand is taken as proof on its
    // own, as the unbound node shows further down.
    EXPECT_FALSE(bound.cachedValues);
    const auto fresh = recordOf(7);
    // Stored under the same path, the fresh record takes the place of the stale one, so the next
    // lookup sees this one alone.
    cache.insert(Data::NodeInstancePath(levels), fresh);
    EXPECT_TRUE(frontend->isOutputCached(bound, 0));
    EXPECT_EQ(bound.cachedValues, fresh) << "the node takes the record";
    unbound.cachedValues = fresh;
    EXPECT_TRUE(frontend->isOutputCached(unbound, 0)) << "a record in hand counts without content";
    // Output 0 asks for the node's own record, and any other number for an output of an instance.
    // The latter is looked up by path, so the record in hand is no help.
    EXPECT_FALSE(frontend->isOutputCached(unbound, 31)) << "never for an output of an unbound node";
    EXPECT_FALSE(frontend->isOutputCached(bound, 31)) << "no instance outputs are recorded for it";
}

TEST_F(InstancingTest, InstanceOutputsOfEarlierCooksServeLaterCooksUntilStale)
{
    const auto open = readFixture("instances.qlm");
    const Content::Graph& outer = *contentGraph(open, "outer");
    Content::CompNode* instanceContent = contentNode(outer, 2);
    const Content::Graph& tint = *contentGraph(open, "tint");
    // The request asks for output 21 of the instance and carries the request number 5, which has
    // to turn up again on whichever node ends up serving it.
    const RequestedOutput request{Data::NodeInstancePath(instanceContent), 21, 5};

    // First cook: the instance's subgraph loads; its output's producer is
    // recorded.
    ASSERT_TRUE(frontend->loadNodeOutput(open.package, request));
    ASSERT_TRUE(frontend->finishLoading(open.package));
    // The entry is filed under the path of the instance and names its outputs, while the producer
    // inside has a path of its own: node 6 of "tint", reached through this one instance.
    const auto* sources = cache.findOutputSources({instanceContent});
    ASSERT_NE(sources, nullptr);
    ASSERT_EQ(sources->size(), 1u);
    EXPECT_EQ(sources->front().outputUid, 21);
    EXPECT_EQ(sources->front().type, 1);
    EXPECT_EQ(sources->front().producer.node.get(), contentNode(tint, 6));
    ASSERT_EQ(sources->front().producer.instancePath.size(), 1u);
    EXPECT_EQ(sources->front().producer.instancePath.front().get(), instanceContent);
    const GraphStruct& first = *frontend->graphs().front();
    const CompNodeStruct& firstInstance = *first.nodeByUid.at(2);
    ASSERT_TRUE(firstInstance.instancedGraph);
    // The request was made to the instance but is found on the copy that produces output 21, so
    // the number 5 travels to the node that will be cooked.
    EXPECT_EQ(firstInstance.outputSources.at(21)->outputRequests.size(), 1u);
    EXPECT_EQ(firstInstance.outputSources.at(21)->outputRequests.front().requestId, 5);

    // The cook passes store the producer's record; a second cook is served from
    // it.
    const auto record = recordOf(7);
    cache.insert(sources->front().producer, record);
    // The fresh record has to come first: the stale one is stored under the same path and replaces
    // it for the second round.
    for (const bool stale : {false, true}) {
        if (stale)
            cache.insert(sources->front().producer, recordOf(7, true));
        // A separate front end over the same cache plays the later cook. The fixture's own is not
        // restarted, so the graph loaded in the first part stays valid.
        Errors again;
        Frontend second(again, 0x40, &cache);
        ASSERT_TRUE(second.loadNodeOutput(open.package, request));
        ASSERT_TRUE(second.finishLoading(open.package));
        const GraphStruct& graph = *second.graphs().front();
        const CompNodeStruct& instance = *graph.nodeByUid.at(2);
        const CompNodeStruct* served = graph.outputNodes.back().node->inputs.front().source;
        ASSERT_NE(served, nullptr) << stale;
        if (stale) {
            EXPECT_TRUE(instance.instancedGraph) << "a stale record makes the subgraph load again";
            EXPECT_EQ(served->graph, instance.instancedGraph.get());
            continue;
        }
        EXPECT_FALSE(instance.instancedGraph);
        EXPECT_TRUE(instance.inputs.empty()) << "the instance's own inputs are dropped";
        EXPECT_EQ(served->cachedValues, record);
        EXPECT_EQ(served->type, 1u);
        EXPECT_EQ(served->filter->typeId, int(QLMData::Desc::TRANSFORMATION));
        ASSERT_EQ(served->outputRequests.size(), 1u);
        EXPECT_EQ(served->outputRequests.front().outputUid, 0u);
        EXPECT_EQ(served->outputRequests.front().requestId, 5);
        EXPECT_EQ(graph.nodeByUid.at(served->uid), served);
        // Node 1 is the one that feeds the instance. Once the instance has lost its inputs, no
        // path leads from the output to it, so it goes unmarked.
        EXPECT_FALSE(graph.nodeByUid.at(1)->hasFlag(NeededMark)) << "nothing upstream of the instance is needed";
    }
}

TEST_F(InstancingTest, OutputUidPathsRunThroughTheInstancesInnermostFirst)
{
    const auto open = readFixture("instances.qlm");
    Content::CompNode* instanceContent = contentNode(*contentGraph(open, "outer"), 2);
    Content::CompNode* levelsContent = contentNode(*contentGraph(open, "tint"), 3);
    OutList outputs;
    outputs.addNode(Data::NodeInstancePath(instanceContent), true); // request 1: the instance's output
    // The same content node could be reached through several instances; the list of boxes says
    // which one is meant. Here it holds the single instance in "outer".
    outputs.addNode(Data::NodeInstancePath(levelsContent, {Data::NodeInstancePath::Box(instanceContent)}),
        true); // request 2: the levels node inside
    CookContext context(3 | CookContext::OptionDeterministic, QLMDataControl::DataDescAccessor::instance(), {});
    // An empty cache keeps records of other cooks out, so the subgraph has to be loaded and its
    // nodes copied, which is what gives the paths their second element.
    GraphCooker cooker(context, Core::ObjectPathCache());
    ASSERT_TRUE(cooker.loadGraph(outputs, {}));
    ASSERT_TRUE(cooker.cook());
    std::vector<std::vector<std::uint32_t>> paths;
    cooker.getOutputUidPaths(paths);
    std::vector<std::vector<std::uint32_t>> throughInstance;
    // A path of one element belongs to a node that came through no instance. These are left out,
    // as they say nothing about the order of elements.
    for (const auto& path : paths)
        if (path.size() > 1)
            throughInstance.push_back(path);
    // Every copied node names its own request (0: none), then the instance's.
    ASSERT_FALSE(throughInstance.empty());
    for (const auto& path : throughInstance) {
        // One instance lies around the copied nodes, hence two elements: the node's own request,
        // then the instance's 1. The levels node was asked for as request 2 and gives {2, 1}; a
        // copy that nobody asked for gives {0, 1}.
        ASSERT_EQ(path.size(), 2u);
        EXPECT_EQ(path[1], 1u);
    }
    EXPECT_NE(std::find(throughInstance.begin(), throughInstance.end(), std::vector<std::uint32_t>{2, 1}),
        throughInstance.end());
    // Two requests were made and two outputs come back: the copied nodes without a request of
    // their own add none.
    EXPECT_EQ(cooker.getOutputUids().size(), 2u);
}

} // namespace
