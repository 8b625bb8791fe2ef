/*
 * Tests the controllers that stand for a compositing graph: they are built from the data, mirror
 * its lists in content order and follow edits, undo and redo. The first test checks the index walk
 * that replays a change script on a mirror list. The fixture's open() loads a package from the
 * fixtures, stores the graph in a member and returns its controller; tests then change the data
 * through edit() and compare the controller's answers and signals with the data. The remaining
 * tests cover links and type rules, instances whose graph is missing, cyclic or loaded late, the
 * record of used tiles, a chain of ten thousand nodes and the stored thumbnail mode.
 */
#include "ControlTestSupport.h"

#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "core/settings/ApplicationSettings.h"
#include "control/qlm/behaviors/IndexChangeWalk.h"
#include "control/qlm/urls/PackageBoxUrls.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/controllers/compositing/CompGraphAtomic.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompInstanceNodeController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/nodes/ConnectorLink.h"
#include "control/qlm/controllers/parameters/InputsController.h"
#include "control/qlm/controllers/parameters/ParametersController.h"
#include "control/qlm/controllers/parameters/TweakInputController.h"
#include "control/qlm/controllers/elements/VisibleConnectionsController.h"
#include "control/qlm/connections/NodeConnections.h"
#include "control/qlm/resources/UVTileUsageRecorder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <string>
#include <vector>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::DataPointerBox;
using Zelk::Data::IndexChangeList;

namespace {

// The index walk over a plain list: the mirror ends equal to the list and every call
// reports the mirror position of its moment.
TEST(IndexChangeWalk, ReplaysEditScriptsWithPositions)
{
    // One change of the plain list. For 'm' the amount is an offset relative to the position, and
    // it may be negative.
    struct Edit
    {
        char kind; // 'i' insert, 'r' remove, 'm' move
        int position;
        int amount; // count, or offset of a move
    };
    // The calls are written as text: "+n0@0" is an insertion at 0, "-b@1" a removal at 1, and
    // "a:0>3" a move from 0 to 3. Positions are those in the mirror at the moment of the call, not
    // those in the script.
    struct Case
    {
        std::vector<std::string> before;
        std::vector<Edit> edits;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {{}, {{'i', 0, 3}}, {"+n0@0", "+n1@1", "+n2@2"}},
        {{"a", "b", "c", "d"}, {{'r', 1, 2}}, {"-b@1", "-c@1"}},
        {{"a", "b", "c", "d"}, {{'m', 0, 3}}, {"a:0>3"}},
        {{"a", "b", "c", "d"}, {{'m', 3, -3}}, {"d:3>0"}},
        // A destination met before its origin holds a place that counts in no position.
        {{"a", "b", "c"}, {{'m', 2, -2}, {'i', 1, 1}}, {"+n0@0", "c:3>0"}},
        {{"a", "b", "c"}, {{'r', 0, 1}, {'i', 2, 1}, {'m', 0, 1}}, {"-a@0", "b:0>1", "+n0@2"}},
    };
    for (const Case& test : cases) {
        std::vector<std::string> content = test.before;
        IndexChangeList script;
        // Numbers the inserted elements across all edits of a case, so each has a name of its own
        // and a misplaced one can be recognised.
        int fresh = 0;
        for (const Edit& edit : test.edits) {
            if (edit.kind == 'i') {
                // Adding i keeps the new elements in ascending order: three insertions at 0 give
                // n0, n1, n2.
                for (int i = 0; i < edit.amount; ++i)
                    content.insert(content.begin() + edit.position + i, "n" + std::to_string(fresh++));
                script.addInsertion(edit.position, edit.amount);
            } else if (edit.kind == 'r') {
                content.erase(content.begin() + edit.position, content.begin() + edit.position + edit.amount);
                script.addRemoval(edit.position, edit.amount);
            } else {
                // The element is taken out first and put back at position plus offset, so the
                // target index counts the list without it. Moving a in a, b, c, d by 3 gives b, c,
                // d, a.
                const std::string moved = content[edit.position];
                content.erase(content.begin() + edit.position);
                content.insert(content.begin() + edit.position + edit.amount, moved);
                script.addMove(edit.position, edit.amount);
            }
        }
        // The mirror starts from the old list while content is already final. The walk receives
        // both and the script, and has to turn the first into the second.
        std::list<std::string> mirror(test.before.begin(), test.before.end());
        std::vector<std::string> calls;
        // The callables come in a fixed order: make the mirror value for a child, then report an
        // insertion, a removal and a move.
        Zelk::Data::applyIndexChangeList(
            script, content, mirror, [](const std::string& child, std::size_t) { return child; },
            [&calls](const std::string&, const std::string& value, std::size_t at) {
                calls.push_back("+" + value + "@" + std::to_string(at));
            },
            [&calls](const std::string& value, std::size_t at) { calls.push_back("-" + value + "@" + std::to_string(at)); },
            [&calls](const std::string&, const std::string& value, std::size_t from, std::size_t to) {
                calls.push_back(value + ":" + std::to_string(from) + ">" + std::to_string(to));
            });
        // In the fifth case c moves to the front and n0 goes in behind it, giving c, n0, a, b. The
        // walk meets the place of c first, but that place is still empty and counts for nothing,
        // so n0 is reported at 0. By then c stands behind n0, a and b, hence its move from 3 to 0.
        EXPECT_EQ(std::vector<std::string>(mirror.begin(), mirror.end()), content) << script.toString();
        EXPECT_EQ(calls, test.calls) << script.toString();
    }
}

class CompGraphControllerTest : public VornikTest::ControlTest
{
protected:
    // Without its dependencies a package's instances of their graphs do not resolve.
    CompGraphController* open(const std::string& package, const std::string& graphPath, bool withDependencies = true)
    {
        Refs loaded;
        const QString path = fixture(QStringLiteral("graphs/") + QString::fromStdString(package) + ".qlm");
        // A plain expectation, because the fatal ASSERT macros cannot be used in a function that
        // returns a value. A package that cannot be opened or a graph that is not found ends in a
        // null result, which the tests assert against.
        EXPECT_EQ(load(loaded, {path}, withDependencies), 0) << path.toStdString();
        const PackageBox box = openPackage(package);
        if (!box)
            return nullptr;
        // Stored in the member as well, since the edits of the tests reach the data through it.
        graph = findGraph(*box, graphPath);
        commands.clear(); // undoAll undoes the test's own edits only
        return graph ? GraphControllerListener::sGetCompGraphController(graph) : nullptr;
    }

