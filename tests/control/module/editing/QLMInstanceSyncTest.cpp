/*
 * Checks that a node instancing a compositing graph inside an MDL graph follows later edits of
 * that graph: its operands, the links into it and the links leaving its outputs. The fixture
 * builds one instance and one glossy node linked both ways; tests then change the compositing
 * graph through editGraph, which runs an edit as one command and returns the undo step it left.
 * They compare name lists or the text of snapshot() around edit, undo and redo, so a forgotten
 * operand or link shows up as a difference. The fixture drains the steps of its own setup first,
 * since editGraph expects exactly one new step. The last tests reuse the fixture for the unique
 * naming of MDL graph inputs and for telling whether the inputs and outputs of a graph instance
 * are linked.
 */
#include "tests/control/module/ModuleControlTestSupport.h"

#include "data/modification/ModificationContext.h"
#include "control/module/IdentifierHelpers.h"
#include "control/module/ModuleNodeControllerQLMInstance.h"
#include "control/module/OperandValues.h"
#include "control/module/QLMPluginDesc.h"
#include "control/module/SyncModuleQLMInstance.h"
#include "control/module/UndoableModification.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <functional>
#include <sstream>

using namespace Dyx::ModuleDataControl;
using namespace Dyx::MDLData::Content;

namespace ModuleControlTest {
namespace {

using Zelk::Data::ModificationContext;
using Zelk::QLMData::Content::Connection;
using Zelk::QLMData::Content::Graph;
using Zelk::QLMData::Content::GraphOutput;
using Zelk::QLMData::Content::ParamInput;
using Edit = std::function<void(ModificationContext&, Graph&)>;

// The fields are filled without history because the input belongs to no graph yet. The insertion
// that follows is what the context records, so undoing it takes the whole input away and no step
// remains for its fields.
ParamInput* newInput(const std::string& identifier, unsigned int uid, unsigned int type, bool connectable)
{
    auto* input = new ParamInput();
    input->identifier.setValueWithoutHistory(identifier);
    input->uid.setValueWithoutHistory(uid);
    input->type.setValueWithoutHistory(type);
    input->isConnectable.setValueWithoutHistory(connectable);
    return input;
}

// Gives the first input of that name in list order, or null. The edits below dereference the
// result at once, so they must ask for a name that exists at that moment: after "gain" has become
// "strength", asking for "gain" finds nothing.
ParamInput* inputNamed(Graph& graph, const std::string& identifier)
{
    for (Zelk::Data::BaseObject* child : graph.paraminputs)
        if (auto* input = static_cast<ParamInput*>(child); input->identifier.value() == identifier)
            return input;
    return nullptr;
}

// Searches by uid because the cases below move and add outputs before they erase one. After
// move(1, -1) the output with uid 6 stands at index 0, and it is still the one found for 6.
GraphOutput* outputWithUid(Graph& graph, unsigned int uid)
{
    for (Zelk::Data::BaseObject* child : graph.graphOutputs)
        if (auto* output = static_cast<GraphOutput*>(child); output->uid.value() == uid)
            return output;
    return nullptr;
}

// A connection is stored at its reading end: the identifier names an input of the node that owns
// it, while source and output are the uids of the node read and of that node's output. So
// newConnection("tint", instanceUid, 5) belongs in the glossy node's list, not in the instance's.
Connection* newConnection(const std::string& input, unsigned int source, unsigned int output)
{
    auto* connection = new Connection();
    connection->identifier.setValueWithoutHistory(input);
    connection->connRef.setValueWithoutHistory(source);
    connection->connRefOutput.setValueWithoutHistory(output);
    return connection;
}

// An MDL graph holding an instance of the compositing graph "tex" (made from the graph's
// description, as a host adds one) and a glossy node: the glossy node feeds the instance's
// "gain", and the instance's outputs basecolor (uid 5) and normal (uid 6) feed the glossy
// node's "tint" and "roughness".
class QLMInstanceSyncTest : public ModuleControlFixture
{
protected:
    void SetUp() override
    {
        ModuleControlFixture::SetUp();
        // A fatal failure in SetUp makes googletest skip the test body, so the tests use tex, mat,
        // instance and the node pointers without checking them again.
        ASSERT_TRUE(load("qlm_instance.qlm", QStringLiteral("mdl/editing/")));
        tex = findQLMGraph("tex");
        mat = controller("mat");
        ASSERT_TRUE(tex && mat);
        // Taken after the controllers of the loaded graph exist and before the first node is
        // added, so it counts just the commands that loading and building wrote. Moving it below
        // addNodeForObject would count the setup's own edits too.
        commandsWhileBuilding = steps().size();
        instance = mat->addNodeForObject(ModuleGraphController::ObjectBox(tex));
        ModuleNodeController* glossyNode = mat->addNode(glossy);
        ASSERT_TRUE(instance && glossyNode);
        instanceNode = instance->getMDLGraphNode().get();
        glossyContent = glossyNode->getMDLGraphNode().get();
        // The uids can be read only now that both nodes have been added; the links refer to their
        // source nodes by these numbers.
        const unsigned int instanceUid = instanceNode->uid.value();
        const unsigned int glossyUid = glossyContent->uid.value();
        modifyUndoable(
            [&](ModificationContext& context) {
                instanceNode->connections.pushBack(context, newConnection("gain", glossyUid, 0));
                glossyContent->connections.pushBack(context, newConnection("tint", instanceUid, 5));
                glossyContent->connections.pushBack(context, newConnection("roughness", instanceUid, 6));
            },
            QStringLiteral("Link"));
        // Drops the steps of the setup. Without this the first editGraph of a test would receive
        // them together with its own and fail its count of one.
        takeSteps();
    }

