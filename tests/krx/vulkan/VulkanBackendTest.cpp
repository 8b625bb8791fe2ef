// The Vulkan back end's module, instance and adapters over the scripted loader.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krx/resources/LayeredResourceTable.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/residency/SparseResidency.h"
#include "krx/vulkan/VulkanAdapter.h"
#include "krx/vulkan/VulkanBackend.h"
#include "krx/vulkan/VulkanBackendUtils.h"
#include "tests/krx/vulkan/FakeVulkanFixture.h"

namespace {

using Zelk::KRX::Vulkan::backendState;

// Fixture for the back-end tests: configure() scripts the fake driver, enumerate() makes the back
// end create its instance on demand and fill adapters, record() counts what reached the fake
// driver, and messages() returns the logged text of one level. The back end keeps its instance and
// adapter list between calls, so a test that needs a fresh instance has to unload first.
class VulkanBackendTest : public FakeVulkanTest {
protected:
    // Unloads and loads the back end again, so the next call creates a new instance.
    void reload(const KrxFakeVulkanConfig& config)
    {
        unload();
        load();
        configure(config);
        sink.messages.clear();
    }
};

TEST_F(VulkanBackendTest, WithoutLoaderThereAreNoAdaptersAndNothingIsSaid)
{
    // The path names no existing library, so loading fails before any Vulkan entry point is found.
    // A machine without Vulkan is an ordinary case and stays silent, unlike the failed instance
    // creation in the next test, which logs an error.
    Zelk::KRX::Vulkan::setVulkanLoaderLibraryForTesting("/nonexistent/libvulkan.so.1");
    EXPECT_EQ(enumerate(), 0u);
    EXPECT_EQ(record().createInstanceCalls, 0u);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(VulkanBackendTest, FailedInstanceCreationIsLoggedAndGivesNoAdapters)
{
    KrxFakeVulkanConfig config = krxFakeMachine(1);
    config.createInstanceResult = VK_ERROR_INCOMPATIBLE_DRIVER;
    configure(config);
    EXPECT_EQ(enumerate(), 0u);
    EXPECT_EQ(messages(KRX_LOG_ERROR), std::vector<std::string>{"Vulkan instance creation failed"});
    // The instance stays null after the failure, and the physical devices must not be asked for,
    // since that call needs a valid instance.
    EXPECT_EQ(backendState().instance, VK_NULL_HANDLE);
    EXPECT_EQ(record().enumeratePhysicalDevicesCalls, 0u);
}

// The message depends on reaching the limit, not on losing a GPU: with 8 devices all 8 are
// reported and the text still appears, while with 9 one is dropped and the text says 9. With 7
// nothing is logged.
TEST_F(VulkanBackendTest, AtMostEightAdaptersAreUsed)
{
    const struct {
        uint32_t physical;
        uint32_t reported;
        const char* warning;
    } cases[] = {
        {0, 0, nullptr},
        {1, 1, nullptr},
        {7, 7, nullptr},
        {8, 8, "Maximum GPU count is limited to 8, found 8"},
        {9, 8, "Maximum GPU count is limited to 8, found 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.physical);
        // Each case needs a fresh back end, because a second enumeration would serve the list
        // stored by the case before it.
        reload(krxFakeMachine(c.physical));
        // An assertion rather than an expectation, since the loop below reads as many entries as
        // the case promises.
        ASSERT_EQ(enumerate(), c.reported);
        EXPECT_EQ(messages(KRX_LOG_ERROR),
                  c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        // Checking the names in order shows that the first eight devices are kept: with nine, GPU
        // 0 to GPU 7 remain and GPU 8 is left out.
        for (uint32_t i = 0; i < c.reported; ++i)
            EXPECT_EQ(std::string(adapters[i].name), "GPU " + std::to_string(i));
    }
}

TEST_F(VulkanBackendTest, SecondEnumerationServesTheStoredList)
{
    configure(krxFakeMachine(2));
    ASSERT_EQ(enumerate(), 2u);
    // The count is taken after the first enumeration, which may need more than one driver call, so
    // the test demands only that it does not grow.
    const uint32_t calls = record().enumeratePhysicalDevicesCalls;
    const char* firstName = adapters[0].name;
    // Wiping the caller's array makes sure the second call fills it again instead of merely
    // returning the count.
    std::memset(adapters, 0, sizeof(adapters));
    ASSERT_EQ(enumerate(), 2u);
    EXPECT_EQ(record().enumeratePhysicalDevicesCalls, calls);
    // Both sides are char pointers, so this compares addresses and not text: the second answer
    // must point at the same stored name.
    EXPECT_EQ(adapters[0].name, firstName);
    EXPECT_EQ(record().createInstanceCalls, 1u);
}

TEST_F(VulkanBackendTest, FailedEnumerationStoresNothingAndIsTriedAgain)
{
    KrxFakeVulkanConfig config = krxFakeMachine(1);
    // This result is -3. The message prints it as an unsigned 32-bit number, so the expected text
    // holds 4294967296 - 3 = 4294967293.
    config.enumerateResult = VK_ERROR_INITIALIZATION_FAILED;
    configure(config);
    EXPECT_EQ(enumerate(), 0u);
    EXPECT_EQ(messages(KRX_LOG_ERROR),
              std::vector<std::string>{"vkEnumeratePhysicalDevices failed with error code 4294967293"});
    // There is no unload here. The same loaded back end must ask the driver again, which shows
    // that the failure was not remembered as an empty adapter list.
    configure(krxFakeMachine(1));
    EXPECT_EQ(enumerate(), 1u);
}

TEST_F(VulkanBackendTest, EntryReportsIdentityAndQueueCountsCappedAtSixteen)
{
    KrxFakeVulkanConfig config = krxFakeMachine(1);
    KrxFakePhysicalDevice& gpu = config.devices[0];
    // One family for each class: family 0 has graphics with compute, family 1 compute without
    // graphics, family 2 transfer alone. The 20 queues of family 0 exceed the reported limit, so
    // the entry shows 16, while 3 and 2 pass through unchanged.
    gpu.familyCount = 3;
    gpu.families[0] = {VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT, 20, 0, {}};
    gpu.families[1] = {VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 3, 0, {}};
    gpu.families[2] = {VK_QUEUE_TRANSFER_BIT, 2, 0, {}};
    configure(config);
    ASSERT_EQ(enumerate(), 1u);
    const KRXAdapterDesc& entry = adapters[0];
    EXPECT_EQ(entry.vendorID, 0x1002u);
    EXPECT_EQ(entry.deviceID, 0x73bfu);
    EXPECT_EQ(entry.driverVersion, 0x800000u);
    EXPECT_EQ(entry.graphicsQueueCount, 16u);
    EXPECT_EQ(entry.computeQueueCount, 3u);
    EXPECT_EQ(entry.transferQueueCount, 2u);
    // The adapter itself keeps the real count and the family indices.
    EXPECT_EQ(backendState().adapters[0].queueCounts[KRX_VK_QUEUE_GRAPHICS], 20u);
    EXPECT_EQ(backendState().adapters[0].queueFamilyIndices[KRX_VK_QUEUE_TRANSFER], 2u);
}

// A family falls into one class at most. Graphics needs both the graphics and the compute bit;
// compute needs the compute bit without graphics; otherwise the transfer bit makes it a transfer
// family. A later family of the same class replaces both the count and the index of an earlier
// one, so counts are not added up.
TEST(VulkanQueueFamilies, ClassesFollowTheFlagsAndTheLastFamilyWins)
{
    constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT, C = VK_QUEUE_COMPUTE_BIT, T = VK_QUEUE_TRANSFER_BIT;
    // Family i has i + 1 queues, so a count also tells which family won. In the fourth case
    // graphics matches families 0 and 2 and ends with count 3 and index 2, compute matches 1 and 4
    // and ends with 5 and 4, and transfer matches family 3 only.
    const struct {
        const char* what;
        std::vector<VkQueueFlags> families;
        uint32_t counts[3];  // graphics, compute, transfer; family i has i + 1 queues
        uint32_t indices[3]; // checked where the count is not 0
    } cases[] = {
        {"graphics with compute", {G | C | T}, {1, 0, 0}, {0, 0, 0}},
        {"graphics without compute but with transfer is a transfer family", {G | T}, {0, 0, 1}, {0, 0, 0}},
        {"graphics alone is no class", {G}, {0, 0, 0}, {0, 0, 0}},
        {"the highest qualifying index wins", {G | C, C, G | C, T, C}, {3, 5, 4}, {2, 4, 3}},
        {"sparse-only families are ignored", {VK_QUEUE_SPARSE_BINDING_BIT, G | C}, {0 + 2, 0, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<VkQueueFamilyProperties> families;
        for (size_t i = 0; i < c.families.size(); ++i)
            families.push_back({c.families[i], uint32_t(i + 1), 0, {}});
        // Starting from 99 shows that the function itself zeroes the count of a class without a
        // family. The index of such a class is not checked, so callers must look at the count
        // first.
        uint32_t counts[3] = {99, 99, 99};
        uint32_t indices[3] = {99, 99, 99};
        Zelk::KRX::Vulkan::classifyQueueFamilies(families.data(), uint32_t(families.size()), counts, indices);
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(counts[k], c.counts[k]) << "class " << k;
            if (c.counts[k]) {
                EXPECT_EQ(indices[k], c.indices[k]) << "class " << k;
            }
        }
    }
}

// Three kinds of refusal that a caller can tell apart: an index of 8 or more gives -2 and a log
// entry, a kind that is known but unsupported gives -1 with a zeroed answer, and an unknown kind
// gives -1 with the buffer untouched.
TEST_F(VulkanBackendTest, AdapterIndexAndKindLimits)
{
    configure(krxFakeMachine(2));
    ASSERT_EQ(enumerate(), 2u);

    uint8_t buffer[128];
    std::memset(buffer, 0xFF, sizeof(buffer));
    // With two adapters present, 8 is the first index outside the fixed table. The buffer must
    // keep its 0xFF fill, so the index is checked before anything is written.
    EXPECT_EQ(backend->getAdapterInfo(8, KRX_ADAPTER_INFO_TYPE, buffer), -2);
    EXPECT_EQ(messages(KRX_LOG_ERROR), std::vector<std::string>{"Invalid adapter"});
    EXPECT_EQ(buffer[0], 0xFF);

    // The answer of this kind is 84 bytes long: bytes 0 to 83 are cleared although the call fails,
    // and byte 84 keeps its fill, which proves that the write stops there. A caller's buffer must
    // hold the full answer even for a refusal.
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_UNSUPPORTED, buffer), -1);
    for (int i = 0; i < 84; ++i)
        ASSERT_EQ(buffer[i], 0) << "byte " << i;
    EXPECT_EQ(buffer[84], 0xFF);

    std::memset(buffer, 0xFF, sizeof(buffer));
    EXPECT_EQ(backend->getAdapterInfo(0, 20, buffer), -1);
    EXPECT_EQ(buffer[0], 0xFF);

    // Below 8 but past the count: the record is zero, so the type reads 0.
    uint32_t type = 7;
    EXPECT_EQ(backend->getAdapterInfo(3, KRX_ADAPTER_INFO_TYPE, &type), 0);
    EXPECT_EQ(type, 0u);
}

TEST_F(VulkanBackendTest, KindsReportTheAdaptersFeaturesAndProperties)
{
    KrxFakeVulkanConfig config = krxFakeMachine(1);
    KrxFakePhysicalDevice& gpu = config.devices[0];
    gpu.deviceType = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
    // Slot 0 keeps what krxFakeMachine put there. The count has to be raised along with the new
    // names, because the driver reports only that many entries.
    gpu.extensionCount = 3;
    gpu.extensions[1] = "VK_KHR_ray_tracing_pipeline";
    gpu.extensions[2] = "VK_KHR_surface"; // not a device extension the back end knows
    // The extension name alone does not turn ray tracing on, so the feature bit is set as well;
    // otherwise the recursion depth of 31 would be reported as 0.
    gpu.rayTracingPipeline = VK_TRUE;
    gpu.maxRayRecursionDepth = 31;
    gpu.features.geometryShader = VK_TRUE;
    gpu.features.sparseResidencyImage2D = VK_TRUE;
    gpu.memoryTypeCount = 2;
    gpu.memoryTypeFlags[1] = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
    gpu.heapCount = 2;
    gpu.heaps[1] = {1ull << 30, 0};
    gpu.subgroupSize = 64;
    gpu.drawIndirectCount = VK_TRUE;
    gpu.timestampPeriod = 2.5f;
    for (uint8_t i = 0; i < VK_UUID_SIZE; ++i)
        gpu.deviceUUID[i] = uint8_t(i + 1);
    configure(config);
    ASSERT_EQ(enumerate(), 1u);

    KRXAdapterFeatures features;
    ASSERT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_FEATURES, &features), 0);
    // The answer is compared as eleven raw 32-bit words, 44 bytes, so the order of the fields
    // counts as much as their values. A field inserted or moved in KRXAdapterFeatures breaks this
    // check.
    const uint32_t expectedFeatures[11] = {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
    EXPECT_EQ(std::memcmp(&features, expectedFeatures, sizeof(expectedFeatures)), 0);

    float period = 0;
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_TIMESTAMP_PERIOD, &period), 0);
    // 2.5 has an exact float representation and is passed through without arithmetic, so plain
    // equality is enough.
    EXPECT_EQ(period, 2.5f);