    // Walks a path separated by slashes: for "a/b", a must be a group in the package and b a graph
    // in that group. Any part that is missing or of the wrong kind gives an empty box. If siblings
    // share an identifier, the last of them is taken, as the loop does not stop at a match.
    static DataPointerBox<Graph> findGraph(const Package& package, const std::string& path)
    {
        const Zelk::Data::BaseObject* list = &package.content;
        const QStringList names = QString::fromStdString(path).split('/');
        for (qsizetype i = 0; i < names.size(); ++i) {
            const auto* content = dynamic_cast<const Content*>(list);
            // Also catches a path that goes on below something that is no group: list is null
            // then, and a dynamic_cast of null gives null.
            if (!content)
                return {};
            const Zelk::Data::BaseObject* found = nullptr;
            for (Zelk::Data::BaseObject* child : *content)
                if (auto* element = dynamic_cast<ContentObjectBase*>(child); element && element->identifier.value() == names[i].toStdString())
                    found = element;
            if (!found)
                return {};
            if (i + 1 == names.size())
                return DataPointerBox<Graph>(dynamic_cast<Graph*>(const_cast<Zelk::Data::BaseObject*>(found)));
            const auto* group = dynamic_cast<const Group*>(found);
            list = group ? &group->content : nullptr;
        }
        return {};
    }

    // Names each controller by its class, in the controller's order. The two special filter kinds
    // are asked for before the general filter, so that a controller answering to both is listed
    // under the special one. A controller of none of these classes adds nothing, which makes the
    // list shorter than expected.
    static std::vector<std::string> kinds(const CompGraphController& controller)
    {
        std::vector<std::string> result;
        for (NodeController* node : controller.getNodeControllers()) {
            if (dynamic_cast<CompFilterPassthroughNodeController*>(node))
                result.push_back("dot");
            else if (dynamic_cast<CompFilterValueProcessorNodeController*>(node))
                result.push_back("valueprocessor");
            else if (dynamic_cast<CompFilterNodeController*>(node))
                result.push_back("filter");
            else if (dynamic_cast<CompInputNodeController*>(node))
                result.push_back("input");
            else if (dynamic_cast<CompOutputNodeController*>(node))
                result.push_back("output");
            else if (dynamic_cast<CompInstanceNodeController*>(node))
                result.push_back("instance");
        }
        return result;
    }

    // Gives the data objects behind the output controllers. Comparing these addresses with
    // contentObjects() proves that the mirror stands for the very objects of the list in the same
    // order, which equal uids alone would not.
    static std::vector<const Zelk::Data::BaseObject*> outputObjects(const CompGraphController& controller)
    {
        std::vector<const Zelk::Data::BaseObject*> result;
        for (const OutputController* output : controller.getOutputControllers())
            result.push_back(output->getGraphOutput().get());
        return result;
    }
    // The counterpart of outputObjects() for the data side. It widens the elements to the same
    // base pointer type so that the two vectors can be compared directly.
    template <class List>
    static std::vector<const Zelk::Data::BaseObject*> contentObjects(const List& list)
    {
        return std::vector<const Zelk::Data::BaseObject*>(list.begin(), list.end());
    }

    // Lists the identifiers in connector order, so tests can check where a connector stands as
    // well as that it exists.
    static std::vector<std::string> inputIds(const NodeController* node)
    {
        std::vector<std::string> result;
        for (const InputConnectorController* input : node->getInputConnectors())
            result.push_back(input->getIdentifier());
        return result;
    }