    // Looks at the direct children of the packages and does not descend into groups. The
    // dynamic_cast passes over elements that are not compositing graphs, such as an MDL graph of
    // the same name. The first match wins, and null means there is none.
    Graph* findQLMGraph(const std::string& identifier) const
    {
        for (Zelk::Data::BaseObject* package : manager->getRootBox()->content)
            for (Zelk::Data::BaseObject* element : static_cast<Zelk::QLMData::Content::Package*>(package)->content)
                if (auto* graph = dynamic_cast<Graph*>(element); graph && graph->identifier.value() == identifier)
                    return graph;
        return nullptr;
    }

    // Without an argument this is the operand list of the fixture's own instance. It returns the
    // live list and no copy, so a call made after an edit or an undo sees the new state. The node
    // must carry an MDL instance implementation, which is not checked here.
    MDLOperandList& operands(MDLGraphNode* node = nullptr) const
    {
        return (node ? node : instanceNode)->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>()->operands;
    }

    // The operands standing for graph inputs (the others begin with "$"), in operand order.
    std::vector<std::string> inputOperands(MDLGraphNode* node = nullptr) const
    {
        std::vector<std::string> names;
        for (Zelk::Data::BaseObject* child : operands(node))
            if (const std::string& name = static_cast<MDLOperandBase*>(child)->name.value(); name.front() != '$')
                names.push_back(name);
        return names;
    }

    // Matches the full name, so the "$" operands can be found as well. The tests look the operand
    // up again after an edit and do not keep the pointer, because an edit of the graph may replace
    // or drop the operand.
    MDLOperandValue* operand(const std::string& name) const
    {
        for (Zelk::Data::BaseObject* child : operands())
            if (auto* found = static_cast<MDLOperandValue*>(child); found->name.value() == name)
                return found;
        return nullptr;
    }

    // Every operand (name, type, value) and every link of the MDL graph, in order.
    std::string snapshot() const
    {
        std::ostringstream text;
        for (Zelk::Data::BaseObject* child : operands()) {
            const auto* value = static_cast<MDLOperandValue*>(child);
            text << value->name.value() << ':' << value->type.value() << '=' << value->value.value() << ' ';
        }
        // The instance comes first, then the glossy node, and nothing is sorted, so a mere change
        // of order also makes two snapshots differ. With uids 3 for the instance and 4 for the
        // glossy node, the link into "tint" reads "|4.tint<-3.5".
        for (MDLGraphNode* node : {instanceNode, glossyContent})
            for (Zelk::Data::BaseObject* child : node->connections) {
                const auto* connection = static_cast<Connection*>(child);
                text << '|' << node->uid.value() << '.' << connection->identifier.value() << "<-" << connection->connRef.value()
                     << '.' << connection->connRefOutput.value();
            }
        return text.str();
    }

