/*
 * Edits graph "mid" of package b and checks how the node in graph "top" that instantiates it
 * follows, in its output bridgings, its node outputs, its parameters and the connections that read
 * it. SetUp loads the chain, adds a reader of output 102 and clears the command list, so that
 * undoAll() in a test returns to this state and no further. The helpers copy uids and names into
 * plain pairs, which lets a test compare both content and list order before an edit, after it and
 * after undo.
 */
#include "tests/control/qlm/ControlTestSupport.h"

#include "data/modification/ModificationContext.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/ParamInput.h"
#include "package/content/values/Parameter.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::ModificationContext;

namespace {

// a's graph "top" holds node 101, an instance of b's graph "mid" (one output "out"; the node
// has output 102 bridged to it), and node 110 reading output 102.
class GraphInstanceSync : public VornikTest::ControlTest
{
protected:
    // Just a.qlm is passed to load(), yet package b can be opened afterwards, because loading a
    // brings in what it depends on. The reader is added here rather than in the file, so that the
    // tests have a connection that must follow output 102.
    void SetUp() override
    {
        ControlTest::SetUp();
        Refs loaded;
        ASSERT_EQ(load(loaded, {fixture("chain/a.qlm")}), 0);
        top = static_cast<Graph*>(openPackage("a")->content.at(0));
        mid = static_cast<Graph*>(openPackage("b")->content.at(0));
        node = static_cast<CompNode*>(top->compNodes.at(0));
        instance = node->compImplementation.valueAs<CompInstance>();
        reader = new CompNode;
        // Uid and connection are set without history while the node is still outside the graph, so
        // the recorded edit consists of inserting a finished node.
        reader->uid.setValueWithoutHistory(110);
        reader->connections.pushBackWithoutHistory(connection("input", 101, 102));
        edit([this](ModificationContext& context) { top->compNodes.pushBack(context, reader); });
        // Without this, undoAll() in a test would also take the reader out of the graph, and the
        // checks on its connections after undo would look at a detached node.
        commands.clear();
    }

    // Builds an unattached connection, which the caller has to insert into a node's list. The
    // arguments go from reader to source: connection("input", 101, 102) feeds the input "input"
    // from output 102 of node 101.
    static Connection* connection(const std::string& input, unsigned int node, unsigned int output)
    {
        auto* result = new Connection;
        result->identifier.setValueWithoutHistory(input);
        result->connRef.setValueWithoutHistory(node);
        result->connRefOutput.setValueWithoutHistory(output);
        return result;
    }

    // (identifier, uid) of the bridgings, and (uid, comptype) of the node outputs.
    std::vector<std::pair<std::string, unsigned int>> bridgings() const
    {
        std::vector<std::pair<std::string, unsigned int>> result;
        for (auto* child : instance->outputBridgings) {
            auto* bridging = static_cast<OutputBridging*>(child);
            result.emplace_back(bridging->identifier.value(), bridging->uid.value());
        }
        return result;
    }
    // Entries come in list order, as in bridgings(), so in a synchronised node index i of both
    // results carries the same uid.
    std::vector<std::pair<unsigned int, unsigned int>> nodeOutputs() const
    {
        std::vector<std::pair<unsigned int, unsigned int>> result;
        for (auto* child : node->compOutputs) {
            auto* output = static_cast<CompOutput*>(child);
            result.emplace_back(output->uid.value(), output->comptype.value());
        }
        return result;
    }
    // The index is a position in the graph's list at the moment of the call, so after a move the
    // same index yields another output.
    GraphOutput* graphOutput(std::size_t index) const { return static_cast<GraphOutput*>(mid->graphOutputs.at(index)); }

