// The program side against our CPU back end: a linked graph (cooked and linked by the tree's
// vornik-graph from an engine fixture) rendered through EngineContext, GraphHandle and
// computeOutputs, under a memory budget that forces evictions through the engine cache, and
// stopped from another thread.
#include "rendering/EngineContext.h"
#include "rendering/GraphHandle.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "tests/rendering/EngineFiles.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestPaths.h"

#include "image/surfaces/CachedSurface.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace Dyx::DataRendering;

namespace {

bool runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(RenderingTest::graphToolPath(), arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The fixture cooked at 2^sizeLog2 pixels a side and linked for the SSE2 CPU platform; empty
// when a step failed.
LinkedBuffer linkFixture(const QTemporaryDir& folder, const QString& package, const QString& graph, int sizeLog2)
{
    const QString assembly = folder.filePath(QStringLiteral("graph.qlam"));
    const QString linked = folder.filePath(QStringLiteral("graph.lnk"));
    const QString source = QDir(QString::fromStdString(VornikTest::dataDir())).filePath(package);
    const QString size = QString::number(sizeLog2);
    if (!runTool({QStringLiteral("cook"), source, QStringLiteral("--graph"), graph, QStringLiteral("-o"), assembly,
                  QStringLiteral("--size"), size, size})
        || !runTool({QStringLiteral("link"), assembly, QStringLiteral("-o"), linked}))
        return {};
    QFile file(linked);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    LinkedBuffer buffer;
    // The engine reads the buffer in place: 16-byte aligned, as linkAssembly hands it over.
    buffer.data = std::shared_ptr<std::uint8_t>(
        static_cast<std::uint8_t*>(std::aligned_alloc(16, (std::size_t(bytes.size()) + 15) & ~std::size_t(15))), std::free);
    std::memcpy(buffer.data.get(), bytes.constData(), std::size_t(bytes.size()));
    buffer.size = std::uint64_t(bytes.size());
    return buffer;
}

struct Rendered
{
    // Image bytes by output uid.
    std::map<std::uint32_t, QByteArray> images;
    std::size_t evictions = 0;
    bool filesLeftAfterRelease = false;
};

QByteArray imageBytes(const std::shared_ptr<Zelk::Image::Core::CachedSurface>& image)
{
    const auto surface = image ? image->acquireSurface(false, true) : nullptr;
    if (!surface || !surface->pixels)
        return {};
    QByteArray bytes;
    for (uint32_t y = 0; y < surface->desc.height; ++y)
        bytes.append(reinterpret_cast<const char*>(surface->row(y)), surface->getRowSize());
    return bytes;
}

std::vector<std::uint32_t> outputUids(QuelmHandle_* handle)
{
    QuelmHandleDesc_ description{};
    Dyx::Engine::handleGetDesc(handle, &description);
    std::vector<std::uint32_t> uids;
    for (std::uint32_t index = 0; index < description.outputCount; ++index) {
        QuelmOutputDesc_ output{};
        Dyx::Engine::handleGetOutputDesc(handle, index, &output);
        uids.push_back(output.uid);
    }
    return uids;
}

class GraphHandleEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        linked = linkFixture(folder, QStringLiteral("engine/e2e/budget.qlm"), QStringLiteral("budget"), 11);
        ASSERT_FALSE(linked.empty()) << "cook or link failed: " << RenderingTest::graphToolPath().toStdString();
        ASSERT_TRUE(Dyx::Engine::DynLoad::bindBackEnd(RenderingTest::cpuEnginePath()));
    }
    void TearDown() override { Dyx::Engine::DynLoad::unbindBackEnd(); }