    KRXAdapterHeaps heaps;
    // The 0xFF fill shows that heap entries past the count are cleared: only two heaps exist, yet
    // the size of the third must read 0.
    std::memset(&heaps, 0xFF, sizeof(heaps));
    ASSERT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_MEMORY_HEAPS, &heaps), 0);
    EXPECT_EQ(heaps.count, 2u);
    EXPECT_EQ(heaps.heaps[0].size, 8ull << 30);
    EXPECT_EQ(heaps.heaps[0].deviceLocal, 1u);
    // Heap 1 was scripted with 1 GiB and no flags, so it is not device local, while heap 0 comes
    // from the default machine with 8 GiB and the device-local flag.
    EXPECT_EQ(heaps.heaps[1].size, 1ull << 30);
    EXPECT_EQ(heaps.heaps[1].deviceLocal, 0u);
    EXPECT_EQ(heaps.heaps[2].size, 0u);

    uint32_t word = 0;
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_MAX_RAY_RECURSION, &word), 0);
    EXPECT_EQ(word, 31u);
    uint64_t tile = 0;
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_SPARSE_TILE_BYTES, &tile), 0);
    EXPECT_EQ(tile, 0x10000u);
    KRXAdapterSubgroup subgroup{};
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_SUBGROUP, &subgroup), 0);
    EXPECT_EQ(subgroup.size, 64u);
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_TYPE, &word), 0);
    EXPECT_EQ(word, uint32_t(KRX_ADAPTER_INTEGRATED));
    KRXAdapterDriver driver{};
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_DRIVER, &driver), 0);
    EXPECT_EQ(driver.driverID, uint32_t(VK_DRIVER_ID_MESA_RADV));
    EXPECT_STREQ(driver.name, "fake driver");
    KRXAdapterIndirect indirect{};
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_INDIRECT, &indirect), 0);
    EXPECT_EQ(indirect.one, 1u);
    EXPECT_EQ(indirect.drawIndirectCount, 1u);
    EXPECT_EQ(indirect.alsoOne, 1u);
    uint8_t uuid[VK_UUID_SIZE] = {};
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_UUID, uuid), 0);
    // The scripted bytes run from 1 to 16, so the first and the last one together show that the
    // whole identifier was copied in order.
    EXPECT_EQ(uuid[0], 1);
    EXPECT_EQ(uuid[15], 16);
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_WIDE_LINES, &word), 0);
    EXPECT_EQ(word, 0u); // line width range 1..1
}

