/*
 * Builds a four-node graph in a registered package, changes it and checks that controllers, links,
 * signals and undo steps follow. Several tests edit the Content objects inside edit(); the
 * TestGraphController reacts, and pairedLinks() renders its links as sorted text to compare with
 * initialLinks or an edited list. The connector and attribute tests take the other way: their
 * calls write the content themselves and leave named steps in commands. SetUp empties commands
 * last, so counts and names checked there cover just the test's own steps.
 */
#include "TestGraph.h"

#include "../ControlTestSupport.h"

#include "package/content/ContentFactories.h"
#include "package/content/Package.h"
#include "control/qlm/connections/ConnectionsListener.h"
#include "control/qlm/renders/GraphSelection.h"
#include "control/qlm/connections/NodeConnections.h"
#include "control/qlm/controllers/parameters/AttributesController.h"
#include "control/qlm/controllers/nodes/ConnectorLink.h"

#include <algorithm>
#include <memory>

using namespace Zelk::QLMDataControl;
using namespace VornikTest;

namespace {

using Zelk::Data::ModificationContext;

// The connection is stored in the node that receives the link: entry names its input, source is
// the uid of the feeding node and output the uid of that node's output. makeConnection("a", 1, 10)
// placed in node 2 is therefore the link 1>2.a.
Content::Connection* makeConnection(const std::string& entry, unsigned int source, unsigned int output)
{
    auto* connection = new Content::Connection;
    connection->identifier.setValueWithoutHistory(entry);
    connection->connRef.setValueWithoutHistory(source);
    connection->connRefOutput.setValueWithoutHistory(output);
    return connection;
}

// Node uid u has the output uid 10 * u.
Content::CompNode* makeNode(unsigned int uid, std::vector<Content::Connection*> connections = {})
{
    auto* node = new Content::CompNode;
    node->uid.setValueWithoutHistory(uid);
    auto* output = new Content::CompOutput;
    output->uid.setValueWithoutHistory(uid * 10);
    node->compOutputs.pushBackWithoutHistory(output);
    // The list keeps the order given here, and tests rely on it when they address a connection by
    // itemAt().
    for (Content::Connection* connection : connections)
        node->connections.pushBackWithoutHistory(connection);
    return node;
}

// Graph 1 -> 2.a, 2 -> 3.a, 1 -> 3.b, 3 -> 4.a in an open package.
class GraphControllerTest : public ControlTest
{
protected:
    // The base set-up comes first because the registration below uses manager. The controller is
    // made after the nodes are in the graph, so the four initial links arise while it is being
    // built and not as later edits.
    void SetUp() override
    {
        ControlTest::SetUp();
        package = Content::createPackage(QStringLiteral("pkg"), QString());
        graph = Content::createGraph(QStringLiteral("g"), QString());
        package->content.pushBackWithoutHistory(graph);
        // Nodes go in by uid, so node u starts at index u - 1 in the content and among the
        // controllers. After an insertion or a move that no longer holds, and a lookup by uid is
        // needed.
        graph->compNodes.pushBackWithoutHistory(makeNode(1));
        graph->compNodes.pushBackWithoutHistory(makeNode(2, {makeConnection("a", 1, 10)}));
        graph->compNodes.pushBackWithoutHistory(makeNode(3, {makeConnection("a", 2, 20), makeConnection("b", 1, 10)}));
        graph->compNodes.pushBackWithoutHistory(makeNode(4, {makeConnection("a", 3, 30)}));
        manager->registerPackages({{0, QStringLiteral("/tmp/pkg.qlm"), PackageBox(package), {}}});
        controller = std::make_unique<TestGraphController>(graph);
        commands.clear();
    }
    void TearDown() override
    {
        // Without this reset the controller would live on until the fixture's destructor, which
        // runs after the base tear-down.
        controller.reset();
        ControlTest::TearDown();
    }

