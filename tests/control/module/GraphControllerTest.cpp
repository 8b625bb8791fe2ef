/*
 * Exercises the controllers that mirror an MDL graph: a test loads a package or builds the chain
 * of nodes 10, 20 and 30, changes the content directly or through a controller, and compares the
 * stored content with the node controllers and their links. Edits are recorded as undo steps,
 * which takeSteps hands over and clears, so a test drains them before it looks at the step of its
 * next edit. Undoing and redoing those steps must bring the controllers along with the content.
 * Steps that build on each other are undone last first.
 */
#include "ModuleControlTestSupport.h"

#include "data/modification/ModificationContext.h"
#include "control/module/ModuleAnnotationListController.h"
#include "control/module/ModuleParametersController.h"
#include "control/module/ModuleRangedValueController.h"
#include "control/module/OperandValues.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <functional>

using namespace Dyx::ModuleDataControl;
using namespace Dyx::MDLData::Content;
using namespace ModuleControlTest;
using Zelk::Data::ModificationContext;

namespace {

using Uids = std::vector<unsigned int>;
using Names = std::vector<std::string>;

class GraphControllerTest : public ModuleControlFixture
{
protected:
    // One call gives one undo step, however many changes the callback makes. The callback is
    // captured by reference and the tests read the result right after the call, so they count on
    // modify having run it before returning.
    void edit(const std::function<void(ModificationContext&)>& change)
    {
        Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
            [&change](ModificationContext& context) {
                change(context);
                return true;
            },
            QStringLiteral("test edit"), QString());
    }

    // Gives the source uids as the controller mirrors them, in connection order. Duplicates stay,
    // and so do uids that no node has, such as 99 in the damaged graph, which sets this apart from
    // linkedSources.
    static std::vector<int> sources(ModuleNodeController* node)
    {
        return std::vector<int>(node->getConnectionSources().begin(), node->getConnectionSources().end());
    }
    // The uids of the nodes whose outputs feed the node's input connector, through live links.
    static Uids linkedSources(ModuleNodeController* node, const std::string& input)
    {
        // A missing connector and a connector without links both give an empty list. Where the
        // difference matters, a test also checks the connector identifiers.
        Uids result;
        if (auto* connector = node->getInputConnectorByIdentifier(input))
            for (auto* linked : connector->getLinkedConnectors())
                result.push_back(linked->getOwner()->getUid());
        return result;
    }
    // Gives the uids in the order of the stored node list, as the reference for the order of the
    // controllers. The cast relies on the list holding nothing but MDLGraphNode objects.
    static Uids uidsOf(const MDLGraph& graph)
    {
        Uids result;
        for (auto* node : graph.nodes)
            result.push_back(static_cast<MDLGraphNode*>(node)->uid.value());
        return result;
    }
    static QStringList stepNames(const std::vector<Step>& steps)
    {
        QStringList result;
        for (const Step& step : steps)
            result.append(step.name);
        return result;
    }
};

