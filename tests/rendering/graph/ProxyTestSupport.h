#pragma once

// Open packages, an engine back end for linking and a progress handler that counts the cooks
// and links of QLM graph proxies; event-loop waits with generous limits.

#include "core/components/ComponentsTable.h"
#include "core/progress/ProgressHandler.h"
#include "core/progress/ProgressTask.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/renders/GraphSelection.h"
#include "control/qlm/urls/PkgUrl.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "tests/control/qlm/ControlTestSupport.h"
#include "tests/rendering/EngineFiles.h"
#include "tests/support/LogRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <iostream>

namespace ProxyTest {

// Processes events until done() holds; false when it still does not after the limit, which
// only keeps a broken build from hanging.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 30000)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > limitMs)
            loop.quit();
    });
    poll.start(2);
    if (!done())
        loop.exec();
    return done();
}

// Processes events for longer than the proxies' coalescing delay, so that an update scheduled
// by mistake runs before the test looks.
inline void settle(int ms = 600)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Holds the links of QLM graph proxies at their first engine call, the version query that
// gives the platform to link for, until it is opened; the CPU engine's platform is answered.
class LinkGate
{
public:
    ~LinkGate() { open(); }

    void open()
    {
        std::lock_guard lock(mutex);
        opened = true;
        changed.notify_all();
    }

    // Waits (without processing events) until that many links are held.
    void waitUntilHeld(int count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held >= count || opened; });
    }

    void pass()
    {
        std::unique_lock lock(mutex);
        ++held;
        changed.notify_all();
        changed.wait(lock, [this] { return opened; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    bool opened = false;
};

template <typename T>
T zeroOf()
{
    return T{};
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Every operation answers zero (or null).
class NullBackEnd : public Dyx::Engine::DynLoad::BackEndBase
{
public:
    bool isUsable() const override { return true; }
#define PROXY_TEST_NULL_OPERATION(result, name, parameters) \
    result name parameters override { return zeroOf<result>(); }
    QUELM_ENGINE_ENTRY_POINTS(PROXY_TEST_NULL_OPERATION)
#undef PROXY_TEST_NULL_OPERATION
};
#pragma GCC diagnostic pop

// The back end for links held by a gate.
class GatedBackEnd : public NullBackEnd
{
public:
    explicit GatedBackEnd(std::shared_ptr<LinkGate> gate)
        : m_gate(std::move(gate))
    {
    }

    QuelmStatus quelmGetCurrentVersionImpl(QuelmVersion_* version, uint32_t) override
    {
        m_gate->pass();
        version->engineId = QuelmEngineID_Sse2Cpu;
        return QuelmStatus{};
    }

private:
    std::shared_ptr<LinkGate> m_gate;
};

// The package components of the program, the CPU engine bound, a progress handler whose
// "Cooking..." and "Linking..." tasks are counted, and the log recorded.
class ProxyTestBase : public VornikTest::ControlTest
{
protected:
    void SetUp() override
    {
        VornikTest::ControlTest::SetUp();
        ASSERT_TRUE(Dyx::Engine::DynLoad::bindBackEnd(RenderingTest::cpuEnginePath()));
        handler = Zelk::Core::ComponentsTable::instance()->add(new Zelk::Core::ProgressHandler);
        QObject::connect(handler.data(), &Zelk::Core::ProgressHandler::taskAdded,
                         [this](QPointer<Zelk::Core::ProgressTask> task) {
                             if (task && task->getMessage() == QStringLiteral("Cooking..."))
                                 ++cooks;
                             if (task && task->getMessage() == QStringLiteral("Linking..."))
                                 ++links;
                         });
    }

    // Binds a back end whose version query waits for the returned gate.
    std::shared_ptr<LinkGate> holdLinks()
    {
        auto gate = std::make_shared<LinkGate>();
        EXPECT_TRUE(Dyx::Engine::DynLoad::bindBackEnd(std::make_unique<GatedBackEnd>(gate)));
        gates.push_back(gate);
        return gate;
    }

    void TearDown() override
    {
        for (const auto& gate : gates)
            gate->open();
        // Links still running deliver into the next test's loop otherwise.
        ProxyTest::settle(50);
        if (HasFailure())
            for (const VornikTest::LoggedMessage& message : log->messages)
                std::cerr << "log: " << message.channel.toStdString() << ": " << message.text.toStdString() << '\n';
        handler.reset();
        Dyx::Engine::DynLoad::unbindBackEnd();
        VornikTest::ControlTest::TearDown();
    }

    // Opens a package of tests/data; its first graph, or null.
    Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> openGraph(const char* relative)
    {
        Refs loaded;
        const QString path = QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/") +
                             QLatin1String(relative);
        EXPECT_EQ(load(loaded, {path}), 0) << relative;
        for (const Refs::value_type& ref : loaded)
            if (ref.package)
                for (Zelk::Data::BaseObject* object : ref.package->content)
                    if (auto* graph = dynamic_cast<Zelk::QLMData::Content::Graph*>(object))
                        return Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>(graph);
        return {};
    }

    static QString urlOf(const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>& graph)
    {
        return Zelk::QLMDataControl::PkgUrl::fromObject(graph.get());
    }

    QSharedPointer<Zelk::Core::ProgressHandler> handler;
    std::vector<std::shared_ptr<LinkGate>> gates;
    int cooks = 0;
    int links = 0;
    QSharedPointer<VornikTest::LogRecorder> log = QSharedPointer<VornikTest::LogRecorder>::create();
    Zelk::Core::Log::ScopedPushLogDelegate logGuard{log};
};

} // namespace ProxyTest
