/*
 * Runs VumoComponent on Mesa's software Vulkan driver and checks what it leaves visible from
 * outside: its render slot, the graphics context, the thread list, the log and the cache folder.
 * The fixture selects the driver before the first test and skips when its file is missing; the
 * tests skip again when the component finds no adapter. Teardown is watched through a loader event
 * listener and a fake shader cache, which note the state at the moment they are called, because
 * the renderer's table can't be asked once the engine has unloaded.
 */
#include "rendering/vumo/VumoComponent.h"

#include "VumoTestSupport.h"
#include "platform/graphics/GraphicsContext.h"
#include "tests/support/Lavapipe.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

namespace {

using virel::usd::graphics::GraphicsContext;
using VornikTest::lavapipeDriverFile;
using VornikTest::LoggedMessage;
using VumoTest::deviceSlotEmpty;
using VumoTest::engineUnloaded;
using VumoTest::FakeShaderCache;
using VumoTest::LoaderEventProbe;
using VumoTest::shaderCacheCalls;
using VumoTest::threadNames;
using Zelk::VumoUtils::VumoComponent;

class VumoComponentOnLavapipe : public VumoTest::LoggingTest
{
protected:
    // Before the Vulkan loader is first used in this process.
    static void SetUpTestSuite()
    {
        VornikTest::useVulkanDriver(lavapipeDriverFile);
    }

    // A skip raised here keeps the test body from running, so no component is built without the
    // driver.
    void SetUp() override
    {
        if (!QFileInfo::exists(QString::fromLatin1(lavapipeDriverFile)))
            GTEST_SKIP() << "lavapipe is not installed: no " << lavapipeDriverFile;
    }

    // Skips when lavapipe gave no device (no instance or no adapter).
    bool deviceMissing(const VumoComponent& component) const
    {
        // An empty slot alone could also mean that an adapter was found but its device failed.
        // Asking for the zero-adapter line as well lets such a failure reach the assertions
        // instead of being skipped.
        return !component.renderSlot() && recorder->texts().contains(QStringLiteral("0 KRXAdapter(s) found:"));
    }
};

TEST_F(VumoComponentOnLavapipe, createsTheDeviceAtSlotZeroAndDestroysItBeforeUnloading)
{
    const IKRXComponentManager* const manager = KRXGetComponentManager();
    bool deviceGoneBeforeUnload = false;
    uint32_t slotSeenBeforeUnload = 0;
    const LoaderEventProbe preUnload(1, [&] {
        deviceGoneBeforeUnload = deviceSlotEmpty();
        slotSeenBeforeUnload = GraphicsContext::get().rendererSlot();
    });

    auto component = std::make_unique<VumoComponent>(std::nullopt, false);
    if (deviceMissing(*component))
        GTEST_SKIP() << "lavapipe yields no Vulkan device here";
    ASSERT_EQ(component->renderSlot(), std::optional<unsigned>(0));
    EXPECT_NE(component->renderDevice(), nullptr);
    // The adapter and its name must stop the test when absent, because the next line dereferences
    // both.
    ASSERT_TRUE(component->adapter());
    ASSERT_NE(component->adapter()->desc.name, nullptr);
    const QString name = QString::fromUtf8(component->adapter()->desc.name);
    EXPECT_EQ(GraphicsContext::get().componentManager(), manager);
    EXPECT_EQ(GraphicsContext::get().rendererSlot(), 0u);
    EXPECT_EQ(threadNames().count(QLatin1String(VumoTest::renderThreadName)), 1);

    // Structure of the log, not the adapter's values (its name carries the LLVM version).
    QStringList internal;
    for (const LoggedMessage& message : onChannel(QStringLiteral("Internal")))
        internal.append(message.text);
    const qsizetype details = std::size(VornikTest::adapterDetailPrefixes);
    // Three leading lines, one line for each detail prefix, then two closing lines: with 6
    // prefixes that would be 11 lines, the details at indices 3 to 8. The indexing below relies on
    // this size.
    ASSERT_EQ(internal.size(), 3 + details + 2) << internal.join('\n').toStdString();
    EXPECT_EQ(internal.first(), QStringLiteral("Pipeline and shader cache disabled."));
    EXPECT_EQ(internal[1], QStringLiteral("1 KRXAdapter(s) found:"));
    for (qsizetype i = 0; i < details; ++i)
        EXPECT_TRUE(internal[3 + i].startsWith(QLatin1String(VornikTest::adapterDetailPrefixes[i])))
            << internal[3 + i].toStdString();
    EXPECT_EQ(internal[2], QStringLiteral("\t0: ") + name);
    // Mesa's software device: vendor 0x10005, a CPU, driver id 13.
    EXPECT_TRUE(internal.contains(QStringLiteral("\t\tVendor: Mesa")));
    EXPECT_TRUE(internal.contains(QStringLiteral("\t\tDevice type: CPU")));
    EXPECT_TRUE(internal.contains(QStringLiteral("\t\tDriver type: Vulkan (MESA_LLVMPIPE)")));
    EXPECT_EQ(internal[internal.size() - 2], QStringLiteral("Selected device: %1.").arg(name));
    EXPECT_EQ(internal.last(), QStringLiteral("Render device created (Render slot: 0)"));
    for (const LoggedMessage& message : onChannel(QStringLiteral("Internal")))
        EXPECT_EQ(message.level, 0) << message.text.toStdString();

    // When the pre-unload event fires, the device is already gone but the context still names slot
    // 0. The slot reads 0xFFFFFFFF only after the reset has returned.
    component.reset();
    EXPECT_EQ(preUnload.calls(), 1);
    EXPECT_TRUE(deviceGoneBeforeUnload);
    EXPECT_EQ(slotSeenBeforeUnload, 0u);
    EXPECT_TRUE(engineUnloaded());
    EXPECT_FALSE(threadNames().contains(QLatin1String(VumoTest::renderThreadName)));
    EXPECT_EQ(GraphicsContext::get().componentManager(), nullptr);
    EXPECT_EQ(GraphicsContext::get().rendererSlot(), 0xFFFFFFFFu);
}

TEST_F(VumoComponentOnLavapipe, cacheDirectoryKeepsThePipelineCacheAndSavesShadersBeforeTheDeviceGoes)
{
    // Declared before the component, so its listener is in place when the modules load and it is
    // still there for the save during destruction.
    const FakeShaderCache shaderCache;
    QTemporaryDir root;
    const QDir directory(root.filePath(QStringLiteral("cache")));
    {
        const VumoComponent component(directory, false);
        if (deviceMissing(component))
            GTEST_SKIP() << "lavapipe yields no Vulkan device here";
        ASSERT_EQ(component.renderSlot(), std::optional<unsigned>(0));
    }
    ASSERT_EQ(shaderCacheCalls.size(), 2);
    EXPECT_EQ(shaderCacheCalls[1].operation, QStringLiteral("save"));
    // Entry 1 follows the load at entry 0. A slot still filled at that moment proves that the save
    // ran before the device was destroyed.
    EXPECT_FALSE(shaderCacheCalls[1].deviceSlotEmpty);
    // The back end wrote its pipeline cache under the configured name and folder.
    const QStringList files = directory.entryList({QStringLiteral("vumo_pipelines_vk_atelion_*.cache")}, QDir::Files);
    EXPECT_EQ(files.size(), 1) << directory.entryList(QDir::Files).join(' ').toStdString();
}

} // namespace
