/*
 * Checks connector lists, registered services, profiled contexts and index scripts without
 * building a graph. The connector tests drive a BareNode's controller directly, with a Recorder
 * noting what the input list announces. The service and profiler tests share the ComponentsTable
 * singleton, so each has to clear it at its end for the next to start empty. The last test runs
 * applyIndexChanges over a table of cases, each giving a script, the list before and the result
 * expected.
 */
#include "TestGraph.h"

#include "core/components/ComponentsTable.h"
#include "core/Profiler.h"
#include "data/modification/DataModifierAsync.h"
#include "control/qlm/behaviors/MirrorIndexChanges.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Zelk::QLMDataControl;
using namespace VornikTest;

namespace {

// The largest unsigned value serves in both directions: passed as a position it means "at the
// end", and in a signal it stands for a connector that is not in the list.
constexpr unsigned long long notFound = ~0ull;

// A detached node with a controller that has no connectors of its own.
struct BareNode
{
    class Controller : public BaseNodeController
    {
    public:
        using BaseNodeController::BaseNodeController;
    };

    // This body runs after the member initialisers, so the controller already exists when the uid
    // becomes 1.
    BareNode() { node->uid.setValueWithoutHistory(1); }
    // Must stay declared before controller, which is built from this pointer and has to be
    // destroyed first.
    std::unique_ptr<Content::CompNode> node = std::make_unique<Content::CompNode>();
    Controller controller{nullptr, Zelk::Data::DataPointerBox<Content::Node>(node.get())};
};

struct Recorder
{
    // The slots capture this, so a Recorder must stay at its address for as long as the node can
    // still signal.
    explicit Recorder(NodeController& node)
    {
        node.inputConnectorAdded.connect([this](unsigned long long i) { log.push_back("added " + text(i)); });
        node.inputConnectorAboutToBeRemoved.connect([this](unsigned long long i) { log.push_back("leaving " + text(i)); });
        node.inputConnectorRemoved.connect([this](unsigned long long i) { log.push_back("removed " + text(i)); });
        node.inputConnectorMoved.connect(
            [this](unsigned long long from, unsigned long long to) { log.push_back("moved " + text(from) + " " + text(to)); });
    }
    static std::string text(unsigned long long i) { return i == notFound ? std::string("-1") : std::to_string(i); }
    std::vector<std::string> log;
};

std::string identifiers(const NodeController& node)
{
    std::string result;
    for (const auto* connector : node.getInputConnectors())
        result += connector->getIdentifier();
    return result;
}

TEST(NodeConnectors, ListOperationsPlaceConnectorsAndAnnounceThem)
{
    BareNode bare;
    NodeController& node = bare.controller;
    Recorder recorder(node);
    auto* a = new InputConnectorController(&bare.controller, "a");
    auto* b = new InputConnectorController(&bare.controller, "b");
    auto* c = new InputConnectorController(&bare.controller, "c");
    auto* d = new InputConnectorController(&bare.controller, "d");
    // The positions resolve in turn: b is appended at 0, c asks for 7 and lands at the end as 1, a
    // goes to the front, and d at 3 equals the size and is appended.
    node.addInputConnector(b, notFound);
    node.addInputConnector(c, 7);
    node.addInputConnector(a, 0);
    node.addInputConnector(d, 3);
    EXPECT_EQ(identifiers(node), "abcd");
    // The target is the index after the move: taking a out of "abcd" leaves "bcd", and putting it
    // at 2 gives "bcad".
    node.moveInputConnector(a, 2);
    EXPECT_EQ(identifiers(node), "bcad");
    node.moveInputConnector(d, 1);
    // d is already at index 1, so this repeat changes nothing and adds no entry to the log.
    node.moveInputConnector(d, 1);
    EXPECT_EQ(identifiers(node), "bdca");
    node.removeInputConnector(d);
    InputConnectorController stranger(&bare.controller, "x");
    // Removing a connector the node does not hold leaves the list alone, yet both signals are
    // still sent, with notFound as the index.
    node.removeInputConnector(&stranger);
    EXPECT_EQ(identifiers(node), "bca");
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"added 0", "added 1", "added 0", "added 3", "moved 0 2", "moved 3 1",
                                                      "leaving 1", "removed 1", "leaving -1", "removed -1"}));
    recorder.log.clear();
    node.clearInputConnectors();
    node.clearInputConnectors();
    // Clearing removes from the front, so the index is 0 three times; the second call finds an
    // empty list and stays silent.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"leaving 0", "removed 0", "leaving 0", "removed 0", "leaving 0", "removed 0"}));
    EXPECT_TRUE(node.getInputConnectors().isEmpty());
    // Removing d took it out of the list without destroying it, which leaves the deletion to the
    // test.
    delete d;
}

