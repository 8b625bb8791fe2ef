// Render jobs against our CPU engine: whole graphs, graph outputs and node requests rendered on
// the render thread, with progress, render caches and results as the manager sees them.
#include "tests/rendering/graph/GraphRenderFixture.h"
#include "tests/rendering/EngineFiles.h"

#include "core/Profiler.h"
#include "data/modification/ModificationContext.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/values/Parameter.h"
#include "control/qlm/controllers/parameters/ParametersListener.h"
#include "rendering/EngineComponent.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "rendering/graph/GraphRender.h"
#include "rendering/graph/GraphRenderOptions.h"
#include "rendering/graph/GraphRenderRequest.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace GraphRenderTest;
using namespace Dyx::DataRendering;
using Progress = GraphRenderProgress;

namespace {

// Counts the measurements by name, on any thread.
class CountingProfiler : public Zelk::Core::Profiler
{
public:
    // Reports can come from the render thread while the test reads on the main thread, so both
    // sides take the lock. The duration is ignored, since only the number of measurements matters.
    void report(const std::string& name, std::chrono::steady_clock::duration) override
    {
        std::lock_guard lock(mutex);
        ++counts[name];
    }
    int count(const std::string& name)
    {
        std::lock_guard lock(mutex);
        // A name that was not reported gives 0. The lookup adds an entry for it, which is why the
        // method is not const.
        return counts[name];
    }

private:
    std::mutex mutex;
    std::map<std::string, int> counts;
};

// What one request gave. `ready` false means the wait ended without an answer; `ready` true with a
// null `result` means that the render ended without one, as after a stop.
struct Rendered
{
    bool hadSubGraphs = false;
    bool ready = false;
    QSharedPointer<GraphRenderResult> result;
    std::vector<Progress> progress;
    int finalOutputs = 0;
    // How many progress updates had arrived when the last finalOutputsComputed did.
    std::size_t progressBeforeFinal = 0;
};

// Runs jobs on a real engine component. Most tests go through render, which waits for the end;
// those that interfere in between call startRequest and renderAsync themselves.
class GraphRenderTest : public ChainFixture
{
protected:
    void SetUp() override
    {
        ChainFixture::SetUp();
        // The back end is bound before the component is created. TearDown goes the other way
        // round, dropping the component before the back end is unbound.
        ASSERT_TRUE(Dyx::Engine::DynLoad::bindBackEnd(RenderingTest::cpuEnginePath()));
        engine = Zelk::Core::ComponentsTable::instance()->add(new EngineComponent(nullptr));
    }
    void TearDown() override
    {
        engine.reset();
        ChainFixture::TearDown();
        Dyx::Engine::DynLoad::unbindBackEnd();
    }

    // Takes a job through setRequest, setTargets and cook, in that order, and leaves renderAsync
    // to the caller, so that a test can stop or destroy the job around the launch.
    void startRequest(GraphRender& job, std::vector<NodeInstancePath> targets, int mode = 0)
    {
        job.setRequest(QSharedPointer<GraphRenderRequest>::create(
            Zelk::QLMDataControl::GraphSelection(Zelk::Data::DataPointerBox<Content::Graph>(graph), {}),
            std::vector<NodeInstancePath>{}, mode, 0, EngineInputTable()));
        GraphRenderOptions options;
        options.targets = std::move(targets);
        options.mode = mode;
        options.maxNodeSize = 15;
        // The answer tells whether there is anything to render: it is false when the caches
        // already hold what the targets ask for.
        hadSubGraphs = job.setTargets(std::move(options));
        job.cook(15);
    }

