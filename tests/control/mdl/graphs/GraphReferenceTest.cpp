// Nodes instancing another MDL graph in a module graph: the graph's plug-in description,
// the ghost description of a graph that cannot be found, the updater and watcher that keep
// a description in step with the graph's inputs and outputs, and the alive notifier. The
// plain module graph controllers of the test module describe the nodes.

#include "control/module/MDLGraphIsAliveChangeNotifier.h"
#include "control/module/ModuleGraphIOWatcher.h"
#include "control/module/ModuleGraphPluginDesc.h"
#include "control/module/UndoableModification.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "tests/control/module/ModuleControlTestSupport.h"

using namespace Dyx::ModuleDataControl;
using namespace Dyx::MDLData::Content;

namespace ModuleControlTest {
namespace {

using Names = std::vector<std::string>;
using Zelk::Module::Type;

Names propertyNames(const Zelk::Module::PropertyDescMapT<Zelk::Module::PropertyDesc>& list)
{
    Names names;
    for (const auto& property : list.ordered())
        names.push_back(property->name);
    return names;
}

class GraphReferenceTest : public ModuleControlFixture
{
protected:
    void SetUp() override
    {
        ModuleControlFixture::SetUp();
        ASSERT_TRUE(load(QStringLiteral("../mdl_control/described.qlm")));
    }

    ModuleNodeController* userNode() { return nodeController(controller("user"), 1); }

    // One undoable modification of a graph's input or output list.
    static void edit(const std::function<void(Zelk::Data::ModificationContext&)>& step) { modifyUndoable(step, QStringLiteral("edit")); }

    // Takes the graph out of its package as one undoable modification.
    void removeGraph(const std::string& identifier)
    {
        MDLGraph* content = graph(identifier);
        auto* package = Zelk::Data::findAncestor<Zelk::QLMData::Content::Package>(content);
        edit([&](Zelk::Data::ModificationContext& context) { package->content.erase(context, content); });
    }
};

TEST_F(GraphReferenceTest, AGraphIsDescribedByItsTypedInputsAndOutputs)
{
    const auto desc = createModuleGraphPluginDesc("pkg:///base");
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->getIdentifier(), "pkg:///base");
    EXPECT_EQ(desc->getTypeName(), "mdl_graph_instance");
    EXPECT_EQ(desc->getGraph().get(), graph("base"));
    EXPECT_EQ(propertyNames(desc->inputs), (Names{"a", "b"}));
    EXPECT_EQ(desc->inputs.get("a")->type.kind, Zelk::Module::KindColorRGB);
    EXPECT_EQ(desc->inputs.get("b")->type.kind, Zelk::Module::KindFloat);
    EXPECT_TRUE(desc->inputs.get("b")->acceptedTypes.contains(Type(Zelk::Module::KindFloat)));
    EXPECT_EQ(propertyNames(desc->outputs), (Names{"c"}));

    // URLs that designate no MDL graph give nothing.
    for (const char* url : {"", "pkg:///nowhere", "pkg:///base/a", "not a url"})
        EXPECT_FALSE(createModuleGraphPluginDesc(url)) << url;
    EXPECT_EQ(getGraphOutputNodeUid("pkg:///base", "c"), 2u);
    EXPECT_EQ(getGraphOutputNodeUid("pkg:///base", "a"), std::nullopt);
    EXPECT_EQ(getGraphOutputNodeUid("pkg:///nowhere", "c"), std::nullopt);
}

TEST_F(GraphReferenceTest, AnInstanceTakesTheGraphsDescriptionWithGhostsForWhatItStillUses)
{
    ModuleNodeController* node = userNode();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getPluginDescIdentifier(), "pkg:///base");
    EXPECT_EQ(node->getReferencedGraphController(), controller("base"));
    // "e" is linked but the graph has no such input; output "d" feeds node 4 but the
    // graph has no such output: both become ghosts. Output "c" is the graph's own.
    EXPECT_EQ(inputIdentifiers(*node), (Names{"a", "b", "e"}));
    EXPECT_EQ(outputIdentifiers(*node), (Names{"c", "d"}));
    QString label, description;
    node->getInputGuiInfos("e", label, description);
    EXPECT_EQ(label, QStringLiteral("Ghost input: e"));
    EXPECT_EQ(node->getInputPropertyDesc("e")->type.kind, Zelk::Module::KindFloat);
    node->getOutputGuiInfos("d", label, description);
    EXPECT_EQ(label, QStringLiteral("Ghost output: d"));
    EXPECT_EQ(node->getOutputPropertyDesc("d")->type.kind, Zelk::Module::KindVoid);
}