    // The links into the glossy node as "input<-output uid".
    std::vector<std::string> glossyLinks() const
    {
        // The source uid is left out since the fixture links the glossy node to the instance
        // alone. The output uid is the part that matters here: it tells which output of the graph
        // a surviving link still reads.
        std::vector<std::string> links;
        for (Zelk::Data::BaseObject* child : glossyContent->connections) {
            const auto* connection = static_cast<Connection*>(child);
            links.push_back(connection->identifier.value() + "<-" + std::to_string(connection->connRefOutput.value()));
        }
        return links;
    }

    // Gives the names of the inputs that are linked, in connection order. A link that follows a
    // rename from "gain" to "strength" shows here as "strength"; one whose input was removed is
    // missing.
    std::vector<std::string> instanceLinks() const
    {
        std::vector<std::string> links;
        for (Zelk::Data::BaseObject* child : instanceNode->connections)
            links.push_back(static_cast<Connection*>(child)->identifier.value());
        return links;
    }

    // Runs the edit of the graph as one command; the one undo step it leaves.
    Step editGraph(const Edit& edit)
    {
        // A member cannot be captured by value on its own, so the pointer is copied into a local
        // for the lambda.
        Graph* graph = tex;
        modifyUndoable([&edit, graph](ModificationContext& context) { edit(context, *graph); }, QStringLiteral("Edit Graph"));
        std::vector<Step> recorded = takeSteps();
        // One step is what the tests rely on: if the instance were brought up to date in a second
        // command, a single undo would leave graph and operands out of step. The expectation does
        // not stop the helper, hence the empty Step below when nothing was recorded.
        EXPECT_EQ(recorded.size(), 1u);
        return recorded.empty() ? Step() : recorded.front();
    }