    // One request as the manager runs it, waited for.
    Rendered render(GraphRender& job, std::vector<NodeInstancePath> targets, int mode = 0)
    {
        Rendered rendered;
        // Declared after `rendered`, so it is destroyed first and its connections end before the
        // object their lambdas write to. It also lives on the test's thread, so progress from the
        // render thread arrives there as events and the vector needs no lock.
        QObject context;
        QObject::connect(&job, &GraphRender::progressChanged, &context,
                         [&](const Progress& progress) { rendered.progress.push_back(progress); });
        QObject::connect(&job, &GraphRender::finalOutputsComputed, &context, [&] {
            ++rendered.finalOutputs;
            // The number of updates so far is also the index of the first update that follows the
            // signal.
            rendered.progressBeforeFinal = rendered.progress.size();
        });
        // Connected above before this call, because cooking already reports progress.
        startRequest(job, std::move(targets), mode);
        rendered.hadSubGraphs = hadSubGraphs;
        const auto future = job.renderAsync();
        rendered.ready = waitFor(future);
        if (rendered.ready)
            rendered.result = *future.try_get();
        return rendered;
    }

    // Null when the output holds a plain value instead of an image.
    static std::shared_ptr<Zelk::Image::Core::CachedSurface> imageOf(const OutputValue& value)
    {
        const auto* image = std::get_if<std::shared_ptr<Zelk::Image::Core::CachedSurface>>(&value);
        return image ? *image : nullptr;
    }

    // Copies row by row, so nothing is assumed about how the rows lie in memory. Empty bytes mean
    // that there was no image, surface or pixel data.
    static QByteArray pixelsOf(const std::shared_ptr<Zelk::Image::Core::CachedSurface>& image)
    {
        const auto surface = image ? image->acquireSurface(false, true) : nullptr;
        QByteArray bytes;
        if (surface && surface->pixels)
            for (std::uint32_t y = 0; y < surface->desc.height; ++y)
                bytes.append(reinterpret_cast<const char*>(surface->row(y)), surface->getRowSize());
        return bytes;
    }

    // The pixels of the node's image, rendered by a job of its own.
    QByteArray renderedPixels(Content::CompNode* target)
    {
        // A new job has no cooked sub-graphs kept from earlier renders; what the node's render
        // cache holds can still answer it.
        GraphRender job(NodeInstancePath(graph), nullptr);
        const Rendered rendered = render(job, {NodeInstancePath(target)});
        // Failure gives empty bytes, so callers check for emptiness before they compare two
        // renders.
        if (!rendered.ready || !rendered.result || rendered.result->outputs.size() != 1)
            return {};
        return pixelsOf(imageOf(rendered.result->outputs[0].value));
    }