    // Set by open() and read by the edit lambdas through this. It is empty when the graph was not
    // found.
    DataPointerBox<Graph> graph;
};

TEST_F(CompGraphControllerTest, BuildsOneControllerPerNodeByKindWithMirrorsInContentOrder)
{
    CompGraphController* controller = open("material", "mat");
    ASSERT_NE(controller, nullptr);
    // A second lookup returns the controller already built for this graph and does not make
    // another. The lookup for function graphs answers null for the same object.
    EXPECT_EQ(GraphControllerListener::sGetCompGraphController(graph), controller);
    EXPECT_EQ(GraphControllerListener::sGetFuncGraphController(DataPointerBox<Zelk::Data::BaseObject>(graph.get())), nullptr);
    EXPECT_EQ(kinds(*controller),
              (std::vector<std::string>{"input", "filter", "dot", "valueprocessor", "filter", "instance", "output", "output"}));
    EXPECT_EQ(controller->getNodeMirror().size(), 8u);
    EXPECT_EQ(outputObjects(*controller), contentObjects(graph->graphOutputs));
    EXPECT_EQ(controller->getPresetCount(), 3u);
    // Root outputs are found by index and by the uid of the output they show; uid 601 is the
    // second of them.
    EXPECT_EQ(controller->getRootOutputControllers().size(), 2);
    EXPECT_EQ(controller->getRootOutputController(601), controller->getRootOutputAt(1));
    EXPECT_EQ(controller->getPresetByLabel("rough").get(), graph->qlmpresets.itemAt(1));
    EXPECT_EQ(controller->getLinks().size(), 5u);
    EXPECT_EQ(controller->getUVTile(), (Zelk::Core::UVTileCoordinate{1, 2}));
    EXPECT_EQ(controller->getDefaultParentSize(), QSize(1024, 512));
    EXPECT_EQ(controller->getPrimaryInputUid(), 500u);
    EXPECT_EQ(controller->getGraphType(), "material");
    EXPECT_EQ(controller->getInputNodeControllerByIdentifier(std::string("base")), controller->getInputNodeControllerAt(0));
    // Index 7 is the last node, the one that shows output 601. getOutputNodeData gives the node,
    // getOutputBridgeData the implementation inside it, and a uid that no output has gives an
    // empty box.
    EXPECT_EQ(controller->getOutputNodeData(601).get(), graph->compNodes.itemAt(7));
    EXPECT_EQ(controller->getOutputBridgeData(601).get(), graph->compNodes.itemAt(7)->compImplementation.value());
    EXPECT_FALSE(controller->getOutputBridgeData(999));
    EXPECT_EQ(&controller->getParameterControllers(), &controller->getParametersController()->getParameterControllers());
    // Nothing reads the variable, so the answer is empty. The check after it mixes two numberings:
    // itemAt(2) is a position, 3u is a uid, and both mean the Dot.
    EXPECT_TRUE(controller->getFunctionNodesUsingVariable("$time").isEmpty()) << "no function reads it";
    EXPECT_EQ(CompNodeController::sGetController(CompNodeController::NodeBox(graph->compNodes.itemAt(2))),
              controller->getNodeController(3u));
}

TEST_F(CompGraphControllerTest, ConnectorsFollowDescriptionsAndInstancedGraph)
{
    CompGraphController* controller = open("material", "mat");
    ASSERT_NE(controller, nullptr);
    // Holds the expected input identifiers and the type flags of the outputs, both in connector
    // order, for the node with this uid.
    struct Row
    {
        unsigned int uid;
        std::vector<std::string> inputs;
        std::vector<int> outputTypes;
    };
    // In these graphs 1 stands for colour, 2 for greyscale and 256 for a value. The value
    // processor (4) therefore gives 256 and the instance (6) gives 2. The input node (1) has no
    // input connector, and the output node (8) has no output connector.
    const std::vector<Row> rows = {
        {1, {}, {1}},
        {2, {"source", "destination", "opacity"}, {1}},
        {3, {"input"}, {1}},
        {4, {"input"}, {256}},
        {6, {"source"}, {2}},
        {8, {"inputNodeOutput"}, {}},
    };
    for (const Row& row : rows) {
        const NodeController* node = controller->getNodeController(row.uid);
        ASSERT_NE(node, nullptr) << row.uid;
        EXPECT_EQ(inputIds(node), row.inputs) << row.uid;
        std::vector<int> types;
        for (const OutputConnectorController* output : node->getOutputConnectors())
            types.push_back(output->getTypeFlags());
        EXPECT_EQ(types, row.outputTypes) << row.uid;
    }
    // An instance is no ghost once its graph was found. Its name and output label then come from
    // that graph, and the graph's own controller can be reached through the node.
    auto* instance = dynamic_cast<CompInstanceNodeController*>(controller->getNodeController(6u));
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(instance->isGhost());
    EXPECT_EQ(instance->getIdentifier(), QStringLiteral("tile"));
    ASSERT_EQ(instance->getFilterDesc()->outputs.size(), 1u);
    EXPECT_EQ(instance->getFilterDesc()->outputs.front().label, "Tiled");
    EXPECT_NE(instance->getReferencedGraphController(), nullptr);
    EXPECT_TRUE(controller->referencesGraph(instance->getReferencedGraphController()));
    // The Dot feeds the instance: the link is live at both ends.
    const InputConnectorController* source = instance->getInputConnectorByIdentifier("source");
    // Fatal, because the next check goes through the pointer to the owner of the connected output.
    ASSERT_NE(source->getConnectedOutput(), nullptr);
    EXPECT_EQ(source->getConnectedOutput()->getOwner(), controller->getNodeController(3u));
    EXPECT_TRUE(instance->isPrimaryInput("source"));
}

TEST_F(CompGraphControllerTest, CompositingTypeRules)
{
    CompGraphController* controller = open("material", "mat");
    ASSERT_NE(controller, nullptr);
    struct Row
    {
        unsigned int from;
        unsigned int to;
        std::string input;
        bool compatible;
    };
    const std::vector<Row> rows = {
        {1, 8, "inputNodeOutput", true},  // anything into an output node
        {4, 3, "input", true},            // a value into a Dot
        {1, 2, "opacity", false},         // colour into a greyscale-only input
        {5, 2, "opacity", true},          // greyscale into greyscale
        {4, 2, "source", false},          // a value into an image input
        {1, 6, "source", true},           // colour into the instance's colour input
    };
    for (const Row& row : rows) {
        NodeController* from = controller->getNodeController(row.from);
        NodeController* to = controller->getNodeController(row.to);
        // The first output is enough for these rows, as each of the source nodes used has a single
        // one.
        const std::string output = from->getOutputConnectors().front()->getIdentifier();
        // Asked at the source node: its output first, then the input's name and the node that has
        // this input.
        EXPECT_EQ(from->areTypesCompatible(output, row.input, to), row.compatible) << row.from << " -> " << row.to << " " << row.input;
    }
    auto* dot = dynamic_cast<CompNodeController*>(controller->getNodeController(3u));
    EXPECT_TRUE(dot->isPassThrough());
    EXPECT_FALSE(dynamic_cast<CompNodeController*>(controller->getNodeController(1u))->isPassThrough());
    const auto passThroughs = dot->getPassThroughs();
    ASSERT_TRUE(passThroughs.has_value());
    // A Dot hands its one input on to its one output; the pair names the input by identifier and
    // the output by uid, here 31.
    EXPECT_EQ(passThroughs->front(), (PassThrough{"input", 31}));
    // A cycle is refused whatever the types say.
    EXPECT_FALSE(dot->canLinkTo(controller->getNodeController(2u), "source", 31));
}

TEST_F(CompGraphControllerTest, LinkingAValueIntoADotRetypesItInTheSameEdit)
{
    CompGraphController* controller = open("material", "mat");
    ASSERT_NE(controller, nullptr);
    auto* processor = controller->getNodeController(4u);
    auto* dot = controller->getNodeController(3u);
    // Links the value processor to a Dot that carried colour until now. The type stored for the
    // Dot's output changes from 1 to 256, and its connector tells the new type as well.
    ASSERT_TRUE(processor->getOutputConnectors().front()->connect(dot->getInputConnectorByIdentifier("input")));
    EXPECT_EQ(graph->compNodes.itemAt(2)->compOutputs.itemAt(0)->comptype.value(), 256u);
    EXPECT_EQ(dot->getOutputConnectorType("unique_filter_output"), (ConnectorType{0, 256, {}}));
    // Taking back the edit must restore the type too; a Dot left at 256 would no longer match the
    // link it had before.
    undoAll();
    EXPECT_EQ(graph->compNodes.itemAt(2)->compOutputs.itemAt(0)->comptype.value(), 1u);
}

TEST_F(CompGraphControllerTest, MirrorsReplayEditsUndoAndRedo)
{
    CompGraphController* controller = open("material", "mat");
    ASSERT_NE(controller, nullptr);
    // Collects the signals in the order they are sent. The scoped connections are declared after
    // it and so are cut before it is destroyed.
    std::vector<std::string> events;
    const boost::signals2::scoped_connection added =
        controller->outputAddedSignal.connect([&events](std::uint64_t at) { events.push_back("+" + std::to_string(at)); });
    const boost::signals2::scoped_connection removed =
        controller->outputRemovedSignal.connect([&events](std::uint64_t at) { events.push_back("-" + std::to_string(at)); });
    const boost::signals2::scoped_connection changed =
        controller->outputsChangedSignal.connect([&events] { events.push_back("changed"); });
    const boost::signals2::scoped_connection moved =
        controller->presetMovedSignal.connect([&events](std::uint64_t from, std::uint64_t to) {
            events.push_back("p" + std::to_string(from) + ">" + std::to_string(to));
        });
    // Remembered before the move, to follow the object and not the index: it must stand at 2 after
    // the edit, at 0 after undo and at 2 again after redo.
    const auto* movedPreset = graph->qlmpresets.itemAt(0);
    edit([this](Zelk::Data::ModificationContext& context) {
        // Three outputs are appended and the first old one is erased in the same edit. The list
        // goes from two entries to four, and the mirror reports the result in list order: removal
        // at 0, then insertions at 1, 2 and 3, although the script was written the other way
        // round. "changed" follows once for the whole edit, not once per output.
        for (unsigned int uid : {700u, 701u, 702u}) {
            auto* output = new GraphOutput;
            output->uid.setValueWithoutHistory(uid);
            graph->graphOutputs.pushBack(context, output);
        }
        graph->graphOutputs.erase(context, graph->graphOutputs.itemAt(0));
        graph->qlmpresets.move(context, 0, 2);
        // A root output refers to its output by uid. The new one goes to the front and shows 700,
        // which was added in this same edit.
        auto* root = new RootOutput;
        root->output.setValueWithoutHistory(700);
        graph->root.rootOutputs.insert(context, 0, root);
    });
    // One merged script: the removal of the first output comes first.
    EXPECT_EQ(events, (std::vector<std::string>{"-0", "+1", "+2", "+3", "changed", "p0>2"}));
    EXPECT_EQ(outputObjects(*controller), contentObjects(graph->graphOutputs));
    EXPECT_EQ(controller->getPresetAt(2).get(), movedPreset);
    EXPECT_EQ(controller->getRootOutputAt(0)->getUid(), 700u);

    undoAll();
    EXPECT_EQ(outputObjects(*controller), contentObjects(graph->graphOutputs));
    // Checked against a number as well, since the comparison above would also hold if data and
    // mirror were wrong in the same way.
    EXPECT_EQ(graph->graphOutputs.size(), 2u);
    EXPECT_EQ(controller->getPresetAt(0).get(), movedPreset);
    EXPECT_EQ(controller->getRootOutputControllers().size(), 2);
    redoAll();
    EXPECT_EQ(outputObjects(*controller), contentObjects(graph->graphOutputs));
    EXPECT_EQ(controller->getPresetAt(2).get(), movedPreset);
    EXPECT_EQ(controller->getRootOutputAt(0)->getUid(), 700u);
}

TEST_F(CompGraphControllerTest, RemovedNodeControllerLeavesAtOnceAndDiesAfterTheDispatch)
{
    CompGraphController* controller = open("material", "mat");
    ASSERT_NE(controller, nullptr);
    // A QPointer turns null when its QObject is destroyed, so the test can tell a controller that
    // has left the graph from one that is gone.
    QPointer<NodeController> removed = controller->getNodeController(3u);
    std::vector<unsigned int> removals;
    const boost::signals2::scoped_connection removing =
        controller->nodeRemovedSignal.connect([&removals](unsigned int at) { removals.push_back(at); });
    edit([this](Zelk::Data::ModificationContext& context) { graph->compNodes.erase(context, graph->compNodes.itemAt(2)); });
    // The signal carries the position in the node list, 2, and not the uid, 3.
    EXPECT_EQ(removals, (std::vector<unsigned int>{2}));
    EXPECT_EQ(controller->getNodeController(3u), nullptr);
    EXPECT_EQ(controller->getNodeMirror().size(), 7u);
    // Still alive at this point: the controller has left the lists, but its deletion is put off,
    // so code further up the call that holds the pointer does not lose it.
    ASSERT_FALSE(removed.isNull());
    // Its links went with it: the instance lost its source.
    EXPECT_EQ(controller->getNodeController(6u)->getInputConnectorByIdentifier("source")->getConnectedOutput(), nullptr);
    // Runs the deletions that deleteLater has posted. A test has no running event loop to do it,
    // and a plain processEvents() would leave deferred deletions waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(removed.isNull());

    undoAll();
    // Undo builds a new controller, the old one being destroyed. It must return to position 2 and
    // not to the end, and the instance's link must lead to the new object.
    NodeController* back = controller->getNodeController(3u);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(controller->getNodeControllers().indexOf(back), 2);
    EXPECT_EQ(controller->getNodeController(6u)->getInputConnectorByIdentifier("source")->getConnectedOutput()->getOwner(), back);
}

TEST_F(CompGraphControllerTest, UidLookupsFollowAChangedUid)
{
    CompGraphController* controller = open("material", "mat");
    ASSERT_NE(controller, nullptr);
    // Held across the edit: changing the uid must leave the same controller in place and move only
    // the number under which it is found. The old number must then find nothing.
    NodeController* blend = controller->getNodeController(2u);
    edit([this](Zelk::Data::ModificationContext& context) { graph->compNodes.itemAt(1)->uid.setValue(context, 77u); });
    EXPECT_EQ(controller->getNodeController(77u), blend);
    EXPECT_EQ(controller->getNodeController(2u), nullptr);
    undoAll();
    EXPECT_EQ(controller->getNodeController(2u), blend);
}

TEST_F(CompGraphControllerTest, InputValueConnectorsStayAfterTheNodesOwnInputs)
{
    CompGraphController* controller = open("material", "mat");
    ASSERT_NE(controller, nullptr);
    auto* node = graph->compNodes.itemAt(1);
    // Puts a value input of type 256 at the given place among the node's input values. These
    // places do not count the node's own inputs.
    const auto addValue = [node](Zelk::Data::ModificationContext& context, std::size_t at, const char* identifier) {
        auto* value = new CompInputValue;
        value->identifier.setValueWithoutHistory(identifier);
        value->type.setValueWithoutHistory(256);
        node->inputValues.insert(context, at, value);
    };
    edit([&](Zelk::Data::ModificationContext& context) {
        addValue(context, 0, "#red");
        addValue(context, 1, "#blue");
    });
    const NodeController* blend = controller->getNodeController(2u);
    // The blend filter has three inputs of its own, so entry 0 of the input values is connector 3,
    // "#red", and entry 1 is connector 4.
    EXPECT_EQ(inputIds(blend), (std::vector<std::string>{"source", "destination", "opacity", "#red", "#blue"}));
    // Inserted at 0 of the input values, "#x" becomes connector 3: before "#red", but still behind
    // "opacity".
    edit([&](Zelk::Data::ModificationContext& context) { addValue(context, 0, "#x"); });
    EXPECT_EQ(inputIds(blend), (std::vector<std::string>{"source", "destination", "opacity", "#x", "#red", "#blue"}));
    // The values stand as #x, #red, #blue. Moving entry 2 by -2 brings "#blue" to their front,
    // which is connector 3, and the node's own inputs are not touched.
    edit([&](Zelk::Data::ModificationContext& context) { node->inputValues.move(context, 2, -2); });
    EXPECT_EQ(inputIds(blend), (std::vector<std::string>{"source", "destination", "opacity", "#blue", "#x", "#red"}));
    EXPECT_EQ(blend->getInputTypeDescriptor("#blue"), (ConnectorType{0, 256, {}}));
    undoAll();
    EXPECT_EQ(inputIds(blend), (std::vector<std::string>{"source", "destination", "opacity"}));
}

TEST_F(CompGraphControllerTest, HostileGraphGivesEmptyAnswers)
{
    CompGraphController* controller = open("hostile", "bad", false); // its dependency file does not exist
    ASSERT_NE(controller, nullptr);
    // The nodes are all built, whatever is wrong with their links or references, so the tests
    // below can ask each of them.
    EXPECT_EQ(controller->getNodeControllers().size(), 6);
    // Links whose source is missing, or whose output is missing, stay without that end.
    const NodeController* blend = controller->getNodeControllers().at(1);
    EXPECT_EQ(blend->getInputConnectorByIdentifier("source")->getConnectedOutput(), nullptr);
    EXPECT_EQ(blend->getInputConnectorByIdentifier("destination")->getConnectedOutput(), nullptr);
    // The first of two nodes sharing a uid is the one found.
    EXPECT_EQ(controller->getNodeController(2u), blend);
    auto* instance = dynamic_cast<CompInstanceNodeController*>(controller->getNodeController(3u));
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->isGhost());
    EXPECT_EQ(instance->getLabel(), QStringLiteral("Ghost Instance"));
    EXPECT_EQ(instance->getReferencedGraphController(), nullptr);
    // A ghost has no graph to take connectors from. What it shows here is an input for the link
    // that arrives at it and a single output.
    EXPECT_EQ(inputIds(instance), (std::vector<std::string>{"source"}));
    EXPECT_EQ(instance->getOutputConnectors().size(), 1);
    auto* input = dynamic_cast<CompInputNodeController*>(controller->getNodeController(4u));
    // The bridge node refers to an input the graph does not have. Its controller exists all the
    // same, gives an empty input and goes by a placeholder name; the output node below behaves
    // alike and reports a type without flags.
    EXPECT_FALSE(input->getInput());
    EXPECT_EQ(input->getIdentifier(), QStringLiteral("Ghost Input"));
    auto* output = dynamic_cast<CompOutputNodeController*>(controller->getNodeController(5u));
    EXPECT_FALSE(output->getOutput());
    EXPECT_EQ(output->getNodeTypeDescriptor(), (ConnectorType{0, 0, {}}));
    EXPECT_EQ(output->getIdentifier(), QStringLiteral("Ghost Output"));
}

