/*
 * Builds and destroys VumoComponent where no Vulkan adapter is expected, so the engine's modules
 * load and the render thread runs but no slot is claimed. Construction loads the modules, then
 * publishes the cache record and loads the shader cache if a cache directory is usable;
 * destruction saves the shader cache, unloads the modules and clears the graphics context. Loader
 * event probes and FakeShaderCache note the state during these steps and have to exist before the
 * component does. The last test checks who keeps the component alive.
 */
#include "rendering/vumo/VumoComponent.h"

#include "VumoTestSupport.h"
#include "platform/graphics/GraphicsContext.h"
#include "rendering/EngineComponent.h"
#include "rendering/vumo/UsdDiagnostics.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using virel::usd::graphics::GraphicsContext;
using VornikTest::LoggedMessage;
using VumoTest::engineLoaded;
using VumoTest::engineUnloaded;
using VumoTest::FakeShaderCache;
using VumoTest::LoaderEventProbe;
using VumoTest::shaderCacheCalls;
using VumoTest::threadNames;
using Zelk::VumoUtils::VumoComponent;

// Adds only a suite name to the logging fixture. It selects no driver; the tests themselves expect
// an adapter count of 0.
class VumoComponentWithoutDevice : public VumoTest::LoggingTest
{
};

TEST_F(VumoComponentWithoutDevice, bringsTheEngineUpWithoutSlotAndDownAgain)
{
    const FakeShaderCache shaderCache;
    const IKRXComponentManager* const manager = KRXGetComponentManager();
    bool contextHeldManagerBeforeUnload = false;
    bool renderThreadRanBeforeUnload = false;
    // Registered ahead of the component because the post-load event fires inside its constructor.
    // The callback is empty since only the number of calls matters.
    const LoaderEventProbe postLoad(0, [] {});
    // Both facts have to be read inside the event: after the reset the context's manager is null
    // and the thread has ended, so a later look could not show the order.
    const LoaderEventProbe preUnload(1, [&] {
        contextHeldManagerBeforeUnload = GraphicsContext::get().componentManager() == manager;
        renderThreadRanBeforeUnload = threadNames().contains(QLatin1String(VumoTest::renderThreadName));
    });

    auto component = std::make_unique<VumoComponent>(std::nullopt, false);
    EXPECT_EQ(postLoad.calls(), 1);
    EXPECT_EQ(component->componentManager(), manager);
    EXPECT_TRUE(engineLoaded());
    EXPECT_EQ(threadNames().count(QLatin1String(VumoTest::renderThreadName)), 1);
    EXPECT_EQ(component->renderSlot(), std::nullopt);
    EXPECT_EQ(component->renderDevice(), nullptr);
    EXPECT_FALSE(component->adapter());
    EXPECT_EQ(GraphicsContext::get().componentManager(), manager);
    // 0xFFFFFFFF stands for no slot, since 0 is a valid one. The context returns to the same value
    // after destruction.
    EXPECT_EQ(GraphicsContext::get().rendererSlot(), 0xFFFFFFFFu);
    EXPECT_EQ(manager->hasInterface("KRXPipelineCacheConfig"), 0);
    // The program's configuration: USD status messages dropped, the filter on.
    const auto& usd = Zelk::VumoUtils::installUsdDiagnosticDelegate(0, true);
    // The level is expected to be 1 although the call above passes 0: the delegate installed
    // earlier stays in force, and the arguments of a later call don't replace its settings.
    EXPECT_EQ(usd.minimumLevel(), 1);
    EXPECT_FALSE(usd.verbose());
    // The device helper's lines arrive through spdlog; nothing claims a device.
    EXPECT_EQ(
        onChannel(QStringLiteral("Internal")),
        QList<LoggedMessage>({
            {0, QStringLiteral("Internal"), QStringLiteral("Pipeline and shader cache disabled.")},
            {0, QStringLiteral("Internal"), QStringLiteral("0 KRXAdapter(s) found:")},
            {0, QStringLiteral("Internal"), QStringLiteral("No device found matching requested Virel requirements.")},
            {0, QStringLiteral("Internal"), QStringLiteral("No Vulkan device: graphs are rendered by the CPU engine")},
        }));

    component.reset();
    EXPECT_EQ(preUnload.calls(), 1);
    EXPECT_TRUE(contextHeldManagerBeforeUnload);
    EXPECT_TRUE(renderThreadRanBeforeUnload);
    EXPECT_TRUE(engineUnloaded());
    EXPECT_FALSE(threadNames().contains(QLatin1String(VumoTest::renderThreadName)));
    EXPECT_EQ(GraphicsContext::get().componentManager(), nullptr);
    EXPECT_EQ(GraphicsContext::get().rendererSlot(), 0xFFFFFFFFu);
    // Without a cache configuration the shader cache is never touched.
    EXPECT_TRUE(shaderCacheCalls.isEmpty());
}

