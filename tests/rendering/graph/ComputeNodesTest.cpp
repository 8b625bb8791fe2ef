// Node output computation: the future of a node list, rendered end to end by our CPU back
// end through the graph render manager, and the cases that give no render.
#include "tests/rendering/graph/GraphRenderManagerFixture.h"

#include "image/surfaces/CachedSurface.h"
#include "rendering/graph/GraphRender.h"
#include "rendering/graph/NodeOutputComputation.h"

#include <algorithm>

#include <set>

using namespace RenderingTest;
using Dyx::DataRendering::GraphRenderResult;
using Dyx::DataRendering::computeNodesAsync;
using Outputs = std::vector<GraphRenderResult::Output>;

namespace {

using ComputeNodesTest = GraphRenderManagerFixture;

// The nodes the outputs name.
std::set<const Zelk::Data::BaseObject*> namedNodes(const Outputs& outputs)
{
    std::set<const Zelk::Data::BaseObject*> nodes;
    for (const GraphRenderResult::Output& output : outputs)
        if (output.locator)
            nodes.insert(output.locator->node.get());
    return nodes;
}

TEST_F(ComputeNodesTest, NoNodesGiveAReadyEmptyListAndAGoneFirstNodeGivesNoFuture)
{
    auto empty = computeNodesAsync(*manager, {});
    ASSERT_TRUE(empty.ready());
    EXPECT_TRUE(empty.try_get()->empty());

    auto* loose = new Content::CompNode;
    EXPECT_FALSE(computeNodesAsync(*manager, {NodeInstancePath(loose)}).valid()) << "a node outside the data tree";
    const NodeInstancePath gone(loose);
    delete loose;
    EXPECT_FALSE(computeNodesAsync(*manager, {gone, NodeInstancePath(nodeOf(blend, 1))}).valid())
        << "only the first node decides";
    processPosted();
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(idle());
}

TEST_F(ComputeNodesTest, RendersTheRequestedNodesThroughTheEngine)
{
    std::vector<std::int32_t> steps;
    const QObject scope; // the connections end with the test
    QObject::connect(manager.get(), &Dyx::DataRendering::GraphRenderManager::renderProgressChanged, &scope,
                     [&steps](const Dyx::DataRendering::GraphRenderProgress& progress,
                              const std::shared_ptr<Dyx::DataRendering::GraphRender>& render) {
                         if (progress.step && render)
                             steps.push_back(*progress.step);
                     });
    auto future = computeNodesAsync(*manager, {NodeInstancePath(nodeOf(blend, 4)), NodeInstancePath(nodeOf(blend, 10)),
                                               NodeInstancePath(nodeOf(blend, 4))});
    ASSERT_TRUE(future.valid());
    ASSERT_TRUE(spinUntil([&] { return future.ready(); }));
    const Outputs outputs = *future.try_get();
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(namedNodes(outputs), (std::set<const Zelk::Data::BaseObject*>{nodeOf(blend, 4), nodeOf(blend, 10)}));
    for (const GraphRenderResult::Output& output : outputs) {
        const auto* image = std::get_if<std::shared_ptr<Zelk::Image::Core::CachedSurface>>(&output.value);
        ASSERT_TRUE(image && *image) << "compositing nodes give images";
        const auto surface = (*image)->acquireSurface(false, true);
        ASSERT_TRUE(surface && surface->pixels);
        EXPECT_GT(surface->desc.width, 0u);
    }
    using Step = Dyx::DataRendering::GraphRenderProgress::Step;
    EXPECT_NE(std::find(steps.begin(), steps.end(), Step::RenderingOutputs), steps.end())
        << "the render's progress reaches the manager's listeners with the current render";
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front()->mode, 1);
    EXPECT_TRUE(started.front()->isExclusive());
    EXPECT_EQ(started.front()->nodes.size(), 2u) << "a node asked twice is rendered once";
}

TEST_F(ComputeNodesTest, OfTwoCallsForOneSelectionOnlyTheLaterIsAnswered)
{
    gate.close(*engine);
    auto superseded = computeNodesAsync(*manager, {NodeInstancePath(nodeOf(blend, 4))});
    processPosted();
    ASSERT_TRUE(manager->isRendering());
    auto later = computeNodesAsync(*manager, {NodeInstancePath(nodeOf(blend, 5))});
    auto elsewhere = computeNodesAsync(*manager, {NodeInstancePath(nodeOf(pointColor, 2))});
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return later.ready() && elsewhere.ready(); }));
    EXPECT_EQ(namedNodes(*later.try_get()), std::set<const Zelk::Data::BaseObject*>{nodeOf(blend, 5)});
    EXPECT_EQ(namedNodes(*elsewhere.try_get()), std::set<const Zelk::Data::BaseObject*>{nodeOf(pointColor, 2)});
    ASSERT_TRUE(spinUntil([&] { return idle(); }));
    EXPECT_FALSE(superseded.ready()) << "the stopped render answers nothing";
}

TEST_F(ComputeNodesTest, ResultsOfOtherRequestsOrWithoutValueLeaveTheFuturePending)
{
    manager->setPaused(true);
    auto future = computeNodesAsync(*manager, {NodeInstancePath(nodeOf(blend, 4))});
    ASSERT_TRUE(future.valid());
    emit manager->renderFinished({});
    auto foreign = QSharedPointer<GraphRenderResult>::create();
    foreign->request = request(blend, {4}, 1);
    emit manager->renderFinished(foreign);
    EXPECT_FALSE(future.ready());

    manager->setPaused(false);
    ASSERT_TRUE(spinUntil([&] { return future.ready(); }));
    EXPECT_EQ(namedNodes(*future.try_get()), std::set<const Zelk::Data::BaseObject*>{nodeOf(blend, 4)});
}

} // namespace