// Graphs whose instances never end (two graphs instancing each other, a graph instancing
// itself) stand for no graph: their instance nodes are ghosts without connectors, and no
// controller of the referenced graph is built through them.
TEST_F(CompGraphControllerTest, InstanceCyclesAreGhostsWithoutConnectors)
{
    Refs loaded;
    ASSERT_EQ(load(loaded, {fixture("graphs/loop_a.qlm")}), 0);
    const DataPointerBox<Graph> a = findGraph(*openPackage("loop_a"), "g");
    const DataPointerBox<Graph> self = findGraph(*openPackage("loop_a"), "self");
    // The loop variable hides the fixture's graph member, which this test does not set because it
    // does not go through open().
    for (const DataPointerBox<Graph>& graph : {a, self}) {
        CompGraphController* controller = GraphControllerListener::sGetCompGraphController(graph);
        ASSERT_NE(controller, nullptr);
        // The instance is the first node in both graphs.
        auto* instance = dynamic_cast<CompInstanceNodeController*>(controller->getNodeControllers().front());
        ASSERT_NE(instance, nullptr);
        EXPECT_TRUE(instance->isGhost());
        EXPECT_EQ(instance->getReferencedGraphController(), nullptr);
        EXPECT_EQ(instance->getIdentifier(), QStringLiteral("Ghost Graph"));
        EXPECT_EQ(instance->getDescription(), QStringLiteral("Represents a graph which cannot be located in any of the loaded Packages"));
        EXPECT_TRUE(instance->getOutputConnectors().isEmpty());
        EXPECT_TRUE(instance->getInputConnectors().isEmpty());
    }
}

