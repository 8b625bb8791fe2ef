// The node, preset, removal and reordering commands of the compositing-graph controller,
// each with its undo and redo, on tests/data/qlm/editing/chain.qlm.
#include "tests/control/qlm/ControlTestSupport.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/graphs/FxMapGraph.h"
#include "package/content/graphs/Graph.h"
#include "package/content/edits/DataController.h"
#include "control/qlm/urls/DataReferences.h"
#include "control/qlm/urls/NodeUrlOrder.h"
#include "control/qlm/urls/PackageBoxUrls.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/graphs/GraphLinks.h"

#include <QCoreApplication>
#include <QMimeData>

#include <memory>

using namespace Zelk::QLMData::Content;
using namespace Zelk::QLMDataControl;
using Zelk::Data::DataPointerBox;

namespace {

// Drives a graph of the chain package through its controller and checks the data beneath it. A
// test calls open() first; until then graph is null and outputIdentifiers() must not be used.
class CompGraphEditsTest : public VornikTest::ControlTest
{
protected:
    // Returns the controller of the graph with the given identifier, or null when the package or
    // the graph is not found, hence the assertion after each call. A failed load is noted with
    // EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
    CompGraphController* open(const std::string& identifier)
    {
        Refs loaded;
        const QString path = QFileInfo(QDir(QString::fromStdString(VornikTest::dataDir())).filePath("qlm/editing/chain.qlm"))
                                 .canonicalFilePath();
        EXPECT_EQ(load(loaded, {path}), 0);
        const PackageBox package = openPackage("chain");
        if (!package)
            return nullptr;
        for (Zelk::Data::BaseObject* child : package->content)
            if (auto* found = dynamic_cast<Graph*>(child); found && found->identifier.value() == identifier)
                graph = found;
        // Makes the command counts and undoAll() in the tests start from the loaded file.
        commands.clear();
        return graph ? GraphControllerListener::sGetCompGraphController(DataPointerBox<Graph>(graph)) : nullptr;
    }

    std::vector<std::string> outputIdentifiers() const
    {
        std::vector<std::string> result;
        for (Zelk::Data::BaseObject* child : graph->graphOutputs)
            result.push_back(static_cast<GraphOutput*>(child)->identifier.value());
        return result;
    }