    QSharedPointer<EngineComponent> engine;
    bool hadSubGraphs = false;
};

TEST_F(GraphRenderTest, AWholeGraphRendersEveryEngineOutputInTheOutputPass)
{
    GraphRender job(NodeInstancePath(graph), nullptr);
    const Rendered rendered = render(job, {NodeInstancePath(graph)});
    ASSERT_TRUE(rendered.ready);
    ASSERT_TRUE(rendered.result);
    ASSERT_EQ(rendered.result->outputs.size(), 1);
    EXPECT_FALSE(rendered.result->outputs[0].locator) << "no target describes the engine's output";
    EXPECT_TRUE(imageOf(rendered.result->outputs[0].value));
    EXPECT_EQ(rendered.result->path.node.get(), graph);
    // The exact sequence: cooking and linking each report a start and an end, the output pass
    // announces one output and then counts to 1, and the cache pass is announced even with nothing
    // to do.
    const std::vector<Progress> expected = {
        Progress::of(Progress::Cooking, 0, 0, 0),          Progress::of(Progress::Cooking, 0, 1, 1),
        Progress::of(Progress::Linking, 0, 0, 0),          Progress::of(Progress::Linking, 0, 1, 1),
        Progress::of(Progress::RenderingOutputs, 0, 0, 1), Progress::valueOnly(1),
        Progress::of(Progress::RenderingCache, 0, 0, 0),   Progress::of(Progress::Finished, 0, 0, 0)};
    EXPECT_EQ(rendered.progress, expected);
    EXPECT_EQ(rendered.finalOutputs, 1);
}

TEST_F(GraphRenderTest, GraphOutputsFillTheirCachesAndAreAnsweredFromThemNextTime)
{
    GraphRender job(NodeInstancePath(graph), nullptr);
    const Rendered first = render(job, {NodeInstancePath(output())});
    ASSERT_TRUE(first.ready && first.result);
    EXPECT_TRUE(first.hadSubGraphs);
    ASSERT_EQ(first.result->outputs.size(), 1);
    ASSERT_TRUE(first.result->outputs[0].locator);
    EXPECT_EQ(first.result->outputs[0].locator->node.get(), output());
    const auto image = imageOf(first.result->outputs[0].value);
    ASSERT_TRUE(image);
    EXPECT_TRUE(cacheOf(output())->isValid());
    // The cache and the result share one image object, which the second render below must return
    // again.
    EXPECT_EQ(cacheOf(output())->getSharedResult(), image);

    const Rendered second = render(job, {NodeInstancePath(output())});
    ASSERT_TRUE(second.ready && second.result);
    // The valid cache answers the target, so no sub-graph is built. The same image pointer below
    // shows that nothing was rendered again.
    EXPECT_FALSE(second.hadSubGraphs);
    ASSERT_EQ(second.result->outputs.size(), 1);
    EXPECT_EQ(imageOf(second.result->outputs[0].value), image);
    EXPECT_EQ(second.progress, std::vector<Progress>{Progress::of(Progress::Finished, 0, 0, 0)})
        << "a job without sub-graph only finishes";
}

TEST_F(GraphRenderTest, ANodeRequestRendersTheOtherNodesInTheCachePassUnlessModeOne)
{
    struct Case
    {
        int mode;
        std::int64_t cacheOutputs;
        bool upstreamCached;
    };
    // Mode 0 has three outputs in the cache pass and fills the upstream caches. Mode 1 announces
    // that pass with 0 outputs and leaves nodes 2 and 3 invalid.
    for (const Case test : {Case{0, 3, true}, Case{1, 0, false}}) {
        // The case before leaves valid caches behind, which would answer node 4 without a render.
        for (unsigned int uid : {2u, 3u, 4u})
            cacheOf(node(uid))->invalidate();
        GraphRender job(NodeInstancePath(graph), nullptr);
        const Rendered rendered = render(job, {NodeInstancePath(node(4))}, test.mode);
        ASSERT_TRUE(rendered.ready && rendered.result) << test.mode;
        ASSERT_EQ(rendered.result->outputs.size(), 1) << "only the requested node is reported";
        ASSERT_TRUE(rendered.result->outputs[0].locator);
        EXPECT_EQ(rendered.result->outputs[0].locator->node.get(), node(4));
        // Counts one announcement for each of the two passes. The updates that only carry a value
        // do not repeat the step, so they are not counted.
        const auto passes = std::count_if(rendered.progress.begin(), rendered.progress.end(), [](const Progress& p) {
            return p.step == Progress::RenderingOutputs || p.step == Progress::RenderingCache;
        });
        EXPECT_EQ(passes, 2) << test.mode;
        EXPECT_NE(std::find(rendered.progress.begin(), rendered.progress.end(),
                            Progress::of(Progress::RenderingOutputs, 0, 0, 1)),
                  rendered.progress.end());
        EXPECT_NE(std::find(rendered.progress.begin(), rendered.progress.end(),
                            Progress::of(Progress::RenderingCache, 0, 0, test.cacheOutputs)),
                  rendered.progress.end())
            << test.mode;
        EXPECT_TRUE(cacheOf(node(4))->isValid());
        EXPECT_EQ(cacheOf(node(3))->isValid(), test.upstreamCached) << test.mode;
        EXPECT_EQ(cacheOf(node(2))->isValid(), test.upstreamCached) << test.mode;
    }
}

TEST_F(GraphRenderTest, AStoppedRenderGivesNothingAndLeavesTheCachesAlone)
{
    GraphRender job(NodeInstancePath(graph), nullptr);
    // An invalid cache makes sure there is something to render; a valid one would answer the
    // request without the engine.
    cacheOf(output())->invalidate();
    startRequest(job, {NodeInstancePath(output())});
    const auto future = job.renderAsync();
    // No events are processed between the launch and the stop, so a value that was already
    // rendered is still waiting for the main thread and must be dropped.
    job.stop();
    ASSERT_TRUE(waitFor(future));
    // A stopped render still completes its future, with a null result, so waiting for it comes to
    // an end.
    EXPECT_FALSE(*future.try_get());
    EXPECT_EQ(cacheOf(output())->data.index(), 0u);
    EXPECT_EQ(job.isCancellable(), 0) << "the state is gone";
}

TEST_F(GraphRenderTest, AJobDestroyedWhileItsRenderWaitsRendersNothing)
{
    // The render thread is held busy until the job is gone.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Occupies the render thread until `release` is set, so the job's render stays queued behind
    // it. The lambda refers to locals of this test, which is why the test waits for `blocker` at
    // its end.
    const auto blocker = engine->runWithEngineContext([&](const EngineContext&) {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wake-ups and a release that comes before the wait begins.
        released.wait(lock, [&] { return release; });
    });
    auto job = std::make_unique<GraphRender>(NodeInstancePath(graph), nullptr);
    int progress = 0;
    QObject::connect(job.get(), &GraphRender::progressChanged, [&] { ++progress; });
    startRequest(*job, {NodeInstancePath(output())});
    // Cooking has reported its progress by now; a higher count at the end could only come from the
    // render.
    const int cookProgress = progress;
    const auto future = job->renderAsync();
    // The destructor must not wait for a render that has not started: the render thread is
    // released only below, so such a wait would not end.
    job.reset();
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitFor(future));
    // The queued render still runs its turn and completes the future, but finds its job gone and
    // gives null.
    EXPECT_FALSE(*future.try_get());
    EXPECT_EQ(progress, cookProgress);
    EXPECT_TRUE(waitFor(blocker));
}