TEST_F(CompGraphControllerTest, ListenerLookupsAndTileRecord)
{
    // Added before any graph is opened, so that it learns of the tile each controller is built
    // with.
    auto recorder = Zelk::Core::ComponentsTable::instance()->add(new UVTileUsageRecorder);
    {
        CompGraphController* controller = open("material", "mat");
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(recorder->getUsedTiles(), (std::vector<Zelk::Core::UVTileCoordinate>{{1, 2}}));
        // Just the tile signal is recorded, to show that one edit of the option sends it once.
        std::vector<std::string> order;
        const boost::signals2::scoped_connection tiles =
            controller->uvTileChangedSignal.connect([&order] { order.push_back("tile"); });
        // The text "3x0" is read as column 3, row 0, which the recorder reports as (3, 0). The
        // tile (1, 2) used until now drops out, as no other graph was on it.
        edit([this](Zelk::Data::ModificationContext& context) {
            static_cast<Option*>(graph->options.at(0))->value.setValue(context, "3x0");
        });
        EXPECT_EQ(order, (std::vector<std::string>{"tile"}));
        // The change asks the instanced library graph whether its nodes read the tile, which
        // builds that graph's controller, recorded on (0, 0).
        EXPECT_EQ(recorder->getUsedTiles(), (std::vector<Zelk::Core::UVTileCoordinate>{{0, 0}, {3, 0}}));
    }
    // A detached graph gets no listener from sGetListener, but the typed lookup builds one.
    Graph* detached = createGraph(QStringLiteral("loose"), QString());
    EXPECT_EQ(GraphControllerListener::sGetListener(DataPointerBox<Zelk::Data::BaseObject>(detached)), nullptr);
    // Neither lookup has built anything for the loose graph so far. The order matters: once the
    // typed lookup below has made a controller, these two could answer differently.
    EXPECT_EQ(GraphControllerListener::find(*detached), nullptr);
    CompGraphController* loose = GraphControllerListener::sGetCompGraphController(DataPointerBox<Graph>(detached));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(recorder->getUsedTiles().size(), 2u); // (3, 0) and (0, 0) of the library and loose graphs
    // The test owns the loose graph, which is in no package. Deleting it gives up its use of (0,
    // 0), but the tile stays in the record because the library graph still uses it.
    delete detached;
    EXPECT_EQ(recorder->getUsedTiles(), (std::vector<Zelk::Core::UVTileCoordinate>{{0, 0}, {3, 0}}));
}

