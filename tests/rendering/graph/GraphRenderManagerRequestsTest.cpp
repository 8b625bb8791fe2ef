// Render requests and the selections of locators: which graph, instance path and target a
// locator selects, when a selection is empty, and what a request takes from its graph.
#include "tests/rendering/graph/GraphRenderManagerFixture.h"

#include "package/content/Options.h"

using namespace RenderingTest;
using Dyx::DataRendering::GraphRenderRequest;
using Dyx::DataRendering::graphSelectionOf;
using Dyx::DataRendering::requestSelectionOf;
using Zelk::QLMDataControl::GraphSelection;
using NodeBoxes = std::vector<Zelk::Data::DataPointerBox<Content::CompNode>>;
using ObjectBoxes = std::vector<Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>>;

namespace {

using GraphRenderManagerRequestsTest = GraphRenderManagerFixture;

TEST_F(GraphRenderManagerRequestsTest, LocatorsSelectTheirGraphPathAndTarget)
{
    Content::CompNode* node = nodeOf(blend, 4);
    Content::CompNode* instance = nodeOf(pointColor, 2);
    Content::CompNode* target = nodeOf(blend, 5);
    auto* loose = new Content::CompNode;
    auto* deleted = new Content::CompNode;
    const ObjectBoxes deletedPath{deleted};
    const NodeInstancePath deletedRoot(deleted);
    delete deleted;

    struct Case
    {
        const char* what;
        NodeInstancePath locator;
        GraphSelection graphSelection;
        GraphSelection requestSelection;
    };
    const std::vector<Case> cases{
        {"a node: its graph, its path, no target", NodeInstancePath(node, {instance}, target),
         GraphSelection(blend, NodeBoxes{instance}), GraphSelection(blend, NodeBoxes{instance}, target)},
        {"the graph itself keeps the target", NodeInstancePath(blend, {instance}, target),
         GraphSelection(blend, NodeBoxes{instance}, target), GraphSelection(blend, NodeBoxes{instance}, target)},
        {"a deleted root", deletedRoot, GraphSelection(), GraphSelection()},
        {"a deleted instance node", NodeInstancePath(node, deletedPath), GraphSelection(),
         GraphSelection(blend, NodeBoxes{{}})},
        {"a root outside the data tree", NodeInstancePath(loose), GraphSelection(), GraphSelection(nullptr, {})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphSelectionOf(c.locator), c.graphSelection) << c.what;
        EXPECT_EQ(requestSelectionOf(c.locator), c.requestSelection) << c.what;
    }
    EXPECT_FALSE(requestSelectionOf(NodeInstancePath(node, deletedPath)).isAlive());
    EXPECT_NE(graphSelectionOf(NodeInstancePath(node, {instance})), graphSelectionOf(NodeInstancePath(node)))
        << "one graph through two instance paths";
    delete loose;
}

TEST_F(GraphRenderManagerRequestsTest, ARequestHoldsEachNodeOnceAndStartsAtItsRootGraph)
{
    const NodeInstancePath node(nodeOf(blend, 4));
    const GraphRenderRequest twice(GraphSelection(blend, {}), {node, node, NodeInstancePath(nodeOf(blend, 5))}, 1, 1, {});
    EXPECT_EQ(twice.nodes.size(), 2u);
    EXPECT_EQ(twice.nodeList().size(), 2u);
    EXPECT_EQ(twice.rootGraph().get(), blend);
    EXPECT_EQ(twice.path(), NodeInstancePath(blend));

    const GraphRenderRequest nested(GraphSelection(blend, NodeBoxes{nodeOf(pointColor, 2)}, nodeOf(blend, 5)), {node}, 0, 0, {});
    EXPECT_EQ(nested.rootGraph().get(), pointColor) << "the graph of the outermost instance node";
    EXPECT_EQ(nested.path(), NodeInstancePath(blend, {nodeOf(pointColor, 2)}, nodeOf(blend, 5)));
    EXPECT_FALSE(nested.isExclusive());
    EXPECT_EQ(nested.uvTile, (Zelk::Core::UVTileCoordinate{0, 0}));
}

TEST_F(GraphRenderManagerRequestsTest, TheSizeIsTheGraphsDefaultParentSizeWhenItReads)
{
    struct Case
    {
        const char* option;
        QSize size;
        std::uint32_t widthLog2;
        std::uint32_t heightLog2;
    };
    const Case cases[] = {
        {nullptr, QSize(-1, -1), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"1024x512", QSize(1024, 512), 10, 9},
        {"1000x3", QSize(1000, 3), 9, 1},
        {"2048", QSize(-1, -1), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"1x2x3", QSize(-1, -1), 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "no option");
        auto* option = new Content::Option;
        option->name.setValueWithoutHistory(std::string(c.option ? "defaultParentSize" : "unrelated"));
        option->value.setValueWithoutHistory(std::string(c.option ? c.option : "1x1"));
        const auto added = blend->options.pushBackWithoutHistory(option);
        const GraphRenderRequest sized(GraphSelection(blend, {}), {NodeInstancePath(nodeOf(blend, 4))}, 1, 1, {});
        blend->options.eraseWithoutHistory(added);
        EXPECT_EQ(sized.size, c.size);
        EXPECT_EQ(sized.widthLog2(), c.widthLog2);
        EXPECT_EQ(sized.heightLog2(), c.heightLog2);
    }
}

TEST_F(GraphRenderManagerRequestsTest, ANestedRequestTakesTheOutermostGraphsParentSize)
{
    // The graph reached through the instance node has a size of its own; the request renders
    // it as the outermost graph shows it.
    for (auto [graph, text] : {std::pair{blend, "64x32"}, std::pair{pointColor, "256x128"}}) {
        auto* option = new Content::Option;
        option->name.setValueWithoutHistory(std::string("defaultParentSize"));
        option->value.setValueWithoutHistory(std::string(text));
        graph->options.pushBackWithoutHistory(option);
    }
    const GraphRenderRequest nested(GraphSelection(blend, NodeBoxes{nodeOf(pointColor, 2)}), {NodeInstancePath(nodeOf(blend, 4))}, 0, 0, {});
    EXPECT_EQ(nested.size, QSize(256, 128));
    EXPECT_EQ(nested.uvTile, (Zelk::Core::UVTileCoordinate{0, 0})) << "no UV set material map: the fallback";
}

} // namespace