TEST_F(GraphReferenceTest, AGraphThatCannotBeFoundGivesTheGhostDescription)
{
    ModuleNodeController* node = nodeController(controller("lost"), 1);
    ASSERT_TRUE(node);
    const auto& desc = node->getPluginDesc();
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->getIdentifier(), "pkg:///nowhere");
    EXPECT_EQ(desc->getTypeName(), "module_graph_instance");
    EXPECT_EQ(node->getLabel(), QStringLiteral("Ghost Graph"));
    EXPECT_EQ(node->getDescription(),
              QStringLiteral("Represents a graph which cannot be located in any of the loaded Packages"));
    // Only the linked input and the output another node reads get ghosts (and connectors).
    EXPECT_EQ(inputIdentifiers(*node), (Names{"x"}));
    EXPECT_EQ(node->getInputPropertyDesc("x")->type.kind, Zelk::Module::KindColorRGB);
    EXPECT_EQ(outputIdentifiers(*node), (Names{"out"}));
    EXPECT_EQ(node->getReferencedGraphController(), nullptr);
}

TEST_F(GraphReferenceTest, TheDescriptionFollowsTheGraphsInputsAndOutputs)
{
    ModuleNodeController* node = userNode();
    ModuleGraphController* base = controller("base");
    MDLGraph* content = graph("base");
    const auto desc = node->getPluginDesc();
    ModuleGraphIOWatcher watcher{Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(content)};
    std::vector<std::string> events;
    watcher.graphIORenamedSignal.connect([&](Zelk::Module::IOType side, const auto& property, const std::string& old) {
        events.push_back("renamed " + std::to_string(side) + " " + old + ">" + property->name);
    });
    watcher.graphIOChangedSignal.connect([&](Zelk::Module::IOType side, const auto& property) {
        events.push_back("changed " + std::to_string(side) + " " + property->name);
    });
    watcher.graphIORemovedSignal.connect([&](Zelk::Module::IOType side, const std::string& name) {
        events.push_back("removed " + std::to_string(side) + " " + name);
    });

    // A renamed input keeps its place; the node's connector follows the new name.
    auto* inputA = content->inputs.itemAt(0);
    edit([&](Zelk::Data::ModificationContext& context) { inputA->identifier.setValue(context, "a2"); });
    EXPECT_EQ(propertyNames(desc->inputs), (Names{"a2", "b", "e"}));
    EXPECT_EQ(inputIdentifiers(*node), (Names{"a2", "b", "e"}));
    EXPECT_EQ(events, (Names{"renamed 0 a>a2", "changed 0 a2"}));
    takeSteps().back().undo();
    EXPECT_EQ(propertyNames(desc->inputs), (Names{"a", "b", "e"}));

    // A new graph input is described at the graph's position (before the ghost); the node
    // has no operand for it, so no connector.
    nodeController(base, 3)->setIsGraphInput(true);
    ASSERT_EQ(content->inputs.size(), 3u);
    const std::string added = content->inputs.itemAt(2)->identifier.value();
    EXPECT_EQ(propertyNames(desc->inputs), (Names{"a", "b", added, "e"}));
    EXPECT_EQ(inputIdentifiers(*node), (Names{"a", "b", "e"}));
    takeSteps().back().undo();
    EXPECT_EQ(propertyNames(desc->inputs), (Names{"a", "b", "e"}));

    // Removing an input takes its property and connector; removing the output prunes the
    // described outputs the graph no longer has, the ghost included.
    events.clear();
    edit([&](Zelk::Data::ModificationContext& context) {
        content->inputs.erase(context, content->inputs.itemAt(1));
        content->outputs.clear(context);
    });
    EXPECT_EQ(propertyNames(desc->inputs), (Names{"a", "e"}));
    EXPECT_EQ(inputIdentifiers(*node), (Names{"a", "e"}));
    EXPECT_TRUE(propertyNames(desc->outputs).empty());
    EXPECT_TRUE(outputIdentifiers(*node).empty());
    EXPECT_EQ(events, (Names{"removed 0 b", "removed 1 c"}));
}