TEST(NodeConnectors, LookupsAndTheDefaultsOfTheTypeQueries)
{
    BareNode bare;
    NodeController& node = bare.controller;
    auto* five = new OutputConnectorController(&bare.controller, 5);
    five->setIdentifier("five");
    node.addOutputConnector(five, 0);
    EXPECT_EQ(node.getOutputConnector(0), five) << "the only output";
    auto* six = new OutputConnectorController(&bare.controller, 6);
    node.addOutputConnector(six, notFound);
    // Uid 0 resolves just while there is a single output; with two it would be ambiguous and gives
    // null.
    EXPECT_EQ(node.getOutputConnector(0), nullptr);
    EXPECT_EQ(node.getOutputConnector(6), six);
    EXPECT_EQ(node.getOutputConnectorIndexByUid(6), 1);
    EXPECT_EQ(node.getOutputIdentifier(5), "five");
    EXPECT_EQ(node.getOutputConnectorIndex("nothing"), -1);

    EXPECT_EQ(node.getInputConnectorType("x"), ConnectorType{});
    EXPECT_EQ(five->getTypeDescriptor(), (ConnectorType{2, 0, ""}));
    EXPECT_TRUE(node.areTypesCompatible("five", "x", &node));
    EXPECT_FALSE(node.isPassThrough());
    EXPECT_EQ(node.getReferencedGraphController(), nullptr);
    EXPECT_TRUE(node.getIdentifier().isEmpty());

    auto* input = new InputConnectorController(&bare.controller, "in");
    node.addInputConnector(input, 0);
    node.setInputConnectorTypeDescriptor("in", {0, 8, ""});
    EXPECT_EQ(input->getTypeDescriptor(), (ConnectorType{0, 8, ""}));
    EXPECT_FALSE(input->getProperty(QStringLiteral("isPrimaryInput")).isValid());

    int labels = 0;
    input->labelChangedSignal.connect([&labels](const QString&) { ++labels; });
    input->setLabel(QStringLiteral("In"));
    input->setLabel(QStringLiteral("In"));
    // Setting the same label again is no change, so it raises no second signal.
    EXPECT_EQ(labels, 1);
    // Nothing was linked, so nothing is removed.
    EXPECT_FALSE(input->disconnect());
}

TEST(NodeConnectors, TheModifierLookupReturnsTheFirstRegisteredService)
{
    auto* registry = Zelk::Core::ComponentsTable::instance();
    // Holds if earlier tests in this process left the table empty, which is why clear() ends this
    // test.
    EXPECT_FALSE(Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>());
    const auto first = registry->add(new Zelk::Data::DataModifierAsync(nullptr));
    registry->add(new Zelk::Data::DataModifierAsync(nullptr));
    EXPECT_EQ(Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>(), first);
    // An object of another type must not disturb the lookup by type.
    registry->add(new QObject);
    EXPECT_EQ(Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>(), first);
    registry->clear();
}