TEST_F(GraphRenderTest, WithoutAnEngineComponentTheResultIsReadyAndEmpty)
{
    // The component leaves the table and the fixture drops its own reference, so the job has no
    // engine to find. TearDown resets the pointer once more, which does nothing to a null one.
    Zelk::Core::ComponentsTable::instance()->remove(engine);
    engine.reset();
    GraphRender job(NodeInstancePath(graph), nullptr);
    startRequest(job, {NodeInstancePath(graph)});
    // Connected after cooking, so the counter sees only what renderAsync would report.
    int progress = 0;
    QObject::connect(&job, &GraphRender::progressChanged, [&] { ++progress; });
    const auto future = job.renderAsync();
    // The future must be complete when renderAsync returns, before any event is processed.
    ASSERT_TRUE(future.ready());
    EXPECT_FALSE(*future.try_get());
    // Gives progress that was posted for later the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(progress, 0);
}

TEST_F(GraphRenderTest, MixedTargetsWarnAndRenderTheGraphOutputsOnly)
{
    VornikTest::ScopedWarnings warnings;
    GraphRender job(NodeInstancePath(graph), nullptr);
    // Both targets are made invalid, so each would need a render and the node's cache can show
    // that it was left out.
    cacheOf(output())->invalidate();
    cacheOf(node(2))->invalidate();
    const Rendered rendered = render(job, {NodeInstancePath(output()), NodeInstancePath(node(2))});
    EXPECT_TRUE(warnings.list().contains(QStringLiteral("GraphRender: Mix graphOutputs and compNodes isn't supported !")))
        << warnings.list().join('\n').toStdString();
    ASSERT_TRUE(rendered.ready && rendered.result);
    ASSERT_EQ(rendered.result->outputs.size(), 1);
    ASSERT_TRUE(rendered.result->outputs[0].locator);
    EXPECT_EQ(rendered.result->outputs[0].locator->node.get(), output());
    EXPECT_FALSE(cacheOf(node(2))->isValid()) << "the node is not rendered";
}