TEST_F(GraphReferenceTest, TheAliveNotifierReportsTheGraphGoingAndAnnouncedAgain)
{
    MDLGraphIsAliveChangeNotifier byUrl(QStringLiteral("pkg:///base"));
    MDLGraphIsAliveChangeNotifier byGraph{MDLGraphIsAliveChangeNotifier::GraphBox(graph("base"))};
    MDLGraphIsAliveChangeNotifier nothing(QStringLiteral("pkg:///base/a"));
    EXPECT_EQ(byUrl.getGraph().get(), graph("base"));
    EXPECT_EQ(byGraph.getUrl(), Zelk::QLMDataControl::PkgUrl::fromObject(graph("base")));
    EXPECT_FALSE(nothing.getGraph());
    std::vector<bool> urlEvents, graphEvents, nothingEvents;
    byUrl.isAliveChanged.connect([&](bool alive, Zelk::Data::ModificationContext*) { urlEvents.push_back(alive); });
    byGraph.isAliveChanged.connect([&](bool alive, Zelk::Data::ModificationContext*) { graphEvents.push_back(alive); });
    nothing.isAliveChanged.connect([&](bool alive, Zelk::Data::ModificationContext*) { nothingEvents.push_back(alive); });

    ModuleNodeController* node = userNode();
    int guiChanges = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(node, &ModuleNodeController::guiInfosChanged, &scope, [&guiChanges] { ++guiChanges; });
    MDLGraph* base = graph("base");
    removeGraph("base");
    EXPECT_EQ(urlEvents, (std::vector<bool>{false}));
    EXPECT_EQ(graphEvents, (std::vector<bool>{false}));
    EXPECT_FALSE(byUrl.getGraph());
    // The node drops its reference and keeps its description and connectors.
    EXPECT_EQ(node->getReferencedGraphController(), nullptr);
    EXPECT_EQ(guiChanges, 1);
    EXPECT_EQ(inputIdentifiers(*node), (Names{"a", "b", "e"}));

    // Back in the tree, the graph is found again only when it is announced under the URL
    // (the URL of an object carries its package's dependency id, so "pkg:///base" never
    // matches an announcement).
    takeSteps().back().undo();
    EXPECT_EQ(urlEvents.size(), 1u);
    MDLGraphIsAliveChangeNotifier::getGraphAddedSignal()(graph("lost"), nullptr);
    EXPECT_EQ(graphEvents.size(), 1u);
    MDLGraphIsAliveChangeNotifier::getGraphAddedSignal()(base, nullptr);
    EXPECT_EQ(graphEvents, (std::vector<bool>{false, true}));
    EXPECT_EQ(byGraph.getGraph().get(), base);
    EXPECT_TRUE(nothingEvents.empty());
}

TEST_F(GraphReferenceTest, TheReferenceFollowsThePath)
{
    ModuleNodeController* node = userNode();
    auto* implementation = graph("user")->nodes.itemAt(0)->implementation.valueAs<MDLGraphNodeImplementationMDLGraphInstance>();
    const auto setPath = [&](const std::string& path) {
        edit([&](Zelk::Data::ModificationContext& context) { implementation->path.setValue(context, path); });
    };
    setPath("pkg:///lost");
    EXPECT_EQ(node->getReferenceGraphPath(), "pkg:///lost");
    EXPECT_EQ(node->getReferencedGraphController(), controller("lost"));
    setPath("pkg:///nowhere");
    EXPECT_EQ(node->getReferencedGraphController(), nullptr);
    EXPECT_FALSE(node->getReferenceGraph());
    takeSteps().back().undo();
    EXPECT_EQ(node->getReferencedGraphController(), controller("lost"));
}

// Graphs instancing themselves, directly or through another graph: building their module
// controllers ends, the reference closing the chain unresolved while it is built.
TEST_F(GraphReferenceTest, SelfInstancingGraphsGetTheirControllers)
{
    ASSERT_TRUE(load(QStringLiteral("../mdl_control/instances.qlm")));
    for (const char* name : {"loop_a", "loop_b", "self"}) {
        ModuleGraphController* graphController = controller(name);
        ASSERT_TRUE(graphController) << name;
        EXPECT_EQ(controller(name), graphController) << name;
        ASSERT_TRUE(nodeController(graphController, 1)) << name;
    }
    EXPECT_EQ(nodeController(controller("loop_a"), 1)->getReferencedGraphController(), controller("loop_b"));
}

} // namespace
} // namespace ModuleControlTest