    Graph* top = nullptr;
    Graph* mid = nullptr;
    CompNode* node = nullptr;
    CompNode* reader = nullptr;
    CompInstance* instance = nullptr;
};

TEST_F(GraphInstanceSync, AGraphOutputAddedIsAddedToTheNodeInTheSameUndoStep)
{
    edit([this](ModificationContext& context) {
        // Inserted before "out" and with 2 channels, so that an entry appended at the end or given
        // the wrong type would show in the comparisons below.
        mid->graphOutputs.insert(context, 0, createGraphOutput(QStringLiteral("mask"), 300, 2, "", true));
    });
    const auto after = bridgings();
    ASSERT_EQ(after.size(), 2u);
    // The node output's uid is chosen during synchronisation, so it is read back instead of being
    // fixed in the test. It must differ from 102, which the node already uses, since connections
    // find an output by its uid.
    const unsigned int uid = after[0].second;
    EXPECT_EQ(after[0].first, "mask");
    EXPECT_NE(uid, 0u);
    EXPECT_NE(uid, 102u);
    EXPECT_EQ(nodeOutputs(), (std::vector<std::pair<unsigned int, unsigned int>>{{uid, 2}, {102, 1}}));

    undoAll();
    EXPECT_EQ(bridgings(), (std::vector<std::pair<std::string, unsigned int>>{{"out", 102}}));
    EXPECT_EQ(nodeOutputs().size(), 1u);
    // Redo has to bring back the very same uid, not a newly chosen one; otherwise connections made
    // to the output later in the history would point nowhere.
    redoAll();
    EXPECT_EQ(bridgings(), (std::vector<std::pair<std::string, unsigned int>>{{"mask", uid}, {"out", 102}}));
}

TEST_F(GraphInstanceSync, RenamesChannelsAndMovesOfGraphOutputsAreCarriedOver)
{
    edit([this](ModificationContext& context) {
        mid->graphOutputs.insert(context, 1, createGraphOutput(QStringLiteral("mask"), 300, 2, "", true));
    });
    // Kept to show that the later rename and move act on the existing node output. Replacing the
    // output by a new one would lose the uid that readers refer to.
    const unsigned int uid = bridgings()[1].second;
    // Name and channel count change within one edit. The name goes to the bridging ("mask" to
    // "height"), the channels to the comptype of the node output (2 to 1).
    edit([this](ModificationContext& context) {
        graphOutput(1)->identifier.setValue(context, "height");
        graphOutput(1)->channels.setValue(context, 1);
    });
    EXPECT_EQ(bridgings(), (std::vector<std::pair<std::string, unsigned int>>{{"out", 102}, {"height", uid}}));
    EXPECT_EQ(nodeOutputs(), (std::vector<std::pair<unsigned int, unsigned int>>{{102, 1}, {uid, 1}}));

    // The graph's list goes from out, height to height, out, and both lists of the node have to be
    // reordered in the same way.
    edit([this](ModificationContext& context) { mid->graphOutputs.move(context, 0, 1); });
    EXPECT_EQ(bridgings(), (std::vector<std::pair<std::string, unsigned int>>{{"height", uid}, {"out", 102}}));
    EXPECT_EQ(nodeOutputs().front().first, uid);
}

TEST_F(GraphInstanceSync, AGraphOutputRemovedTakesTheNodeOutputAndItsReaders)
{
    // "out" is the single output of the graph, so both lists of the node end up empty, and the
    // reader's connection to 102 has to go as it would refer to a missing output.
    edit([this](ModificationContext& context) { mid->graphOutputs.eraseCount(context, 0, 1); });
    EXPECT_TRUE(bridgings().empty());
    EXPECT_TRUE(nodeOutputs().empty());
    EXPECT_TRUE(reader->connections.empty());
    undoAll();
    EXPECT_EQ(bridgings(), (std::vector<std::pair<std::string, unsigned int>>{{"out", 102}}));
    ASSERT_EQ(reader->connections.size(), 1u);
    EXPECT_EQ(static_cast<Connection*>(reader->connections.at(0))->connRefOutput.value(), 102u);
}

TEST_F(GraphInstanceSync, ARenameOntoAStaleBridgingTakesOverItsReaders)
{
    // A stale output 30 named "height", read by node 110.
    edit([this](ModificationContext& context) {
        // The node now has outputs 102 ("out") and 30 ("height"), while the graph has "out" alone.
        // The reader is connected to both of them, through "input" and "other".
        auto* stale = new OutputBridging;
        stale->uid.setValueWithoutHistory(30);
        stale->identifier.setValueWithoutHistory("height");
        instance->outputBridgings.pushBack(context, stale);
        node->compOutputs.pushBack(context, createCompOutput(1, 30));
        reader->connections.pushBack(context, connection("other", 101, 30));
    });
    // The rename would leave two bridgings called "height". Output 102, which belongs to the
    // renamed graph output, stays; 30 is dropped and its reader is redirected to 102 instead of
    // being disconnected.
    edit([this](ModificationContext& context) { graphOutput(0)->identifier.setValue(context, "height"); });
    EXPECT_EQ(bridgings(), (std::vector<std::pair<std::string, unsigned int>>{{"height", 102}}));
    EXPECT_EQ(nodeOutputs(), (std::vector<std::pair<unsigned int, unsigned int>>{{102, 1}}));
    for (auto* child : reader->connections)
        EXPECT_EQ(static_cast<Connection*>(child)->connRefOutput.value(), 102u);
}

TEST_F(GraphInstanceSync, AGraphInputRemovedTakesItsConnectionOrParameter)
{
    edit([this](ModificationContext& context) {
        // Two kinds of input: "src" is connectable and is fed by a connection on the node,
        // "amount" is not and gets its value from a parameter of the instance. Both are matched to
        // the graph input by name.
        mid->paraminputs.pushBack(context, createParamInput(QStringLiteral("src"), 1, true, 401));
        mid->paraminputs.pushBack(context, createParamInput(QStringLiteral("amount"), 256, false, 402));
        node->connections.pushBack(context, connection("src", 110, 7));
        auto* parameter = new Parameter;
        parameter->name.setValueWithoutHistory("amount");
        instance->parameters.pushBack(context, parameter);
    });
    ASSERT_EQ(node->connections.size(), 1u) << "adding inputs changes nothing on the node";
    ASSERT_EQ(instance->parameters.size(), 1u);
    // Clearing removes both inputs in one change, so the connection and the parameter have to go
    // together.
    edit([this](ModificationContext& context) { mid->paraminputs.clear(context); });
    EXPECT_TRUE(node->connections.empty());
    EXPECT_TRUE(instance->parameters.empty());
}

TEST_F(GraphInstanceSync, APathNamingNothingUnbindsWithoutTouchingTheNode)
{
    // The path is changed in an edit of its own, so the instance is already unbound when the next
    // edit erases the output of "mid". The node then keeps output 102 and its reader, although the
    // graph it used to follow has lost "out".
    edit([this](ModificationContext& context) { instance->path.setValue(context, "pkg:///none?dependency=11"); });
    edit([this](ModificationContext& context) { mid->graphOutputs.eraseCount(context, 0, 1); });
    EXPECT_EQ(bridgings(), (std::vector<std::pair<std::string, unsigned int>>{{"out", 102}}));
    EXPECT_EQ(reader->connections.size(), 1u);
}

} // namespace