TEST_F(VumoComponentWithoutDevice, cacheDirectoryPublishesTheRecordAndUsesTheShaderCache)
{
    const FakeShaderCache shaderCache;
    QTemporaryDir root;
    // Neither caches nor caches/vumo exists yet, so the component has to create the parent folder
    // as well.
    const QDir directory(root.filePath(QStringLiteral("caches/vumo")));
    const QString shaderCachePath = directory.absoluteFilePath(QStringLiteral("shader_cache"));

    auto component = std::make_unique<VumoComponent>(directory, false);
    ASSERT_TRUE(component->cacheConfig());
    EXPECT_TRUE(directory.exists());
    const IKRXComponentManager* const manager = component->componentManager();
    // Ends the test if the record is absent, because the lines below read through the block that
    // getInterface fills in.
    ASSERT_EQ(manager->hasInterface("KRXPipelineCacheConfig"), 1);
    void* block = nullptr;
    manager->getInterface("KRXPipelineCacheConfig", sizeof(KRXPipelineCacheConfig), &block);
    const auto* record = static_cast<const KRXPipelineCacheConfig*>(block);
    EXPECT_EQ(record->reserved, 0u);
    EXPECT_STREQ(record->name, "atelion");
    EXPECT_EQ(QString::fromUtf8(record->directory), directory.absolutePath());
    EXPECT_EQ(record->writeBack, 1u);
    EXPECT_FALSE(recorder->texts().contains(QStringLiteral("Pipeline and shader cache disabled.")));
    // Only the load has happened so far; the save is added by the destructor. The engineLoaded
    // flag in both entries shows that the calls fall between the loading and the unloading of the
    // modules.
    ASSERT_EQ(shaderCacheCalls.size(), 1);
    EXPECT_EQ(shaderCacheCalls[0].operation, QStringLiteral("load"));
    EXPECT_EQ(shaderCacheCalls[0].path, shaderCachePath);
    EXPECT_TRUE(shaderCacheCalls[0].engineLoaded);

    component.reset();
    ASSERT_EQ(shaderCacheCalls.size(), 2);
    EXPECT_EQ(shaderCacheCalls[1].operation, QStringLiteral("save"));
    EXPECT_EQ(shaderCacheCalls[1].path, shaderCachePath);
    EXPECT_TRUE(shaderCacheCalls[1].engineLoaded);
    // The record pointed into the component's strings: it goes with the component.
    EXPECT_EQ(KRXGetComponentManager()->hasInterface("KRXPipelineCacheConfig"), 0);
}

TEST_F(VumoComponentWithoutDevice, withoutUsableCacheDirectoryNothingIsPublished)
{
    const FakeShaderCache shaderCache;
    QTemporaryDir root;
    // A plain file sits where a parent folder would be needed, so creating file/cache fails even
    // for a user with full rights.
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case
    {
        std::optional<QDir> directory;
        LoggedMessage message;
    };
    const Case cases[] = {
        {std::nullopt, {0, QStringLiteral("Internal"), QStringLiteral("Pipeline and shader cache disabled.")}},
        {QDir(root.filePath(QStringLiteral("file/cache"))),
         {1, QStringLiteral("Internal"),
          QStringLiteral("Failed to create cache directory: \"%1\".").arg(root.filePath(QStringLiteral("file/cache")))}},
    };
    for (const Case& c : cases) {
        // Drops the previous case's messages, so that first() and count() below speak about this
        // component alone.
        recorder->messages.clear();
        {
            const VumoComponent component(c.directory, false);
            EXPECT_FALSE(component.cacheConfig());
            EXPECT_EQ(component.componentManager()->hasInterface("KRXPipelineCacheConfig"), 0);
        }
        ASSERT_FALSE(recorder->messages.isEmpty());
        // The message has to come before the rest of the engine's output and must not repeat. A
        // cache that was not asked for is logged at level 0, a folder that can't be created at
        // level 1.
        EXPECT_EQ(recorder->messages.first(), c.message);
        EXPECT_EQ(recorder->messages.count(c.message), 1);
    }
    EXPECT_TRUE(shaderCacheCalls.isEmpty());
}

// The engine component keeps the render-device component to the end of its own destruction, so
// the render engine outlives the engine context.
TEST_F(VumoComponentWithoutDevice, engineComponentKeepsTheRenderDeviceUntilItGoes)
{
    auto renderDevice = QSharedPointer<VumoComponent>::create(std::nullopt, false);
    // Observes without owning: the pointer turns null when the object is destroyed, which shows
    // when the last shared reference has gone.
    QPointer<QObject> watch(renderDevice.data());
    auto engine = std::make_unique<Dyx::DataRendering::EngineComponent>(renderDevice);
    // Gives up the test's own reference. The component survives this line only because the engine
    // component holds a shared one.
    renderDevice.reset();
    EXPECT_TRUE(watch);
    EXPECT_TRUE(engineLoaded());
    engine.reset();
    EXPECT_FALSE(watch);
    EXPECT_TRUE(engineUnloaded());
    EXPECT_FALSE(threadNames().contains(QLatin1String(VumoTest::renderThreadName)));
}

} // namespace
