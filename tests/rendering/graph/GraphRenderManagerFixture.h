#pragma once

// The program's services with our CPU back end and the engine fixtures "blend" and
// "point_color" open, shared by the tests of a suite. A gate task holds the "Quelm Render
// Thread", so that renders stay in flight while a test queues, merges and stops requests.
#include "app/Services.h"
#include "core/components/ComponentsTable.h"
#include "core/urls/UrlAliases.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "rendering/EngineComponent.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "rendering/graph/GraphRender.h"
#include "rendering/graph/GraphRenderManager.h"
#include "rendering/graph/GraphRenderRequest.h"
#include "rendering/graph/GraphRenderResult.h"
#include "tests/rendering/EngineFiles.h"
#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace RenderingTest {

namespace Content = Zelk::QLMData::Content;
using Zelk::Data::NodeInstancePath;

// Runs the main thread's events until done() holds; false when the generous limit passed first.
inline bool spinUntil(const std::function<bool()>& done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(2);
    limit.start(120000);
    loop.exec();
    return done();
}

// Runs the events that are posted now, and those they post in turn, a few rounds deep.
inline void processPosted()
{
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents();
}

// Holds the render thread until opened.
class RenderThreadGate
{
public:
    void close(Dyx::DataRendering::EngineComponent& engine)
    {
        {
            std::lock_guard lock(mutex);
            opened = false;
        }
        held = engine.runWithEngineContext([this](Dyx::DataRendering::EngineContext&) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return opened; });
        });
    }
    void open()
    {
        {
            std::lock_guard lock(mutex);
            opened = true;
        }
        changed.notify_all();
    }
    ~RenderThreadGate() { open(); }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = true;
    // Kept: dropping the last future of a task that has not started cancels it.
    zentask::v1::future<void> held;
};

class GraphRenderManagerFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        services = new Vornik::Services(VornikTest::binDir() + "/plugins/mdl/libmdl_sdk.so");
        backEndBound = Dyx::Engine::DynLoad::bindBackEnd(cpuEnginePath());
        QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
        const QDir data(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/engine"));
        packagesLoaded = Vornik::Services::loadPackageWithDependencies(
                             loaded, {data.filePath(QStringLiteral("blend.qlm")), data.filePath(QStringLiteral("point_color.qlm"))},
                             Zelk::Core::UrlAliases(), true)
                         == 0;
        if (packagesLoaded && loaded.size() == 2) {
            blend = graphOf(loaded[0].package.get(), QStringLiteral("blend"));
            pointColor = graphOf(loaded[1].package.get(), QStringLiteral("point_color"));
        }
    }
    static void TearDownTestSuite()
    {
        Vornik::Services::unregisterOpenPackages();
        delete services;
        services = nullptr;
        Dyx::Engine::DynLoad::unbindBackEnd();
    }

    void SetUp() override
    {
        ASSERT_TRUE(backEndBound);
        ASSERT_TRUE(packagesLoaded);
        ASSERT_TRUE(blend && pointColor);
        engine = Zelk::Core::ComponentsTable::get<Dyx::DataRendering::EngineComponent>();
        ASSERT_TRUE(engine);
        manager = std::make_unique<Dyx::DataRendering::GraphRenderManager>(nullptr);
        manager->setCookSizeLimit(15);
        QObject::connect(manager.get(), &Dyx::DataRendering::GraphRenderManager::renderStarted,
                         [this](const std::shared_ptr<const Dyx::DataRendering::GraphRender>& render) {
                             started.push_back(render->request());
                         });
        QObject::connect(manager.get(), &Dyx::DataRendering::GraphRenderManager::renderFinished,
                         [this](const QSharedPointer<Dyx::DataRendering::GraphRenderResult>& result) {
                             finished.push_back(result ? result->request : nullptr);
                         });
    }
    void TearDown() override
    {
        gate.open();
        manager.reset();
        engine.reset();
    }

    static Content::Graph* graphOf(Content::Package* package, const QString& path)
    {
        if (!package)
            return nullptr;
        const auto found = Zelk::QLMDataControl::PkgUrl::resolve(package, Zelk::QLMDataControl::PkgUrl::prefix() + path);
        return dynamic_cast<Content::Graph*>(found.get());
    }
    static Content::CompNode* nodeOf(Content::Graph* graph, unsigned int uid)
    {
        for (auto* child : graph->compNodes)
            if (auto* node = static_cast<Content::CompNode*>(child); node->uid.value() == uid)
                return node;
        return nullptr;
    }
    // A request of the nodes of one graph, by uid.
    static QSharedPointer<Dyx::DataRendering::GraphRenderRequest> request(Content::Graph* graph,
                                                                          std::vector<unsigned int> uids, int exclusive)
    {
        std::vector<NodeInstancePath> nodes;
        for (const unsigned int uid : uids)
            nodes.emplace_back(nodeOf(graph, uid));
        return QSharedPointer<Dyx::DataRendering::GraphRenderRequest>::create(
            Zelk::QLMDataControl::GraphSelection(graph, {}), nodes, 1, exclusive, Dyx::DataRendering::EngineInputTable());
    }
    // Starts the first queued request while the gate holds its render.
    void startHeld(const QSharedPointer<Dyx::DataRendering::GraphRenderRequest>& first)
    {
        gate.close(*engine);
        ASSERT_TRUE(manager->addRequest(first));
        processPosted();
        ASSERT_EQ(manager->requestState(first), 2);
    }
    bool idle() const { return !manager->isRendering(); }

    static inline Vornik::Services* services = nullptr;
    static inline bool backEndBound = false;
    static inline bool packagesLoaded = false;
    static inline Content::Graph* blend = nullptr;
    static inline Content::Graph* pointColor = nullptr;

    QSharedPointer<Dyx::DataRendering::EngineComponent> engine;
    std::unique_ptr<Dyx::DataRendering::GraphRenderManager> manager;
    RenderThreadGate gate;
    std::vector<QSharedPointer<Dyx::DataRendering::GraphRenderRequest>> started;
    std::vector<QSharedPointer<Dyx::DataRendering::GraphRenderRequest>> finished;
};

} // namespace RenderingTest
