// A render job's state between the threads, without an engine: batches of rendered values
// reaching the render caches, the inputs a render feeds, the kept cooked sub-graphs and the
// job's bookkeeping between requests.
#include "tests/rendering/graph/GraphRenderFixture.h"

#include "rendering/graph/GraphRenderImpl.h"
#include "rendering/graph/GraphRenderOptions.h"
#include "rendering/graph/GraphRenderRequest.h"

#include "quelm/QuelmEngineApi.h"
#include "control/qlm/controllers/graphs/InvalidationContext.h"

#include <atomic>
#include <thread>

using namespace GraphRenderTest;
using namespace Dyx::DataRendering;
using Zelk::QLMDataControl::GraphRenderCache;

namespace {

// Adds to the chain fixture a GraphRender::Impl that the tests build and drive directly. It points
// at `job` but is not the job's own, so what a test puts into `impl->state` does not show through
// the calls made on `job`.
class GraphRenderStateTest : public ChainFixture
{
protected:
    void SetUp() override
    {
        ChainFixture::SetUp();
        job = std::make_unique<GraphRender>(NodeInstancePath(graph), nullptr);
        impl = std::make_unique<GraphRender::Impl>(job.get(), NodeInstancePath(graph), nullptr);
        // onOutputCompleted, resolveInputValue and finishRender work on this state and its result,
        // so both must exist before a test body runs. finishRender releases the state again, so a
        // test can finish only once.
        impl->state = std::make_unique<RenderJobState>();
        impl->state->result = QSharedPointer<GraphRenderResult>::create();
    }

    // A sub-graph whose output records show the objects' render caches (requested ones).
    std::shared_ptr<details::SubGraph> subGraphShowing(std::vector<Zelk::Data::BaseObject*> objects)
    {
        // The records point at the live caches of the nodes, so a value completed for a record
        // lands where the tests look with cacheOf.
        auto subGraph = std::make_shared<details::SubGraph>();
        subGraph->cookedData = std::make_shared<details::CookedLinkedData>();
        for (Zelk::Data::BaseObject* object : objects)
            subGraph->outList.addGraphOutput(NodeInstancePath(object), 0, cacheOf(object), 0, 1);
        return subGraph;
    }

    // Finds the uid under which the list holds the object's record, which is what the engine would
    // name when the output completes. It returns 0 when no record shows the object.
    static std::uint32_t uidShowing(const details::SubGraph& subGraph, Zelk::Data::BaseObject* object)
    {
        for (const auto& [uid, record] : subGraph.outList.outputs())
            if (record.object.get() == object)
                return static_cast<std::uint32_t>(uid);
        return 0;
    }

    // Gives -1 when the cache holds no owned value, a null one or one of another type. The tests
    // store positive numbers, so -1 cannot be taken for a rendered value.
    static float floatIn(const GraphRenderCache* cache)
    {
        const auto* owned = std::get_if<GraphRenderCache::OwnedValue>(&cache->data);
        const auto* value = owned && *owned ? dynamic_cast<const Zelk::Module::Value::DataT<float>*>(owned->get()) : nullptr;
        return value ? value->value : -1.0f;
    }