    // Searches the content, not the controllers, on every call, so the answer stays right after
    // moves, undo and redo. It is null once the node has been erased, and callers dereference it
    // unchecked.
    Content::CompNode* contentNode(unsigned int uid) const
    {
        for (auto* child : graph->compNodes)
            if (static_cast<Content::CompNode*>(child)->uid.value() == uid)
                return static_cast<Content::CompNode*>(child);
        return nullptr;
    }
    // Returns the connector whether or not it is linked, so a test can ask a free input for its
    // link count. The test nodes have inputs "a" and "b" from the start.
    InputConnectorController* input(unsigned int uid, const std::string& name) const
    {
        return controller->node(uid)->getInputConnectorByIdentifier(name);
    }
    // Taking the front is enough because makeNode gives a node exactly one output; the list must
    // not be empty.
    OutputConnectorController* output(unsigned int uid) const { return controller->node(uid)->getOutputConnectors().front(); }

    // Every link as "source>node.input", paired ones only, in record order.
    std::vector<std::string> pairedLinks() const
    {
        std::vector<std::string> result;
        for (const auto& record : controller->getLinks()) {
            const ConnectorLink* link = record.link;
            // A link with one end missing is left out. When node 2 is erased, for instance, 3.a
            // has no source and "2>3.a" disappears from the result.
            if (!link->getOutputConnector() || !link->getInputConnector())
                continue;
            const auto* in = link->getInputConnector();
            const auto* out = link->getOutputConnector();
            // Pairing has to hold from both sides, so every snapshot also verifies that each end
            // lists the other. The casts are there because the lists hold non-const pointers while
            // the link hands out const ones.
            EXPECT_TRUE(in->getLinkedConnectors().contains(const_cast<OutputConnectorController*>(out)));
            EXPECT_TRUE(out->getLinkedConnectors().contains(const_cast<InputConnectorController*>(in)));
            std::string text = std::to_string(out->getOwner()->getUid());
            text.append(">").append(std::to_string(in->getOwner()->getUid())).append(".").append(in->getIdentifier());
            result.push_back(text);
        }
        // Sorting makes the result independent of the order in which the links were recorded.
        // Expected lists must therefore be written in text order, such as "1>4.b" before "3>4.a".
        std::sort(result.begin(), result.end());
        return result;
    }