// The driver offers the extension and even reports a depth of 31, but its feature bit is false, so
// the answer must be 0. Starting from 99 shows that this zero is written and not left over.
TEST_F(VulkanBackendTest, RayTracingAnswersNeedTheFeatureNotOnlyTheExtension)
{
    KrxFakeVulkanConfig config = krxFakeMachine(1);
    config.devices[0].extensionCount = 2;
    config.devices[0].extensions[1] = "VK_KHR_ray_tracing_pipeline";
    config.devices[0].rayTracingPipeline = VK_FALSE;
    config.devices[0].maxRayRecursionDepth = 31;
    configure(config);
    ASSERT_EQ(enumerate(), 1u);
    uint32_t depth = 99;
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_MAX_RAY_RECURSION, &depth), 0);
    EXPECT_EQ(depth, 0u);
}

// Without any device extension the back end does not query the newer feature structures. The calls
// still succeed and answer with zeros, so a caller cannot tell from the result code that the data
// is absent.
TEST_F(VulkanBackendTest, AdapterWithoutSwapchainReportsZerosForTheNewerStructures)
{
    KrxFakeVulkanConfig config = krxFakeMachine(1);
    config.devices[0].extensionCount = 0;
    // The count feature and the 0xEE identifier are set on purpose: if the back end did query the
    // structures, these values would show up in the answers below.
    config.devices[0].drawIndirectCount = VK_TRUE;
    for (uint8_t i = 0; i < VK_UUID_SIZE; ++i)
        config.devices[0].deviceUUID[i] = 0xEE;
    configure(config);
    ASSERT_EQ(enumerate(), 1u);
    EXPECT_EQ(record().vulkan12FeaturesQueried, 0u);

    const uint32_t kinds[] = {KRX_ADAPTER_INFO_SUBGROUP, KRX_ADAPTER_INFO_DRIVER, KRX_ADAPTER_INFO_LUID,
                              KRX_ADAPTER_INFO_UUID, KRX_ADAPTER_INFO_VULKAN12_FEATURES,
                              KRX_ADAPTER_INFO_VULKAN13_FEATURES};
    for (uint32_t kind : kinds) {
        SCOPED_TRACE(kind);
        // The buffer is shared by kinds of different sizes, so only bytes 0 and 7 are checked.
        // Both must be overwritten, which means each of these answers covers at least the first
        // eight bytes.
        uint8_t buffer[600];
        std::memset(buffer, 0xAB, sizeof(buffer));
        ASSERT_EQ(backend->getAdapterInfo(0, kind, buffer), 0);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(buffer[7], 0);
    }
    KRXAdapterIndirect indirect{};
    EXPECT_EQ(backend->getAdapterInfo(0, KRX_ADAPTER_INFO_INDIRECT, &indirect), 0);
    EXPECT_EQ(indirect.drawIndirectCount, 0u);
}

