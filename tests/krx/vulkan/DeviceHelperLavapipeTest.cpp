// The render device helper and the Nimbrel visitors on Mesa's software device: the adapter
// record and the Nimbrel flags of its one adapter, and a device created at a renderer slot,
// described by the device visitors and destroyed through the slot mask.
#include <cstring>
#include <string>

#include "krx/renderer/Device.h"
#include "krx/renderer/RenderDeviceHelper.h"
#include "krx/renderer/Renderer.h"
#include "krx/nimbrel/NimbrelDeviceCapabilities.h"
#include "krx/nimbrel/NimbrelLoaderModule.h"
#include "tests/krx/vulkan/LavapipeFixture.h"

namespace {

// The fixture starts the renderer and loader modules on the base fixture's manager, then requests
// the helper and the renderer. The tests read adapter records through the helper, and the second
// one compares them with what a created device reports. Teardown undoes the steps in reverse:
// devices first, then the modules, then the base fixture.
class DeviceHelperLavapipeTest : public LavapipeTest {
protected:
    void SetUp() override
    {
        LavapipeTest::SetUp();
        krxRendererModuleEntry(manager, 0);
        krxNimbrelLoaderModuleEntry(manager, 0);
        krxRequest(manager, "IKRXRenderDeviceHelper", sizeof(IKRXRenderDeviceHelper), &helper);
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &renderer);
    }
    void TearDown() override
    {
        // Bit n of the mask stands for renderer slot n, so 0xFF covers slots 0 to 7. A device left
        // behind by a failed assertion is destroyed here, before the modules shut down.
        helper->destroyDevices(0xFF);
        krxNimbrelLoaderModuleEntry(manager, 1);
        krxRendererModuleEntry(manager, 1);
        LavapipeTest::TearDown();
    }
    // Both records of the graphics layer's adapter query, through the helper.
    void queryAdapter(KRXAdapter& adapter, KRXNimbrelDeviceCapabilities& nimbrel)
    {
        // An item names a record type by its id, the size of the record and where to write it. The
        // 2 in the call below is the length of this array and has to change with it.
        const KRXAdapterQuery items[] = {{KRX_ADAPTER_TYPE_ID, sizeof adapter, &adapter},
                                         {KRX_NIMBREL_DEVICE_CAPABILITIES_TYPE_ID, sizeof nimbrel, &nimbrel}};
        helper->forEachAdapter(helper->getRenderBackend(KRX_BACKEND_VULKAN), 0, 2, items);
    }

    IKRXRenderDeviceHelper* helper = nullptr;
    IKRXRenderer* renderer = nullptr;
};

TEST_F(DeviceHelperLavapipeTest, AdapterRecordAndNimbrelFlagsOfTheSoftwareDevice)
{
    KRX_REQUIRE_LAVAPIPE();
    // The default is requested here while queryAdapter names Vulkan, so the name check below ties
    // the two together.
    const IKRXRenderBackend* vulkan = helper->getRenderBackend(KRX_BACKEND_DEFAULT);
    ASSERT_NE(vulkan, nullptr);
    EXPECT_STREQ(vulkan->getName(), "Vulkan");
    EXPECT_EQ(helper->getAdapterCount(vulkan), 1u);
    // No discrete adapter exists here, so the preference cannot be met and the choice falls back
    // to index 0.
    EXPECT_EQ(helper->selectAdapter(vulkan, KRX_PREFER_DISCRETE), 0u);

    KRXAdapter adapter;
    // The pattern exposes fields that the query leaves unwritten: a skipped four-byte flag would
    // read 0xABABABAB instead of passing as 0.
    std::memset(&adapter, 0xAB, sizeof adapter);
    KRXNimbrelDeviceCapabilities nimbrel;
    std::memset(&nimbrel, 0xAB, sizeof nimbrel);
    queryAdapter(adapter, nimbrel);

    EXPECT_EQ(adapter.device.adapterIndex, 0u);
    EXPECT_EQ(adapter.device.graphicsQueueCount, 1u);
    EXPECT_EQ(adapter.device.initialPipelineCacheSize, 0u);
    // The device name carries further text, such as the LLVM version, so it is searched; the
    // driver name is compared whole.
    EXPECT_NE(std::string(adapter.desc.name).find("llvmpipe"), std::string::npos) << adapter.desc.name;
    EXPECT_EQ(adapter.desc.vendorID, uint32_t(VK_VENDOR_ID_MESA));
    EXPECT_EQ(adapter.deviceType, uint32_t(KRX_ADAPTER_CPU));
    EXPECT_EQ(adapter.driver.driverID, uint32_t(VK_DRIVER_ID_MESA_LLVMPIPE));
    EXPECT_STREQ(adapter.driver.name, "llvmpipe");
    EXPECT_GE(adapter.heaps.count, 1u);
    EXPECT_GT(adapter.subgroup.size, 0u);
    EXPECT_EQ(adapter.maxRayRecursionDepth, 0u);

    // Not an NVIDIA adapter: no Nimbrel ray tracing; the rest follows the adapter's features.
    EXPECT_EQ(nimbrel.raytracing, 0u);
    EXPECT_EQ(nimbrel.invocationReorder, 0u);
    EXPECT_EQ(nimbrel.rasterizer, 1u);
    // This flag and the displacement one are compared with features from the same query, so the
    // test holds whichever way the installed Mesa build reports them.
    EXPECT_EQ(nimbrel.rayTracedShadows, adapter.features.rayQuery);
    EXPECT_EQ(nimbrel.denoising, 0u);
    EXPECT_EQ(nimbrel.displacement, adapter.features.tessellationShader);
    EXPECT_EQ(nimbrel.fragmentShaderInterlock, 1u);
}