    Content::Package* package = nullptr;
    Content::Graph* graph = nullptr;
    std::unique_ptr<TestGraphController> controller;
};

const std::vector<std::string> initialLinks{"1>2.a", "1>3.b", "2>3.a", "3>4.a"};

TEST_F(GraphControllerTest, BuildsOneControllerPerNodeAndMirrorsEveryLink)
{
    // A fatal check, because the loop below indexes the list up to position 3.
    ASSERT_EQ(controller->getNodeControllers().size(), 4);
    for (unsigned int uid = 1; uid <= 4; ++uid)
        EXPECT_EQ(controller->getNodeControllers()[uid - 1]->getUid(), uid);
    EXPECT_EQ(controller->getNodeController(9), nullptr);
    EXPECT_TRUE(controller->getRecentNodes().isEmpty());
    EXPECT_EQ(pairedLinks(), initialLinks);
    EXPECT_EQ(controller->countLinks(output(1)), 2);
    EXPECT_EQ(input(3, "a")->getConnectedOutput(), output(2));
    EXPECT_EQ(input(1, "a")->getConnectedOutput(), nullptr);
    // Links made while building tell no node controller.
    EXPECT_TRUE(controller->node(2)->events.empty());
    EXPECT_TRUE(controller->referencesGraph(controller.get()));
    EXPECT_FALSE(controller->referencesGraph(nullptr));
    // Compositing nodes answer with the links as the content holds them.
    const auto connected = output(1)->getConnectedConnectors();
    // Output 1 feeds two inputs; the comparison fixes their order too, node 2 before node 3.
    EXPECT_EQ(connected, (std::vector<ConnectorController*>{input(2, "a"), input(3, "b")}));
}

TEST_F(GraphControllerTest, LinksFollowConnectionEditsUndoAndRedo)
{
    // Collects signals as a sign and the link's record index. The four initial links hold the
    // indices 0 to 3, so the next one created is "+4".
    std::vector<std::string> announced;
    const boost::signals2::scoped_connection created = controller->linkCreatedSignal.connect(
        [&announced](unsigned long long p) { announced.push_back(std::string("+").append(std::to_string(p))); });
    const boost::signals2::scoped_connection deleted = controller->linkDeletedSignal.connect(
        [&announced](unsigned long long p) { announced.push_back(std::string("-").append(std::to_string(p))); });

    // A new link is announced, tells both ends (output first) and pairs the connectors.
    edit([this](ModificationContext& context) { contentNode(4)->connections.pushBack(context, makeConnection("b", 1, 10)); });
    EXPECT_EQ(announced, std::vector<std::string>{"+4"});
    EXPECT_EQ(controller->node(1)->events, std::vector<std::string>{"out+"});
    EXPECT_EQ(controller->node(4)->events, std::vector<std::string>{"in+"});
    EXPECT_EQ(input(4, "b")->getConnectedOutput(), output(1));

    // Another source output rebuilds the link in place; a new entry only renames it.
    announced.clear();
    edit([this](ModificationContext& context) {
        auto* connection = contentNode(2)->connections.itemAt(0);
        connection->connRefOutput.setValue(context, 0u);
    });
    // The removal and the creation carry the same index 0, which shows that the rebuilt link takes
    // its old place in the records.
    EXPECT_EQ(announced, (std::vector<std::string>{"-0", "+0"}));
    // The connection now names output uid 0, yet it still resolves to output 10, since 0 stands
    // for the output of a node that has just one.
    EXPECT_EQ(input(2, "a")->getConnectedOutput(), output(1));
    edit([this](ModificationContext& context) { contentNode(2)->connections.itemAt(0)->identifier.setValue(context, std::string("b")); });
    EXPECT_EQ(controller->getLinks().front().link->getIdentifier(), "b");

    // A move of connections keeps the records in step: removing "a" of node 3 afterwards
    // drops exactly that link.
    edit([this](ModificationContext& context) { contentNode(3)->connections.move(context, 1, -1); });
    announced.clear();
    edit([this](ModificationContext& context) {
        // The move took index 1 one place forward, so the order is now "b", "a" and the link from
        // node 2 sits at index 1.
        Content::Connection* fromTwo = contentNode(3)->connections.itemAt(1);
        // A failed assertion here leaves just the lambda: the edit ends without the removal and
        // the test goes on to the checks below.
        ASSERT_EQ(fromTwo->identifier.value(), "a");
        removeConnection(context, fromTwo);
    });
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_EQ(input(3, "a")->getLinkedConnectorCount(), 0);
    EXPECT_EQ(input(3, "b")->getConnectedOutput(), output(1));
    // Node 2's link still reads "1>2.a" although its entry was renamed to "b". The rename reached
    // the link's own identifier, while pairedLinks() prints the identifier of the connector it is
    // paired with.
    const std::vector<std::string> edited{"1>2.a", "1>3.b", "1>4.b", "3>4.a"};
    EXPECT_EQ(pairedLinks(), edited);

    undoAll();
    EXPECT_EQ(pairedLinks(), initialLinks);
    EXPECT_EQ(input(2, "a")->getConnectedOutput(), output(1));
    EXPECT_EQ(input(4, "b")->getLinkedConnectorCount(), 0);
    redoAll();
    EXPECT_EQ(pairedLinks(), edited);
}

TEST_F(GraphControllerTest, ANodeTellsOfEachLinkChangeOfItsInputsOnly)
{
    // Each entry: the node told and the input it names.
    std::vector<std::string> told;
    // The scoped connections end with this vector, which is declared after told and so is
    // destroyed before the strings its slots write to.
    std::vector<boost::signals2::scoped_connection> watches;
    for (unsigned int uid = 1; uid <= 4; ++uid)
        watches.emplace_back(controller->node(uid)->inputLinksChanged.connect([&told, uid](const InputConnectorController* input) {
            told.push_back(std::to_string(uid).append(".").append(input->getIdentifier()));
        }));

    edit([this](ModificationContext& context) { contentNode(4)->connections.pushBack(context, makeConnection("b", 1, 10)); });
    EXPECT_EQ(told, std::vector<std::string>{"4.b"}) << "the source's output tells nothing";
    // Node 2 leaves: its output's link into 3.a and its own input's link go.
    told.clear();
    edit([this](ModificationContext& context) { graph->compNodes.erase(context, contentNode(2)); });
    // This list is compared unsorted, so the order counts: the leaving node's own input is told
    // first, then the input its output fed.
    EXPECT_EQ(told, (std::vector<std::string>{"2.a", "3.a"}));
    told.clear();
    undoAll();
    // Undo restores 2>3.a and takes 4.b away again. Sorting keeps the check free of the order in
    // which the two steps report.
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{"3.a", "4.b"})) << "the new controller of node 2 is not watched";
}