TEST_F(GraphRenderTest, AChangedNodeRendersInTwoSubGraphsKeptByKey)
{
    const auto profiler = Zelk::Core::ComponentsTable::instance()->add(new CountingProfiler);
    GraphRender job(NodeInstancePath(graph), nullptr);
    for (unsigned int uid : {1u, 2u, 3u, 4u})
        cacheOf(node(uid))->invalidate();
    // Fills the caches of the four nodes and gives the reference image that both later rounds must
    // reproduce.
    const Rendered whole = render(job, {NodeInstancePath(node(4))});
    ASSERT_TRUE(whole.ready && whole.result);
    const auto before = imageOf(whole.result->outputs[0].value);
    ASSERT_TRUE(before);
    for (unsigned int uid : {1u, 2u, 3u, 4u})
        ASSERT_TRUE(cacheOf(node(uid))->isValid()) << uid;

    // Node 3 changed after its image was requested; node 4's image was dropped.
    const auto changeNodeThree = [&] {
        // Setting the stamp back makes the request look older than the node's last change, while
        // node 1 and node 2 stay valid. Node 3 then needs a render of its own before node 4 can
        // use its image.
        cacheOf(node(3))->requestStamp = 1;
        cacheOf(node(4))->invalidate();
    };
    int cooks = 0;
    QObject context;
    QObject::connect(&job, &GraphRender::progressChanged, &context, [&](const Progress& progress) {
        // The start of a cook step is reported for each sub-graph, also when its key is known; the
        // profiler below counts the real cooks.
        if (progress == Progress::of(Progress::Cooking, 0, 0, 0))
            ++cooks;
    });
    std::vector<std::shared_ptr<Zelk::Image::Core::CachedSurface>> images;
    // The second round repeats the same changes, so its two sub-graphs have the keys of the first
    // round and find their cooked data kept.
    for (int round = 0; round < 2; ++round) {
        changeNodeThree();
        const Rendered split = render(job, {NodeInstancePath(node(4))});
        ASSERT_TRUE(split.ready && split.result) << round;
        const auto linking = std::count(split.progress.begin(), split.progress.end(), Progress::of(Progress::Linking, 0, 0, 0));
        EXPECT_EQ(linking, 2) << "two sub-graphs, round " << round;
        EXPECT_EQ(split.finalOutputs, 1) << "after the last sub-graph only";
        // Checked first because the next line uses this number as an index.
        ASSERT_LT(split.progressBeforeFinal, split.progress.size());
        EXPECT_EQ(split.progress[split.progressBeforeFinal].step, Progress::RenderingCache)
            << "told before the last cache pass starts";
        EXPECT_EQ(std::count(split.progress.begin(), split.progress.end(), Progress::of(Progress::RenderingOutputs, 0, 0, 0)),
                  0);
        std::shared_ptr<Zelk::Image::Core::CachedSurface> four;
        // The result can also hold what the first sub-graph rendered, so node 4 is looked up by
        // its locator and not by position.
        for (const auto& output : split.result->outputs)
            if (output.locator && output.locator->node.get() == node(4))
                four = imageOf(output.value);
        ASSERT_TRUE(four) << round;
        images.push_back(four);
        EXPECT_TRUE(cacheOf(node(4))->isValid());
        EXPECT_TRUE(cacheOf(node(3))->isValid());
    }
    EXPECT_EQ(cooks, 4) << "two sub-graphs a round";
    // One cook for the whole chain plus two in the first round make 3, although four cook steps
    // were reported in the two rounds alone.
    EXPECT_EQ(profiler->count("Cook"), 3) << "the second round's keys are known: nothing is cooked again";
    // Rendering is not skipped for known keys: one pass for the whole chain and two in each round,
    // 1 + 2 × 2 = 5.
    EXPECT_EQ(profiler->count("Render outputs"), 5);

    const auto pixels = [](const std::shared_ptr<Zelk::Image::Core::CachedSurface>& image) {
        const auto surface = image->acquireSurface(false, true);
        QByteArray bytes;
        if (surface && surface->pixels)
            for (std::uint32_t y = 0; y < surface->desc.height; ++y)
                bytes.append(reinterpret_cast<const char*>(surface->row(y)), surface->getRowSize());
        return bytes;
    };
    const QByteArray expected = pixels(before);
    // Without this check two unreadable images would compare as equal.
    ASSERT_FALSE(expected.isEmpty());
    // The image objects differ from the reference, so the pixels are compared.
    for (const auto& image : images)
        EXPECT_EQ(pixels(image), expected) << "node 4 fed with node 3's image rendered by the first sub-graph";
}