    Graph* graph = nullptr;
};

TEST_F(CompGraphEditsTest, EachCreationIsOneCommandThatUndoTakesBackWhole)
{
    CompGraphController* controller = open("other");
    ASSERT_TRUE(controller);
    const QList<Zelk::QLMData::UsageRecord> usages{{"baseColor", "RGBA", "sRGB"}, {"roughness", "R", ""}};
    // Both inputs are created with an empty identifier, so the controller has to supply the name
    // and keep it unique: "input", then "input_1".
    CompInputNodeController* first = controller->addInputNode(QString(), Zelk::QLMData::Desc::Type::COLOR, {});
    CompInputNodeController* second = controller->addInputNode(QString(), Zelk::QLMData::Desc::Type::COLOR, {});
    CompOutputNodeController* output = controller->addOutputNode(QString(), Zelk::QLMData::Desc::Type::GRAYSCALE, usages);
    CompFilterNodeController* curve = controller->addFilterNode(Zelk::QLMData::Desc::CURVE);
    CompFilterNodeController* fxmap = controller->addFilterNode(Zelk::QLMData::Desc::FXMAPS);
    // The same label twice yields two presets, not one replaced; the second call has to return the
    // second of them.
    controller->addPreset("look");
    const CompGraphController::PresetBox again = controller->addPreset("look");
    ASSERT_TRUE(first && second && output && curve && fxmap);
    // Two inputs, one output, two filters and two presets make 7. Consecutive creations of the
    // same kind are the ones most likely to merge, and undo would then take back more than one.
    EXPECT_EQ(commands.size(), 7u) << "no two creations merge";

    ASSERT_EQ(graph->paraminputs.size(), 2u);
    EXPECT_EQ(graph->paraminputs.itemAt(0)->identifier.value(), "input");
    EXPECT_EQ(graph->paraminputs.itemAt(1)->identifier.value(), "input_1");
    // "result" was in the graph before, so the new output is at index 1 here and in the checks
    // that follow.
    EXPECT_EQ(outputIdentifiers(), (std::vector<std::string>{"result", "output"}));
    const GraphOutput* added = graph->graphOutputs.itemAt(1);
    EXPECT_EQ(added->channels.value(), 2u);
    ASSERT_EQ(added->usages.size(), 2u);
    EXPECT_EQ(added->usages.itemAt(0)->name.value(), "baseColor");
    EXPECT_EQ(added->usages.itemAt(1)->name.value(), "roughness");
    // One root output belongs to "result"; the other was made together with the new output.
    EXPECT_EQ(graph->root.rootOutputs.size(), 2u);

    const CompNode* curveNode = dynamic_cast<const CompNode*>(curve->getData().get());
    const auto* curveFilter = curveNode->compImplementation.valueAs<CompFilter>();
    // Some filters come with initial content. A curve node gets the parameter "exposecurve" set to
    // true, and its output has the same type value, 2, as the grayscale graph output above.
    ASSERT_EQ(curveFilter->parameters.size(), 1u);
    EXPECT_EQ(curveFilter->parameters.itemAt(0)->name.value(), "exposecurve");
    EXPECT_TRUE(curveFilter->parameters.itemAt(0)->paramValue.valueAs<ConstantValueBool>()->value());
    EXPECT_EQ(curveNode->compOutputs.itemAt(0)->comptype.value(), 2u);

    const auto* fxFilter = dynamic_cast<const CompNode*>(fxmap->getData().get())->compImplementation.valueAs<CompFilter>();
    ASSERT_EQ(fxFilter->paramsGraphs.size(), 1u);
    // An FX-map node starts with a graph of one node, and rootnode has to name that node's uid.
    const FxMapGraph* fx = fxFilter->paramsGraphs.itemAt(0);
    ASSERT_EQ(fx->paramsGraphNodes.size(), 1u);
    EXPECT_EQ(fx->rootnode.value(), fx->paramsGraphNodes.itemAt(0)->uid.value());
    EXPECT_EQ(controller->getPresetCount(), 2u);
    EXPECT_EQ(again.get(), graph->qlmpresets.itemAt(1)) << "the last preset of the label";

    // Noted before undo so that redo can be checked against it: the same uids in the same order.
    std::vector<unsigned int> uids;
    for (NodeController* node : controller->getNodeControllers())
        uids.push_back(node->getUid());
    undoAll();
    // Qt delivers deferred deletions from a running event loop, and there is none here. Sending
    // them by hand completes the removal of the undone controllers before they are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The two nodes that graph "other" had in the file remain.
    EXPECT_EQ(controller->getNodeControllers().size(), 2);
    EXPECT_EQ(graph->paraminputs.size(), 0u);
    EXPECT_EQ(outputIdentifiers(), std::vector<std::string>{"result"});
    EXPECT_EQ(graph->root.rootOutputs.size(), 1u);
    EXPECT_EQ(controller->getPresetCount(), 0u);
    redoAll();
    std::vector<unsigned int> redone;
    for (NodeController* node : controller->getNodeControllers())
        redone.push_back(node->getUid());
    EXPECT_EQ(redone, uids);
}

TEST_F(CompGraphEditsTest, MovesOfOutputsChangeOnlyWhatTheyMove)
{
    CompGraphController* controller = open("other");
    ASSERT_TRUE(controller);
    // Repeated names are made unique, so the list becomes result, o, o_1, o_2, with indices 0 to
    // 3.
    for (int i = 0; i < 3; ++i)
        controller->addOutputNode(QStringLiteral("o"), Zelk::QLMData::Desc::Type::COLOR, {});
    struct Case
    {
        unsigned int from;
        unsigned int to;
        std::vector<std::string> order;
        bool command;
    };
    // The rows build on each other. The first takes o_2 from 3 to 0, the second takes it back to
    // 3. In the third, source and target are equal, and in the fourth the target 4 lies past the
    // last index; both leave the order alone and record no command.
    const Case cases[] = {
        {3, 0, {"o_2", "result", "o", "o_1"}, true},
        {0, 3, {"result", "o", "o_1", "o_2"}, true},
        {2, 2, {"result", "o", "o_1", "o_2"}, false},
        {0, 4, {"result", "o", "o_1", "o_2"}, false},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so the size below counts the commands of this one move.
        commands.clear();
        controller->moveOutput(c.from, c.to);
        EXPECT_EQ(outputIdentifiers(), c.order) << c.from << " to " << c.to;
        EXPECT_EQ(commands.size(), c.command ? 1u : 0u) << c.from << " to " << c.to;
        // The controllers are held in a list of their own, which has to be reordered along with
        // the graph's outputs.
        std::vector<std::string> mirrored;
        for (const OutputController* output : controller->getOutputControllers())
            mirrored.push_back(output->getGraphOutput()->identifier.value());
        EXPECT_EQ(mirrored, c.order) << "the controllers follow";
    }
    commands.clear();
    controller->removePreset(0u);
    EXPECT_TRUE(commands.empty()) << "no preset at 0";
}

TEST_F(CompGraphEditsTest, RemovingABridgeNodeTakesItsInputOrOutputAlong)
{
    CompGraphController* controller = open("g");
    ASSERT_TRUE(controller);
    // Makes the input of node 10, uid 2, the primary input, so that its removal has a reference to
    // reset.
    edit([&](Zelk::Data::ModificationContext& context) { graph->primaryInput.setValue(context, 2u); });
    commands.clear();
    // One command has to cover the node, its graph input and the primary input, which falls back
    // to 0. Together with the output removal below that makes the two commands counted.
    controller->removeNode(controller->getNodeController(10), false);
    EXPECT_EQ(graph->paraminputs.size(), 0u);
    EXPECT_EQ(graph->primaryInput.value(), 0u);
    controller->removeNode(controller->getNodeController(30), false);
    EXPECT_EQ(graph->graphOutputs.size(), 0u);
    EXPECT_EQ(graph->root.rootOutputs.size(), 0u);
    EXPECT_EQ(commands.size(), 2u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A node already gone runs no command.
    commands.clear();
    undoAll();
    EXPECT_EQ(graph->primaryInput.value(), 0u) << "nothing recorded, nothing undone";
}

// Graph g: input node 10 (input uid 2), output node 30 (output uid 3), filters 20, 40, 50.
TEST_F(CompGraphEditsTest, NodeUrlsComeInInterfaceOrder)
{
    CompGraphController* controller = open("g");
    ASSERT_TRUE(controller);
    // Maps a node uid to its URL. The uid must exist in the graph, as the controller is used
    // without a check.
    const auto url = [&](unsigned int uid) {
        const auto* node = dynamic_cast<CompNode*>(controller->getNodeController(uid)->getData().get());
        return getUrlFromCompNode(manager.data(), DataPointerBox<CompNode>(const_cast<CompNode*>(node)));
    };
    // A second output node bound to no graph output goes last.
    edit([&](Zelk::Data::ModificationContext& context) {
        // 999 matches no output of the graph, whose output has uid 3, so this node has no place in
        // the interface to sort by.
        auto* bridge = new CompOutputBridge;
        bridge->output.setValueWithoutHistory(999);
        auto* node = new CompNode;
        node->uid.setValueWithoutHistory(60);
        node->compImplementation.setValueWithoutHistory(bridge);
        graph->compNodes.pushBack(context, node);
    });
    const QUrl unknown(QStringLiteral("pkg:///nothing"));
    // Three groups result. Nodes that are neither input nor output come first and keep their given
    // order, including the URL that resolves to nothing (20, unknown, 50). Then comes the input
    // node 10, then the output nodes, with the bound 30 before the unbound 60.
    const QList<QUrl> sorted = sortNodeUrlsByInterface({url(60), url(30), url(10), url(20), unknown, url(50)});
    EXPECT_EQ(sorted, (QList<QUrl>{url(20), unknown, url(50), url(10), url(30), url(60)}));
}

TEST_F(CompGraphEditsTest, NodeReferencesSurviveTheClipboard)
{
    CompGraphController* controller = open("g");
    ASSERT_TRUE(controller);
    Zelk::Data::BaseObject* node = controller->getNodeController(20)->getData().get();
    Zelk::Data::BaseObject* other = controller->getNodeController(40)->getData().get();
    Graph* otherGraph = nullptr;
    for (Zelk::Data::BaseObject* child : openPackage("chain")->content)
        if (auto* found = dynamic_cast<Graph*>(child); found && found->identifier.value() == "other")
            otherGraph = found;
    ASSERT_TRUE(otherGraph);
    // A path has three parts: the node itself, the graphs it is reached through, and a second
    // node. All three are written to the clipboard data and have to be found again as the same
    // objects, hence the pointer comparisons below.
    const Zelk::Data::NodeInstancePath path(node, {Zelk::Data::NodeInstancePath::Box(otherGraph)}, other);
    std::unique_ptr<QMimeData> mime(DataController::createMimeData(path));
    const Zelk::Data::NodeInstancePath read = nodeInstancePathFromMimeData(*mime);
    EXPECT_EQ(read.node.get(), node);
    ASSERT_EQ(read.instancePath.size(), 1u) << mime->data(QStringLiteral("DataContext")).toStdString();
    EXPECT_EQ(read.instancePath.front().get(), otherGraph);
    EXPECT_EQ(read.second.get(), other) << mime->data(QStringLiteral("EditionContext")).toStdString();
    // Empty parts of the context are skipped; parts that resolve to nothing too.
    mime->setData(QStringLiteral("DataContext"),
                  mime->data(QStringLiteral("DataContext")) + "\x13\x13pkg:///nothing\x13" + mime->data(QStringLiteral("DataContext")));
    // The context now reads: original, empty, unresolvable, original, separated by \x13. The two
    // originals are what remains.
    EXPECT_EQ(nodeInstancePathFromMimeData(*mime).instancePath.size(), 2u);
    // Two resolving URLs name no single node.
    std::unique_ptr<QMimeData> two(DataController::createMimeData(DataController::Boxes{path.node, path.second}));
    // Reading the data as a list accepts both objects, whereas reading it as a path needs exactly
    // one node and yields an empty path here.
    EXPECT_EQ(boxesFromMimeData(*two).size(), 2);
    EXPECT_EQ(nodeInstancePathFromMimeData(*two), Zelk::Data::NodeInstancePath());
    EXPECT_TRUE(boxesFromMimeData(QMimeData()).isEmpty());
}

// Graph g: input node 10 (input "source", uid 2) -> levels 20 -> output node 30 (output "out",
// uid 3, with its root output); graph "other" has the output "result" only.
TEST_F(CompGraphEditsTest, CopiedInterfaceEntriesGetFreshUidsAndIdentifiersUniqueInTheirGraph)
{
    CompGraphController* controller = open("g");
    ASSERT_TRUE(controller);
    Graph* source = graph;
    Graph* other = nullptr;
    for (Zelk::Data::BaseObject* child : openPackage("chain")->content)
        if (auto* found = dynamic_cast<Graph*>(child); found && found->identifier.value() == "other")
            other = found;
    ASSERT_TRUE(other);
    // Gives the implementation of a node, from which the two bridges to copy are taken.
    const auto bridgeOf = [&](unsigned int uid) {
        return dynamic_cast<CompNode*>(controller->getNodeController(uid)->getData().get())->compImplementation.value();
    };
    const auto* inputBridge = dynamic_cast<CompInputBridge*>(bridgeOf(10));
    const auto* outputBridge = dynamic_cast<CompOutputBridge*>(bridgeOf(30));
    ASSERT_TRUE(inputBridge && outputBridge);

    struct Case
    {
        Graph* destination;
        const char* input;
        const char* output;
    };
    // The rows build on each other. "other" has no input and just the output "result", so the
    // first copy keeps its names; the second meets the first and gets "_1". In "source" the
    // originals are already there, so the first copy gets the suffix.
    for (const Case& row : {Case{other, "source", "out"}, Case{other, "source_1", "out_1"}, Case{source, "source_1", "out_1"}}) {
        SCOPED_TRACE(row.input);
        // The nodes stay outside any graph. The copy functions fill in a new bridge for them, and
        // inserting the node would be up to the caller.
        CompNode inputNode;
        CompNode outputNode;
        edit([&](Zelk::Data::ModificationContext& context) {
            copyGraphInputEntry(*row.destination, *inputBridge, inputNode, context);
            copyGraphOutputEntry(*row.destination, *outputBridge, outputNode, context);
        });
        // New entries are appended, so the last one in each list is the copy.
        const ParamInput* input = row.destination->paraminputs.itemAt(row.destination->paraminputs.size() - 1);
        const GraphOutput* output = row.destination->graphOutputs.itemAt(row.destination->graphOutputs.size() - 1);
        EXPECT_EQ(input->identifier.value(), row.input);
        EXPECT_EQ(output->identifier.value(), row.output);
        EXPECT_EQ(input->isConnectable.value(), true) << "the members are copied";
        EXPECT_NE(input->uid.value(), 0u);
        EXPECT_NE(output->uid.value(), 0u);
        ASSERT_TRUE(inputNode.compImplementation.valueAs<CompInputBridge>());
        // The new bridge has to refer to the copied entry's fresh uid. With the original's uid the
        // node would stand for the wrong input, or for none in another graph.
        EXPECT_EQ(inputNode.compImplementation.valueAs<CompInputBridge>()->entry.value(), input->uid.value());
        ASSERT_TRUE(outputNode.compImplementation.valueAs<CompOutputBridge>());
        EXPECT_EQ(outputNode.compImplementation.valueAs<CompOutputBridge>()->output.value(), output->uid.value());
        // An output copied without a root output would be incomplete, so one is appended for it as
        // well.
        const RootOutput* root = row.destination->root.rootOutputs.itemAt(row.destination->root.rootOutputs.size() - 1);
        EXPECT_EQ(root->output.value(), output->uid.value());
    }
    // In the source graph the originals stay at index 0 and the copies follow at 1. Reusing the
    // uids 2 and 3 there would make two entries indistinguishable.
    EXPECT_NE(source->paraminputs.itemAt(1)->uid.value(), 2u);
    EXPECT_NE(source->graphOutputs.itemAt(1)->uid.value(), 3u);

    // Removing the copied output takes its root output along and leaves the original.
    const unsigned int copied = source->graphOutputs.itemAt(1)->uid.value();
    // The false selects the outputs, so the uid is looked up among the graph outputs and not among
    // the inputs.
    edit([&](Zelk::Data::ModificationContext& context) { removeGraphInputOrOutput(*source, context, false, copied); });
    ASSERT_EQ(source->graphOutputs.size(), 1u);
    EXPECT_EQ(source->graphOutputs.itemAt(0)->uid.value(), 3u);
    ASSERT_EQ(source->root.rootOutputs.size(), 1u);
    EXPECT_EQ(source->root.rootOutputs.itemAt(0)->output.value(), 3u);
    // Takes back the removal and the three copies, in both graphs: "other" is left with "result"
    // alone, and "source" with its one input.
    undoAll();
    EXPECT_EQ(other->paraminputs.size(), 0u);
    EXPECT_EQ(other->graphOutputs.size(), 1u);
    EXPECT_EQ(source->paraminputs.size(), 1u);
}

TEST_F(CompGraphEditsTest, LinksThroughASelectionJoinTheOutsideSourceToTheOutsideInputs)
{
    CompGraphController* controller = open("g");
    ASSERT_TRUE(controller);
    const auto node = [&](unsigned int uid) { return dynamic_cast<BaseNodeController*>(controller->getNodeController(uid)); };
    QList<LinkRecord> records;
    // The chain is 10 to 20 to 30. With 20 selected, the link found runs past it, from output 11
    // of node 10 to the input of node 30, which is what would be connected if 20 were taken out.
    collectLinks({node(20)}, records);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].sourceNode, node(10));
    EXPECT_EQ(records[0].sourceOutputUid, 11u);
    EXPECT_EQ(records[0].destinationNode, node(30));
    EXPECT_EQ(records[0].destinationInputIdentifier, "inputNodeOutput");

    // The input node has no pass-through input: a walk that ends on it bridges nothing.
    records.clear();
    // With node 10 selected too, the walk back from 30 passes 20 and ends on 10 inside the
    // selection, so there is no outside source to join.
    collectLinks({node(10), node(20)}, records);
    EXPECT_TRUE(records.isEmpty());
}

} // namespace