TEST_F(GraphControllerTest, NodesInsertedRemovedAndMovedKeepTheirControllersAndLinks)
{
    std::vector<unsigned int> added;
    const boost::signals2::scoped_connection adding =
        controller->nodeAddedSignal.connect([&added](unsigned int p) { added.push_back(p); });
    // Kept to compare addresses later; equal uids alone would not show that the controller
    // survived the move.
    NodeController* first = controller->node(1);

    edit([this](ModificationContext& context) {
        // The content order goes from 1, 2, 3, 4 to 1, 5, 2, 3, 4 by the insertion, and to 5, 2,
        // 3, 1, 4 by the move of index 0 by two places.
        graph->compNodes.insert(context, 1, makeNode(5, {makeConnection("a", 4, 40)}));
        graph->compNodes.move(context, 0, 2); // node 1 behind node 3
    });
    // The signal gives 4, which is neither the uid 5 nor the insertion position 1; it is the next
    // index after the four existing controllers.
    EXPECT_EQ(added, std::vector<unsigned int>{4});
    EXPECT_EQ(controller->node(1), first) << "a moved node keeps its controller";
    // A link that arrives with a node inserted into a live graph tells that node, unlike the links
    // made while the graph controller is built.
    EXPECT_EQ(controller->node(5)->events, std::vector<std::string>{"in+"});
    EXPECT_EQ(input(5, "a")->getConnectedOutput(), output(4));

    // Removing node 2 drops its controller and its incoming link; 3.a loses its source.
    edit([this](ModificationContext& context) { graph->compNodes.erase(context, contentNode(2)); });
    // Four nodes, plus the inserted node 5, minus node 2.
    EXPECT_EQ(controller->getNodeControllers().size(), 4);
    EXPECT_EQ(controller->getNodeController(2), nullptr);
    EXPECT_EQ(input(3, "a")->getLinkedConnectorCount(), 0);
    EXPECT_EQ(pairedLinks(), (std::vector<std::string>{"1>3.b", "3>4.a", "4>5.a"}));

    // A list added a second time is followed once.
    controller->addConnections(nullptr, contentNode(3)->connections, 3);
    // The second addConnections call for node 3 must not double its links; a duplicate would show
    // here as a repeated "1>3.b".
    EXPECT_EQ(pairedLinks(), (std::vector<std::string>{"1>3.b", "3>4.a", "4>5.a"}));
    EXPECT_EQ(controller->countLinks(input(3, "b")), 1);

    undoAll();
    EXPECT_EQ(controller->getNodeControllers().size(), 4);
    EXPECT_EQ(controller->getNodeController(5), nullptr);
    EXPECT_EQ(pairedLinks(), initialLinks);
    redoAll();
    EXPECT_EQ(pairedLinks(), (std::vector<std::string>{"1>3.b", "3>4.a", "4>5.a"}));
}

