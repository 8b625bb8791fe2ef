// The Vulkan back end's instance and adapters on Mesa's software device.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "krx/vulkan/VulkanBackend.h"
#include "tests/krx/vulkan/LavapipeFixture.h"

namespace {

TEST_F(LavapipeTest, InstanceAndEnumerationFindTheSoftwareDevice)
{
    KRX_REQUIRE_LAVAPIPE();
    uint32_t count = 0;
    backend->enumerateAdapters(&count, adapters);
    // Stops the test here if no adapter was found, since the checks below read entry 0.
    ASSERT_EQ(count, 1u);
    // Looks for a part of the name, so whatever else the driver puts into it may vary.
    EXPECT_NE(std::string(adapters[0].name).find("llvmpipe"), std::string::npos) << adapters[0].name;
    EXPECT_EQ(adapters[0].vendorID, uint32_t(VK_VENDOR_ID_MESA));
    EXPECT_GE(adapters[0].graphicsQueueCount, 1u);
    EXPECT_LE(adapters[0].graphicsQueueCount, 16u);

    const KRXVulkanBackendState& state = Zelk::KRX::Vulkan::backendState();
    ASSERT_NE(state.instance, VK_NULL_HANDLE);
    EXPECT_NE(state.instanceTable.vkCreateDevice, nullptr);
    // The Windows member stays null even with a live instance.
    EXPECT_EQ(state.instanceTable.vkCreateWin32SurfaceKHR, nullptr);
    // The adapter's own tables and the newer property structures are filled.
    const KRXVulkanAdapter& adapter = state.adapters[0];
    EXPECT_NE(adapter.instanceTable.vkGetPhysicalDeviceProperties2, nullptr);
    EXPECT_EQ(adapter.supported.flags[KRX_VK_EXT_SWAPCHAIN], 1u);
    EXPECT_GE(adapter.deviceProperties().apiVersion, uint32_t(VK_API_VERSION_1_1));
    EXPECT_EQ(adapter.properties.driver.driverID, VK_DRIVER_ID_MESA_LLVMPIPE);
    EXPECT_EQ(adapter.features.vulkan12.timelineSemaphore, VK_TRUE);
    // The UUID's value depends on the driver, so one nonzero byte is enough to show that the
    // structure was filled.
    EXPECT_TRUE(std::any_of(std::begin(adapter.properties.id.deviceUUID), std::end(adapter.properties.id.deviceUUID),
                            [](uint8_t byte) { return byte != 0; }));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(LavapipeTest, AdapterInfoKinds)
{
    KRX_REQUIRE_LAVAPIPE();
    uint32_t type = 0;
    // The result goes through an untyped pointer, so the caller must pass the type that belongs to
    // the kind: a plain integer here, a structure for the driver, heaps and subgroup. The call
    // returns 0 on success.
    ASSERT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_TYPE, &type), 0);
    EXPECT_EQ(type, uint32_t(KRX_ADAPTER_CPU));

