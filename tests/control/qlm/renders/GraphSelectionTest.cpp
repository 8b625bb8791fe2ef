// Graph selections as keys: equality and hashing by the identities of graph, instance path
// and target, and whether a selection is still alive.
#include "tests/control/qlm/ControlTestSupport.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/renders/GraphSelection.h"

#include <unordered_map>

using namespace VornikTest;
namespace Content = Zelk::QLMData::Content;
using Zelk::QLMDataControl::GraphSelection;

namespace {

using NodeBoxes = std::vector<Zelk::Data::DataPointerBox<Content::CompNode>>;

// Sets up one registered package with two graphs: the first holds three nodes with the uids 1 to
// 3, the second has none and serves as a different graph to compare with. Registration matters to
// the tests of isAlive(), which asks whether objects are in the data tree.
class GraphSelectionTest : public ControlTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the manager used at the end of this method comes
        // from it.
        ControlTest::SetUp();
        package = Content::createPackage(QStringLiteral("pkg"), QString());
        graph = Content::createGraph(QStringLiteral("g"), QString());
        other = Content::createGraph(QStringLiteral("h"), QString());
        package->content.pushBackWithoutHistory(graph);
        package->content.pushBackWithoutHistory(other);
        for (unsigned int uid = 1; uid <= 3; ++uid) {
            // The tree is built without history, so no modification context is needed and no undo
            // step arises. The nodes vector only keeps plain pointers for the tests; nodes[0] has
            // the uid 1.
            auto* node = new Content::CompNode;
            node->uid.setValueWithoutHistory(uid);
            graph->compNodes.pushBackWithoutHistory(node);
            nodes.push_back(node);
        }
        manager->registerPackages({{0, QStringLiteral("/tmp/pkg.qlm"), PackageBox(package), {}}});
    }

    Content::Package* package = nullptr;
    Content::Graph* graph = nullptr;
    Content::Graph* other = nullptr;
    std::vector<Content::CompNode*> nodes;
};

TEST_F(GraphSelectionTest, EqualExactlyWhenTheSameObjectsStandInTheSamePlaces)
{
    // The path runs from nodes[0], the outermost instance, to nodes[1], and nodes[2] is the
    // target. Each unequal case below changes just one of graph, path and target, so a failure
    // names the part that was not compared.
    const GraphSelection base(graph, NodeBoxes{nodes[0], nodes[1]}, nodes[2]);
    struct Case
    {
        const char* what;
        GraphSelection selection;
        bool equal;
    };
    const std::vector<Case> cases{
        {"same objects", GraphSelection(graph, NodeBoxes{nodes[0], nodes[1]}, nodes[2]), true},
        {"another graph", GraphSelection(other, NodeBoxes{nodes[0], nodes[1]}, nodes[2]), false},
        {"no target", GraphSelection(graph, NodeBoxes{nodes[0], nodes[1]}), false},
        {"another target", GraphSelection(graph, NodeBoxes{nodes[0], nodes[1]}, nodes[1]), false},
        {"path reversed", GraphSelection(graph, NodeBoxes{nodes[1], nodes[0]}, nodes[2]), false},
        {"shorter path", GraphSelection(graph, NodeBoxes{nodes[0]}, nodes[2]), false},
        {"path with an empty box", GraphSelection(graph, NodeBoxes{nodes[0], {}}, nodes[2]), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.selection == base, c.equal) << c.what;
        // Hashes are compared for equal selections only. Unequal ones may share a hash without
        // harm to a map, while equal ones with different hashes would not be found again.
        if (c.equal) {
            EXPECT_EQ(std::hash<GraphSelection>()(c.selection), std::hash<GraphSelection>()(base)) << c.what;
        }
    }
    EXPECT_EQ(GraphSelection(), GraphSelection(nullptr, NodeBoxes{}, nullptr)) << "empty boxes count as null";

    // Distinct but equal selections find the same map entry.
    std::unordered_map<GraphSelection, int> keyed;
    keyed[base] = 1;
    // This key differs from base only by its missing target and must get an entry of its own. The
    // lookup below uses a newly built selection and still has to reach the value 1.
    keyed[GraphSelection(graph, NodeBoxes{nodes[0], nodes[1]})] = 2;
    EXPECT_EQ(keyed.size(), 2u);
    EXPECT_EQ(keyed.at(GraphSelection(graph, NodeBoxes{nodes[0], nodes[1]}, nodes[2])), 1);
}

TEST_F(GraphSelectionTest, AliveWhileGraphAndInstancePathAreInTheDataTree)
{
    EXPECT_TRUE(GraphSelection(graph, NodeBoxes{nodes[0]}).isAlive());
    EXPECT_FALSE(GraphSelection().isAlive());
    // The graph itself is in the tree here, so the empty box alone makes the selection dead.
    EXPECT_FALSE(GraphSelection(graph, NodeBoxes{{}}).isAlive()) << "an empty instance-path box";

    // This graph is not put into any package, and the test deletes it itself at the end, as it
    // does with the loose target.
    auto* detached = Content::createGraph(QStringLiteral("loose"), QString());
    EXPECT_FALSE(GraphSelection(detached, NodeBoxes{}).isAlive()) << "a graph outside the data tree";
    auto* target = new Content::CompNode;
    const GraphSelection withLooseTarget(graph, NodeBoxes{}, target);
    EXPECT_TRUE(withLooseTarget.isAlive()) << "the target is not examined";

    // The selection is made before the erase and asked after it, so isAlive() has to reflect the
    // present tree and not the state at construction. A selection through a neighbouring node
    // stays alive.
    const GraphSelection throughNode(graph, NodeBoxes{nodes[1]});
    edit([this](Zelk::Data::ModificationContext& context) { graph->compNodes.erase(context, nodes[1]); });
    EXPECT_FALSE(throughNode.isAlive()) << "an instance node removed from its graph";
    EXPECT_TRUE(GraphSelection(graph, NodeBoxes{nodes[0]}).isAlive());
    delete detached;
    delete target;
}

TEST_F(GraphSelectionTest, StartsAtTheOutermostInstanceNodeElseAtTheGraph)
{
    // The first path entry is the outermost one. With an empty path the graph is the start, even
    // if a target is given, and a default selection has no start at all.
    EXPECT_EQ(GraphSelection(graph, NodeBoxes{nodes[2], nodes[0]}).outermostObject().get(), nodes[2]);
    EXPECT_EQ(GraphSelection(graph, NodeBoxes{}, nodes[1]).outermostObject().get(), graph);
    EXPECT_EQ(GraphSelection().outermostObject().get(), nullptr);
}

} // namespace