TEST_F(GraphControllerTest, ConnectorsLinkAndUnlinkAsOneUndoableStepEach)
{
    // The link tests refuse cycles and duplicates; connect writes the content.
    EXPECT_FALSE(controller->node(3)->canLinkTo(controller->node(1), "a", 30));
    // A node linked to itself counts as a cycle, and the next line is refused because 1>2.a
    // already exists.
    EXPECT_FALSE(controller->node(1)->canLinkTo(controller->node(1), "a", 10));
    EXPECT_FALSE(controller->node(1)->canLinkTo(controller->node(2), "a", 10));
    EXPECT_TRUE(controller->node(1)->canLinkTo(controller->node(2), "b", 10));
    // The link test does not look up the output uid, so 99 passes. That 4.a is already fed by node
    // 3 is no obstacle either, as connecting replaces the old link.
    EXPECT_TRUE(controller->node(1)->canLinkTo(controller->node(4), "a", 99)) << "no such output";
    // Node 1 feeds node 3, so this link would close a loop. The refused call leaves no command
    // behind, as the count of two below confirms.
    EXPECT_FALSE(input(1, "a")->connect(output(3)));

    EXPECT_TRUE(input(4, "a")->connect(output(2))); // replaces 3 -> 4.a
    EXPECT_EQ(input(4, "a")->getConnectedOutput(), output(2));
    EXPECT_EQ(contentNode(4)->connections.size(), 1u);
    // Output 1 has two links, 1>2.a and 1>3.b; both go in a single command.
    EXPECT_TRUE(output(1)->disconnect());
    EXPECT_EQ(controller->countLinks(output(1)), 0);
    EXPECT_FALSE(output(1)->disconnect()) << "nothing left to remove";
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0]->getName(), QStringLiteral("Connect Nodes"));
    EXPECT_EQ(commands[1]->getName(), QStringLiteral("Disconnect Nodes"));
    undoAll();
    EXPECT_EQ(pairedLinks(), initialLinks);

    QList<BaseNodeController*> upstream;
    controller->node(4)->collectUpstreamNodeControllers(upstream, false);
    EXPECT_EQ(upstream, QList<BaseNodeController*>{controller->node(3)});
    upstream.clear();
    controller->node(4)->collectUpstreamNodeControllers(upstream, true);
    // The deep walk lists the nearest nodes first and node 1 once, although node 3 reaches it both
    // directly and through node 2.
    EXPECT_EQ(upstream, (QList<BaseNodeController*>{controller->node(3), controller->node(2), controller->node(1)}));
}

TEST_F(GraphControllerTest, InvalidationReachesEachDownstreamNodeOnce)
{
    // Diamond 1 -> 2 -> 3 and 1 -> 3: node 3 once, then 4.
    controller->node(1)->invalidate();
    for (unsigned int uid = 1; uid <= 4; ++uid)
        EXPECT_EQ(controller->node(uid)->invalidations, 1) << uid;

    // One context: a node already invalidated for it stops the walk on its branch.
    const InvalidationContext context;
    // With an explicit context, invalidate marks node 3 alone: its count rises to 2 while node 4
    // stays at 1. The walk from node 2 then meets node 3 already marked and ends there.
    controller->node(3)->invalidate(context);
    controller->node(2)->propagateInvalidation(context, Invalidate);
    EXPECT_EQ(controller->node(3)->invalidations, 2);
    EXPECT_EQ(controller->node(4)->invalidations, 1);
    // Advancing the ids walks past it.
    controller->node(2)->propagateInvalidation(context, AdvanceId | Invalidate);
    // With AdvanceId the mark on node 3 no longer ends the walk, so node 4 is reached and its
    // count goes from 1 to 2.
    EXPECT_EQ(controller->node(4)->invalidations, 2);
    EXPECT_TRUE(controller->node(4)->isUpToDate(context));

    // Contexts made inside one modification share its id.
    std::uint64_t ids[2] = {};
    edit([&ids](ModificationContext&) {
        // The ids are taken while the modification is open. A context made after it gets a greater
        // id, which the check below relies on.
        ids[0] = InvalidationContext().id;
        ids[1] = InvalidationContext().id;
    });
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_GT(InvalidationContext().id, ids[0]);
    EXPECT_EQ(InvalidationContext(0, false, {}).getProfileLabel(), "Invalidation (0)");
}