TEST_F(VulkanBackendTest, InstanceEnablesOnlyTheWantedExtensionsInTheLoadersOrder)
{
    KrxFakeVulkanConfig config = krxFakeMachine(1);
    // Four of the six names are wanted; VK_KHR_display and VK_KHR_win32_surface must be dropped.
    // The rest keep the order in which the loader listed them, so the xlib surface comes before
    // the general surface extension here.
    const char* offered[] = {"VK_KHR_display",         "VK_KHR_xlib_surface",           "VK_KHR_surface",
                             "VK_KHR_win32_surface",   "VK_KHR_portability_enumeration", "VK_EXT_debug_utils"};
    config.instanceExtensionCount = std::size(offered);
    std::copy(std::begin(offered), std::end(offered), config.instanceExtensions);
    configure(config);
    ASSERT_EQ(enumerate(), 1u);

    const KrxFakeVulkanRecord& r = record();
    // The names are copied into strings because comparing char pointers would compare addresses.
    std::vector<std::string> enabled(r.enabledExtensions, r.enabledExtensions + r.enabledExtensionCount);
    EXPECT_EQ(enabled, (std::vector<std::string>{"VK_KHR_xlib_surface", "VK_KHR_surface",
                                                 "VK_KHR_portability_enumeration", "VK_EXT_debug_utils"}));
    // Enabling the portability extension has to go together with this creation flag; without it
    // the loader leaves portability drivers out of the device list.
    EXPECT_EQ(r.instanceFlags, uint32_t(VK_INSTANCE_CREATE_ENUMERATE_PORTABILITY_BIT_KHR));
    EXPECT_STREQ(r.applicationName, "Vumo");
    EXPECT_EQ(r.applicationVersion, 0x400000u);
    // Vulkan packs a version as major << 22 | minor << 12 | patch, so 0x400000 + 0x3000 is version
    // 1.3.0, and the application version above is 1.0.0.
    EXPECT_EQ(r.apiVersion, 0x403000u);
    EXPECT_EQ(r.enabledLayerCount, 0u);
    EXPECT_EQ(r.validationFeaturesChained, 0u);
}