    // The impl keeps the job's raw pointer. Members are destroyed in reverse order, so declaring
    // the job first lets it outlive the impl.
    std::unique_ptr<GraphRender> job;
    std::unique_ptr<GraphRender::Impl> impl;
};

TEST_F(GraphRenderStateTest, ValuesCompletedBeforeTheMainThreadRunsArriveInOneBatchInOrder)
{
    const auto subGraph = subGraphShowing({node(2)});
    const std::uint32_t uid = uidShowing(*subGraph, node(2));
    // The direct connection runs the lambda on the emitting thread, here the render thread, so the
    // counter is atomic.
    std::atomic<int> batches = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(impl.get(), &GraphRender::Impl::outputsGenerated, &scope, [&] { ++batches; },
                     Qt::DirectConnection);
    int changes = 0;
    const boost::signals2::scoped_connection counting = cacheOf(node(2))->dataChangedSignal.connect([&] { ++changes; });
    std::thread renderThread([&] {
        impl->onOutputCompleted(*subGraph, Zelk::Module::Value(1.0f), uid);
        impl->onOutputCompleted(*subGraph, Zelk::Module::Value(2.0f), uid);
    });
    // Joining before any event is processed makes sure that both values are waiting when the main
    // thread first looks. Without it the second value could start a batch of its own.
    renderThread.join();
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(changes, 0) << "nothing reaches the cache before the main thread drains";
    QCoreApplication::processEvents();
    // The values are written one after the other, 1.0 and then 2.0, so the cache signals twice
    // although one notification announced both.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(floatIn(cacheOf(node(2))), 2.0f) << "the later value lands last";
    // The result keeps both values even though they share a uid.
    EXPECT_EQ(impl->state->result->outputs.size(), 2);
}

TEST_F(GraphRenderStateTest, AStoppedRenderDrainsNothingAndFinishesEmpty)
{
    const auto subGraph = subGraphShowing({node(2)});
    std::thread renderThread([&] { impl->onOutputCompleted(*subGraph, Zelk::Module::Value(1.0f), uidShowing(*subGraph, node(2))); });
    renderThread.join();
    // The stop comes after the value was handed over and before the main thread drains it, so the
    // drain itself has to look at the stop request.
    impl->state->stopSource.request_stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(cacheOf(node(2))->data.index(), 0u);
    // finishRender is the second way for pending values to reach the caches, so the cache is
    // checked again after it. Index 0 is the variant's first alternative; a delivered 1.0 would
    // have put an OwnedValue there.
    EXPECT_FALSE(impl->finishRender());
    EXPECT_EQ(cacheOf(node(2))->data.index(), 0u);
    EXPECT_FALSE(impl->state) << "the state goes in every case";
}

TEST_F(GraphRenderStateTest, AFinishedRenderHandsOverWhatIsPendingAndItsResult)
{
    const auto subGraph = subGraphShowing({node(2)});
    // No events are processed in this test, so the value is still pending when finishRender is
    // called and only that call can deliver it.
    impl->onOutputCompleted(*subGraph, Zelk::Module::Value(3.0f), uidShowing(*subGraph, node(2)));
    // Copied beforehand because finishRender drops the state that holds it.
    const QSharedPointer<GraphRenderResult> result = impl->state->result;
    EXPECT_EQ(impl->finishRender(), result);
    EXPECT_EQ(floatIn(cacheOf(node(2))), 3.0f);
}

TEST_F(GraphRenderStateTest, BooleanOutputsArriveAsBooleans)
{
    // Node 3's output made boolean; node 2's stays a colour.
    edit([&](Zelk::Data::ModificationContext& context) { node(3)->compOutputs.itemAt(0)->comptype.setValue(context, 4u); });
    Zelk::Data::BaseObject* boolean = node(3)->compOutputs.itemAt(0);
    const auto subGraph = subGraphShowing({boolean, node(2)});
    // The same integer 7 goes to three uids: the boolean output turns it into true, the colour
    // output keeps 7, and 999, which has no record, keeps 7 too.
    impl->onOutputCompleted(*subGraph, Zelk::Module::Value(7), uidShowing(*subGraph, boolean));
    impl->onOutputCompleted(*subGraph, Zelk::Module::Value(7), uidShowing(*subGraph, node(2)));
    impl->onOutputCompleted(*subGraph, Zelk::Module::Value(7), 999);
    const auto& outputs = impl->state->result->outputs;
    ASSERT_EQ(outputs.size(), 3);
    EXPECT_EQ(std::get<Zelk::Module::Value>(outputs[0].value).get<bool>(), true);
    EXPECT_EQ(outputs[0].locator->node.get(), boolean);
    EXPECT_EQ(std::get<Zelk::Module::Value>(outputs[1].value).get<int>(), 7);
    EXPECT_FALSE(outputs[2].locator) << "an engine output without record has no locator";
    EXPECT_EQ(std::get<Zelk::Module::Value>(outputs[2].value).get<int>(), 7);
    EXPECT_TRUE(impl->finishRender());
    // The result is checked above; this looks at the cache, which must hold a value typed bool and
    // not the integer 7.
    const auto* owned = std::get_if<GraphRenderCache::OwnedValue>(&cacheOf(boolean)->data);
    ASSERT_TRUE(owned && *owned);
    EXPECT_TRUE(dynamic_cast<const Zelk::Module::Value::DataT<bool>*>(owned->get()));
}

TEST_F(GraphRenderStateTest, InputsComeFromTheFirstSourceThatHasAValue)
{
    // Engine input 1 is the first record of the list's input table: node 2's image, bound to
    // the list or rendered by an earlier sub-graph; the cooked graph calls it "amount".
    constexpr std::uint32_t uid = 1;
    const auto image = anImage();
    const auto chainedImage = anImage();
    // The request's value is found by its uid, 1. The graph's value below has uid 0 and can only
    // be found by its identifier.
    const auto requested = QSharedPointer<EngineInputValue>::create(uid, 1.0f);
    const auto named = QSharedPointer<EngineInputValue>::create(0u, 2.0f);
    named->identifier = "amount";

    // Bit flags, so that a case can offer several sources at once: Request | Named | Bound |
    // Chained is 15. The first cases drop the winner of the case before, which shows the order of
    // precedence step by step.
    enum Source { Request = 1, Named = 2, Bound = 4, Chained = 8, ChainedNoImage = 16 };
    enum Expected { FromRequest, FromName, FromBound, FromChained, FromDefault, Nothing };
    struct Case
    {
        const char* name;
        int sources;
        // Either of the two lowest bits suppresses the default, so the input resolves to null when
        // no other source has a value.
        std::uint32_t typeFlags;
        Expected expected;
    };
    const Case cases[] = {
        {"the request over all", Request | Named | Bound | Chained, 0, FromRequest},
        {"the graph's value by name over images", Named | Bound | Chained, 0, FromName},
        {"a bound image over a chained one", Bound | Chained, 0, FromBound},
        {"an image rendered earlier in the job", Chained, 0, FromChained},
        {"an earlier output that is no image falls back to the default", ChainedNoImage, 0, FromDefault},
        {"the default", 0, 0, FromDefault},
        {"no default for type flag bit 0", 0, 1, Nothing},
        {"no default for type flag bit 1", 0, 2, Nothing},
    };
    for (const Case& test : cases) {
        EngineInputTable requestInputs;
        if (test.sources & Request)
            addEngineInput(requestInputs, requested);
        impl->request = QSharedPointer<GraphRenderRequest>::create(
            Zelk::QLMDataControl::GraphSelection(Zelk::Data::DataPointerBox<Content::Graph>(graph), {}),
            std::vector<NodeInstancePath>{}, 0, 0, requestInputs);
        // The state is shared by the cases, so the table here and the outputs below are emptied
        // first; otherwise a source from an earlier case would win again.
        impl->state->inputTable.clear();
        if (test.sources & Named)
            addEngineInput(impl->state->inputTable, named);
        impl->state->result->outputs.clear();
        // A chained image is found through its locator: node 2 is also the node of the input
        // record added below.
        if (test.sources & Chained)
            impl->state->result->outputs.append({std::make_shared<NodeInstancePath>(node(2)), chainedImage});
        if (test.sources & ChainedNoImage)
            impl->state->result->outputs.append({std::make_shared<NodeInstancePath>(node(2)), Zelk::Module::Value(1.0f)});

        details::SubGraph subGraph;
        subGraph.cookedData = std::make_shared<details::CookedLinkedData>();
        Zelk::Cooker::Detail::InputDescription description;
        description.identifier = "amount";
        description.uid = uid;
        description.typeFlags = test.typeFlags;
        // The numbers tell the sources apart: 1.0 is the request's, 2.0 the graph's named value
        // and 0.25 the default.
        description.defaultValue = 0.25f;
        subGraph.cookedData->inputDescriptions.append(description);
        // The list hands out the uid itself. The assertion holds the test to its premise that the
        // first input record gets 1, the uid used in the description and in the request.
        ASSERT_EQ(subGraph.outList.addInputValue(NodeInstancePath(node(2)), 2, nullptr,
                                                 (test.sources & Bound) ? image : nullptr),
                  static_cast<std::int32_t>(uid));
        QuelmInputDesc_ input{};
        input.uid = uid;
        input.valueType = QuelmValueType_Float;

        const QSharedPointer<EngineInputValue> value = impl->resolveInputValue(subGraph, input);
        if (test.expected == Nothing) {
            EXPECT_FALSE(value) << test.name;
            continue;
        }
        ASSERT_TRUE(value) << test.name;
        // Holds for each source, also for the named value whose own uid is 0: what is returned
        // carries the uid of the engine input it is meant for.
        EXPECT_EQ(value->uid, uid) << test.name;
        switch (test.expected) {
        // Pointer equality: the request's own object is returned, not a copy of it.
        case FromRequest: EXPECT_EQ(value, requested) << test.name; break;
        case FromName: EXPECT_EQ(value->floatValues[0], 2.0f) << test.name; break;
        case FromBound: EXPECT_EQ(value->image, image) << test.name; break;
        case FromChained: EXPECT_EQ(value->image, chainedImage) << test.name; break;
        default: EXPECT_EQ(value->floatValues[0], 0.25f) << test.name; break;
        }
    }
    EXPECT_EQ(named->uid, 0u) << "the graph's own value is copied, not changed";
}

// The engine knows its inputs by uid: a value of another type is named by graph and input
// before it is pushed, and one the cook did not describe by its uid.
TEST_F(GraphRenderStateTest, AValueOfAnotherTypeIsNamedByGraphAndInput)
{
    details::SubGraph subGraph;
    subGraph.cookedData = std::make_shared<details::CookedLinkedData>();
    Zelk::Cooker::Detail::InputDescription description;
    description.identifier = "amount";
    description.uid = 1;
    description.graphUrl = QStringLiteral("pkg:///colour");
    subGraph.cookedData->inputDescriptions.append(description);
    QuelmInputDesc_ input{};
    input.valueType = QuelmValueType_Float;
    const EngineInputValue whole(0u, 3);
    // Uid 1 has a description and is named by graph and identifier. Uid 256 has none and is
    // written as eight hexadecimal digits, 0x00000100.
    for (const std::uint32_t uid : {1u, 256u}) {
        input.uid = uid;
        EXPECT_EQ(GraphRender::Impl::inputTypeFault(subGraph, input, whole),
                  uid == 1
                      ? QStringLiteral("Graph 'pkg:///colour': the input 'amount' takes values of type FLOAT1, not "
                                       "INTEGER1: the value is not set")
                      : QStringLiteral("The engine input 0x00000100 takes values of type FLOAT1, not INTEGER1: "
                                       "the value is not set"));
    }
    // The input still has uid 256 from the last round, so a matching type gives no message even
    // for an input without description.
    EXPECT_EQ(GraphRender::Impl::inputTypeFault(subGraph, input, EngineInputValue(0u, 0.5f)), std::nullopt);
}

TEST_F(GraphRenderStateTest, TheEleventhKeyEvictsTheFirstEvenWhenReused)
{
    // Makes a sub-graph with the given key the state's only one and cooks it, which enters the key
    // in the linked cache if it is new there.
    const auto cookKey = [&](const QByteArray& key) {
        auto subGraph = std::make_shared<details::SubGraph>();
        subGraph->key = key;
        impl->state->subGraphs = {subGraph};
        impl->cook(std::nullopt);
        return subGraph;
    };
    const auto first = cookKey("k0");
    // Together with k0 this makes ten keys, k0 to k9, which fills the cache without evicting one.
    for (int index = 1; index < 10; ++index)
        cookKey("k" + QByteArray::number(index));
    // Using k0 again does not move it to the back: eviction follows the order of first insertion,
    // not of last use.
    const auto again = cookKey("k0");
    EXPECT_EQ(impl->linkedCache.value("k0"), first->cookedData) << "a known key keeps its cooked data";
    EXPECT_NE(again->cookedData, first->cookedData);
    // The eleventh distinct key. k0 leaves from the front of the order, k1 becomes the next to go,
    // and the map and the order list stay in step.
    cookKey("k10");
    EXPECT_EQ(impl->linkedCache.size(), GraphRender::Impl::linkedCacheCapacity);
    EXPECT_FALSE(impl->linkedCache.contains("k0"));
    EXPECT_TRUE(impl->linkedCache.contains("k1"));
    EXPECT_EQ(impl->linkedCacheOrder.front(), "k1");
}

TEST_F(GraphRenderStateTest, InheritedParameterChangesAreToldOncePerTurn)
{
    int told = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(job.get(), &GraphRender::inheritedParamsChanged, &scope, [&] { ++told; });
    const Zelk::QLMDataControl::InvalidationContext context;
    // Three changes within one turn of the event loop; none is told synchronously, and they are
    // merged into one signal.
    for (int index = 0; index < 3; ++index)
        job->onInheritedParamChanged(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(graph), context);
    EXPECT_EQ(told, 0);
    QDeadlineTimer patience(60000);
    while (told == 0 && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // One more pass after the first signal, so that a second one still waiting would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
}

TEST_F(GraphRenderStateTest, BetweenRequestsAJobIsNotCancellable)
{
    EXPECT_EQ(job->isCancellable(), 0);
    // Without a request there is nothing to mark, so the call leaves no trace; stop below must
    // likewise be accepted while the job is idle.
    job->setCancellable(1);
    EXPECT_EQ(job->isCancellable(), 0);
    job->stop();
    (void)job->setTargets(GraphRenderOptions());
    // setTargets opens a request even with default options, and a request starts cancellable.
    EXPECT_EQ(job->isCancellable(), 1);
    job->setCancellable(0);
    EXPECT_EQ(job->isCancellable(), 0);
}

TEST_F(GraphRenderStateTest, ResetInvalidatesTheNodeCachesOfALiveGraphOnly)
{
    for (unsigned int uid : {2u, 3u}) {
        // A fresh stamp together with an image makes the cache valid, as the last part of the test
        // confirms, so the invalid state seen after the reset comes from the reset.
        cacheOf(node(uid))->requestStamp = GraphRenderCache::nextStamp();
        cacheOf(node(uid))->setData(anImage());
    }
    impl->linkedCache.insert("k", std::make_shared<details::CookedLinkedData>());
    impl->linkedCacheOrder.push_back("k");
    int told = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(job.get(), &GraphRender::inheritedParamsChanged, &scope, [&] { ++told; });
    impl->resetRenderState();
    // Told at once, without the event loop, unlike changes reported through
    // onInheritedParamChanged.
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(cacheOf(node(2))->isValid());
    EXPECT_FALSE(cacheOf(node(3))->isValid());
    EXPECT_TRUE(impl->linkedCache.isEmpty());
    EXPECT_TRUE(impl->linkedCacheOrder.empty());

    // The graph deleted: no cache is touched, the rest is emptied as before.
    GraphRender::Impl orphan(job.get(), NodeInstancePath(), nullptr);
    orphan.linkedCache.insert("k", std::make_shared<details::CookedLinkedData>());
    orphan.linkedCacheOrder.push_back("k");
    // The first reset invalidated this cache, so it is filled again; only then does its staying
    // valid show that the orphan left it alone.
    cacheOf(node(2))->requestStamp = GraphRenderCache::nextStamp();
    cacheOf(node(2))->setData(anImage());
    orphan.resetRenderState();
    // The orphan was given the same job, so its signal reaches the same counter.
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(cacheOf(node(2))->isValid());
    EXPECT_TRUE(orphan.linkedCache.isEmpty());
    EXPECT_TRUE(orphan.linkedCacheOrder.empty());
}

TEST_F(GraphRenderStateTest, TimedStepsAddUpPerNodeAndInstanceNode)
{
    details::SubGraph subGraph;
    subGraph.cookedData = std::make_shared<details::CookedLinkedData>();
    // Linked output 0 is cooked output 1 (node 5 inside instance node 9), linked output 1 none,
    // linked output 2 cooked output 0 (no uid).
    subGraph.cookedData->outputIndexTable = {1, 0xFFFFFFFFu, 0};
    subGraph.cookedData->outputUidPaths = {{0}, {5, 9}};
    // Linked output 0 leads through the index table to cooked output 1 and its path {5, 9}. Both
    // uids get 0.5 + 0.25 = 0.75, a sum that floats hold exactly, so the maps can be compared for
    // equality.
    impl->onProfilingAvailable(subGraph, 0, 0.5f);
    impl->onProfilingAvailable(subGraph, 0, 0.25f);
    // The three calls from here on must add nothing: output 1 has no cooked output, output 2 leads
    // to uid 0, and 3 lies beyond the table's three entries.
    impl->onProfilingAvailable(subGraph, 1, 1.0f);
    impl->onProfilingAvailable(subGraph, 2, 1.0f);
    impl->onProfilingAvailable(subGraph, 3, 1.0f);
    const std::unordered_map<std::uint32_t, float> expected = {{5, 0.75f}, {9, 0.75f}};
    EXPECT_EQ(impl->state->profiling, expected);
    // The times move to the result as the render finishes, where they outlive the state.
    const QSharedPointer<GraphRenderResult> result = impl->finishRender();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->nodeSeconds, expected);
}

} // namespace
