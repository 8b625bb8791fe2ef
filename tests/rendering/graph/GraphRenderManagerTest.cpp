// The graph render manager over real render jobs and our CPU back end: refusing, merging
// and queueing requests, one render at a time, the stop rules, pausing, purging of dead
// requests, the notices that reach every kept render, and the teardown wait.
#include "tests/rendering/graph/GraphRenderManagerFixture.h"

#include "control/qlm/controllers/graphs/InvalidationContext.h"
#include "rendering/graph/GraphRender.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

using namespace RenderingTest;
using Dyx::DataRendering::GraphRender;
using Dyx::DataRendering::GraphRenderManager;
using Dyx::DataRendering::GraphRenderRequest;
using RequestPtr = QSharedPointer<GraphRenderRequest>;

namespace {

using GraphRenderManagerTest = GraphRenderManagerFixture;

bool contains(const std::vector<RequestPtr>& list, const RequestPtr& request)
{
    return std::find(list.begin(), list.end(), request) != list.end();
}

TEST_F(GraphRenderManagerTest, RefusesNullRequestsAndRequestsWithoutNodes)
{
    EXPECT_FALSE(manager->addRequest({}));
    const RequestPtr nodeless = request(blend, {}, 0);
    EXPECT_FALSE(manager->addRequest(nodeless));
    EXPECT_EQ(manager->requestState(nodeless), 0);
    processPosted();
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(idle());
}

TEST_F(GraphRenderManagerTest, QueuedNonExclusiveRequestsOfOneSelectionMergeIntoTheLast)
{
    const RequestPtr running = request(blend, {4}, 1);
    startHeld(running);
    const RequestPtr first = request(pointColor, {2}, 0);
    const RequestPtr exclusive = request(pointColor, {3}, 1);
    const RequestPtr second = request(pointColor, {4}, 0);
    const RequestPtr last = request(pointColor, {5, 2}, 0);
    for (const RequestPtr& added : {first, exclusive, second, last})
        ASSERT_TRUE(manager->addRequest(added));

    EXPECT_EQ(manager->requestState(first), 0);
    EXPECT_EQ(manager->requestState(second), 0);
    EXPECT_EQ(manager->requestState(exclusive), 1) << "exclusive requests are never merged";
    EXPECT_EQ(manager->requestState(last), 1);
    const std::unordered_set<Zelk::Data::NodeInstancePath, Dyx::DataRendering::NodeInstancePathHash> merged{
        NodeInstancePath(nodeOf(pointColor, 2)), NodeInstancePath(nodeOf(pointColor, 4)),
        NodeInstancePath(nodeOf(pointColor, 5))};
    EXPECT_EQ(last->nodes, merged) << "the union of the merged nodes, each once";

    gate.open();
    ASSERT_TRUE(spinUntil([&] { return contains(finished, last); }));
    EXPECT_EQ(started, (std::vector<RequestPtr>{running, exclusive, last})) << "one at a time, in queue order";
    EXPECT_EQ(finished, started) << "requests of other selections stop nothing";
    EXPECT_EQ(manager->requestState(last), 0);
    EXPECT_EQ(manager->getRenderCount(), 2u) << "one kept render per selection";
    EXPECT_TRUE(manager->findGraphRender(NodeInstancePath(nodeOf(blend, 1))));
    EXPECT_FALSE(manager->findGraphRender(NodeInstancePath()));
}

// A newer request is added while a render is held, then withdrawn at once: only the check
// made when it was added can have stopped the render.
TEST_F(GraphRenderManagerTest, ANewerRequestForTheSameSelectionAndExclusiveBitStopsTheRender)
{
    struct Case
    {
        const char* what;
        bool sameSelection;
        int runningExclusive;
        int newerExclusive;
        int interruptDelay;
        bool stopped;
    };
    const Case cases[] = {
        {"same selection, both exclusive", true, 1, 1, 0, true},
        {"same selection, neither exclusive", true, 0, 0, 0, true},
        {"same selection, other exclusive bit", true, 1, 0, 0, false},
        {"other selection", false, 1, 1, 0, false},
        {"within the interrupt delay", true, 1, 1, 600000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager->setInterruptDelay(c.interruptDelay);
        started.clear();
        finished.clear();
        const RequestPtr running = request(blend, {4}, c.runningExclusive);
        startHeld(running);
        const RequestPtr newer = request(c.sameSelection ? blend : pointColor, {5}, c.newerExclusive);
        ASSERT_TRUE(manager->addRequest(newer));
        manager->removeRequest(newer);
        EXPECT_EQ(manager->requestState(newer), 0);
        gate.open();
        ASSERT_TRUE(spinUntil([&] { return idle(); }));
        EXPECT_EQ(contains(finished, running), !c.stopped) << "a stopped render reports no result";
        EXPECT_EQ(started, std::vector<RequestPtr>{running});
    }
}

TEST_F(GraphRenderManagerTest, WithAnInterruptDelayTheStopComesWithTheTimerOrTheFinalOutputs)
{
    // The timer: once it fired, the waiting request stops the render.
    manager->setInterruptDelay(20);
    const RequestPtr held = request(blend, {4}, 1);
    startHeld(held);
    const RequestPtr newer = request(blend, {5}, 1);
    ASSERT_TRUE(manager->addRequest(newer));
    bool waited = false;
    QTimer::singleShot(400, [&waited] { waited = true; });
    ASSERT_TRUE(spinUntil([&] { return waited; }));
    manager->removeRequest(newer);
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return idle(); }));
    EXPECT_FALSE(contains(finished, held));

    // The final outputs: a render that cannot be interrupted yet becomes interruptible once
    // its last output pass is done, and the request waiting behind it is rendered instead.
    // The reset invalidates the render caches of the graph, so that the node is rendered
    // and not answered from its cache.
    manager->resetRenderStates();
    manager->setInterruptDelay(600000);
    const RequestPtr running = request(blend, {4}, 1);
    startHeld(running);
    const RequestPtr waiting = request(blend, {6}, 1);
    ASSERT_TRUE(manager->addRequest(waiting));
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return contains(finished, waiting); }));
    EXPECT_FALSE(contains(finished, running));
}