TEST_F(GraphControllerTest, OneNodeControllerPerNodeWithConnectorsFromThePluginDescriptions)
{
    ASSERT_TRUE(load(QStringLiteral("kinds.qlm")));
    ModuleGraphController* graph = controller("all_kinds");
    ASSERT_NE(graph, nullptr);
    // The local variable hides the fixture's graph method, hence the explicit this. The static
    // lookup must give the very controller that the fixture found, not a second one for the same
    // graph.
    EXPECT_EQ(ModuleGraphController::sGetController(ModuleGraphController::GraphBox(this->graph("all_kinds"))), graph);
    EXPECT_EQ(nodeUids(*graph), (Uids{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(graph->isNotifyingNodesManager());

    // Described nodes: a connector per visible input (hidden "handle" gets none) and output.
    ModuleNodeController* glossyNode = nodeController(graph, 4);
    EXPECT_EQ(outputIdentifiers(*glossyNode), (Names{"output"}));
    EXPECT_EQ(glossyNode->getOutputConnectors().front()->getOutputUid(), 1u);
    EXPECT_EQ(inputIdentifiers(*glossyNode), (Names{"roughness", "tint", "weight"}));
    // The first synchronisation drops the input without an operand.
    glossy->inputsChanged.emitSignal();
    EXPECT_EQ(inputIdentifiers(*glossyNode), (Names{"roughness", "tint"}));
    EXPECT_EQ(glossyNode->getIdentifier(), QStringLiteral("simple_glossy_bsdf"));
    EXPECT_EQ(glossyNode->getLabel(), QStringLiteral("Glossy"));
    EXPECT_EQ(glossyNode->getInputTypeDescriptor("tint").name, "ColorRGB");
    // Unknown names give a fallback descriptor instead of failing, and the two directions differ:
    // an empty name for an input, "*" for an output.
    EXPECT_EQ(glossyNode->getInputTypeDescriptor("nothing").name, "");
    EXPECT_EQ(glossyNode->getOutputTypeDescriptor("nothing").name, "*");
    // Starts as true so that the false below can only come from the call. The return value says
    // whether the parameter is known, the flag whether it is shown: "handle" is known but hidden,
    // "nothing" is not known at all.
    bool visible = true;
    EXPECT_TRUE(glossyNode->isParameterVisible("handle", visible));
    EXPECT_FALSE(visible);
    EXPECT_FALSE(glossyNode->isParameterVisible("nothing", visible));
    // The property a parameter stands for, found through the node's controller.
    EXPECT_EQ(glossyNode->getParameterController("tint")->getPropertyDesc(), glossy->inputs.get("tint"));

    // Undescribed kinds (constants, selector, QLM graph instances, dot): no connectors.
    for (unsigned int uid : {1u, 2u, 3u, 5u, 6u, 8u}) {
        EXPECT_TRUE(nodeController(graph, uid)->getInputConnectors().isEmpty()) << uid;
        EXPECT_TRUE(nodeController(graph, uid)->getOutputConnectors().isEmpty()) << uid;
    }
    // The MDL-graph instance takes the referenced graph's description; the graph describes no
    // "tint" (its input is an undescribed constant), so the linked operand is a ghost input.
    EXPECT_EQ(nodeController(graph, 7)->getPluginDescIdentifier(), "pkg:///library/layers/base_layer");
    EXPECT_EQ(inputIdentifiers(*nodeController(graph, 7)), (Names{"tint"}));
    EXPECT_TRUE(nodeController(graph, 7)->getOutputConnectors().isEmpty());
    // Having no connectors does not mean having no parameters: node 3 has one parameter, node 5
    // has none.
    EXPECT_EQ(nodeController(graph, 3)->getParametersController()->getParameterCount(), 1u);
    EXPECT_EQ(nodeController(graph, 5)->getParametersController()->getParameterCount(), 0u);

    // Graph inputs and outputs by node uid, and the root node (the first output's node).
    ASSERT_NE(graph->getGraphInputEntry(nodeController(graph, 1)), nullptr);
    EXPECT_EQ(graph->getGraphInputEntry(nodeController(graph, 1))->getIdentifier(), "roughness");
    EXPECT_EQ(graph->getGraphOutputEntry(nodeController(graph, 9))->getIdentifier(), "material");
    // Null is the normal answer for a node that is not exposed. Node 9 feeds a graph output, which
    // does not make it a graph input.
    EXPECT_EQ(graph->getGraphInputEntry(nodeController(graph, 9)), nullptr);
    EXPECT_TRUE(nodeController(graph, 1)->isGraphInput());
    // A node bound to a graph output answers with the identifier of that output, while the unbound
    // node 4 above answers with the name of its plug-in.
    EXPECT_EQ(nodeController(graph, 9)->getIdentifier(), QStringLiteral("material"));
    EXPECT_EQ(graph->getRootNodeController(), nodeController(graph, 9));
    EXPECT_TRUE(nodeController(graph, 9)->isRootNode());
    EXPECT_FALSE(glossyNode->isRootNode());
}

TEST_F(GraphControllerTest, GraphsInFoldersAndMaterialXGraphs)
{
    ASSERT_TRUE(load(QStringLiteral("folders.qlm")));
    ModuleGraphController* brushed = controller("brushed");
    ASSERT_NE(brushed, nullptr);
    EXPECT_EQ(nodeUids(*brushed), (Uids{10, 11}));
    // The root follows the graph output and not the node order: node 10 stands first in the list,
    // yet 11 is the root.
    EXPECT_EQ(brushed->getRootNodeController(), nodeController(brushed, 11));
    EXPECT_EQ(controller("oak"), nullptr);
}

TEST_F(GraphControllerTest, LinksAreMirroredThroughInsertsRemovalsMovesUndoAndRedo)
{
    MDLGraph* chain = addChainGraph();
    ModuleGraphController* graph = controller("chain");
    ASSERT_NE(graph, nullptr);
    ModuleNodeController* b = nodeController(graph, 20);
    ModuleNodeController* c = nodeController(graph, 30);
    // Node 30 stores two connections, first 20 into "roughness", then 10 into "tint". The numbers
    // expected below all start from this order.
    EXPECT_EQ(sources(c), (std::vector<int>{20, 10}));
    EXPECT_EQ(linkedSources(c, "roughness"), (Uids{20}));
    EXPECT_EQ(linkedSources(c, "tint"), (Uids{10}));
    EXPECT_EQ(linkedSources(b, "roughness"), (Uids{10}));

    auto* cNode = static_cast<MDLGraphNode*>(chain->nodes.itemAt(2));
    // Compares the stored order and the live link together. Moving a connection changes the order,
    // but the "weight" input must stay linked to node 20 wherever its connection stands in the
    // list.
    const auto check = [&](std::vector<int> expected, Uids weight) {
        EXPECT_EQ(sources(c), expected);
        EXPECT_EQ(linkedSources(c, "weight"), weight);
    };
    // A connection inserted in front, moved to the end, then removed.
    edit([&](ModificationContext& context) {
        auto* connection = new Zelk::QLMData::Content::Connection();
        // The fields are set without history because the connection is not part of the graph yet.
        // Only the insert is recorded, and undoing it takes the whole connection out again.
        connection->identifier.setValueWithoutHistory("weight");
        connection->connRef.setValueWithoutHistory(20);
        connection->connRefOutput.setValueWithoutHistory(1);
        cNode->connections.insert(context, 0, connection);
    });
    check({20, 20, 10}, {20});
    // The target is the index after the move: {20 weight, 20 roughness, 10 tint} becomes {20
    // roughness, 10 tint, 20 weight}.
    edit([&](ModificationContext& context) { cNode->connections.move(context, 0, 2); });
    check({20, 10, 20}, {20});
    // The first connection is now the one from 20 into "roughness". Node 20 still feeds "weight",
    // so the link that goes must be picked by input and not just by source node.
    edit([&](ModificationContext& context) { cNode->connections.eraseAt(context, cNode->connections.begin()); });
    check({10, 20}, {20});
    EXPECT_TRUE(linkedSources(c, "roughness").empty());

    // Undo the three edits, last first, then redo them.
    const std::vector<Step> recorded = takeSteps();
    ASSERT_EQ(recorded.size(), 3u);
    // Each step is undone on the state that its own edit left behind, so the order is strictly
    // backwards here and forwards in the redo loop below.
    recorded[2].undo();
    check({20, 10, 20}, {20});
    recorded[1].undo();
    check({20, 20, 10}, {20});
    recorded[0].undo();
    check({20, 10}, {});
    EXPECT_EQ(linkedSources(c, "roughness"), (Uids{20}));
    for (const Step& step : recorded)
        step.redo();
    check({10, 20}, {20});

    // Two nodes added in one edit, the second fed by the first: linked once both exist.
    edit([&](ModificationContext& context) {
        for (unsigned int uid : {40u, 50u}) {
            auto* implementation = new MDLGraphNodeImplementationMDLInstance();
            implementation->path.setValueWithoutHistory(glossyPath);
            implementation->operands.pushBackWithoutHistory(
                makeOperandValue("roughness", Zelk::Module::Value(0.5f), true, true));
            // The node is completed without history before it joins the graph, so the recorded
            // pushBack is the only change that undo has to reverse for it.
            auto* node = new MDLGraphNode();
            node->uid.setValueWithoutHistory(uid);
            node->implementation.setValueWithoutHistory(implementation);
            if (uid == 50u) {
                auto* connection = new Zelk::QLMData::Content::Connection();
                connection->identifier.setValueWithoutHistory("roughness");
                // Refers to node 40 by uid only, so the link can be resolved no earlier than when
                // a controller for 40 exists.
                connection->connRef.setValueWithoutHistory(40);
                node->connections.pushBackWithoutHistory(connection);
            }
            chain->nodes.pushBack(context, node);
        }
    });
    EXPECT_EQ(linkedSources(nodeController(graph, 50), "roughness"), (Uids{40}));
    // The earlier steps were already taken, so the front step is the edit above. One undo removes
    // both nodes, since both were added in the same edit.
    takeSteps().front().undo();
    EXPECT_EQ(nodeUids(*graph), (Uids{10, 20, 30}));

    // Moving nodes keeps the controllers in node order.
    edit([&](ModificationContext& context) { chain->nodes.move(context, 0, 2); });
    EXPECT_EQ(nodeUids(*graph), uidsOf(*chain));
    EXPECT_EQ(nodeUids(*graph), (Uids{20, 30, 10}));
    takeSteps().front().undo();
    EXPECT_EQ(nodeUids(*graph), (Uids{10, 20, 30}));
}

TEST_F(GraphControllerTest, NodesFindTheirControllersThroughRemovalsUndoAndMoves)
{
    MDLGraph* chain = addChainGraph();
    ModuleGraphController* graph = controller("chain");
    ASSERT_NE(graph, nullptr);
    using ObjectBox = ModuleGraphController::ObjectBox;
    // Every node of the list finds the controller of its uid.
    const auto checkLookups = [&] {
        for (auto* node : chain->nodes) {
            const unsigned int uid = static_cast<MDLGraphNode*>(node)->uid.value();
            ModuleNodeController* found = graph->findNodeControllerOfObject(ObjectBox(node));
            // Inside a lambda this assertion leaves only the lambda. It protects the dereference
            // below, while the test itself goes on.
            ASSERT_NE(found, nullptr) << uid;
            EXPECT_EQ(found->getCachedUid(), uid);
            EXPECT_EQ(found, nodeController(graph, uid));
        }
    };
    // The inputs that node 10's outputs list as linked: a removal and its undo leave none
    // behind twice, so that nothing keeps a connector of a node deleted later.
    const auto linkedToFirst = [&] {
        Uids owners;
        for (auto* output : nodeController(graph, 10)->getOutputConnectors())
            for (auto* linked : output->getLinkedConnectors())
                owners.push_back(linked->getOwner()->getUid());
        std::sort(owners.begin(), owners.end());
        return owners;
    };
    checkLookups();
    // The graph is a valid object too, but not one of its own nodes, so the lookup gives null.
    EXPECT_EQ(graph->findNodeControllerOfObject(ObjectBox(chain)), nullptr);
    const Uids linkedAtStart = linkedToFirst();
    // Guards the comparisons below: two empty lists would be equal and prove nothing about
    // leftover links.
    ASSERT_FALSE(linkedAtStart.empty());

    // Fetched before the removal, because afterwards the list no longer holds node 20. The lookup
    // with the removed object must then give null and not its former controller.
    Zelk::Data::BaseObject* removed = chain->nodes.itemAt(1);
    graph->removeNode(nodeController(graph, 20), false);
    EXPECT_EQ(graph->findNodeControllerOfObject(ObjectBox(removed)), nullptr);
    checkLookups();
    takeSteps().front().undo();
    EXPECT_EQ(nodeUids(*graph), (Uids{10, 20, 30}));
    EXPECT_EQ(linkedToFirst(), linkedAtStart);
    checkLookups();
    // A move neither creates nor deletes nodes, so both the lookups and the links of node 10 must
    // come out unchanged although the order differs.
    edit([&](ModificationContext& context) { chain->nodes.move(context, 0, 2); });
    EXPECT_EQ(nodeUids(*graph), (Uids{20, 30, 10}));
    EXPECT_EQ(linkedToFirst(), linkedAtStart);
    checkLookups();
}

TEST_F(GraphControllerTest, NodeAdditionAndRemovalTakeTheirGraphInputAndOutputAlong)
{
    ASSERT_TRUE(load(QStringLiteral("kinds.qlm")));
    MDLGraph* content = graph("all_kinds");
    ModuleGraphController* graph = controller("all_kinds");

    // A material plug-in is an output plug-in: its graph output comes in the same step.
    ModuleNodeController* added = graph->addNode(material);
    ASSERT_NE(added, nullptr);
    // The controller picks the uid itself. It must not be 0 and must occur exactly once among the
    // stored nodes, because graph inputs, outputs and connections refer to nodes by uid.
    const unsigned int uid = added->getUid();
    EXPECT_NE(uid, 0u);
    const Uids uids = uidsOf(*content);
    EXPECT_EQ(std::count(uids.begin(), uids.end(), uid), 1);
    EXPECT_EQ(nodeUids(*graph), uidsOf(*content));
    EXPECT_EQ(inputIdentifiers(*added), (Names{"thin_walled"}));
    ASSERT_EQ(content->outputs.size(), 2u);
    // The new graph output is appended at index 1, so the first output, which determines the root
    // node, stays where it was.
    EXPECT_EQ(content->outputs.itemAt(1)->nodeUid.value(), uid);
    EXPECT_EQ(content->outputs.itemAt(1)->identifier.value(), "bool");
    std::vector<Step> recorded = takeSteps();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].name, QStringLiteral("Add Module Node"));
    // Node and graph output were recorded as one step, so a single undo has to take back both.
    recorded[0].undo();
    EXPECT_EQ(content->outputs.size(), 1u);
    EXPECT_EQ(graph->getNodeController(uid), nullptr);
    EXPECT_EQ(nodeUids(*graph), (Uids{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Removing the exposed constant 1: its graph input and the link into node 4 go with it.
    graph->removeNode(nodeController(graph, 1), false);
    recorded = takeSteps();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].name, QStringLiteral("Remove Node"));
    EXPECT_EQ(nodeUids(*graph), (Uids{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(content->inputs.empty());
    // Node 4 had the sources {7, 1}. Only the link from the removed node goes, and undo has to put
    // it back in second place, not merely somewhere in the list.
    EXPECT_EQ(sources(nodeController(graph, 4)), (std::vector<int>{7}));
    recorded[0].undo();
    EXPECT_EQ(nodeUids(*graph), (Uids{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(content->inputs.size(), 1u);
    EXPECT_EQ(graph->getGraphInputEntry(nodeController(graph, 1))->getIdentifier(), "roughness");
    EXPECT_EQ(sources(nodeController(graph, 4)), (std::vector<int>{7, 1}));

    // The root node goes with its graph output.
    graph->removeNode(nodeController(graph, 9), false);
    EXPECT_TRUE(content->outputs.empty());
    // With the last output gone there is no root node. Callers get null and not some other node of
    // the graph.
    EXPECT_EQ(graph->getRootNodeController(), nullptr);
    takeSteps().front().undo();
    EXPECT_EQ(graph->getRootNodeController(), nodeController(graph, 9));
}

TEST_F(GraphControllerTest, RemovingAChainLinkWithKeepLinksJoinsItsNeighbours)
{
    addChainGraph();
    ModuleGraphController* graph = controller("chain");
    // With true as second argument the source of the removed node takes its place: 10 fed 20 and
    // 20 fed "roughness" of 30, so 10 now feeds it directly. The sources of 30 go from {20, 10} to
    // {10, 10}, the second being the untouched "tint" link.
    graph->removeNode(nodeController(graph, 20), true);
    EXPECT_EQ(linkedSources(nodeController(graph, 30), "roughness"), (Uids{10}));
    EXPECT_EQ(sources(nodeController(graph, 30)), (std::vector<int>{10, 10}));
    const std::vector<Step> recorded = takeSteps();
    ASSERT_EQ(recorded.size(), 1u);
    // Removing the node and joining its neighbours form one step, so the graph is never left half
    // joined between two undos.
    recorded[0].undo();
    EXPECT_EQ(linkedSources(nodeController(graph, 30), "roughness"), (Uids{20}));
}

TEST_F(GraphControllerTest, IdentifierLabelAndDescriptionEditsAreOneStepEach)
{
    addChainGraph();
    ModuleGraphController* graph = controller("chain");
    int identifierSignals = 0;
    int labelSignals = 0;
    // Declared after the counters, so the connections end before the counters that their callbacks
    // write to.
    const boost::signals2::scoped_connection identifiers =
        graph->graphIdentifierChangedSignal.connect([&identifierSignals] { ++identifierSignals; });
    const boost::signals2::scoped_connection labels = graph->graphLabelChangedSignal.connect([&labelSignals] { ++labelSignals; });

    graph->setIdentifier(QStringLiteral("new chain"));
    // The space is replaced by an underscore, so the stored identifier can differ from the text
    // passed in.
    EXPECT_EQ(graph->getIdentifier(), QStringLiteral("new_chain"));
    // Setting an identifier that is already in place still emits the signal and records a step,
    // hence two signals and two "Set Graph Identifier" steps.
    graph->setIdentifier(QStringLiteral("new_chain"));
    EXPECT_EQ(identifierSignals, 2);
    graph->setLabel(QStringLiteral("Chain"));
    EXPECT_EQ(graph->getLabel(), QStringLiteral("Chain"));
    // Unlike the identifier, a repeated label records nothing: the list below has only one "Set
    // Graph Label".
    graph->setLabel(QStringLiteral("Chain"));
    graph->setDescription("Three nodes");
    EXPECT_EQ(graph->getDescription(), QStringLiteral("Three nodes"));
    EXPECT_GE(labelSignals, 1);

    const std::vector<Step> recorded = takeSteps();
    EXPECT_EQ(stepNames(recorded), (QStringList{"Set Graph Identifier", "Set Graph Identifier", "Set Graph Label",
                                                "Set Graph Description"}));
    // The graph had no label before, so this step consists of creating the annotation that holds
    // it.
    EXPECT_EQ(recorded[2].names(), (QStringList{"Create new anno"}));
    recorded[3].undo();
    recorded[2].undo();
    EXPECT_EQ(graph->getLabel(), QString());
    EXPECT_EQ(graph->getDescription(), QString());
    // Redoes the label alone. The description step stays undone, which shows that the two do not
    // depend on each other.
    recorded[2].redo();
    EXPECT_EQ(graph->getLabel(), QStringLiteral("Chain"));
}

TEST_F(GraphControllerTest, RootNodeIsTheFirstOutputsNode)
{
    MDLGraph* chain = addChainGraph();
    ModuleGraphController* graph = controller("chain");
    EXPECT_EQ(graph->getRootNodeController(), nodeController(graph, 30));
    // Node 30 is the root already, so nothing changes and no empty step is recorded.
    graph->setRootNode(nodeController(graph, 30));
    EXPECT_TRUE(takeSteps().empty());
    graph->setRootNode(nodeController(graph, 20));
    // The output is replaced, not added: node 20 gets one, node 30 loses its own, and the count
    // stays at 1.
    ASSERT_EQ(chain->outputs.size(), 1u);
    EXPECT_EQ(graph->getRootNodeController(), nodeController(graph, 20));
    EXPECT_EQ(graph->getGraphOutputEntry(nodeController(graph, 30)), nullptr);
    // Null clears the root by removing the graph output. It is recorded as a step like any other
    // choice of root.
    graph->setRootNode(nullptr);
    EXPECT_TRUE(chain->outputs.empty());
    const std::vector<Step> recorded = takeSteps();
    EXPECT_EQ(stepNames(recorded), (QStringList{"Debug: Setting root node", "Debug: Setting root node"}));
    recorded[1].undo();
    recorded[0].undo();
    EXPECT_EQ(graph->getRootNodeController(), nodeController(graph, 30));
    // Undo restores the output with its identifier "result", not just some output for the same
    // node.
    EXPECT_EQ(graph->getGraphOutputEntry(nodeController(graph, 30))->getIdentifier(), "result");
}

TEST_F(GraphControllerTest, ExposingANodeAddsOneGraphInput)
{
    MDLGraph* chain = addChainGraph();
    ModuleGraphController* graph = controller("chain");
    ModuleNodeController* a = nodeController(graph, 10);
    int guiSignals = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(a, &ModuleNodeController::guiInfosChanged, &scope, [&guiSignals] { ++guiSignals; });
    a->setIsGraphInput(true);
    // Exposing an exposed node is a no-op: there is still one graph input, one guiInfosChanged
    // signal and one step for this node.
    a->setIsGraphInput(true);
    ASSERT_EQ(chain->inputs.size(), 1u);
    EXPECT_EQ(chain->inputs.itemAt(0)->nodeUid.value(), 10u);
    // Named after the inputs that the node's output feeds.
    EXPECT_EQ(chain->inputs.itemAt(0)->identifier.value(), "roughness");
    EXPECT_TRUE(a->isGraphInput());
    EXPECT_EQ(a->getIdentifier(), QStringLiteral("roughness"));
    EXPECT_EQ(guiSignals, 1);
    nodeController(graph, 20)->setIsGraphInput(true);
    // Node 20 also feeds an input called "roughness". That identifier is taken by the first graph
    // input, so a number is added to keep the identifiers distinct.
    EXPECT_EQ(chain->inputs.itemAt(1)->identifier.value(), "roughness_1");
    a->setIsGraphInput(false);
    EXPECT_FALSE(a->isGraphInput());
    // Four calls give three steps, because the repeated exposure of node 10 recorded none.
    EXPECT_EQ(stepNames(takeSteps()), (QStringList{"Expose Node", "Expose Node", "Don't expose Node"}));
}

TEST_F(GraphControllerTest, DamagedGraphsGetControllersWithoutRepairs)
{
    ASSERT_TRUE(load(QStringLiteral("broken_links.qlm")));
    ModuleGraphController* dangling = controller("dangling");
    ASSERT_NE(dangling, nullptr);
    EXPECT_EQ(nodeUids(*dangling), (Uids{1, 2}));
    ModuleNodeController* bsdf = nodeController(dangling, 2);
    // The mirror follows the stored connections; only the sound one is a live link.
    EXPECT_EQ(sources(bsdf), (std::vector<int>{1, 99, 1}));
    EXPECT_EQ(inputIdentifiers(*bsdf), (Names{"tint"}));
    EXPECT_TRUE(linkedSources(bsdf, "tint").empty()); // a constant has no output connector yet
    EXPECT_EQ(dangling->getGraphInputEntry(nodeController(dangling, 1)), nullptr);
    // The stored graph input names node 42, which the graph does not have. It is kept as it is,
    // and node 1 is not taken in its place.
    ASSERT_EQ(graph("dangling")->inputs.size(), 1u);
    EXPECT_EQ(graph("dangling")->inputs.itemAt(0)->nodeUid.value(), 42u);
    // The mirror has one entry for each stored connection, including those that cannot be linked,
    // so an index means the same connection on both sides.
    EXPECT_EQ(bsdf->getConnectionSources().size(), graph("dangling")->nodes.itemAt(1)->connections.size());

    // Links from a node that does not exist, or into an input the node lacks, stay stored
    // and unlinked.
    MDLGraph* chain = addChainGraph();
    ModuleGraphController* graph = controller("chain");
    auto* cNode = static_cast<MDLGraphNode*>(chain->nodes.itemAt(2));
    edit([&](ModificationContext& context) {
        for (const auto& [input, source] : {std::pair<std::string, unsigned int>{"weight", 99}, {"no_such_input", 10}}) {
            auto* connection = new Zelk::QLMData::Content::Connection();
            connection->identifier.setValueWithoutHistory(input);
            connection->connRef.setValueWithoutHistory(source);
            cNode->connections.pushBack(context, connection);
        }
    });
    // Both new connections are appended to the mirror in stored order, although neither yields a
    // live link.
    EXPECT_EQ(sources(nodeController(graph, 30)), (std::vector<int>{20, 10, 99, 10}));
    EXPECT_TRUE(linkedSources(nodeController(graph, 30), "weight").empty());
    EXPECT_EQ(cNode->connections.size(), 4u);

    ModuleGraphController* odd = controller("odd_nodes");
    ASSERT_NE(odd, nullptr);
    // A uid does not have to be unique or non-zero for a node to get its controller: the two nodes
    // with uid 7 and the one with uid 0 each have their own. In such a graph a uid alone does not
    // tell which node is meant.
    EXPECT_EQ(nodeUids(*odd), (Uids{7, 7, 0, 8}));
}

TEST_F(GraphControllerTest, PluginNodesWithValuesAndNewGraphs)
{
    MDLGraph* chain = addChainGraph();
    ModuleGraphController* graph = controller("chain");
    // Has to happen before the node is added, because the operands take their acceptConnection
    // flag from the pin visibility at that moment. It changes the description and not a node.
    Zelk::Module::setPinVisible(glossy->inputs.get("weight")->annotations.entries, false);
    ModuleGraphController::PluginNodeDescription description{glossy, {}};
    // Values are matched to inputs by position. Null keeps the default, and a list that is shorter
    // than the inputs is allowed: two values are given here and four operands come out.
    description.values.push_back(nullptr);                                   // roughness keeps its default
    description.values.push_back(Zelk::Module::makeDataT(Zelk::Module::ColorRGB{0.1f, 0.2f, 0.3f})); // tint
    ModuleNodeController* added = graph->addPluginNode(description, QPointF(40, 60));
    ASSERT_NE(added, nullptr);
    auto* node = static_cast<MDLGraphNode*>(chain->nodes.itemAt(3));
    EXPECT_EQ(node->layout.gpos.value()[0], 40.0f);
    const auto* implementation = node->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>();
    ASSERT_NE(implementation, nullptr);
    EXPECT_EQ(implementation->path.value(), glossyPath);
    ASSERT_EQ(implementation->operands.size(), 4u);
    // A null value leaves the operand marked as default, while the given colour clears that mark
    // on the second operand.
    EXPECT_TRUE(implementation->operands.itemAt(0)->metaData.isDefaultValue.value());
    EXPECT_FALSE(implementation->operands.itemAt(1)->metaData.isDefaultValue.value());
    EXPECT_FALSE(implementation->operands.itemAt(2)->metaData.acceptConnection.value()); // no pin
    EXPECT_TRUE(implementation->operands.itemAt(3)->metaData.acceptConnection.value());
    ASSERT_EQ(implementation->outputBridgings.size(), 1u);
    // The connector has to carry the uid of the stored output bridging, since connections refer to
    // an output by that uid.
    EXPECT_EQ(added->getOutputConnectors().front()->getOutputUid(), implementation->outputBridgings.itemAt(0)->uid.value());
    std::vector<Step> recorded = takeSteps();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].name, QStringLiteral("Add node"));
    // The visible step is called "Add node", while the changes it groups start with the inner "Add
    // Module Node". One undo therefore removes the node together with its values.
    EXPECT_EQ(recorded[0].names().front(), QStringLiteral("Add Module Node"));
    recorded[0].undo();
    EXPECT_EQ(nodeUids(*graph), (Uids{10, 20, 30}));
    // An unknown path and an empty plug-in pointer both give null. The check for empty steps
    // further down covers these two calls as well.
    EXPECT_EQ(graph->addNodeByPath("mdl::df::unknown()"), nullptr);
    EXPECT_EQ(graph->addNode(std::shared_ptr<Zelk::Module::PluginDesc>()), nullptr);
    // A value that does not fit its input adds nothing, and says which input.
    ModuleGraphController::PluginNodeDescription misfit{glossy, {}};
    // The string stands at position 0 and so is meant for "roughness", which is a float. The
    // mismatch must be found before the graph is touched: no node appears and no step is recorded.
    misfit.values.push_back(Zelk::Module::makeDataT(std::string("rough")));
    EXPECT_EQ(graph->addPluginNode(misfit, QPointF()), nullptr);
    EXPECT_EQ(graph->failure(),
              QStringLiteral("input 'roughness': a value of type 'string' is given to an operand of type 'float'"));
    EXPECT_EQ(nodeUids(*graph), (Uids{10, 20, 30}));
    EXPECT_TRUE(takeSteps().empty());

    // A new graph in the package, with a unique identifier and a fresh uid.
    ModuleGraphController* created =
        ModuleGraphController::sCreate(ModuleGraphController::ObjectBox(chain->parent()->parent()), QStringLiteral("chain"));
    ASSERT_NE(created, nullptr);
    // The chain already uses the requested identifier, so the new graph gets "chain_1", and its
    // uid differs too.
    EXPECT_EQ(created->getIdentifier(), QStringLiteral("chain_1"));
    EXPECT_NE(created->getGraph()->uid.value(), chain->uid.value());
    EXPECT_EQ(stepNames(takeSteps()), (QStringList{"New Module Graph"}));
    EXPECT_EQ(ModuleGraphController::sCreate(ModuleGraphController::ObjectBox(chain), QStringLiteral("x")), nullptr);
}

TEST_F(GraphControllerTest, NodesOfInterest)
{
    addChainGraph();
    ModuleGraphController* graph = controller("chain");
    int changes = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(graph, &ModuleGraphController::nodesOfInterestChanged, &scope, [&changes] { ++changes; });
    ModuleNodeController* a = nodeController(graph, 10);
    ModuleNodeController* b = nodeController(graph, 20);
    graph->setNodesOfInterest({a, b});
    // The same selection again must not notify: only the first call and the toggle below count,
    // which makes 2.
    graph->setNodesOfInterest({a, b});
    EXPECT_EQ(graph->getNodesOfInterest(), (std::vector<ModuleNodeController*>{a, b}));
    // Toggling acts on each given node separately: a was flagged and is dropped, b is not
    // mentioned and stays.
    graph->toggleNodesOfInterest({a});
    EXPECT_EQ(graph->getNodesOfInterest(), (std::vector<ModuleNodeController*>{b}));
    EXPECT_EQ(changes, 2);
    // Removing a flagged node clears its flag with one notification.
    graph->removeNode(b, false);
    // Node b was the last one flagged, so its removal brings the count from 2 to 3 and leaves no
    // pointer to a removed node in the list.
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(graph->getNodesOfInterest().empty());
}

TEST_F(GraphControllerTest, ExposedConstantHasARangedValueController)
{
    ASSERT_TRUE(load(QStringLiteral("kinds.qlm")));
    ModuleGraphController* graph = controller("all_kinds");
    ModuleNodeController* constant = nodeController(graph, 1);
    // Node 1 has this controller because it is exposed as the graph input "roughness". Node 2,
    // checked at the end, gives null.
    const auto ranged = constant->getRangedValueController();
    ASSERT_NE(ranged, nullptr);
    // The graph input carries no range annotation yet.
    EXPECT_TRUE(ranged->getRangeStatus() & Zelk::Module::RangeCheck::hardRangeMissing);
    const auto* entry = graph->getGraphInputEntry(constant);
    // The range is stored with the annotations of the graph input, while the value belongs to the
    // constant node. Setting the range must therefore reach across: 0.5 lies above the maximum of
    // 0.25 and is read back as 0.25.
    entry->annotations->getRangeController(false, Zelk::Module::Type(Zelk::Module::KindFloat2))
        ->setRange(Zelk::Module::ValueRange(Zelk::Module::Value(0.0f), Zelk::Module::Value(0.25f)));
    // The stored 0.5 is brought into the new hard range.
    EXPECT_FLOAT_EQ(constant->getParameterController("roughness")->getValue().get<float>(), 0.25f);
    EXPECT_EQ(nodeController(graph, 2)->getRangedValueController(), nullptr);
}

} // namespace