TEST_F(DeviceHelperLavapipeTest, DeviceAtASlotIsDescribedAndDestroyed)
{
    KRX_REQUIRE_LAVAPIPE();
    KRXAdapter adapter{};
    KRXNimbrelDeviceCapabilities adapterFlags{};
    queryAdapter(adapter, adapterFlags);

    // The description filled by the adapter query goes in unchanged: adapter 0, one graphics queue
    // and no initial cache data.
    KRXDevice* device = helper->createDevice(0, helper->getRenderBackend(KRX_BACKEND_VULKAN), &adapter.device);
    ASSERT_NE(device, nullptr) << skipReason();
    EXPECT_EQ(renderer->getDevice(0), device);

    KRXAdapter described{};
    KRXNimbrelDeviceCapabilities nimbrel;
    std::memset(&nimbrel, 0xAB, sizeof nimbrel);
    const KRXAdapterQuery items[] = {{KRX_ADAPTER_TYPE_ID, sizeof described, &described},
                                     {KRX_NIMBREL_DEVICE_CAPABILITIES_TYPE_ID, sizeof nimbrel, &nimbrel}};
    helper->forEachDevice(0, 2, items);
    EXPECT_EQ(std::string(described.desc.name), std::string(adapter.desc.name));

    const auto* extensions =
        static_cast<const IKRXDeviceExtensionQuery*>(device->queryInterface(device->userData, KRX_DEVICE_EXTENSION_QUERY_ID));
    const auto* capabilities =
        static_cast<const KRXDeviceCapabilities*>(device->queryInterface(device->userData, KRX_DEVICE_CAPABILITIES_ID));
    ASSERT_NE(extensions, nullptr);
    ASSERT_NE(capabilities, nullptr);
    const auto enabled = [&](const char* name) { return extensions->isExtensionEnabled(extensions->device, name); };
    EXPECT_EQ(nimbrel.raytracing, 0u);
    EXPECT_EQ(nimbrel.invocationReorder, 0u);
    EXPECT_EQ(nimbrel.rasterizer, 1u); // the back end reports Vulkan 1.3
    // A device needs the feature and both extensions enabled. With rayQuery at 1 but
    // VK_KHR_ray_query not enabled, the expected flag is 0.
    EXPECT_EQ(nimbrel.rayTracedShadows,
              capabilities->rayQuery == 1 && enabled("VK_KHR_acceleration_structure") && enabled("VK_KHR_ray_query")
                  ? 1u
                  : 0u);
    EXPECT_EQ(nimbrel.denoising, 0u);
    EXPECT_EQ(nimbrel.displacement, capabilities->tessellationShader == 1 ? 1u : 0u);
    EXPECT_EQ(nimbrel.fragmentShaderInterlock, enabled("VK_EXT_fragment_shader_interlock") ? 1u : 0u);
    // Lower levels are more severe, so a level above the warning one means neither a warning nor
    // an error was logged.
    for (const auto& message : sink.messages)
        EXPECT_GT(message.level, uint32_t(KRX_LOG_WARNING)) << message.category << ": " << message.text;

    helper->destroyDevices(1u << 0);
    EXPECT_EQ(renderer->getDevice(0), nullptr);
    // For the slot that is now empty the visitor returns 0.
    EXPECT_EQ(helper->forEachDevice(0, 2, items), 0);
}

} // namespace