    // With a file size limit, evicted blocks meet a disk that takes no more than that per file.
    Rendered render(std::uint64_t budget, std::optional<rlim_t> fileSizeLimit = std::nullopt)
    {
        QuelmHardResources_ resources{};
        resources.memoryBudget = budget;
        Rendered rendered;
        const EngineContext context(QuelmEngineID_Sse2Cpu, nullptr, std::nullopt, 0, resources);
        {
            GraphHandle handle = context.createHandle(linked);
            EXPECT_NE(handle.handle(), nullptr);
            if (!handle.handle())
                return rendered;
            std::optional<VornikTest::ScopedFileSizeLimit> full;
            if (fileSizeLimit)
                full.emplace(*fileSizeLimit);
            for (const EngineEvents::OutputCompleted& event : computeOutputs(handle, outputUids(handle.handle()), {}))
                if (const auto* image = std::get_if<2>(&event.value))
                    rendered.images[event.uid] = imageBytes(*image);
            rendered.evictions = handle.cache().evictionCount();
        }
        QString reason;
        rendered.filesLeftAfterRelease =
            !QDir(EngineCache::evictionFolder(reason).value()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty();
        return rendered;
    }

    QTemporaryDir folder;
    LinkedBuffer linked;
};

TEST_F(GraphHandleEngineTest, aSmallBudgetEvictsThroughTheCacheAndGivesTheSameImages)
{
    // Eight 2048 x 2048 RGBA8 outputs: 128 MiB of results against the budget of 64 MiB.
    const Rendered unconstrained = render(0);
    ASSERT_EQ(unconstrained.images.size(), 8u);
    EXPECT_EQ(unconstrained.evictions, 0u);
    const struct {
        const char* situation;
        std::optional<rlim_t> fileSizeLimit;
    } cases[] = {
        {"evicted blocks in files", std::nullopt},
        // Each 16 MiB block meets a disk that takes 1 MiB: it stays in memory, never comes back short.
        {"a full disk", rlim_t(1) << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const Rendered constrained = render(64u << 20, c.fileSizeLimit);
        EXPECT_EQ(constrained.evictions > 0, !c.fileSizeLimit) << "blocks written whole to files";
        EXPECT_FALSE(constrained.filesLeftAfterRelease);
        ASSERT_EQ(constrained.images.size(), unconstrained.images.size());
        for (const auto& [uid, bytes] : unconstrained.images) {
            EXPECT_FALSE(bytes.isEmpty()) << uid;
            EXPECT_TRUE(constrained.images.at(uid) == bytes) << "output " << uid;
        }
    }
}

TEST_F(GraphHandleEngineTest, aStopFromAnotherThreadEndsTheComputationWithNoLaterOutput)
{
    const EngineContext context(QuelmEngineID_Sse2Cpu, nullptr, std::nullopt, 0, QuelmHardResources_{});
    GraphHandle handle = context.createHandle(linked);
    ASSERT_NE(handle.handle(), nullptr);
    const std::vector<std::uint32_t> uids = outputUids(handle.handle());
    Dyx::Concurrency::stop_source source;
    std::mutex mutex;
    std::condition_variable changed;
    bool firstOutput = false;
    bool stopRequested = false;
    int outputs = 0;
    int outputsAfterStop = 0;
    std::thread stopper([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return firstOutput; });
        lock.unlock();
        source.request_stop();
        lock.lock();
        stopRequested = true;
        changed.notify_all();
    });
    // The first output waits until the stop has been requested, so every later one would
    // be an output delivered after the stop.
    handle.computeOutputs(
        uids,
        [&](const EngineEvents::OutputCompleted&) {
            std::unique_lock lock(mutex);
            ++outputs;
            if (stopRequested)
                ++outputsAfterStop;
            if (!firstOutput) {
                firstOutput = true;
                changed.notify_all();
                changed.wait(lock, [&] { return stopRequested; });
            }
        },
        source.get_token());
    stopper.join();
    EXPECT_EQ(outputs, 1);
    EXPECT_EQ(outputsAfterStop, 0);
    EXPECT_LT(std::size_t(outputs), uids.size());
}

} // namespace