// Builds one long chain in which each node reads the one before it. Code that called itself once
// per link would go ten thousand calls deep here, so this guards building, linking and tearing
// down against exhausting the stack.
TEST_F(CompGraphControllerTest, TenThousandChainedNodesBuildAndInvalidateIteratively)
{
    Graph* big = createGraph(QStringLiteral("big"), QString());
    constexpr unsigned int count = 10000;
    for (unsigned int i = 1; i <= count; ++i) {
        auto* node = new CompNode;
        node->uid.setValueWithoutHistory(i);
        auto* output = new CompOutput;
        // Output uids start above 100000 and node uids end at 10000, so the two ranges cannot
        // meet.
        output->uid.setValueWithoutHistory(100000 + i);
        output->comptype.setValueWithoutHistory(1);
        node->compOutputs.pushBackWithoutHistory(output);
        auto* filter = new CompFilter;
        filter->filter.setValueWithoutHistory("passthrough");
        node->compImplementation.setValueWithoutHistory(filter);
        // The first node has nothing to read, which leaves 9999 links for 10000 nodes. Node 2
        // reads node 1 through output 100001.
        if (i > 1) {
            auto* connection = new Connection;
            connection->identifier.setValueWithoutHistory("input");
            connection->connRef.setValueWithoutHistory(i - 1);
            connection->connRefOutput.setValueWithoutHistory(100000 + i - 1);
            node->connections.pushBackWithoutHistory(connection);
        }
        // No history is needed, as the graph is in no package. The controller is asked for after
        // the loop and so builds the finished graph in one go instead of following ten thousand
        // insertions.
        big->compNodes.pushBackWithoutHistory(node);
    }
    CompGraphController* controller = GraphControllerListener::sGetCompGraphController(DataPointerBox<Graph>(big));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getNodeControllers().size(), static_cast<qsizetype>(count));
    EXPECT_EQ(controller->getLinks().size(), count - 1);
    delete big;
}

TEST_F(CompGraphControllerTest, TweakInputValuesAndPrimaryEntryAreTold)
{
    CompGraphController* controller = open("material", "mat");
    ASSERT_NE(controller, nullptr);
    InputsController* inputs = controller->getInputsController();
    ASSERT_EQ(inputs->getTweakInputCount(), 2u);
    // Adding an input must not be reported as a change of value, so the list ends with exactly two
    // entries: one for the input from the file and one for the input added below.
    std::vector<std::string> told;
    const boost::signals2::scoped_connection tweaks = controller->tweakInputChangedSignal.connect(
        [&told](TweakInputController* input) { told.push_back(input->getIdentifierStdString()); });
    // An input that existed before the controller is followed like one added later.
    inputs->getTweakInputByIdentifierString("roughness")->setDefaultValue(Zelk::Data::Vec<float, 1>{{0.9f}});
    TweakInputController* added = inputs->addTweakInput(0x100, QStringLiteral("scale"));
    ASSERT_NE(added, nullptr);
    added->setDefaultValue(Zelk::Data::Vec<float, 1>{{2.0f}});
    EXPECT_EQ(told, (std::vector<std::string>{"roughness", "scale"}));

    std::vector<EntryInputController*> primaries;
    const boost::signals2::scoped_connection primary =
        controller->primaryInputChangedSignal.connect([&primaries](EntryInputController* entry) { primaries.push_back(entry); });
    EntryInputController* base = inputs->getEntryInputByUid(500);
    ASSERT_NE(base, nullptr);
    // The stored primary input is 500, and the entry controller for that uid is the one the graph
    // gives.
    EXPECT_EQ(controller->getPrimaryInputEntry(), base);
    const auto setStored = [this](unsigned int uid) {
        edit([this, uid](Zelk::Data::ModificationContext& context) { graph->primaryInput.setValue(context, uid); });
    };
    // A colour input that is not connectable is an image input without entry controller.
    edit([this](Zelk::Data::ModificationContext& context) {
        // Left at its default for isConnectable. It exists in the data under uid 777 but gets no
        // entry controller, which the next step needs. Adding it does not change the primary entry
        // and so tells nothing.
        auto* input = new ParamInput;
        input->uid.setValueWithoutHistory(777);
        input->type.setValueWithoutHistory(1);
        graph->paraminputs.pushBack(context, input);
    });
    setStored(777);
    setStored(0); // back to the first colour or greyscale input
    // Storing 777 leads to no entry controller, so null is told. Storing 0 names no input, and the
    // graph falls back to the first suitable one, which is base again although the stored number
    // is no longer 500.
    EXPECT_EQ(primaries, (std::vector<EntryInputController*>{nullptr, base}));
    // Forgets the commands of the edits above, so that an empty list proves that setting the entry
    // already in force writes nothing.
    commands.clear();
    controller->setPrimaryInputEntry(base);
    EXPECT_TRUE(commands.empty()) << "already the primary entry";
}