// The flag and the environment variable both ask for the layer, but only the flag chains the
// validation features. They are chained even when the layer is missing, as the third case shows,
// and that case also logs the warning.
TEST_F(VulkanBackendTest, ValidationLayerAndFeaturesFollowFlagAndEnvironment)
{
    const struct {
        const char* what;
        uint32_t flag;
        bool environment;
        bool layerPresent;
        uint32_t layers;
        uint32_t featuresChained;
        bool warned;
        // Every enumeration reads the layer manifests again: the layers are listed only for
        // validation, the instance extensions in one call.
        uint32_t layerEnumerations;
    } cases[] = {
        {"flag with the layer", 1, false, true, 1, 1, false, 2},
        {"environment alone chains no features", 0, true, true, 1, 0, false, 2},
        {"flag without the layer", 1, false, false, 0, 1, true, 1},
        {"neither", 0, false, true, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KrxFakeVulkanConfig config = krxFakeMachine(1);
        if (c.layerPresent) {
            // The validation layer stands second, so finding it in the enabled list shows that it
            // was picked by name and that the other layer was left out.
            config.layerCount = 2;
            config.layers[0] = "VK_LAYER_MESA_device_select";
            config.layers[1] = "VK_LAYER_KHRONOS_validation";
        }
        reload(config);
        if (c.environment)
            setenv("VUMO_ENABLE_VALIDATION_LAYERS", "", 1);
        // The flag must be set between loading and enumerating: the instance is created with it,
        // and a change is refused once adapters exist.
        backend->setValidationEnabled(c.flag);
        ASSERT_EQ(enumerate(), 1u);
        // The environment belongs to the whole process, so the variable is removed before the next
        // case, which must not see it.
        unsetenv("VUMO_ENABLE_VALIDATION_LAYERS");
        EXPECT_EQ(record().enabledLayerCount, c.layers);
        if (c.layers) {
            EXPECT_STREQ(record().enabledLayers[0], "VK_LAYER_KHRONOS_validation");
        }
        EXPECT_EQ(record().validationFeaturesChained, c.featuresChained);
        EXPECT_EQ(record().enumerateLayersCalls, c.layerEnumerations);
        EXPECT_EQ(record().enumerateInstanceExtensionsCalls, 1u);
        EXPECT_EQ(messages(KRX_LOG_WARNING),
                  c.warned ? std::vector<std::string>{"No validation layer available"} : std::vector<std::string>{});
    }
}

TEST_F(VulkanBackendTest, ValidationSwitchIsRefusedOnceAdaptersExist)
{
    ASSERT_EQ(enumerate(), 1u);
    // The value is compared with the stored one before the check for existing adapters, so a
    // repeated call is harmless at any time, while a real change is refused and leaves the stored
    // flag at 0.
    backend->setValidationEnabled(0); // the current value: nothing at all
    EXPECT_TRUE(messages(KRX_LOG_WARNING).empty());
    backend->setValidationEnabled(1);
    EXPECT_EQ(messages(KRX_LOG_WARNING),
              std::vector<std::string>{"This function must be called before enumerating or creating devices"});
    EXPECT_EQ(backendState().validationRequested, 0u);
}

TEST_F(VulkanBackendTest, MessengerLogsDriverMessagesAndGoesBeforeTheInstance)
{
    ASSERT_EQ(enumerate(), 1u);
    EXPECT_EQ(record().messengersCreated, 1u);
    // 0x1100 is the warning bit 0x100 plus the error bit 0x1000, so verbose and info messages are
    // not subscribed. The types 7 are general 1, validation 2 and performance 4.
    EXPECT_EQ(record().messengerSeverities, 0x1100u);
    EXPECT_EQ(record().messengerTypes, 7u);

    ASSERT_TRUE(fake.emit(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, "VUID-x", 5, "bad thing"));
    // A driver warning is logged at info level and not as a warning; only driver errors go to the
    // error level. The code is printed as a signed number, hence -2.
    ASSERT_TRUE(fake.emit(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, "Perf", -2, "slow thing"));
    EXPECT_EQ(messages(KRX_LOG_ERROR), std::vector<std::string>{"[VUID-x] Code 5 : bad thing"});
    EXPECT_EQ(messages(KRX_LOG_INFO), std::vector<std::string>{"[Perf] Code -2 : slow thing"});

    unload();
    EXPECT_EQ(record().messengersDestroyed, 1u);
    EXPECT_EQ(record().destroyInstanceCalls, 1u);
    // The messenger is a child object of the instance, and Vulkan requires child objects to be
    // destroyed before their instance.
    EXPECT_EQ(record().messengerDestroyedBeforeInstance, 1u);
}

TEST_F(VulkanBackendTest, InstanceConfigIsTakenOnlyBeforeTheInstance)
{
    IKRXVulkanBackendUtils* utils = nullptr;
    krxRequest(manager, "IKRXVulkanBackendUtils", sizeof(IKRXVulkanBackendUtils), &utils);
    // The first word holds the severities and the second the types. Both differ from the defaults
    // 0x1100 and 7 seen in the messenger test, so the record shows that the caller's masks
    // replaced them.
    const uint32_t masks[2] = {VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
                               VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT};
    const VkValidationFeatureEnableEXT enabled[2] = {VK_VALIDATION_FEATURE_ENABLE_GPU_ASSISTED_EXT,
                                                     VK_VALIDATION_FEATURE_ENABLE_BEST_PRACTICES_EXT};
    const KRXVulkanValidationFeatureLists lists = {2, enabled, 0, nullptr};
    KRXVulkanInstanceConfig config = {{7, 8}, masks, &lists};
    utils->setInstanceConfig(&config);
    // The feature lists reach the driver only through the chained validation structure, which the
    // flag switches on.
    backend->setValidationEnabled(1);
    ASSERT_EQ(enumerate(), 1u);
    EXPECT_EQ(record().messengerSeverities, masks[0]);
    EXPECT_EQ(record().messengerTypes, masks[1]);
    EXPECT_EQ(record().validationEnabledCount, 2u);

    const uint32_t otherMasks[2] = {1, 1};
    KRXVulkanInstanceConfig late = {{0, 0}, otherMasks, nullptr};
    // The instance exists by now, so the whole configuration is refused: the masks and the
    // reserved words, 7 in the first, stay those of the first call.
    utils->setInstanceConfig(&late);
    EXPECT_EQ(messages(KRX_LOG_ERROR),
              std::vector<std::string>{
                  "This function should be called before any call to IKRXRenderBackend function calls"});
    EXPECT_EQ(backendState().messengerMasks[0], masks[0]);
    EXPECT_EQ(backendState().configReserved[0], 7u);
}

TEST_F(VulkanBackendTest, ModulePublishesItsInterfacesAndWithdrawsThem)
{
    EXPECT_TRUE(manager->hasInterface("IKRXRenderBackend"));
    EXPECT_TRUE(manager->hasInterface("IKRXVulkanAPI"));
    EXPECT_TRUE(manager->hasInterface("IKRXVulkanBackendUtils"));
    EXPECT_TRUE(manager->hasInterface("IKRXMoltenVKUtils"));
    void* listeners[4] = {};
    // getListeners fills at most the given number of slots and returns how many it found. With 0
    // and a null array, as after the unload below, it serves as a plain count.
    ASSERT_EQ(manager->getListeners("IKRXRenderBackend", 4, listeners), 1u);
    EXPECT_STREQ(static_cast<IKRXRenderBackend*>(listeners[0])->getName(), "Vulkan");
    EXPECT_STREQ(backend->getName(), "Vulkan");

    IKRXMoltenVKUtils* molten = nullptr;
    krxRequest(manager, "IKRXMoltenVKUtils", sizeof(IKRXMoltenVKUtils), &molten);
    // Starting from all ones shows that the call writes a zero handle and does not just return.
    uint64_t handle = ~0ull;
    molten->getNativeHandle(&handle, &handle);
    EXPECT_EQ(handle, 0u);

    unload();
    EXPECT_FALSE(manager->hasInterface("IKRXRenderBackend"));
    EXPECT_FALSE(manager->hasInterface("IKRXVulkanAPI"));
    EXPECT_FALSE(manager->hasInterface("IKRXVulkanBackendUtils"));
    EXPECT_FALSE(manager->hasInterface("IKRXMoltenVKUtils"));
    EXPECT_EQ(manager->getListeners("IKRXRenderBackend", 0, nullptr), 0u);
}

const char* otherBackendName()
{
    return "WebGPU";
}

// Registering is first come, first served: a back end loaded later does not replace the interface,
// but it still adds itself as a listener. Users can therefore reach every back end through the
// listeners and the first one through the interface.
TEST_F(VulkanBackendTest, AnEarlierBackendKeepsTheRegistration)
{
    unload();
    // Only the name function is filled in; the other entries are null, so nothing but getName()
    // may be called on this back end.
    const IKRXRenderBackend other = {otherBackendName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    manager->registerInterface("IKRXRenderBackend", sizeof(IKRXRenderBackend), &other);
    load();

    EXPECT_STREQ(backend->getName(), "WebGPU");
    void* listeners[4] = {};
    ASSERT_EQ(manager->getListeners("IKRXRenderBackend", 4, listeners), 1u);
    EXPECT_STREQ(static_cast<IKRXRenderBackend*>(listeners[0])->getName(), "Vulkan");

    // Unloading must withdraw only what the module itself added. Its listener entry goes, while
    // the interface registered by the other back end stays.
    unload();
    EXPECT_TRUE(manager->hasInterface("IKRXRenderBackend"));
    EXPECT_STREQ(backend->getName(), "WebGPU");
    EXPECT_EQ(manager->getListeners("IKRXRenderBackend", 0, nullptr), 0u);
    // The test registered this interface, so the test has to take it out again; unloading the
    // Vulkan module left it in place.
    manager->unregisterInterface("IKRXRenderBackend", sizeof(IKRXRenderBackend));
}


// The native objects behind buffer and texture handles come from the device's own layer.
TEST_F(VulkanBackendTest, NativeHandlesComeFromTheDevicesLayer)
{
    // The second argument 0 loads the module and 1, at the end of the test, unloads it. The table
    // must exist before the layer and the handles that follow.
    krxLayeredResourceTableModuleEntry(manager, 0);
    IKRXLayeredResourceTable* table = nullptr;
    krxRequest(manager, "IKRXLayeredResourceTable", sizeof(IKRXLayeredResourceTable), &table);
    const KRXLayerParam params[] = {{KRX_LAYERED_BUFFER, 16}, {KRX_LAYERED_TEXTURE, 16}};
    table->registerLayer(2, 2, params);
    // The mask selects the layers that hold data for the handle; bit 2 matches the layer
    // registered above, so getLayerData works for layer 2.
    const uint32_t buffer = table->allocateHandle(KRX_LAYERED_BUFFER, 1u << 2);
    const uint32_t texture = table->allocateHandle(KRX_LAYERED_TEXTURE, 1u << 2);
    *static_cast<uint64_t*>(table->getLayerData(buffer, KRX_LAYERED_BUFFER, 2)) = 0xB0F;
    *static_cast<uint64_t*>(table->getLayerData(texture, KRX_LAYERED_TEXTURE, 2)) = 0x1A6E;

    auto record = std::make_unique<KRXVulkanDevice>();
    // The utility functions receive just the inner object. Its userData leads back to the record
    // that holds the renderer slot, and that slot names the layer to read, so both have to be set
    // before the first call.
    record->object.userData = record.get();
    record->rendererSlot = 2;
    auto* device = &record->object;
    IKRXVulkanBackendUtils* utils = nullptr;
    krxRequest(manager, "IKRXVulkanBackendUtils", sizeof(IKRXVulkanBackendUtils), &utils);

    // The buffer query fills two words and the image query one. The all-ones start shows that the
    // second word is written as well and not left as it was.
    uint64_t native[2] = {~0ull, ~0ull};
    utils->getVkBuffer(device, buffer, native);
    EXPECT_EQ(native[0], 0xB0Fu);
    EXPECT_EQ(native[1], 0u);
    VkImage image = VK_NULL_HANDLE;
    utils->getVkImage(device, texture, &image);
    EXPECT_EQ(reinterpret_cast<uint64_t>(image), 0x1A6Eu);
    EXPECT_TRUE(sink.messages.empty());

    // A handle of the other kind, and a device on another layer: zero and one message each.
    native[0] = native[1] = ~0ull;
    utils->getVkBuffer(device, texture, native);
    EXPECT_EQ(native[0], 0u);
    EXPECT_EQ(native[1], 0u);
    // No layer was registered for slot 3, so the texture handle that worked a moment ago is
    // invalid for this device. The same handle thus depends on the device it is used with.
    record->rendererSlot = 3;
    image = reinterpret_cast<VkImage>(uintptr_t(1));
    utils->getVkImage(device, texture, &image);
    EXPECT_EQ(image, VK_NULL_HANDLE);
    EXPECT_EQ(messages(KRX_LOG_ERROR), (std::vector<std::string>{"Access to an invalid Buffer handle",
                                                                 "Access to an invalid Texture handle"}));

    // Teardown reverses the setup: first the handles, then their layer, then the module that owns
    // the table.
    table->releaseHandle(buffer);
    table->releaseHandle(texture);
    table->unregisterLayer(2);
    krxLayeredResourceTableModuleEntry(manager, 1);
}

} // namespace

namespace {

// A GPU with three queue families and sparse residency: the adapter's classes, capability words
// and the colour tile of sparse images, read from at most four entries.
TEST_F(VulkanBackendTest, SparseAdaptersReportTheirColourTileAndThreeQueueClasses)
{
    KrxFakeVulkanConfig config = krxFakeMachine(1);
    KrxFakePhysicalDevice& gpu = config.devices[0];
    gpu.familyCount = 3;
    // The sparse bit does not influence the class: family 0 is still graphics, family 1 compute
    // and family 2 transfer, which gives the counts 1, 2 and 2.
    gpu.families[0] = {VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT | VK_QUEUE_SPARSE_BINDING_BIT, 1, 0, {}};
    gpu.families[1] = {VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT | VK_QUEUE_SPARSE_BINDING_BIT, 2, 0, {}};
    gpu.families[2] = {VK_QUEUE_TRANSFER_BIT | VK_QUEUE_SPARSE_BINDING_BIT, 2, 0, {}};
    gpu.extensionCount = 2;
    gpu.extensions[1] = "VK_KHR_acceleration_structure";
    gpu.features.sparseBinding = VK_TRUE;
    gpu.features.sparseResidencyImage2D = VK_TRUE;
    gpu.features.sparseResidencyImage3D = VK_TRUE;
    const VkImageAspectFlags colour = VK_IMAGE_ASPECT_COLOR_BIT, depth = VK_IMAGE_ASPECT_DEPTH_BIT;
    gpu.sparsePropertyCount = 5;
    gpu.sparseProperties[0] = {colour, {64, 64, 1}, 0};
    gpu.sparseProperties[1] = {depth, {32, 32, 1}, 0};
    // This is the expected winner. Entries 0 and 2 both carry the colour bit and the later one is
    // taken, so the width is 128 and not 64. The extra metadata bit shows that the aspect is
    // tested as a bit and not for equality.
    gpu.sparseProperties[2] = {colour | VK_IMAGE_ASPECT_METADATA_BIT, {128, 128, 1}, 0};
    gpu.sparseProperties[3] = {depth, {16, 16, 1}, 0};
    gpu.sparseProperties[4] = {colour, {256, 256, 1}, 0}; // past the four read
    configure(config);
    ASSERT_EQ(enumerate(), 1u);
    const KRXVulkanAdapter& adapter = Zelk::KRX::Vulkan::backendState().adapters[0];
    EXPECT_EQ(adapter.queueCounts[0], 1u);
    EXPECT_EQ(adapter.queueCounts[1], 2u);
    EXPECT_EQ(adapter.queueCounts[2], 2u);
    EXPECT_EQ(adapter.supported.flags[KRX_VK_EXT_ACCELERATION_STRUCTURE], 1u);
    KRXDeviceCapabilities capabilities{};
    ASSERT_EQ(backend->getAdapterInfo(0, 0, &capabilities), 0);
    EXPECT_EQ(capabilities.sparseResidency2D, 1u);
    EXPECT_EQ(capabilities.sparseResidency3D, 1u);

    // The start values differ from every expected result, so a tile the query failed to fill would
    // be noticed.
    KRXTileExtent tile{1, 2, 3};
    ASSERT_TRUE(Zelk::KRX::Vulkan::queryColorTileExtent(adapter, VK_IMAGE_TYPE_3D, VK_FORMAT_R8G8B8A8_UNORM,
                                                        VK_SAMPLE_COUNT_4_BIT, &tile));
    EXPECT_EQ(tile.width, 128u);
    EXPECT_EQ(tile.depth, 1u);
    // One call asks for the number of entries and the second reads them, at most four. Reading the
    // fifth would have given a width of 256.
    EXPECT_EQ(record().sparseQueries, 2u);
    EXPECT_EQ(record().sparseFormat, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(record().sparseType, VK_IMAGE_TYPE_3D);
    EXPECT_EQ(record().sparseSamples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(record().sparseUsage, VkImageUsageFlags(VK_IMAGE_USAGE_SAMPLED_BIT));
    EXPECT_EQ(record().sparseTiling, VK_IMAGE_TILING_OPTIMAL);

    // Without a colour entry the extent stays as it was.
    config.devices[0].sparsePropertyCount = 2;
    config.devices[0].sparseProperties[0] = {depth, {8, 8, 1}, 0};
    // The adapter is not enumerated again. The query asks the driver on each call, so the changed
    // script takes effect for the same adapter at once.
    configure(config);
    tile = {1, 2, 3};
    EXPECT_FALSE(Zelk::KRX::Vulkan::queryColorTileExtent(adapter, VK_IMAGE_TYPE_2D, VK_FORMAT_D32_SFLOAT,
                                                         VK_SAMPLE_COUNT_1_BIT, &tile));
    EXPECT_EQ(tile.width, 1u);
    EXPECT_EQ(tile.depth, 3u);
}

} // namespace