// A node's parameter controllers are built on first use. A parameter edited in the data model
// while none is built still invalidates the node, and the next render shows the new value:
// a changed constant, the parameter's removal (its default) and its insertion again.
TEST_F(GraphRenderTest, AParameterEditedWithoutItsControllerRendersItsNewValue)
{
    auto* filter = node(2)->compImplementation.valueAs<Content::CompFilter>();
    ASSERT_NE(filter, nullptr);
    // Only looks for an existing listener and builds none, so asking does not disturb what the
    // test is about.
    const auto builtModifiers = [&] {
        return filter->parameters.listenerOfKind(Zelk::Data::listenerKey<Zelk::QLMDataControl::ParametersListener>()) !=
               nullptr;
    };
    const QByteArray first = renderedPixels(node(2));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(builtModifiers()) << "a render builds no parameter controller";

    // Looks the value up at each use: the parameter is removed and inserted again on the way, so a
    // pointer kept from the start might no longer be the one in the list.
    const auto colourOf = [&] {
        return static_cast<Content::ConstantValueFloat4*>(filter->parameters.itemAt(0)->paramValue.value());
    };
    edit([&](Zelk::Data::ModificationContext& context) { colourOf()->setValue(context, {0.9f, 0.1f, 0.3f, 1.f}); });
    // Checked before the next render, so it is the edit itself that invalidated the node.
    EXPECT_TRUE(cacheOf(node(2))->isInvalid());
    const QByteArray changed = renderedPixels(node(2));
    ASSERT_GE(changed.size(), 4);
    EXPECT_NE(changed, first);
    // The cast matters where char is signed, since a high byte would read as negative. In eight
    // bits 0.9 is about 229, well above 200.
    EXPECT_GT(static_cast<unsigned char>(changed[0]), 200) << "red 0.9 in the first pixel";

    edit([&](Zelk::Data::ModificationContext& context) {
        filter->parameters.eraseAt(context, filter->parameters.begin());
    });
    EXPECT_TRUE(cacheOf(node(2))->isInvalid()) << "a removed parameter gives way to its default";
    const QByteArray byDefault = renderedPixels(node(2));
    ASSERT_FALSE(byDefault.isEmpty());
    EXPECT_NE(byDefault, changed);

    ASSERT_FALSE(commands.empty());
    // The fixture keeps the commands of its edits; the last one is the removal, so undoing it
    // brings back the parameter with its edited colour.
    commands.back().dynamicCast<Zelk::Core::IUndoableCommand>()->undo();
    EXPECT_TRUE(cacheOf(node(2))->isInvalid()) << "the parameter inserted again";
    // The colour is the edited one again, so the pixels must match the render made before the
    // removal.
    EXPECT_EQ(renderedPixels(node(2)), changed);

    edit([&](Zelk::Data::ModificationContext& context) { colourOf()->setValue(context, {0.2f, 0.4f, 0.6f, 1.f}); });
    EXPECT_TRUE(cacheOf(node(2))->isInvalid());
    EXPECT_EQ(renderedPixels(node(2)), first) << "the first value, rendered anew";
    EXPECT_FALSE(builtModifiers());
}