TEST_F(CompGraphControllerTest, BridgeNodesWithoutDescriptionTellTheirKindsHelpText)
{
    CompGraphController* controller = open("material", "mat");
    ASSERT_NE(controller, nullptr);
    const QString output = CompGraphAtomic::getKindDescription(CompGraphAtomic::Output);
    struct Row
    {
        unsigned int uid;
        QString description;
    };
    // Nodes 8 and 9 are output nodes and share one text. Node 1 is the input for colour images,
    // whose text depends on the type of the input.
    const Row rows[] = {
        {1, QStringLiteral("Provides an entry point for an external color image into a graph.")},
        {8, output},
        {9, output},
    };
    for (const Row& row : rows)
        EXPECT_EQ(controller->getNodeController(row.uid)->getDescription(), row.description) << row.uid;
    edit([this](Zelk::Data::ModificationContext& context) {
        graph->graphOutputs.itemAt(0)->attributes.description.setValue(context, "Albedo");
        // Type 3 combines the flags 1 and 2, colour and greyscale. Neither kind fits, so the
        // description becomes empty. The output's own description, set above, takes the place of
        // the general text at node 8.
        graph->paraminputs.itemAt(0)->type.setValue(context, 3u);
    });
    EXPECT_EQ(controller->getNodeController(8u)->getDescription(), QStringLiteral("Albedo"));
    EXPECT_EQ(controller->getNodeController(1u)->getDescription(), QString()) << "a combination of types has no kind";
}

TEST_F(CompGraphControllerTest, CurveStopsExposingItsCurveOnceLinked)
{
    CompGraphController* controller = open("material", "mat");
    ASSERT_NE(controller, nullptr);
    // A curve node with one greyscale output and the parameter "exposecurve" switched on. It is
    // put together without history, and its insertion into the graph is one command.
    auto* curve = new CompNode;
    curve->uid.setValueWithoutHistory(50);
    auto* output = new CompOutput;
    output->uid.setValueWithoutHistory(5001);
    output->comptype.setValueWithoutHistory(2);
    curve->compOutputs.pushBackWithoutHistory(output);
    auto* filter = new CompFilter;
    filter->filter.setValueWithoutHistory("curve");
    auto* exposeCurve = new Parameter;
    exposeCurve->name.setValueWithoutHistory("exposecurve");
    // Kept as a pointer, since the test reads the value directly from the data after the link and
    // again after the undo.
    auto* exposed = new ConstantValueBool;
    exposed->setValueWithoutHistory(true);
    exposeCurve->paramValue.setValueWithoutHistory(exposed);
    filter->parameters.pushBackWithoutHistory(exposeCurve);
    curve->compImplementation.setValueWithoutHistory(filter);
    edit([this, curve](Zelk::Data::ModificationContext& context) { graph->compNodes.pushBack(context, curve); });

    // The drawn links of the node as its visible-connections controller tells them.
    VisibleConnectionsController watched(curve);
    QStringList told;
    QObject::connect(&watched, &VisibleConnectionsController::connectionAddedSignal,
                     [&told](const Connection* connection) { told.append("+" + QString::fromStdString(connection->identifier.value())); });
    QObject::connect(&watched, &VisibleConnectionsController::connectionRemovedSignal,
                     [&told](const ConnectionBox&) { told.append(QStringLiteral("-")); });
    QObject::connect(&watched, &VisibleConnectionsController::connectionsChangedSignal, [&told] { told.append(QStringLiteral("changed")); });
    QObject::connect(&watched, &VisibleConnectionsController::disabledChangedSignal,
                     [&told](bool disabled) { told.append(disabled ? QStringLiteral("disabled") : QStringLiteral("enabled")); });
    // One change and the signals it must cause, in order. The changes build on each other and are
    // not undone in between.
    struct Step
    {
        std::function<void(Zelk::Data::ModificationContext&)> change;
        QStringList told;
    };
    // A new link tells its input and then "changed". Pointing that link at output 12 instead of 11
    // keeps the connection, so there is no removal or addition, just "changed". Disabling the node
    // concerns no link and tells the new state alone.
    const Step steps[] = {
        {[curve](Zelk::Data::ModificationContext& context) { writeLink(context, curve, "input1", 1, 11); }, {"+input1", "changed"}},
        {[curve](Zelk::Data::ModificationContext& context) {
             curve->connections.itemAt(0)->connRefOutput.setValue(context, 12u);
         },
         {"changed"}},
        {[curve](Zelk::Data::ModificationContext& context) { curve->disabled.setValue(context, 1u); }, {"disabled"}},
        {[curve](Zelk::Data::ModificationContext& context) { removeConnection(context, curve->connections.itemAt(0)); },
         {"-", "changed"}},
    };
    // The insertion of the curve is forgotten, so after the first change the list holds the link
    // at index 0 and the curve's own reaction at index 1.
    commands.clear();
    int index = 0;
    for (const Step& step : steps) {
        told.clear();
        edit(step.change);
        EXPECT_EQ(told, step.told) << index;
        // Checked once, right after the link is made, while the command count is still that of the
        // first change.
        if (index++ == 0) {
            // The link made the curve stop exposing its curve, in a command of its own.
            EXPECT_FALSE(exposed->value());
            EXPECT_EQ(commands.size(), 2u);
            EXPECT_EQ(watched.getConnections().size(), 1u);
        }
    }
    // Disabling came before the removal of the link and is a property of the node, so it outlasts
    // the link.
    EXPECT_TRUE(watched.isDisabled());
    EXPECT_TRUE(watched.getRoutings().empty()) << "the curve has no routings";
    // Undoing the command of the curve brings the exposed curve back; nothing more is told
    // while the list of links is unchanged.
    commands.at(1).dynamicCast<Zelk::Core::IUndoableCommand>()->undo();
    EXPECT_TRUE(exposed->value());
}