    KRXAdapterDriver driver{};
    ASSERT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_DRIVER, &driver), 0);
    EXPECT_EQ(driver.driverID, uint32_t(VK_DRIVER_ID_MESA_LLVMPIPE));
    EXPECT_STREQ(driver.name, "llvmpipe");

    KRXAdapterHeaps heaps{};
    ASSERT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_MEMORY_HEAPS, &heaps), 0);
    // Must hold before heaps[0] is read.
    ASSERT_GE(heaps.count, 1u);
    EXPECT_GT(heaps.heaps[0].size, 0u);

    KRXAdapterSubgroup subgroup{};
    ASSERT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_SUBGROUP, &subgroup), 0);
    EXPECT_GT(subgroup.size, 0u);

    float period = 0;
    ASSERT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_TIMESTAMP_PERIOD, &period), 0);
    EXPECT_GT(period, 0.0f);

    // The software device has no ray tracing.
    uint32_t depth = 99;
    // The depth starts at 99, so the 0 checked next was written by the call. A missing feature is
    // a successful answer of zero, not an unsupported kind.
    ASSERT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_MAX_RAY_RECURSION, &depth), 0);
    EXPECT_EQ(depth, 0u);

    uint8_t unsupported[96];
    std::memset(unsupported, 0xFF, sizeof(unsupported));
    // An unsupported kind returns -1 and zeroes the first 84 bytes of the output. Bytes 0 and 83
    // are the ends of that range and byte 84 must keep its 0xFF, so a caller needs room for at
    // least 84 bytes.
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_UNSUPPORTED, unsupported), -1);
    EXPECT_EQ(unsupported[0], 0);
    EXPECT_EQ(unsupported[83], 0);
    EXPECT_EQ(unsupported[84], 0xFF);
    // Checked before the next call, because an unsupported kind is silent while an invalid adapter
    // logs an error.
    EXPECT_TRUE(sink.messages.empty());

    // Index 8 lies past the single adapter. It has its own result, -2, which tells it apart from
    // the -1 of an unsupported kind.
    EXPECT_EQ(backend->getAdapterInfo(8, KRX_ADAPTER_INFO_TYPE, &type), -2);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "Invalid adapter");
    EXPECT_EQ(sink.messages[0].category, "Vulkan");
    EXPECT_EQ(sink.messages[0].level, uint32_t(KRX_LOG_ERROR));
}


// The system loader with a driver manifest that does not exist: no instance, no adapters,
// and the one line that says so.
TEST_F(LavapipeTest, MissingDriverGivesNoInstanceAndOneMessage)
{
    VornikTest::useVulkanDriver("/nonexistent.json");
    const uint32_t count = enumerate();
    // Put back before any check, since the skip and the ASSERT below leave the test early and
    // later tests would inherit the broken path.
    VornikTest::useVulkanDriver(VornikTest::lavapipeDriverFile);
    // A loader that finds no driver produces the message checked below. No adapters and no message
    // is taken to mean that the loader itself is absent.
    if (sink.messages.empty() && count == 0)
        GTEST_SKIP() << "no Vulkan loader on this machine";
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "Vulkan instance creation failed");
    EXPECT_EQ(sink.messages[0].level, uint32_t(KRX_LOG_ERROR));
    // The failed creation must leave the shared state with a null handle.
    EXPECT_EQ(Zelk::KRX::Vulkan::backendState().instance, VK_NULL_HANDLE);
}


TEST_F(LavapipeTest, ImageFormatQueryAnswersSupportedAndUnsupportedUses)
{
    KRX_REQUIRE_LAVAPIPE();
    const KRXVulkanAdapter& adapter = Zelk::KRX::Vulkan::backendState().adapters[0];
    // Extent, mip levels and samples stay zero: the query is about what a format, type, tiling and
    // usage allow, not about one finished image.
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    VkImageFormatProperties2 properties{};
    // Vulkan identifies an extensible structure by its sType, so it is set before the call.
    properties.sType = VK_STRUCTURE_TYPE_IMAGE_FORMAT_PROPERTIES_2;
    EXPECT_EQ(Zelk::KRX::Vulkan::queryImageFormat(adapter, info, &properties), 0);
    // 4096 is the smallest 2D image limit that Vulkan lets a device report.
    EXPECT_GE(properties.imageFormatProperties.maxExtent.width, 4096u);
    // The output is optional, and a null pointer asks for the yes or no alone.
    EXPECT_EQ(Zelk::KRX::Vulkan::queryImageFormat(adapter, info, nullptr), 0);

    // A depth format cannot be a storage image with linear tiling.
    info.format = VK_FORMAT_D32_SFLOAT;
    info.tiling = VK_IMAGE_TILING_LINEAR;
    info.usage = VK_IMAGE_USAGE_STORAGE_BIT;
    // The 2D image type is kept from the first query. An unsupported combination returns -1.
    EXPECT_EQ(Zelk::KRX::Vulkan::queryImageFormat(adapter, info, nullptr), -1);
}

} // namespace