TEST_F(GraphRenderTest, AStopInTheFirstOutputPassEndsTheRender)
{
    GraphRender job(NodeInstancePath(graph), nullptr);
    for (unsigned int uid : {1u, 2u, 3u, 4u})
        cacheOf(node(uid))->invalidate();
    // A complete first render, so that the two changes below split the next one into two
    // sub-graphs, node 3's and node 4's.
    ASSERT_TRUE(render(job, {NodeInstancePath(node(4))}).result);
    cacheOf(node(3))->requestStamp = 1;
    cacheOf(node(4))->invalidate();

    // Asked on the render thread as the first output pass starts.
    QObject::connect(
        &job, &GraphRender::progressChanged, &job,
        [&job](const Progress& progress) {
            // Runs on the render thread because the connection is direct, so the stop is requested
            // before the pass goes on. A queued call would reach the job only later, at a moment
            // the test cannot choose.
            if (progress.step == Progress::RenderingOutputs)
                job.stop();
        },
        Qt::DirectConnection);
    const Rendered stopped = render(job, {NodeInstancePath(node(4))});
    ASSERT_TRUE(stopped.ready);
    EXPECT_FALSE(stopped.result);
    EXPECT_EQ(stopped.finalOutputs, 0);
    const auto steps = [&](int step) {
        return std::count_if(stopped.progress.begin(), stopped.progress.end(),
                             [step](const Progress& p) { return p.step == step; });
    };
    // A start and an end for each of the two sub-graphs: cooking is over before rendering begins,
    // so the stop does not shorten it.
    EXPECT_EQ(steps(Progress::Cooking), 4) << "both sub-graphs were cooked";
    // One start and one end, both from the first sub-graph.
    EXPECT_EQ(steps(Progress::Linking), 2) << "the second sub-graph is never linked";
    EXPECT_EQ(steps(Progress::RenderingOutputs), 1);
    EXPECT_EQ(steps(Progress::RenderingCache), 0);
    // Finished is reported last even for a stopped render, so a listener can rely on it to close
    // its progress display.
    EXPECT_EQ(stopped.progress.back(), Progress::of(Progress::Finished, 0, 0, 0));
    // Node 4 belongs to the second sub-graph, which the stop kept from being rendered.
    EXPECT_FALSE(cacheOf(node(4))->isValid());
}

TEST_F(GraphRenderTest, AJobDestroyedDuringItsRenderStopsAndWaitsForIt)
{
    auto job = std::make_unique<GraphRender>(NodeInstancePath(graph), nullptr);
    cacheOf(output())->invalidate();
    std::atomic<bool> rendering = false;
    std::atomic<bool> destroying = false;
    // The render waits at its outputs until the job is being destroyed: otherwise it could end,
    // and its result reach the job, before the destruction starts.
    QObject::connect(
        job.get(), &GraphRender::progressChanged, job.get(),
        [&rendering, &destroying](const Progress& progress) {
            // Cooking reports on the main thread through the same connection; holding that thread
            // here would block the test itself.
            if (progress.step != Progress::RenderingOutputs)
                return;
            rendering = true;
            // Holds the render thread inside the signal until the main thread sets the flag.
            while (!destroying)
                std::this_thread::yield();
        },
        Qt::DirectConnection);
    startRequest(*job, {NodeInstancePath(output())});
    const auto future = job->renderAsync();
    QDeadlineTimer patience(300000);
    // Ends when the render reaches its outputs, when it is over without having done so, or when
    // the patience runs out, so a failure shows up in the assertion below and not as a hang.
    while (!rendering && !future.ready() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Set before the assertion and before the reset. The destructor waits for the render, and the
    // render waits for this flag, so the other order would leave both waiting.
    destroying = true;
    ASSERT_TRUE(rendering);
    job.reset();
    ASSERT_TRUE(waitFor(future));
    // The render had reached its output pass, yet the destruction counts as a stop and the future
    // gives null.
    EXPECT_FALSE(*future.try_get());
}

} // namespace