TEST_F(CompGraphControllerTest, GhostInstanceTakesItsGraphWhenThePackageOpensLater)
{
    // Opened without its dependencies, so the library package with the instanced graph is not
    // there and the instance starts as a ghost.
    CompGraphController* controller = open("material", "mat", false);
    ASSERT_NE(controller, nullptr);
    auto* instance = dynamic_cast<CompInstanceNodeController*>(controller->getNodeController(6u));
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->isGhost());
    // The ghost keeps the link that arrives at it.
    EXPECT_EQ(inputIds(instance), (std::vector<std::string>{"source"}));
    // The uid of the instance's output is kept to compare it after the rebuild. Links that read
    // the instance name this uid and would lose their source if it changed.
    const unsigned int outputUid = instance->getOutputConnectors().front()->getOutputUid();
    int changes = 0;
    // Scoped: the packages closed after the test would otherwise count into a gone local.
    const boost::signals2::scoped_connection counting =
        instance->referencedGraphChangedSignal.connect([&changes] { ++changes; });

    Refs loaded;
    ASSERT_EQ(load(loaded, {fixture(QStringLiteral("graphs/library.qlm"))}), 0);
    EXPECT_FALSE(instance->isGhost());
    // Exactly one signal for the arrival of the graph, even though loading a package changes
    // several things at once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(instance->getIdentifier(), QStringLiteral("tile"));
    EXPECT_EQ(inputIds(instance), (std::vector<std::string>{"source"}));
    EXPECT_TRUE(instance->isPrimaryInput("source"));
    ASSERT_EQ(instance->getOutputConnectors().size(), 1);
    // The connectors are now made from the graph's description, yet the output keeps the uid
    // stored in the node.
    EXPECT_EQ(instance->getOutputConnectors().front()->getOutputUid(), outputUid);
    EXPECT_EQ(instance->getOutputConnectors().front()->getTypeFlags(), 2) << "the instanced graph's greyscale output";
    // The link from the Dot survived the rebuild.
    EXPECT_EQ(instance->getInputConnectorByIdentifier("source")->getConnectedOutput()->getOwner(),
              controller->getNodeController(3u));

    // Opening a package that changes nothing for it leaves it alone.
    ASSERT_EQ(load(loaded, {fixture(QStringLiteral("graphs/loop_a.qlm"))}), 0);
    // The count is unchanged after a second package was opened, so the instance does not rebuild
    // itself for packages that do not concern it.
    EXPECT_EQ(changes, 1);
}

// A mode other than the default lives in the default settings, keyed by the path of the graph's
// file URL; the default is never stored, and a stored default is removed when the controller is
// built.
TEST_F(CompGraphControllerTest, ThumbnailModeIsMirroredInTheSettings)
{
    const QSharedPointer<Zelk::Core::ISettings> settings = Zelk::Core::ApplicationSettings::instance().getDefaultSettings();
    ASSERT_TRUE(settings);
    const QString group = QStringLiteral("session/graph/thumbnail_mode");
    // Settings outlast a test run, so whatever an earlier run stored is removed before the
    // controller reads them.
    settings->remove(group);
    CompGraphController* controller = open("material", "mat");
    ASSERT_NE(controller, nullptr);
    const QString key =
        getUrlFromBox(Zelk::Core::ComponentsTable::get<PackagesListManager>().get(), graph).path(QUrl::FullyDecoded);
    // The key has to name this graph in this file. If it did not, the checks below would look at a
    // place the controller never writes to.
    ASSERT_TRUE(key.endsWith(QStringLiteral("material.qlm/100"))) << key.toStdString();
    // Gives the stored text, or "(none)" when the key is absent, so an absent entry can be told
    // from an empty one. beginGroup and endGroup must be paired: the settings object is shared,
    // and a group left open would prefix every later key.
    const auto stored = [&] {
        settings->beginGroup(group);
        const QString text = settings->contains(key) ? settings->value(key).toString() : QStringLiteral("(none)");
        settings->endGroup();
        return text;
    };
    EXPECT_EQ(controller->thumbnailMode(), 0);
    EXPECT_EQ(stored(), QStringLiteral("(none)")) << "the default is not written when the controller is built";
    controller->setThumbnailMode(1);
    EXPECT_EQ(controller->thumbnailMode(), 1);
    EXPECT_EQ(stored(), QStringLiteral("displayed"));
    // Going back to the default removes the entry instead of storing the default's own name.
    controller->setThumbnailMode(0);
    EXPECT_EQ(stored(), QStringLiteral("(none)"));

    // A default stored by an earlier run is removed; a stored "displayed" is read.
    for (const char* text : {"all", "displayed"}) {
        // Writes the entry behind the controller's back, as if it had been left by an earlier run.
        settings->beginGroup(group);
        settings->setValue(key, QString::fromLatin1(text));
        settings->endGroup();
        // Closes the packages so that open() builds a new controller. The settings are read when a
        // controller is built, and one that still existed would keep its mode.
        Vornik::Services::unregisterOpenPackages();
        controller = open("material", "mat");
        ASSERT_NE(controller, nullptr);
        // Comparing with a std::string compares the characters; two plain char pointers would
        // compare addresses. The stored text "all" is the default, mode 0, and "displayed" is mode
        // 1.
        EXPECT_EQ(controller->thumbnailMode(), text == std::string("all") ? 0 : 1) << text;
        EXPECT_EQ(stored(), text == std::string("all") ? QStringLiteral("(none)") : QStringLiteral("displayed")) << text;
    }
    // Leaves the shared settings without entries of this test, so that later tests and runs start
    // from the default.
    settings->remove(group);
}

} // namespace
