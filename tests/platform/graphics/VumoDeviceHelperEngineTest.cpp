// The Vumo device helper over the engine's own renderer, device helper and Nimbrel visitors,
// with a scripted back end: both sides agree on the adapter record and the device description.
#include <gtest/gtest.h>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include "krx/nimbrel/NimbrelLoaderModule.h"
#include "platform/graphics/VumoDeviceHelper.h"
#include "tests/krx/FakeRenderBackend.h"
#include "tests/krx/KrxRenderer.h"

namespace {

// Extends the renderer fixture with the Nimbrel module and a scripted back end. TearDown undoes
// the steps of SetUp in reverse order, ending with the base fixture that supplies `manager`.
class VumoDeviceHelperEngineTest : public KrxRendererTest {
protected:
    void SetUp() override
    {
        KrxRendererTest::SetUp();
        krxNimbrelLoaderModuleEntry(manager, 0);
        manager->addListener("IKRXRenderBackend", sizeof backend.table, &backend.table);
        previous = spdlog::default_logger();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("engine-test", std::make_shared<spdlog::sinks::null_sink_mt>()));
    }
    void TearDown() override
    {
        // The old logger returns first, so messages from the rest of the teardown reach it and not
        // the null sink.
        spdlog::set_default_logger(previous);
        manager->removeListener("IKRXRenderBackend", sizeof backend.table, &backend.table);
        krxNimbrelLoaderModuleEntry(manager, 1);
        KrxRendererTest::TearDown();
    }

    // The manager is given the address of this member's table, so the listener has to be removed
    // before the fixture is destroyed.
    KrxFakeBackend backend{0, "Vulkan"};
    std::shared_ptr<spdlog::logger> previous;
};

TEST_F(VumoDeviceHelperEngineTest, SelectsCreatesAndDestroysThroughTheEngine)
{
    KrxFakeAdapter integrated;
    integrated.name = "Integrated";
    integrated.vendorID = 0x8086;
    integrated.type = KRX_ADAPTER_INTEGRATED;
    KrxFakeAdapter discrete;
    discrete.name = "Discrete";
    discrete.vendorID = 0x10DE;
    discrete.type = KRX_ADAPTER_DISCRETE;
    discrete.features.rayTracingPipeline = 1;
    discrete.maxRayRecursionDepth = 31;
    backend.adapters = {integrated, discrete};

    KRXAdapter adapter{};
    // Starts at a value no adapter has, so the check for 1 proves that the index was written.
    unsigned index = 99;
    int vendor = 0;
    bool raytracing = false;
    ASSERT_EQ(virel::vumo::device_helper::selectDevice(manager, &adapter, &index, &vendor, &raytracing), 0);
    EXPECT_EQ(index, 1u); // 100 + 1 + 5 against 20
    EXPECT_EQ(vendor, 0x10DE);
    EXPECT_TRUE(raytracing); // from the Nimbrel module's adapter visitor
    EXPECT_STREQ(adapter.desc.name, "Discrete");

    // Empty options leave the device description as the adapter record carries it.
    const virel::vumo::device_helper::DeviceOptions options{};
    KRXDevice* device = virel::vumo::device_helper::createDevice(manager, 0, &adapter, &options);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(renderer->getDevice(0), device);
    ASSERT_EQ(backend.created.size(), 1u);
    EXPECT_EQ(backend.created[0].adapterIndex, 1u);
    EXPECT_EQ(backend.created[0].graphicsQueueCount, 1u);

    virel::vumo::device_helper::destroyDevice(manager, 0);
    EXPECT_EQ(renderer->getDevice(0), nullptr);
    // Compares pointer values; `device` must not be dereferenced once it is destroyed.
    EXPECT_EQ(backend.destroyed, std::vector<KRXDevice*>{device});
}

} // namespace