TEST_F(GraphControllerTest, InvalidationContextConcernsItsSelection)
{
    using NodeBoxes = std::vector<Zelk::Data::DataPointerBox<Content::CompNode>>;
    const Zelk::Data::DataPointerBox<Content::Graph> graphBox(graph);
    // Despite its name this holds one box, for node 2.
    const NodeBoxes two{contentNode(2)};
    // An empty set of changed objects concerns any selection. Otherwise a match needs the selected
    // graph, the graph of the first node, or a selected node; the package around the graph does
    // not count.
    EXPECT_TRUE(InvalidationContext(0, false, {}).concerns(graphBox, two));
    EXPECT_TRUE(InvalidationContext(0, false, {graph}).concerns({}, two)) << "the first node lies in the graph";
    EXPECT_TRUE(InvalidationContext(0, false, {graph}).concerns(graphBox, {}));
    EXPECT_TRUE(InvalidationContext(0, false, {contentNode(2)}).concerns(graphBox, two));
    EXPECT_FALSE(InvalidationContext(0, false, {contentNode(3)}).concerns(graphBox, two));
    EXPECT_FALSE(InvalidationContext(0, false, {package}).concerns(graphBox, two));

    const GraphSelection selection{graphBox, two};
    EXPECT_EQ(selection, (GraphSelection{graphBox, two}));
    // Separately built but equal selections must hash alike, or lookups in hashed containers would
    // miss them.
    EXPECT_EQ(std::hash<GraphSelection>()(selection), std::hash<GraphSelection>()(GraphSelection{graphBox, two}));
    EXPECT_NE(selection, (GraphSelection{graphBox, NodeBoxes{contentNode(3)}}));
    EXPECT_NE(selection, (GraphSelection{graphBox, {}}));
    EXPECT_TRUE(selection.isAlive());
    EXPECT_TRUE(InvalidationContext(0, false, {contentNode(2)}).concerns(selection));
}

TEST_F(GraphControllerTest, DynamicInputsKeepOneFreeConnectorAfterTheHighestLink)
{
    TestNodeController* node = controller->node(4);
    // "in" is the pattern for further inputs: later ones are called "in:1", "in:2" and so on, and
    // the number in the label "Input 0" advances with them.
    auto* base = new InputConnectorController(node, "in");
    base->setLabel(QStringLiteral("Input 0"));
    node->addDynamicInputConnector(base);
    const auto identifiers = [node] {
        std::vector<std::string> result;
        for (const auto* connector : node->getInputConnectors())
            result.push_back(connector->getIdentifier());
        return result;
    };
    // The dynamic input comes behind the fixed ones, and being unlinked it is itself the free
    // connector, so none is added yet.
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"a", "b", "in"}));
    edit([this](ModificationContext& context) { contentNode(4)->connections.pushBack(context, makeConnection("in", 1, 10)); });
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"a", "b", "in", "in:1"}));
    edit([this](ModificationContext& context) { contentNode(4)->connections.pushBack(context, makeConnection("in:1", 2, 20)); });
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"a", "b", "in", "in:1", "in:2"}));
    EXPECT_EQ(node->getInputConnectorByIdentifier("in:2")->getLabel(), QStringLiteral("Input 2"));
    EXPECT_EQ(input(4, "in:1")->getConnectedOutput(), output(2));
    // Unlinking "in" while "in:1" stays linked removes nothing; undoing both links does.
    edit([this](ModificationContext& context) { removeConnection(context, contentNode(4)->connections.itemAt(1)); });
    // The highest link counts, not the number of links: "in:1" is still used, so "in:2" must stay
    // as the free one, and the gap at "in" remains.
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"a", "b", "in", "in:1", "in:2"}));
    undoAll();
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"a", "b", "in"}));
}

TEST_F(GraphControllerTest, AConnectionsListenerReportsWithItsOwnIds)
{
    auto* list = &contentNode(3)->connections;
    ConnectionsListener* listener = ConnectionsListener::sGetListener(*list);
    EXPECT_EQ(ConnectionsListener::sGetListener(*list), listener) << "one per list";
    ASSERT_EQ(listener->getConnectionCount(), 2u);
    // Ids are the listener's own and not list positions, so position 0 is first turned into an id.
    // The result reads as node 3, input "a", fed by output 20 of node 2.
    const ConnectionDataInfo first = listener->getConnectionInfo(listener->getConnectionId(0));
    EXPECT_EQ(first, (ConnectionDataInfo{3, "a", 2, 20}));

    std::vector<ConnectionDataInfo> removed;
    const boost::signals2::scoped_connection removing =
        listener->connectionRemovedSignal.connect([&](ModificationContext&, unsigned int id) {
            // The id must still resolve while the signal runs, since this is how a slot learns
            // which connection is leaving.
            removed.push_back(listener->getConnectionInfo(id));
        });
    edit([list](ModificationContext& context) { list->erase(context, list->itemAt(1)); });
    EXPECT_EQ(removed, (std::vector<ConnectionDataInfo>{{3, "b", 1, 10}}));
    EXPECT_EQ(listener->getConnectionCount(), 1u);
}

