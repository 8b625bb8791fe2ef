// The render task and its result step: a render job that goes before its task ran, or after
// its task ran but before the result step, delivers a null result, never a dangling read.
#include "tests/rendering/graph/GraphRenderManagerFixture.h"

#include "rendering/graph/GraphRender.h"
#include "rendering/graph/GraphRenderOptions.h"

#include <future>

using namespace RenderingTest;
using Dyx::DataRendering::GraphRender;
using Dyx::DataRendering::GraphRenderResult;

namespace {

using GraphRenderManagerRenderTaskTest = GraphRenderManagerFixture;

TEST_F(GraphRenderManagerRenderTaskTest, AJobGoneBeforeTheResultStepGivesANullResult)
{
    for (const bool taskRan : {false, true}) {
        SCOPED_TRACE(taskRan ? "gone after the render task" : "gone before the render task");
        // A fresh graph render state, so that the node is rendered, not answered from its cache.
        auto warmed = std::make_unique<GraphRender>(NodeInstancePath(blend), nullptr);
        warmed->resetRenderState();
        warmed.reset();

        auto job = std::make_unique<GraphRender>(NodeInstancePath(blend), nullptr);
        const auto asked = request(blend, {7}, 1);
        job->setRequest(asked);
        Dyx::DataRendering::GraphRenderOptions options;
        options.targets = asked->nodeList();
        options.mode = 1;
        ASSERT_TRUE(job->setTargets(std::move(options)));
        job->cook(15);
        gate.close(*engine);
        auto result = job->renderAsync();
        if (taskRan) {
            // Tasks of the render thread run in posting order: once this one ran, the render
            // task has ended, and its result step waits on the main thread.
            std::promise<void> after;
            auto reached = engine->runWithEngineContext([&after](Dyx::DataRendering::EngineContext&) { after.set_value(); });
            gate.open();
            after.get_future().wait();
        }
        job.reset();
        gate.open();
        ASSERT_TRUE(spinUntil([&] { return result.ready(); }));
        EXPECT_FALSE(result.exception());
        EXPECT_FALSE(*result.try_get());
    }
}

} // namespace