TEST_F(GraphRenderManagerTest, PausingLetsTheCurrentRenderFinishAndStartsNothingUntilCleared)
{
    const RequestPtr running = request(blend, {4}, 1);
    startHeld(running);
    manager->setPaused(true);
    EXPECT_TRUE(manager->isPaused());
    const RequestPtr waiting = request(pointColor, {2}, 1);
    ASSERT_TRUE(manager->addRequest(waiting));
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return contains(finished, running) && idle(); }));
    processPosted();
    EXPECT_EQ(manager->requestState(waiting), 1);
    EXPECT_TRUE(idle());

    manager->setPaused(false);
    ASSERT_TRUE(spinUntil([&] { return contains(finished, waiting); }));
    EXPECT_EQ(started, (std::vector<RequestPtr>{running, waiting}));
}

TEST_F(GraphRenderManagerTest, ADeadRequestAtTheHeadIsDroppedWithTheRenderOfItsSelection)
{
    QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
    const QDir data(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/engine"));
    ASSERT_EQ(Vornik::Services::loadPackageWithDependencies(loaded, {data.filePath(QStringLiteral("basic_distance.qlm"))},
                                                           Zelk::Core::UrlAliases(), true),
              0);
    Content::Package* package = loaded.first().package.get();
    Content::Graph* graph = graphOf(package, QStringLiteral("basic_distance"));
    ASSERT_TRUE(graph);
    const unsigned int uid = static_cast<Content::CompNode*>(*graph->compNodes.begin())->uid.value();
    const RequestPtr rendered = request(graph, {uid}, 1);
    ASSERT_TRUE(manager->addRequest(rendered));
    ASSERT_TRUE(spinUntil([&] { return manager->requestState(rendered) == 0 && idle(); }));
    ASSERT_EQ(manager->getRenderCount(), 1u);

    const RequestPtr dead = request(graph, {uid}, 1);
    const auto position = std::find(package->content.begin(), package->content.end(), graph);
    ASSERT_NE(position, package->content.end());
    package->content.eraseWithoutHistory(position);
    started.clear();
    ASSERT_TRUE(manager->addRequest(dead));
    processPosted();
    EXPECT_EQ(manager->requestState(dead), 0);
    EXPECT_EQ(manager->getRenderCount(), 0u);
    EXPECT_TRUE(started.empty());
}

TEST_F(GraphRenderManagerTest, InvalidationsAndResetsReachEveryKeptRender)
{
    for (Content::Graph* graph : {blend, pointColor}) {
        const RequestPtr added = request(graph, {2}, 1);
        ASSERT_TRUE(manager->addRequest(added));
        ASSERT_TRUE(spinUntil([&] { return manager->requestState(added) == 0 && idle(); }));
    }
    ASSERT_EQ(manager->getRenderCount(), 2u);
    int notices[2] = {0, 0};
    const QObject scope; // the connections end with the test
    for (int index = 0; index < 2; ++index) {
        const auto render = manager->findGraphRender(NodeInstancePath(nodeOf(index == 0 ? blend : pointColor, 2)));
        ASSERT_TRUE(render);
        QObject::connect(render.get(), &GraphRender::inheritedParamsChanged, &scope, [&notices, index] { ++notices[index]; });
    }

    manager->invalidateInheritedParams(nodeOf(blend, 2), Zelk::QLMDataControl::InvalidationContext(0, false, {}));
    ASSERT_TRUE(spinUntil([&] { return notices[0] == 1 && notices[1] == 1; }));

    int resets = 0;
    const QObject resetScope;
    QObject::connect(manager.get(), &GraphRenderManager::renderStatesReset, &resetScope, [&resets] { ++resets; });
    manager->resetRenderStates();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(notices[0], 2);
    EXPECT_EQ(notices[1], 2);
    manager->resetRenderState(Zelk::QLMDataControl::GraphSelection(blend, {}));
    EXPECT_EQ(notices[0], 3);
    EXPECT_EQ(notices[1], 2);
    manager->resetRenderState(Zelk::QLMDataControl::GraphSelection());
    EXPECT_EQ(manager->getRenderCount(), 2u) << "resets keep the renders";
}

TEST_F(GraphRenderManagerTest, DestroyingTheManagerWaitsForTheRenderInFlight)
{
    const RequestPtr running = request(blend, {4}, 1);
    startHeld(running);
    // Opened by the events that the destructor's wait processes: the render is still held
    // when the destruction starts waiting for it.
    bool openedDuringTheWait = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, &openedDuringTheWait] {
            openedDuringTheWait = true;
            gate.open();
        },
        Qt::QueuedConnection);
    manager.reset();
    const bool waited = openedDuringTheWait;
    // A call that no wait ran runs here, inside the test.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(contains(finished, running)) << "the completion step ran before the manager went";
}

} // namespace