TEST_F(GraphControllerTest, ABypassedNodeReroutesTheLinksThatGoThroughIt)
{
    // Node 2 disabled, its output 20 standing for its input "a" (fed by node 1).
    edit([this](ModificationContext& context) { disableNode(context, contentNode(2), {{"a", 20}}); });
    Content::CompNode* three = contentNode(3);
    ASSERT_EQ(three->guiConnections.size(), 1u);
    EXPECT_EQ(three->guiConnections.itemAt(0)->connRef.value(), 2u) << "the link as drawn";
    // The live link reads from node 1 now; the connector answers with the drawn link.
    EXPECT_EQ(pairedLinks(), (std::vector<std::string>{"1>2.a", "1>3.a", "1>3.b", "3>4.a"}));
    EXPECT_EQ(input(3, "a")->getConnectedConnectors(), std::vector<ConnectorController*>{output(2)});
    const auto visible = getNodeInputInfos(three);
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0]->connRef.value(), 2u) << "the GUI connection first, once";
    EXPECT_EQ(visible[1]->identifier.value(), "b");

    // Relinking node 2's input while it is bypassed rewires what goes through it.
    edit([this](ModificationContext& context) { writeLink(context, contentNode(2), "a", 4, 40); });
    // The rerouted "a" now sits at index 1, behind "b". It went from node 1 to node 4 because it
    // follows whatever feeds input "a" of node 2.
    EXPECT_EQ(three->connections.itemAt(1)->connRef.value(), 4u);
    edit([this](ModificationContext& context) { enableNode(context, contentNode(2)); });
    EXPECT_TRUE(three->guiConnections.empty());
    // Enabling makes the drawn link 2>3.a live again and keeps the new source of 2.a. The nodes 2,
    // 3 and 4 now form a loop, which writeLink accepts although connect would refuse it.
    EXPECT_EQ(pairedLinks(), (std::vector<std::string>{"1>3.b", "2>3.a", "3>4.a", "4>2.a"}));

    undoAll();
    EXPECT_EQ(pairedLinks(), initialLinks);
    EXPECT_TRUE(three->guiConnections.empty());
    EXPECT_EQ(contentNode(2)->disabled.value(), 0u);
}

TEST_F(GraphControllerTest, AttributesEditsAreUndoableStepsAndTheSizeIsAnnounced)
{
    AttributesController attributes(Zelk::Data::DataPointerBox<Content::Attributes>(&graph->attributes));
    int sizeSignals = 0;
    attributes.physicalSizeChanged.connect([&sizeSignals] { ++sizeSignals; });
    // The sevens are markers: a getter that returns false must leave its argument alone, which the
    // check of size[0] shows.
    Zelk::Data::Vec<float, 3> size{{7, 7, 7}};
    EXPECT_FALSE(attributes.getPhysicalSize(size));
    EXPECT_EQ(size[0], 7.f) << "untouched while unset";

    attributes.setLabel("Label");
    attributes.setDescription("About");
    attributes.setHideInLibrary(true);
    attributes.setPhysicalSize({{1, 2, 0}});
    EXPECT_EQ(attributes.getLabel(), "Label");
    EXPECT_EQ(attributes.getDescription(), "About");
    EXPECT_TRUE(attributes.getHideInLibrary());
    ASSERT_TRUE(attributes.getPhysicalSize(size));
    EXPECT_EQ(size[1], 2.f);
    // The label, the description and the library flag were set as well, but just the size edit
    // raises this signal.
    EXPECT_EQ(sizeSignals, 1);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0]->getName(), QStringLiteral("Set Identifier"));
    EXPECT_EQ(commands[1]->getName(), QStringLiteral("Set description"));
    undoAll();
    EXPECT_EQ(attributes.getLabel(), "");
    EXPECT_FALSE(attributes.getHideInLibrary());
    EXPECT_FALSE(attributes.getPhysicalSize(size));
    // Undoing the size is announced like setting it, which brings the count from 1 to 2.
    EXPECT_EQ(sizeSignals, 2);
}

} // namespace