// Profiled invalidation contexts time themselves through a registered profiler.
TEST(NodeConnectors, AProfiledContextReportsOnceUnderItsLabel)
{
    struct Recording : Zelk::Core::Profiler
    {
        void report(const std::string& name, std::chrono::steady_clock::duration) override { names.push_back(name); }
        std::vector<std::string> names;
    };
    {
        // Without a profiler nothing is measured.
        const InvalidationContext unmeasured;
    }
    auto* registry = Zelk::Core::ComponentsTable::instance();
    const auto profiler = registry->add(new Recording);
    {
        const InvalidationContext first(7, true, {});
        // Both contexts have the same label, and locals are destroyed in reverse order: quiet goes
        // first without reporting, this one then reports, and first finds the measurement already
        // ended.
        const InvalidationContext second(7, true, {});
        const InvalidationContext quiet = first.withChangedObject({});
        EXPECT_FALSE(quiet.profiled);
    }
    EXPECT_EQ(profiler->names, std::vector<std::string>{"Invalidation (7)"}) << "the first end reports, the second finds nothing";
    // Ending a name that was never begun reports nothing, and beginning "A" twice still yields one
    // report for its single end.
    Zelk::Core::profileEnd("never begun");
    Zelk::Core::profileBegin("A");
    Zelk::Core::profileBegin("A");
    Zelk::Core::profileEnd("A");
    EXPECT_EQ(profiler->names, (std::vector<std::string>{"Invalidation (7)", "A"}));
    registry->clear();
}

// The synchroniser over the edit scripts of list messages.
TEST(IndexChangeSync, ScriptsBringTheMirrorInStep)
{
    using Script = Zelk::Data::IndexChangeList;
    struct Case
    {
        const char* name;
        std::function<void(Script&)> edits;
        std::vector<std::string> children; // the new order; "+" marks an inserted child
        std::vector<std::string> mirror;   // before
        // Entries in the order in which the callback receives them.
        std::vector<std::string> destroyed;
    };
    // Each edit counts positions in the list as the earlier edits left it. To drop B and D from A,
    // B, C, D, index 1 goes first, leaving A, C, D, and D is then at index 2. The second number of
    // a move is an offset, so (2, -2) brings C to the front.
    const Case cases[] = {
        {"empty script", [](Script&) {}, {"A", "B"}, {"A", "B"}, {}},
        {"two inserted at 1", [](Script& s) { s.addInsertion(1, 2); }, {"A", "+X", "+Y", "B", "C"}, {"A", "B", "C"}, {}},
        {"B and D removed", [](Script& s) { s.addRemoval(1, 1), s.addRemoval(2, 1); }, {"A", "C"}, {"A", "B", "C", "D"},
         {"B", "D"}},
        {"C to the front", [](Script& s) { s.addMove(2, -2); }, {"C", "A", "B"}, {"A", "B", "C"}, {}},
        {"A to the end, Y inserted", [](Script& s) { s.addMove(0, 1), s.addInsertion(2, 1); }, {"X", "A", "+Y"}, {"A", "X"}, {}},
        {"A to the front, Y inserted", [](Script& s) { s.addMove(1, -1), s.addInsertion(2, 1); }, {"A", "X", "+Y"}, {"X", "A"},
         {}},
        {"only a change", [](Script& s) { s.addModification(0, 2); }, {"A", "B"}, {"A", "B"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        c.edits(script);
        std::list<std::string> mirror(c.mirror.begin(), c.mirror.end());
        std::vector<std::string> destroyed;
        // The first callback turns an inserted child into its mirror entry, here the same string;
        // the second sees an entry that is dropped.
        Zelk::Data::applyIndexChanges(
            script, c.children, mirror, [](const std::string& child) { return child; },
            [&destroyed](const std::string& entry) { destroyed.push_back(entry); });
        EXPECT_EQ(std::vector<std::string>(mirror.begin(), mirror.end()), c.children);
        EXPECT_EQ(destroyed, c.destroyed);
    }
}

} // namespace