    // The instanced compositing graph. The same object is used after its deletion has been undone,
    // so the pointer stays usable through that test.
    Graph* tex = nullptr;
    ModuleGraphController* mat = nullptr;
    std::size_t commandsWhileBuilding = 0;
    ModuleNodeController* instance = nullptr;
    MDLGraphNode* instanceNode = nullptr;
    MDLGraphNode* glossyContent = nullptr;
};

// The graph lists its inputs as mask, gain, count, which the move cases further down show. The
// operands therefore do not copy that order: the value inputs gain and count keep their relative
// order and the connectable mask goes behind them.
TEST_F(QLMInstanceSyncTest, anInstanceMadeFromTheGraphHasTheCommonParametersFirstThenValueInputsThenConnectableOnes)
{
    // Guards the at(index) calls of the loop, which need the four common operands to exist.
    ASSERT_GE(operands().size(), 4u);
    const char* common[] = {"$intern:tiling", "$intern:directx_normal", "$intern:use_physical_size", "$intern:uvw"};
    for (std::size_t index = 0; index < 4; ++index)
        EXPECT_EQ(static_cast<MDLOperandBase*>(operands().at(index))->name.value(), common[index]);
    EXPECT_EQ(inputOperands(), (std::vector<std::string>{"gain", "count", "mask"}));
    ASSERT_TRUE(operand("gain"));
    // The operand starts with the graph's default for the input, although the fixture has linked
    // "gain" as well: a link does not remove the operand or its value.
    EXPECT_EQ(getOperandValue(*operand("gain")).get<float>(), 0.25f);
}

TEST_F(QLMInstanceSyncTest, aLoadedInstanceOutOfStepIsWrittenOnlyByTheNextEditOfItsGraph)
{
    // This is the instance stored in the file, whose one operand "old" matches no input of the
    // graph. It is a different node from the fixture's instance, which was added after loading, so
    // the operands are asked for by node here.
    MDLGraphNode* loaded = static_cast<MDLGraphNode*>(graph("mat")->nodes.at(0));
    ASSERT_EQ(loaded->uid.value(), 1u);
    // Building the controllers and attaching the behaviour wrote nothing.
    EXPECT_EQ(commandsWhileBuilding, 0u);
    EXPECT_EQ(inputOperands(loaded), (std::vector<std::string>{"old"}));

    // Adding one input is enough to bring the whole list up to date: "old" goes, the inputs the
    // file lacked arrive along with "bias", and the common operands take the front.
    const Step step = editGraph(
        [](ModificationContext& context, Graph& graph) { graph.paraminputs.pushBack(context, newInput("bias", 7, 0x100, false)); });
    EXPECT_EQ(inputOperands(loaded), (std::vector<std::string>{"gain", "count", "bias", "mask"}));
    EXPECT_EQ(static_cast<MDLOperandBase*>(operands(loaded).at(0))->name.value(), "$intern:tiling");
    step.undo();
    EXPECT_EQ(inputOperands(loaded), (std::vector<std::string>{"old"}));
    // The size counts the "$" operands too, which inputOperands leaves out. One operand means that
    // undo also took back the common ones and restored the list exactly as it was loaded.
    EXPECT_EQ(operands(loaded).size(), 1u);
}

TEST_F(QLMInstanceSyncTest, inputEditsOfTheGraphReachTheOperandsInTheSameUndoStep)
{
    // A row holds an edit of the graph, the input operands expected after it, and the names of the
    // instance's inputs that are still linked.
    struct Case
    {
        const char* name;
        Edit edit;
        std::vector<std::string> operands;
        std::vector<std::string> linksIntoInstance;
    };
    // The inputs start as mask, gain, count, and move takes an index and an offset. move(2, -1)
    // gives mask, count, gain, so the operands become count, gain, mask. move(0, 2) gives gain,
    // count, mask, which leaves the operands alone, as mask already stood last. "height", inserted
    // at 0, lands before mask but behind the value inputs. Removing "gain" takes the link into it
    // along, and renaming it renames the link.
    const std::vector<Case> cases = {
        {"value input added",
         [](ModificationContext& context, Graph& graph) { graph.paraminputs.pushBack(context, newInput("bias", 7, 0x100, false)); },
         {"gain", "count", "bias", "mask"}, {"gain"}},
        {"connectable input added",
         [](ModificationContext& context, Graph& graph) { graph.paraminputs.insert(context, 0, newInput("height", 8, 2, true)); },
         {"gain", "count", "height", "mask"}, {"gain"}},
        {"input renamed",
         [](ModificationContext& context, Graph& graph) { inputNamed(graph, "gain")->identifier.setValue(context, "strength"); },
         {"strength", "count", "mask"}, {"strength"}},
        {"inputs moved",
         [](ModificationContext& context, Graph& graph) { graph.paraminputs.move(context, 2, -1); },
         {"count", "gain", "mask"}, {"gain"}},
        {"connectable input moved behind value inputs",
         [](ModificationContext& context, Graph& graph) { graph.paraminputs.move(context, 0, 2); },
         {"gain", "count", "mask"}, {"gain"}},
        {"input removed",
         [](ModificationContext& context, Graph& graph) { graph.paraminputs.erase(context, inputNamed(graph, "gain")); },
         {"count", "mask"}, {}},
        {"input retyped",
         [](ModificationContext& context, Graph& graph) { inputNamed(graph, "count")->type.setValue(context, 0x100); },
         {"gain", "count", "mask"}, {"gain"}},
    };
    // The rows share one fixture, so each ends with an undo and a comparison with its starting
    // text; the next row relies on that state.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string before = snapshot();
        const Step step = editGraph(row.edit);
        EXPECT_EQ(inputOperands(), row.operands);
        EXPECT_EQ(instanceLinks(), row.linksIntoInstance);
        const std::string after = snapshot();
        step.undo();
        EXPECT_EQ(snapshot(), before);
        // Redo must reproduce the text taken after the edit, including operand values and links,
        // not just the names. The second undo then shows that a redone step can be taken back as
        // well.
        step.redo();
        EXPECT_EQ(snapshot(), after);
        step.undo();
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(QLMInstanceSyncTest, aRenamedInputKeepsItsOperandValueAndARetypedOneTakesItsNewTypesDefault)
{
    // Written without history so that no step of its own is recorded and editGraph still finds
    // one. 0.75 differs from the graph's default of 0.25, so an operand created anew by the rename
    // would be noticed.
    operand("gain")->value.setValueWithoutHistory("0.75");
    editGraph([](ModificationContext& context, Graph& graph) { inputNamed(graph, "gain")->identifier.setValue(context, "strength"); });
    ASSERT_TRUE(operand("strength"));
    EXPECT_EQ(getOperandValue(*operand("strength")).get<float>(), 0.75f);

    // A new default alone leaves the operand's value; a new type replaces type and value.
    operand("count")->value.setValueWithoutHistory("7");
    editGraph([](ModificationContext& context, Graph& graph) {
        // The new constant is a default for the same type. The operand holds 7 by now and must
        // keep it, because a default serves new operands and does not overwrite a value already
        // set.
        inputNamed(graph, "count")->defaultValue.setValue(context, new Zelk::QLMData::Content::ConstantValueInt32());
    });
    EXPECT_EQ(getOperandValue(*operand("count")).get<int>(), 7);
    editGraph([](ModificationContext& context, Graph& graph) { inputNamed(graph, "count")->type.setValue(context, 0x100); });
    EXPECT_EQ(getOperandType(*operand("count")).kind, Zelk::Module::KindFloat);
}

TEST_F(QLMInstanceSyncTest, anOutputRemovedFromTheGraphTakesTheLinksLeavingItAlong)
{
    // A row may need several edits before the one of interest; links lists what must remain at the
    // glossy node after the last of them.
    struct Case
    {
        const char* name;
        std::vector<Edit> edits; // each its own command; the last one is undone and redone
        std::vector<std::string> links;
    };
    // Links name an output by uid, so its position does not matter. Inserting uid 7 at index 0
    // pushes uid 5 to index 1, and moving the second output forward gives the order 6, 5; in both
    // cases "tint" still reads 5 and "roughness" 6. Erasing uid 5 removes the "tint" link alone.
    // The last row erases after a move and an addition, when the indices no longer match those the
    // instance was built with.
    const std::vector<Case> cases = {
        {"output added", {[](ModificationContext& context, Graph& graph) {
             auto* output = new GraphOutput();
             output->identifier.setValueWithoutHistory("height");
             output->uid.setValueWithoutHistory(7);
             graph.graphOutputs.insert(context, 0, output);
         }},
         {"tint<-5", "roughness<-6"}},
        {"outputs moved", {[](ModificationContext& context, Graph& graph) { graph.graphOutputs.move(context, 1, -1); }},
         {"tint<-5", "roughness<-6"}},
        {"output removed",
         {[](ModificationContext& context, Graph& graph) { graph.graphOutputs.erase(context, outputWithUid(graph, 5)); }},
         {"roughness<-6"}},
        {"output removed after a move and an addition",
         {[](ModificationContext& context, Graph& graph) { graph.graphOutputs.move(context, 1, -1); },
          [](ModificationContext& context, Graph& graph) {
              auto* output = new GraphOutput();
              output->uid.setValueWithoutHistory(8);
              graph.graphOutputs.pushBack(context, output);
          },
          [](ModificationContext& context, Graph& graph) { graph.graphOutputs.erase(context, outputWithUid(graph, 6)); }},
         {"tint<-5"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<Step> done;
        for (const Edit& edit : row.edits)
            done.push_back(editGraph(edit));
        EXPECT_EQ(glossyLinks(), row.links);
        // Just the last step is undone and redone here, on top of the earlier edits, which stay in
        // place.
        done.back().undo();
        done.back().redo();
        EXPECT_EQ(glossyLinks(), row.links);
        // Steps are taken back newest first, because each was recorded on the state that the one
        // before it left. Afterwards both links must be back for the next row.
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            it->undo();
        EXPECT_EQ(glossyLinks(), (std::vector<std::string>{"tint<-5", "roughness<-6"}));
    }
}

TEST_F(QLMInstanceSyncTest, aDeletedGraphLeavesTheOperandsAndIsFollowedAgainOnceRestored)
{
    const std::string before = snapshot();
    auto* package = static_cast<Zelk::QLMData::Content::Package*>(manager->getRootBox()->content.at(0));
    Graph* graph = tex;
    modifyUndoable([package, graph](ModificationContext& context) { package->content.erase(context, graph); },
                   QStringLiteral("Delete Graph"));
    const std::vector<Step> deletion = takeSteps();
    // A single step, and a snapshot equal to the one before, show that deleting the graph writes
    // nothing to its instance: operands and links stay as they were.
    ASSERT_EQ(deletion.size(), 1u);
    EXPECT_EQ(snapshot(), before);
    // The node's identifier falls back to its own while the graph is gone.
    EXPECT_NE(instance->getIdentifier(), QStringLiteral("tex"));

    deletion.front().undo();
    // Undo has to bring back this very object, since editGraph goes on working with the tex
    // pointer.
    ASSERT_TRUE(tex->isInDataTree());
    EXPECT_EQ(instance->getIdentifier(), QStringLiteral("tex"));
    const Step rename =
        editGraph([](ModificationContext& context, Graph& graph) { inputNamed(graph, "gain")->identifier.setValue(context, "strength"); });
    EXPECT_EQ(inputOperands(), (std::vector<std::string>{"strength", "count", "mask"}));
    // The rename is undone before the deletion is redone, so the deletion meets the graph in the
    // state it was recorded on. The snapshot then equals the first one, because the rename is gone
    // and the deletion touches no operand.
    rename.undo();
    deletion.front().redo();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(QLMInstanceSyncTest, aPathThatDesignatesNoGraphLeavesTheBehaviourIdleUntilItDoesAgain)
{
    // Only the path field of this implementation is changed below, so the pointer can serve both
    // to break the path and to restore it.
    auto* implementation = instanceNode->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>();
    const std::string path = implementation->path.value();
    Behavior::SyncModuleQLMInstance* sync = instance->getQLMInstanceSync();
    ASSERT_TRUE(sync);
    modifyUndoable([implementation](ModificationContext& context) { implementation->path.setValue(context, "pkg:///nothing"); },
                   QStringLiteral("Set Path"));
    takeSteps();
    EXPECT_FALSE(sync->getGraph());
    const std::string before = snapshot();
    // The graph itself is still in its package and can be edited; it is the instance that no
    // longer points at it. The new "bias" must therefore not reach the operands.
    editGraph([](ModificationContext& context, Graph& graph) { graph.paraminputs.pushBack(context, newInput("bias", 7, 0x100, false)); });
    EXPECT_EQ(snapshot(), before);

    modifyUndoable([implementation, &path](ModificationContext& context) { implementation->path.setValue(context, path); },
                   QStringLiteral("Set Path"));
    takeSteps();
    EXPECT_EQ(sync->getGraph().get(), tex);
    // Erasing "bias" is the first edit of the graph after the path leads to it again. The operands
    // match the inputs afterwards, so the input that came and went while the behaviour was idle
    // has left no trace.
    editGraph([](ModificationContext& context, Graph& graph) { graph.paraminputs.erase(context, inputNamed(graph, "bias")); });
    EXPECT_EQ(inputOperands(), (std::vector<std::string>{"gain", "count", "mask"}));
}

TEST_F(QLMInstanceSyncTest, theInstanceNodeControllerCarriesTheGraphsOutputUidsAndFollowsItsDescription)
{
    ASSERT_TRUE(dynamic_cast<ModuleNodeControllerQLMInstance*>(instance));
    EXPECT_EQ(outputIdentifiers(*instance), (std::vector<std::string>{"basecolor", "normal"}));
    // The connectors carry the graph's own output uids, 5 and 6, which are the numbers the links
    // at the glossy node refer to.
    EXPECT_EQ(instance->getOutputConnectorAt(0)->getOutputUid(), 5u);
    EXPECT_EQ(instance->getOutputConnectorAt(1)->getOutputUid(), 6u);

    // This one description is kept for the rest of the test. The later checks read the same object
    // after the edits, so they show that it is updated and not exchanged for another.
    const auto desc = std::dynamic_pointer_cast<QLMPluginDesc>(instance->getPluginDesc());
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->getTypeName(), "qlminstance");
    const auto gain = desc->inputs.get("gain");
    const auto mask = desc->inputs.get("mask");
    ASSERT_TRUE(gain && mask);
    // The two sorts of input are told apart by annotations: the value input "gain" shows no pin
    // and is grouped among the properties, while the connectable "mask" shows a pin and is hidden
    // from the properties.
    EXPECT_FALSE(Zelk::Module::isPinVisible(gain->annotations.entries));
    EXPECT_EQ(Zelk::Module::getDisplayGroup(gain->annotations.entries), "QLM Graph Inputs");
    EXPECT_EQ(Zelk::Module::getAnnotation(mask->annotations.entries, "gui::properties_hidden"), "1");
    EXPECT_TRUE(Zelk::Module::isPinVisible(mask->annotations.entries));
    EXPECT_EQ(gain->defaultValue.get<float>(), 0.25f);

    // A rename replaces one entry in place; an output added rebuilds the output list.
    int replaced = 0;
    std::string oldName, newName;
    // Declared after the counter and strings that its slot writes to, so it is destroyed before
    // them.
    Zelk::Module::SignalTracker tracker;
    tracker.connect(desc->inputUpdated, [&](const std::string& from, const std::string& to) {
        ++replaced;
        oldName = from;
        newName = to;
    });
    // Kept to compare identity later: the rebuilt output list must hold another object for
    // "normal", while the one held here stays readable with its old name.
    const auto heldOutput = desc->outputs.get("normal");
    // The index is worked out before the rename, while "gain" can still be found. The renamed
    // entry must stand at the same index, which tells a replacement in place from a removal
    // followed by an append.
    const std::size_t position = std::size_t(std::find(desc->inputs.ordered().begin(), desc->inputs.ordered().end(), gain) -
                                             desc->inputs.ordered().begin());
    editGraph([](ModificationContext& context, Graph& graph) { inputNamed(graph, "gain")->identifier.setValue(context, "strength"); });
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(oldName, "gain");
    EXPECT_EQ(newName, "strength");
    ASSERT_LT(position, desc->inputs.size());
    EXPECT_EQ(desc->inputs.ordered()[position]->name, "strength");
    EXPECT_FALSE(desc->inputs.get("gain"));

    editGraph([](ModificationContext& context, Graph& graph) {
        auto* output = new GraphOutput();
        output->identifier.setValueWithoutHistory("height");
        output->uid.setValueWithoutHistory(7);
        graph.graphOutputs.pushBack(context, output);
    });
    ASSERT_EQ(desc->outputs.size(), 3u);
    EXPECT_NE(desc->outputs.get("normal"), heldOutput);
    EXPECT_EQ(heldOutput->name, "normal");
}

TEST_F(QLMInstanceSyncTest, aPathThatIsNoQLMGraphGetsNoQLMDescriptionNorInstanceController)
{
    // Three paths, one description: a path that leads nowhere and one that leads to the MDL graph
    // "mat" give null, and the compositing graph gives a description.
    EXPECT_FALSE(createQLMPluginDesc("pkg:///nothing"));
    EXPECT_FALSE(createQLMPluginDesc(Zelk::QLMDataControl::PkgUrl::fromObject(graph("mat")).toStdString()));
    EXPECT_TRUE(createQLMPluginDesc(Zelk::QLMDataControl::PkgUrl::fromObject(tex).toStdString()));
    ModuleNodeController* glossyNode = nodeController(mat, glossyContent->uid.value());
    ASSERT_TRUE(glossyNode);
    EXPECT_FALSE(dynamic_cast<ModuleNodeControllerQLMInstance*>(glossyNode));
    EXPECT_FALSE(glossyNode->getQLMInstanceSync());
}

} // namespace
} // namespace ModuleControlTest

namespace ModuleControlTest {
namespace {

// The identifiers of new graph inputs, over the inputs of the MDL graph "mat".
TEST_F(QLMInstanceSyncTest, newInputIdentifiersAreUniqueAmongTheLiveInputsOfTheGraphOnly)
{
    // A row holds the identifiers present in the graph, the text asked for and the identifier
    // expected back.
    struct Case
    {
        std::vector<std::string> inputs;
        const char* text;
        const char* expected;
    };
    // A free name is returned as it is, and case counts, so "gain" is free beside "Gain". A taken
    // name with a number after its last underscore goes on from that number: "gain_3" gives
    // "gain_4", while "gain_03" is read as 3 and finds "gain_3" free. The number has 32 bits:
    // 4294967295 goes on to 0, and 4294967296 does not fit, so the whole text gets "_1". Spaces
    // become underscores and an empty text becomes "constant".
    const std::vector<Case> cases = {
        {{"gain", "gain_1"}, "gain", "gain_2"},
        {{"gain_3"}, "gain_3", "gain_4"},
        {{"gain_03"}, "gain_03", "gain_3"},
        {{}, "two words", "two_words"},
        {{}, "", "constant"},
        {{"constant"}, "", "constant_1"},
        {{"gain_"}, "gain_", "gain__1"},
        {{"gain_4294967296"}, "gain_4294967296", "gain_4294967296_1"},
        {{"gain_4294967295"}, "gain_4294967295", "gain_0"},
        {{"Gain"}, "gain", "gain"},
    };
    MDLGraph* content = graph("mat");
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        modifyUndoable(
            [&](ModificationContext& context) {
                // Each row starts from its own inputs: those of the row before are erased, not
                // undone, and must no longer count as taken.
                content->inputs.clear(context);
                for (const std::string& identifier : row.inputs) {
                    auto* input = new MDLInput();
                    input->identifier.setValueWithoutHistory(identifier);
                    content->inputs.pushBack(context, input);
                }
            },
            QStringLiteral("Inputs"));
        EXPECT_EQ(mat->makeUniqueInputIdentifier(QString::fromStdString(row.text)).toStdString(), row.expected);
    }
    // An output of the name does not take it; an input erased from the graph no longer does.
    modifyUndoable(
        [&](ModificationContext& context) {
            // The last row left "Gain" in the graph. Clearing it and adding an output "gain"
            // leaves no input at all, so the plain name must come back although an output already
            // has it.
            content->inputs.clear(context);
            auto* output = new MDLOutput();
            output->identifier.setValueWithoutHistory("gain");
            content->outputs.pushBack(context, output);
        },
        QStringLiteral("Outputs"));
    EXPECT_EQ(mat->makeUniqueInputIdentifier(QStringLiteral("gain")), QStringLiteral("gain"));
}

TEST_F(QLMInstanceSyncTest, anInstanceOutputIsConnectedWhenAnyNodeOfTheGraphReadsItsFirstBridgingOfTheName)
{
    auto* implementation = new MDLGraphNodeImplementationMDLGraphInstance();
    MDLGraphNode* node = nullptr;
    modifyUndoable(
        [&](ModificationContext& context) {
            // Both bridgings are called "out" and differ by uid alone. A link names the uid, so
            // the test can tell which of the two it reads.
            for (const auto& [uid, name] : std::vector<std::pair<unsigned int, std::string>>{{1, "out"}, {2, "out"}}) {
                auto* bridging = new Zelk::QLMData::Content::OutputBridging();
                bridging->uid.setValueWithoutHistory(uid);
                bridging->identifier.setValueWithoutHistory(name);
                implementation->outputBridgings.pushBackWithoutHistory(bridging);
            }
            node = new MDLGraphNode();
            // The uid 77 is fixed by hand since the link helper below uses it as the source of its
            // links.
            node->uid.setValueWithoutHistory(77);
            node->implementation.setValueWithoutHistory(implementation);
            graph("mat")->nodes.pushBack(context, node);
        },
        QStringLiteral("Add"));
    EXPECT_FALSE(isInstanceInputConnected("tint", *implementation));
    EXPECT_FALSE(isInstanceOutputConnected("out", *implementation));
    // Only the first bridging of the name decides; the node reading itself counts.
    const auto link = [&](MDLGraphNode* target, const std::string& input, unsigned int output) {
        modifyUndoable([&](ModificationContext& context) { target->connections.pushBack(context, newConnection(input, 77, output)); },
                       QStringLiteral("Link"));
    };
    // Output 2 belongs to the second bridging named "out". The name resolves to the first one, uid
    // 1, so this link does not make "out" connected.
    link(glossyContent, "tint", 2);
    EXPECT_FALSE(isInstanceOutputConnected("out", *implementation));
    // The node reads its own output 1. This one link makes both questions true: "out" is read by a
    // node of the graph, and the node's input "tint" has a link arriving.
    link(node, "tint", 1);
    EXPECT_TRUE(isInstanceOutputConnected("out", *implementation));
    EXPECT_TRUE(isInstanceInputConnected("tint", *implementation));
    EXPECT_FALSE(isInstanceOutputConnected("other", *implementation));
}

} // namespace
} // namespace ModuleControlTest
