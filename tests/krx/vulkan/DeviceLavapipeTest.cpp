// Vulkan devices on Mesa's software device: creation and destruction, queues, sub-interfaces,
// the pipeline cache file, adoption of host objects, submissions through the renderer, memory
// figures and upload buffers.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "krx/renderer/Device.h"
#include "krx/services/Hasher.h"
#include "krx/formats/PixelFormat.h"
#include "krx/renderer/CommandList.h"
#include "krx/renderer/Readback.h"
#include "krx/renderer/Renderer.h"
#include "krx/resources/ResourceContext.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/submissions/DeviceUploadAllocator.h"
#include "krx/vulkan/pipelines/PipelineCache.h"
#include "tests/krx/vulkan/LavapipeFixture.h"

namespace {

using namespace Zelk::KRX::Vulkan;
namespace fs = std::filesystem;

// Devices made through create() are listed here, so a test that stops at a failed assertion still
// has them destroyed in TearDown. The base fixture supplies the manager, the back end, the adapter
// records and the sink that the log checks read. Pipeline cache files go to a folder of this
// process, which outlives the devices because their destruction may write into it.
class DeviceLavapipeTest : public LavapipeTest {
protected:
    void SetUp() override
    {
        LavapipeTest::SetUp();
        krxRendererModuleEntry(manager, 0);
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &renderer);
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
        // The process id keeps test processes that run at the same time out of each other's cache
        // files.
        folder = fs::temp_directory_path() / ("krx-device-test-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // The cache configuration carries a bare pointer to these characters, so the text is held
        // in a member and not in a temporary.
        folderText = folder.string();
    }
    void TearDown() override
    {
        // Devices go first, while the renderer module, the cache configuration and the folder
        // still exist: destroying a device can write its cache file.
        for (KRXDevice* device : devices)
            backend->destroyDevices(1, &device);
        krxRendererModuleEntry(manager, 1);
        // Tests that never call configureCache have nothing registered under this name.
        if (configured)
            manager->unregisterInterface("KRXPipelineCacheConfig", sizeof(KRXPipelineCacheConfig));
        LavapipeTest::TearDown();
        fs::remove_all(folder);
    }

    // Call this before create(). With writeBack at 1 the device writes its cache file when it is
    // destroyed; with 0 it leaves the folder as it is. A null name turns the file off whatever
    // writeBack says.
    void configureCache(const char* name, uint32_t writeBack)
    {
        const KRXPipelineCacheConfig config{0, name, folderText.c_str(), writeBack};
        manager->registerInterface("KRXPipelineCacheConfig", sizeof(config), &config);
        configured = true;
    }
    // The defaults ask for one graphics queue and no initial cache data. A failed creation returns
    // null and is not listed, so TearDown meets no null entry from here.
    KRXDevice* create(uint32_t graphics = 1, uint32_t compute = 0, uint32_t transfer = 0, uint64_t cacheSize = 0,
                      const void* cacheData = nullptr)
    {
        KRXDeviceDesc desc{};
        desc.adapterIndex = 0;
        desc.graphicsQueueCount = graphics;
        desc.computeQueueCount = compute;
        desc.transferQueueCount = transfer;
        desc.initialPipelineCacheSize = cacheSize;
        desc.initialPipelineCacheData = cacheData;
        KRXDevice* device = backend->createDevice(&desc);
        if (device)
            devices.push_back(device);
        return device;
    }
    void destroy(KRXDevice* device)
    {
        // The entry is dropped before the device goes, otherwise TearDown would destroy the same
        // device a second time.
        std::erase(devices, device);
        backend->destroyDevices(1, &device);
    }
    static KRXDevice& slots(KRXDevice* device) { return *device; }

    // The expected path is rebuilt from the configured name and the 64-bit hash of the adapter's
    // name, printed in decimal. This has to match the naming used by the device code, or the file
    // tests would look at a path that is never written.
    fs::path cacheFile(const char* name) const
    {
        char file[256];
        std::snprintf(file, sizeof(file), "vumo_pipelines_vk_%s_%" PRIu64 ".cache", name,
                      hasher->hashString64(adapters[0].name));
        return folder / file;
    }
    // A file that cannot be opened yields an empty vector, not an error, because the iterator is
    // then at its end from the start.
    std::vector<char> read(const fs::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void write(const fs::path& path, const std::vector<char>& bytes) const
    {
        // Opening replaces earlier contents, and the temporary stream closes at the end of the
        // statement, so the bytes are in the file before the next device is created.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    // Counts the log messages of the Vulkan category whose level and whole text match; each
    // comparison adds 0 or 1. Since the text must be equal to the last character, rewording a
    // message in the device code turns a count of 1 into 0.
    int count(uint32_t level, const std::string& text) const
    {
        int n = 0;
        for (const auto& message : sink.messages)
            n += message.category == "Vulkan" && message.level == level && message.text == text;
        return n;
    }
    int cacheMessages() const
    {
        // The two complaints differ in level: a missing file is logged at 3, refused data at 2. A
        // sum of 0 means neither occurred.
        return count(3, "No valid pipeline cache file found") + count(2, "Provided pipeline cache data is invalid");
    }

    IKRXRenderer* renderer = nullptr;
    IKRXHasher* hasher = nullptr;
    std::vector<KRXDevice*> devices;
    fs::path folder;
    std::string folderText;
    bool configured = false;
};

TEST_F(DeviceLavapipeTest, DeviceHasTheQueuesItAskedForWithinTheFamilies)
{
    KRX_REQUIRE_LAVAPIPE();
    KRXDevice* device = create(4, 0, 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(count(3, "Vulkan device created on adapter 0"), 1);
    const KRXVulkanDevice& record = *vulkanDevice(device);
    // The request for four queues is cut to what the family offers: a family with one queue gives
    // min(4, 1) = 1.
    EXPECT_EQ(record.queueClasses[0].count, std::min(4u, record.adapter->queueCounts[0]));
    EXPECT_EQ(record.queueClasses[1].count, 0u);
    EXPECT_EQ(record.familyCount, 1u);
    EXPECT_NE(record.queueClasses[0].queues[0].queue, VK_NULL_HANDLE);
    EXPECT_NE(record.queueClasses[0].queues[0].timeline, VK_NULL_HANDLE);
    EXPECT_NE(record.defaultSampler, VK_NULL_HANDLE);
    EXPECT_EQ(record.defaultDescriptorPoolHandle, 1u);
    // Creating a device does not place it at a renderer slot; that takes registerDevice.
    EXPECT_EQ(record.rendererSlot, KRX_VK_NO_RENDERER_SLOT);
    EXPECT_EQ(slots(device).getAdapterIndex(record.object.userData), 0u);
    const auto* own = static_cast<const IKRXRenderBackend*>(slots(device).getBackend(record.object.userData));
    ASSERT_NE(own, nullptr);
    // The table is compared by its bytes and not by its address, so the device may hand out a
    // copy.
    EXPECT_EQ(std::memcmp(own, backend, sizeof(IKRXRenderBackend)), 0);

    KRXVulkanDeviceInfo info{};
    getVulkanDeviceInfo(device, &info);
    // This is Vulkan 1.3.0 in packed form: major 1 shifted left by 22 is 0x400000, and minor 3
    // shifted left by 12 is 0x3000.
    EXPECT_EQ(info.apiVersion, 0x403000u);
    EXPECT_EQ(info.device, record.device);
    EXPECT_EQ(info.graphicsQueue, record.queueClasses[0].queues[0].queue);
    // Without a compute queue in the request the handle is null; the graphics queue is not given
    // in its place.
    EXPECT_EQ(info.computeQueue, VK_NULL_HANDLE);
    EXPECT_EQ(info.pipelineCache, record.pipelineCache);
}

TEST_F(DeviceLavapipeTest, CreationFailuresLeaveTheirSlotNull)
{
    KRX_REQUIRE_LAVAPIPE();
    KRXDeviceDesc descs[3]{};
    descs[0].graphicsQueueCount = 1;
    // The failing entry sits between two good ones, which shows that a failure neither stops the
    // batch nor undoes the device made before it.
    descs[1].adapterIndex = 5;
    descs[2].graphicsQueueCount = 1;
    KRXDevice* out[3] = {};
    backend->createDevices(3, descs, out);
    EXPECT_NE(out[0], nullptr);
    EXPECT_EQ(out[1], nullptr);
    EXPECT_NE(out[2], nullptr);
    EXPECT_EQ(count(1, "Device creation failed for adapter index 5, adapter count is 1"), 1);
    // These devices bypass create() and are not in the fixture's list, so the test destroys them
    // itself. The array still holds its null middle entry, which the call has to skip.
    backend->destroyDevices(3, out);
}

TEST_F(DeviceLavapipeTest, QueryInterfaceAnswersTheDeviceTablesAndNullElsewhere)
{
    KRX_REQUIRE_LAVAPIPE();
    KRXDevice* device = create();
    ASSERT_NE(device, nullptr);
    void* record = device->userData;
    for (uint64_t id : {uint64_t(0), uint64_t(1)})
        EXPECT_EQ(device->queryInterface(record, id), nullptr) << std::hex << id;
    // The memory-pressure tables name the device and stay in place across queries.
    auto* eviction = static_cast<IKRXTextureEviction*>(device->queryInterface(record, KRX_TEXTURE_EVICTION_ID));
    ASSERT_NE(eviction, nullptr);
    EXPECT_EQ(eviction->device, record);
    EXPECT_EQ(device->queryInterface(record, KRX_TEXTURE_EVICTION_ID), eviction);
    auto* defragmentation = static_cast<IKRXDefragmentation*>(device->queryInterface(record, KRX_DEFRAGMENTATION_ID));
    ASSERT_NE(defragmentation, nullptr);
    EXPECT_EQ(defragmentation->device, record);
    EXPECT_NE(defragmentation->requestSparseDefragmentation, nullptr);
    // A sparse pool without blocks: the same record, with none.
    auto* usage = static_cast<KRXSparsePoolUsage*>(device->queryInterface(record, KRX_SPARSE_POOL_USAGE_ID));
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->count, 0u);
    EXPECT_EQ(device->queryInterface(record, KRX_SPARSE_POOL_USAGE_ID), usage);

    auto* rendererTable = static_cast<KRXDeviceRenderer*>(device->queryInterface(record, KRX_DEVICE_RENDERER_ID));
    ASSERT_NE(rendererTable, nullptr);
    EXPECT_EQ(rendererTable->userData, record);
    // The members have different function types, so they are cast to void pointers to be tested in
    // one loop. The member named unused4 must be filled as well.
    for (void* slot : {reinterpret_cast<void*>(rendererTable->attach), reinterpret_cast<void*>(rendererTable->execute),
                       rendererTable->unused4, reinterpret_cast<void*>(rendererTable->getUploadAllocator)})
        EXPECT_NE(slot, nullptr);

    auto* query = static_cast<IKRXDeviceExtensionQuery*>(device->queryInterface(record, KRX_DEVICE_EXTENSION_QUERY_ID));
    ASSERT_NE(query, nullptr);
    const KRXVulkanAdapter& adapter = *vulkanDevice(device)->adapter;
    EXPECT_EQ(query->isExtensionEnabled(query->device, "VK_KHR_swapchain"), adapter.supported.flags[KRX_VK_EXT_SWAPCHAIN]);
    // VK_KHR_surface is an instance extension, so a device never has it enabled.
    EXPECT_EQ(query->isExtensionEnabled(query->device, "VK_KHR_surface"), 0u);

    // The device's capabilities are the adapter's, as the back end reports them.
    auto* capabilities = static_cast<KRXDeviceCapabilities*>(device->queryInterface(record, KRX_DEVICE_CAPABILITIES_ID));
    ASSERT_NE(capabilities, nullptr);
    // The record starts zeroed because the comparison below covers its whole size, including bytes
    // that the back end may leave unwritten.
    KRXDeviceCapabilities reported{};
    ASSERT_EQ(backend->getAdapterInfo(0, 0, &reported), 0);
    EXPECT_EQ(std::memcmp(capabilities, &reported, sizeof(reported)), 0);

    // Every slot of the device object is filled; a swap chain needs a window description.
    KRXDevice& object = slots(device);
    // A null description gives a null swap chain and one logged error, and destroying that null is
    // accepted.
    EXPECT_EQ(object.createSwapchain(record, nullptr), nullptr);
    EXPECT_EQ(count(1, "A swap chain needs a window description"), 1);
    object.destroySwapchain(record, nullptr);
    KRXFormatFeatures features{};
    EXPECT_EQ(object.getFormatFeatures(record, KRX_FORMAT_R8G8B8A8_UNORM, &features), 0);
    EXPECT_TRUE(features.optimalTiling & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    KRXImageFormatLimits limits{};
    EXPECT_EQ(object.getImageFormatLimits(record, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0x1 | 0x4, &limits), 0);
    EXPECT_GE(limits.maxWidth, 4096u);
    EXPECT_TRUE(limits.sampleCounts & VK_SAMPLE_COUNT_1_BIT);
    // The mask keeps the five lowest bits, the Vulkan sample counts 1, 2, 4, 8 and 16. A reported
    // 32 or 64 would fail here.
    EXPECT_EQ(limits.sampleCounts & ~0x1Fu, 0u);
    // Lavapipe has no sparse images: the tile extent stays as it was.
    KRXTileExtent tile{5, 6, 7};
    object.getSparseTileSize(record, 1, KRX_FORMAT_R8G8B8A8_UNORM, 1, &tile);
    EXPECT_EQ(tile.width, 5u);
    EXPECT_EQ(tile.depth, 7u);
    // A semaphore handle that resolves nowhere is reported and nothing waits.
    object.waitSemaphore(record, 0x01000007, 1);
    EXPECT_EQ(count(1, "Access to an invalid Semaphore handle"), 1);
}

TEST_F(DeviceLavapipeTest, PipelineCacheFileIsWrittenValidatedAndReplaced)
{
    KRX_REQUIRE_LAVAPIPE();
    configureCache("krxtest", 1);
    const fs::path file = cacheFile("krxtest");
    // One round covers both ends of the file's life: creation looks for it and complains,
    // destruction writes it.
    destroy(create());
    EXPECT_EQ(count(3, "No valid pipeline cache file found"), 1);
    ASSERT_TRUE(fs::exists(file));
    std::vector<char> bytes = read(file);
    ASSERT_GE(bytes.size(), sizeof(KRXPipelineCacheHeader));
    KRXPipelineCacheHeader header;
    std::memcpy(&header, bytes.data(), sizeof(header));
    EXPECT_EQ(header.magic, KRX_PIPELINE_CACHE_MAGIC);
    EXPECT_EQ(header.vendorID, adapters[0].vendorID);
    EXPECT_EQ(header.deviceID, adapters[0].deviceID);
    EXPECT_EQ(header.driverVersion, adapters[0].driverVersion);
    // The file is the header followed directly by dataSize bytes of driver data: with 1000 bytes
    // of data it is 1032 bytes long. The hash covers the data alone, not the header.
    EXPECT_EQ(header.dataSize + sizeof(header), bytes.size());
    EXPECT_EQ(header.dataHash, hasher->hash64(bytes.data() + sizeof(header), header.dataSize));

    // Read back without a complaint.
    sink.messages.clear();
    destroy(create());
    EXPECT_EQ(cacheMessages(), 0);

    // 31 bytes are ignored silently, and the file is replaced at destruction.
    write(file, std::vector<char>(31, 'x'));
    sink.messages.clear();
    destroy(create());
    EXPECT_EQ(cacheMessages(), 0);
    // The comparison relies on the driver returning the same cache data for each device that goes
    // unused.
    EXPECT_EQ(read(file), bytes);

    // After a driver update the file is refused, then written anew for the current driver.
    ++header.driverVersion;
    std::memcpy(bytes.data(), &header, sizeof(header));
    write(file, bytes);
    sink.messages.clear();
    destroy(create());
    EXPECT_EQ(count(2, "Provided pipeline cache data is invalid"), 1);
    // The vector returned by read() lives until the end of this statement, long enough for the
    // copy.
    std::memcpy(&header, read(file).data(), sizeof(header));
    EXPECT_EQ(header.driverVersion, adapters[0].driverVersion);
}

// The driver's answer to the second read-out of the pipeline cache, for the test below.
VkResult krxSecondReadOut = VK_SUCCESS;
// The driver's own function, saved so that the replacement below can still call it.
PFN_vkGetPipelineCacheData krxRealGetPipelineCacheData = nullptr;

// Reading the cache takes two calls: one with null data for the size, one with a buffer for the
// bytes. The first gets the driver's real answer here, the second the result chosen by the test.
// The choice sits in a variable at namespace scope because a plain function pointer cannot carry
// state.
VkResult VKAPI_PTR krxFailingSecondReadOut(VkDevice device, VkPipelineCache cache, size_t* size, void* data)
{
    const VkResult result = krxRealGetPipelineCacheData(device, cache, size, data);
    return data ? krxSecondReadOut : result;
}

TEST_F(DeviceLavapipeTest, FailedCacheReadOutKeepsTheOldFile)
{
    KRX_REQUIRE_LAVAPIPE();
    configureCache("krxreadout", 1);
    const fs::path file = cacheFile("krxreadout");
    // The two answers differ in kind: VK_INCOMPLETE is a positive status code, the other a
    // negative error. Code that looked for negative results alone would take a cut-off cache for a
    // complete one.
    for (VkResult answer : {VK_INCOMPLETE, VK_ERROR_OUT_OF_HOST_MEMORY}) {
        SCOPED_TRACE(answer);
        const std::vector<char> old(64, 'o');
        write(file, old);
        KRXDevice* device = create();
        ASSERT_NE(device, nullptr);
        KRXVulkanDevice& record = *vulkanDevice(device);
        // The real pointer has to be saved before the table entry is replaced; in the other order
        // the replacement would call itself without end.
        krxRealGetPipelineCacheData = record.deviceTable.vkGetPipelineCacheData;
        krxSecondReadOut = answer;
        record.deviceTable.vkGetPipelineCacheData = krxFailingSecondReadOut;
        // Clearing here leaves the messages of the destruction alone in the sink. Without it the
        // second round would count the first round's error too and find 2.
        sink.messages.clear();
        destroy(device);
        EXPECT_EQ(read(file), old);
        EXPECT_EQ(count(1, "Failed to write pipeline cache"), 1);
    }
}

TEST_F(DeviceLavapipeTest, CallerDataWinsOverTheFileAndIsCheckedTheSameWay)
{
    KRX_REQUIRE_LAVAPIPE();
    configureCache("krxcaller", 0);
    const fs::path file = cacheFile("krxcaller");
    // An empty but valid blob: 32 bytes, N = 0, the hash of no bytes.
    KRXPipelineCacheHeader empty{KRX_PIPELINE_CACHE_MAGIC, adapters[0].vendorID, adapters[0].deviceID,
                                 adapters[0].driverVersion, 0, hasher->hash64(nullptr, 0)};
    // No file exists at this point, yet no missing file is reported: with caller data present the
    // file is not asked for.
    destroy(create(1, 0, 0, sizeof(empty), &empty));
    EXPECT_EQ(cacheMessages(), 0);
    // A flipped byte in the header's hash fails the check.
    empty.dataHash ^= 1;
    destroy(create(1, 0, 0, sizeof(empty), &empty));
    EXPECT_EQ(count(2, "Provided pipeline cache data is invalid"), 1);
    // Without the write flag the file is read but never written.
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(DeviceLavapipeTest, WithoutANameNothingIsReadOrWritten)
{
    KRX_REQUIRE_LAVAPIPE();
    // The write flag is set, so it is the missing name that keeps the folder empty.
    configureCache(nullptr, 1);
    destroy(create());
    EXPECT_EQ(cacheMessages(), 0);
    EXPECT_TRUE(fs::is_empty(folder));
}

// Stores the renderer slot of each event received, so the length of the vector is also the number
// of calls.
struct LostReports {
    std::vector<uint32_t> slots;
    // A static function, because the listener is a plain function pointer with a separate pointer
    // to the receiving object.
    static void receive(void* self, const KRXDeviceLostEvent* event)
    {
        static_cast<LostReports*>(self)->slots.push_back(event->rendererSlot);
    }
};

TEST_F(DeviceLavapipeTest, LostDeviceTellsItsListenersOnceAndKeepsItsCacheFile)
{
    KRX_REQUIRE_LAVAPIPE();
    configureCache("krxlost", 1);
    LostReports reports;
    const KRXDeviceLostListener listener{&reports, LostReports::receive};
    manager->addListener("IKRXDeviceLostInterface", sizeof(listener), &listener);
    KRXDevice* device = create();
    ASSERT_NE(device, nullptr);
    reportDeviceLost(device->userData);
    // The second report must not reach the listener: the vector below holds exactly one entry. Its
    // value is the marker for no slot, since the device was never registered.
    reportDeviceLost(device->userData);
    EXPECT_EQ(reports.slots, (std::vector<uint32_t>{KRX_VK_NO_RENDERER_SLOT}));
    // A lost device executes nothing: its queues stay untouched.
    vulkanDevice(device)->rendererInterface.execute(device->userData, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(vulkanDevice(device)->queueClasses[0].queues[0].timelineValue, 0u);
    destroy(device);
    // The write flag is on, so the file is absent because the device was lost.
    EXPECT_FALSE(fs::exists(cacheFile("krxlost")));
    // The listener and its vector are locals, so they are taken off the manager before they go out
    // of scope.
    manager->removeListener("IKRXDeviceLostInterface", sizeof(listener), &listener);
}

TEST_F(DeviceLavapipeTest, AdoptedDeviceLeavesTheHostObjectsAlive)
{
    KRX_REQUIRE_LAVAPIPE();
    KRXDevice* host = create();
    ASSERT_NE(host, nullptr);
    KRXVulkanDeviceDesc desc{};
    // The host's own handles serve as the description of the device to adopt.
    getVulkanDeviceInfo(host, &desc);

    KRXVulkanDeviceDesc old = desc;
    old.apiVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
    // The pointer starts out non-null so that the check can tell a refusal that writes null from
    // one that leaves the output alone.
    KRXDevice* refused = reinterpret_cast<KRXDevice*>(1);
    createDeviceFromVulkanHandles(&old, &refused);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(count(1, "Vulkan 1.1 is required"), 1);

    KRXVulkanDeviceDesc2 incomplete{};
    createDeviceFromVulkanDesc(&incomplete, &refused);
    EXPECT_EQ(count(1, "KRXVulkanDeviceDesc2 requires valid VkInstanceCreateInfo"), 1);

    KRXDevice* adopted = nullptr;
    createDeviceFromVulkanHandles(&desc, &adopted);
    ASSERT_NE(adopted, nullptr);
    const KRXVulkanDevice& record = *vulkanDevice(adopted);
    EXPECT_EQ(record.external, 1u);
    EXPECT_EQ(record.device, vulkanDevice(host)->device);
    EXPECT_EQ(record.pipelineCache, vulkanDevice(host)->pipelineCache);
    // The description names one graphics queue and a null compute queue, which gives one queue in
    // the first class and none in the second.
    EXPECT_EQ(record.queueClasses[0].count, 1u);
    EXPECT_EQ(record.queueClasses[1].count, 0u);
    EXPECT_EQ(slots(adopted).getAdapterIndex(adopted->userData), 0u);
    // The adopted device is not in the fixture's list and has to go before its host, which
    // TearDown destroys later. Its destruction must leave the shared device and pipeline cache in
    // place, which the end of this test relies on.
    backend->destroyDevices(1, &adopted);

    // Described by create infos that enable no extension, the device has no extension flag.
    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.apiVersion = VK_MAKE_API_VERSION(0, 1, 2, 0);
    VkInstanceCreateInfo instanceInfo{};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pApplicationInfo = &application;
    VkDeviceCreateInfo deviceInfo{};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    KRXVulkanDeviceDesc2 described{};
    described.getInstanceProcAddr = desc.getInstanceProcAddr;
    described.instanceCreateInfo = &instanceInfo;
    described.instance = desc.instance;
    described.deviceCreateInfo = &deviceInfo;
    described.device = desc.device;
    described.physicalDevice = desc.physicalDevice;
    // No pipeline cache is named in this description, so unlike the first adoption the device does
    // not share the host's.
    described.graphicsQueue = desc.graphicsQueue;
    createDeviceFromVulkanDesc(&described, &adopted);
    ASSERT_NE(adopted, nullptr);
    for (uint32_t flag : vulkanDevice(adopted)->extensions.flags)
        EXPECT_EQ(flag, 0u);
    EXPECT_NE(vulkanDevice(adopted)->pipelineCache, vulkanDevice(host)->pipelineCache);
    backend->destroyDevices(1, &adopted);

    // The host's device and cache still work.
    const KRXVulkanDevice& hostRecord = *vulkanDevice(host);
    // This runs after both adopted devices are gone. If either had destroyed the shared handles,
    // these calls would work on dead objects.
    EXPECT_EQ(hostRecord.deviceTable.vkDeviceWaitIdle(hostRecord.device), VK_SUCCESS);
    size_t size = 0;
    EXPECT_EQ(hostRecord.deviceTable.vkGetPipelineCacheData(hostRecord.device, hostRecord.pipelineCache, &size, nullptr),
              VK_SUCCESS);
}

TEST_F(DeviceLavapipeTest, EmptySubmissionsRunARealFrameAndComplete)
{
    KRX_REQUIRE_LAVAPIPE();
    KRXDevice* device = create();
    ASSERT_NE(device, nullptr);
    renderer->registerDevice(0, device);
    const KRXVulkanDevice& record = *vulkanDevice(device);
    EXPECT_EQ(record.rendererSlot, 0u);
    // Neither contexts nor command lists are passed, yet each submission moves the queue's
    // timeline on by one: 1, 2, 3. Waiting before reading makes the value belong to the submission
    // just made.
    for (uint64_t expected = 1; expected <= 3; ++expected) {
        const KRXSubmissionTicket ticket = renderer->submit(0, nullptr, 0, nullptr);
        renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
        EXPECT_EQ(renderer->getSubmissionState(ticket), KRX_SUBMISSION_COMPLETE);
        EXPECT_EQ(record.queueClasses[0].queues[0].timelineValue, expected);
    }
    EXPECT_EQ(record.frameCounter, 3u);
    renderer->unregisterDevice(0);
    // Unregistering takes the device off its slot but does not destroy it, so the record can still
    // be read here.
    EXPECT_EQ(record.rendererSlot, KRX_VK_NO_RENDERER_SLOT);
}

TEST_F(DeviceLavapipeTest, RayTracingObjectsAndRefitsDoNothingWithoutTheirExtensions)
{
    KRX_REQUIRE_LAVAPIPE();
    KRXDevice* device = create();
    ASSERT_NE(device, nullptr);
    // The whole test rests on this extension being absent. On a device that has it, the invalid
    // handles below would be put to use.
    ASSERT_EQ(vulkanDevice(device)->extensions.flags[KRX_VK_EXT_ACCELERATION_STRUCTURE], 0u);
    renderer->registerDevice(0, device);
    KRXResourceContext* context = nullptr;
    renderer->acquireResourceContexts(1, &context);
    ASSERT_NE(context, nullptr);
    auto* state = static_cast<KRXResourceContextState*>(context->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    // Operations are fetched by their index in the context's table and cast to their function
    // type. Index and type have to agree with the table, because the compiler cannot check the
    // cast.
    const auto createAccelerationStructure =
        reinterpret_cast<KRXResourceContextOps::CreateAccelerationStructure>(context->operations[23]);
    const auto destroyAccelerationStructure = reinterpret_cast<KRXResourceContextOps::Destroy>(context->operations[24]);
    const auto createShaderBindingTable =
        reinterpret_cast<KRXResourceContextOps::CreateShaderBindingTable>(context->operations[41]);
    const auto build = reinterpret_cast<KRXResourceContextOps::BuildAccelerationStructure>(context->operations[34]);
    const auto buildInstances = reinterpret_cast<KRXResourceContextOps::BuildInstances>(context->operations[35]);
    KRXAccelerationStructureDesc desc{};
    uint32_t structures[2] = {};
    createAccelerationStructure(state, &desc, &structures[0]);
    createAccelerationStructure(state, &desc, &structures[1]);
    // One structure is destroyed before the submission and the other is left alone, so both paths
    // run on a device without the extension.
    destroyAccelerationStructure(state, structures[0]);
    // A ray-tracing pipeline is described (its layout and modules are made) but not built, and a
    // shader binding table over it is not looked at.
    const KRXShaderBlobHeader header{KRX_SHADER_BLOB_MAGIC, 1, 0, 4};
    // The blob is the header, 4 bytes of code and 5 bytes for the entry name. The copy below fills
    // 8 bytes after the header; the ninth stays zero from the initialiser and ends the name.
    uint8_t blob[sizeof header + 4 + 5] = {};
    std::memcpy(blob, &header, sizeof header);
    std::memcpy(blob + sizeof header, "\x03\x02\x23\x07main", 8);
    const KRXPipelineStage stage{0x100, 0, sizeof blob, blob, 0, 0, {}};
    const KRXPipelineDesc pipelineDesc{3, 1, &stage, 0, nullptr, 0, nullptr, 0, nullptr, nullptr};
    uint32_t pipeline = 0;
    reinterpret_cast<KRXResourceContextOps::CreatePipelineWithChain>(context->operations[45])(state, &pipelineDesc,
                                                                                             &pipeline);
    const KRXShaderRecordDesc rayGen{0, nullptr};
    KRXShaderBindingTableDesc table{};
    table.pipeline = pipeline;
    table.rayGenCount = 1;
    table.rayGenRecords = &rayGen;
    uint32_t sbt = 0;
    createShaderBindingTable(state, &table, &sbt);
    // Even refits naming handles that are not valid are left alone.
    build(state, 0x7777);
    uint8_t instance[64] = {};
    const KRXInstanceBuildRequest instances{0x7777, 1, instance};
    buildInstances(state, &instances);

    // The capture starts before the submission and ends after the wait, so text printed while the
    // recorded operations run would be caught.
    testing::internal::CaptureStdout();
    const KRXSubmissionTicket ticket = renderer->submit(1, &context, 0, nullptr);
    renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(renderer->getSubmissionState(ticket), KRX_SUBMISSION_COMPLETE);
    // The walk covers the messages since the sink was last empty, device creation included, and
    // not just those of the submission.
    for (const auto& message : sink.messages)
        EXPECT_GT(message.level, uint32_t(KRX_LOG_WARNING)) << message.text;
    // The submission still reaches the queue although its operations had no effect.
    EXPECT_EQ(vulkanDevice(device)->queueClasses[0].queues[0].timelineValue, 1u);
    renderer->unregisterDevice(0);
}

TEST_F(DeviceLavapipeTest, CommandRecordsAreRunOnlyWhenMeantForTheDevice)
{
    KRX_REQUIRE_LAVAPIPE();
    KRXDevice* device = create();
    ASSERT_NE(device, nullptr);
    renderer->registerDevice(0, device);
    KRXCommandList* lists[2] = {};
    renderer->acquireCommandLists(2, lists);
    ASSERT_NE(lists[1], nullptr);
    // Timestamps write the GPU's ticks once the submission completed; mesh-task draws are dropped
    // without a word on a device without mesh shaders; nothing runs for a device slot without a device.
    uint64_t ticks[2][2] = {};
    // Records a target mask, two timestamps and one variable-size record into a list. The mask
    // comes first so that it applies to what follows. The lambda returns nothing because ASSERT_NE
    // needs a void function; a failed assertion leaves the lambda and not the test.
    auto record = [](KRXCommandList* list, uint32_t mask, uint64_t* destinations) {
        auto* context = static_cast<KRXCommandListContext*>(list->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
        reinterpret_cast<KRXCommandSetTargetFn>(list->operations[2])(context, mask, 0, 0);
        for (uint64_t key = 1; key <= 2; ++key)
            ASSERT_NE(reinterpret_cast<KRXCommandTimestampFn>(list->operations[35])(context, key, &destinations[key - 1]),
                      nullptr);
        void* entries = nullptr;
        ASSERT_NE(reinterpret_cast<KRXCommandRecordVariableFn>(list->operations[8])(context, 3, 0, 0, &entries, nullptr),
                  nullptr);
    };
    // Mask 0x2 has bit 1 set and so means slot 1, while the device sits at slot 0.
    record(lists[0], 0x2, ticks[0]); // a device slot nothing is registered at

    testing::internal::CaptureStdout();
    KRXSubmissionTicket ticket = renderer->submit(0, nullptr, 1, lists);
    renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ticks[0][0], 0u);

    // The submitted list is not recorded into again; both pointers are replaced by newly acquired
    // lists.
    renderer->acquireCommandLists(2, lists);
    record(lists[0], 0x2, ticks[0]);
    // The two lists go into one submission with different masks, so the choice has to be made for
    // each list and not for the submission as a whole.
    record(lists[1], 0x1, ticks[1]);
    testing::internal::CaptureStdout();
    ticket = renderer->submit(0, nullptr, 2, lists);
    renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(renderer->getSubmissionState(ticket), KRX_SUBMISSION_COMPLETE);
    EXPECT_EQ(out, "");
    renderer->unregisterDevice(0); // releases the slots: the query results are written
    EXPECT_EQ(ticks[0][0], 0u);
    EXPECT_NE(ticks[1][0], 0u);
    // The second timestamp may equal the first, as nothing drawn separates them, but it must not
    // be earlier.
    EXPECT_GE(ticks[1][1], ticks[1][0]);
}

TEST_F(DeviceLavapipeTest, UploadBuffersAreMappedCountedAndReleasedWithTheirAllocator)
{
    KRX_REQUIRE_LAVAPIPE();
    KRXDevice* device = create();
    ASSERT_NE(device, nullptr);
    void* record = device->userData;
    auto* stats = static_cast<IKRXDeviceMemoryStats*>(device->queryInterface(record, KRX_DEVICE_MEMORY_STATS_ID));
    ASSERT_NE(stats, nullptr);
    const VkPhysicalDeviceMemoryProperties& memoryProperties = vulkanDevice(device)->adapter->memoryProperties;
    // The call below gets no array length, so the vector needs one entry for each memory heap of
    // the adapter.
    std::vector<KRXGpuHeapBudget> budgets(memoryProperties.memoryHeapCount);
    stats->getHeapBudgets(stats->device, budgets.data());
    for (uint32_t i = 0; i < memoryProperties.memoryHeapCount; ++i) {
        EXPECT_GT(budgets[i].budget, 0u) << i;
        EXPECT_LE(budgets[i].budget, memoryProperties.memoryHeaps[i].size) << i;
    }
    // The device may already hold allocations of its own, so the later figures are compared with
    // this one and not with zero.
    KRXGpuTotalStatistics before{};
    stats->calculateStatistics(stats->device, &before);

    KRXZoneAllocator arena{};
    memory->zoneAllocator->init(&arena);
    auto* table = static_cast<KRXDeviceRenderer*>(device->queryInterface(record, KRX_DEVICE_RENDERER_ID));
    const KRXUploadAllocator* uploads = table->getUploadAllocator(record, &arena);
    ASSERT_NE(uploads, nullptr);
    const uint64_t allocation = uploads->allocate(uploads->userData, 1000, 16);
    auto* bytes = static_cast<unsigned char*>(uploads->map(allocation));
    ASSERT_NE(bytes, nullptr);
    // Writing the full 1000 bytes shows that the mapping covers the requested range.
    std::memset(bytes, 0x5a, 1000);
    KRXGpuTotalStatistics during{};
    stats->calculateStatistics(stats->device, &during);
    EXPECT_EQ(during.total.statistics.allocationCount, before.total.statistics.allocationCount + 1);
    // The allocator may round the size up, so the byte count is a lower bound while the number of
    // allocations is exact.
    EXPECT_GE(during.total.statistics.allocationBytes, before.total.statistics.allocationBytes + 1000);

    // The cast from the public table back to the full record holds just as long as that table lies
    // at the record's start.
    releaseUploadAllocatorBuffers(reinterpret_cast<KRXVkUploadAllocator*>(const_cast<KRXUploadAllocator*>(uploads)));
    KRXGpuTotalStatistics after{};
    stats->calculateStatistics(stats->device, &after);
    EXPECT_EQ(after.total.statistics.allocationCount, before.total.statistics.allocationCount);
    // The arena was handed to the upload allocator, so it is reset after the buffers are released.
    // An arena without a reset function is left as it is.
    if (arena.reset)
        arena.reset(&arena);
}

} // namespace

namespace {

// The device number starts at 99 so that the expected 0 can come from the callback alone.
struct ReceivedReadback {
    int calls = 0;
    std::vector<unsigned char> bytes;
    uint64_t values[2] = {};
    uint32_t device = 99;
};

// The local struct repeats the layout of the record passed to the callback, so its members have to
// keep that order and those types. The third argument is left untouched, which tells the caller
// that nothing is kept.
void receiveReadback(void* userData, const void* info, uint32_t*)
{
    auto& received = *static_cast<ReceivedReadback*>(userData);
    struct Info {
        const unsigned char* mapped;
        uint64_t values[2];
        uint32_t device;
    };
    const auto& data = *static_cast<const Info*>(info);
    ++received.calls;
    // The bytes are copied out because the staging buffer behind the pointer is freed once the
    // request has finished.
    received.bytes.assign(data.mapped, data.mapped + 4);
    received.values[0] = data.values[0];
    received.values[1] = data.values[1];
    received.device = data.device;
}

TEST_F(DeviceLavapipeTest, FinishedSlotHandsItsReadbacksOverAndFreesTheirStaging)
{
    KRX_REQUIRE_LAVAPIPE();
    KRXDevice* device = create();
    ASSERT_NE(device, nullptr);
    renderer->registerDevice(0, device);
    KRXVulkanDevice& record = *vulkanDevice(device);
    KRXGpuTotalStatistics before{};
    calculateStatistics(record.allocator, &before);

    ReceivedReadback received;
    const KRXReadbackCallback callback{receiveReadback, &received};
    const KRXReadbackHandle handle = Zelk::KRX::createReadback(&callback, 1);
    // The staging record lives in scratch memory belonging to the readback, so the later
    // retirement can find it through the handle alone.
    auto* staging = static_cast<KRXVkReadbackStaging*>(
        Zelk::KRX::readbackDeviceTable().getReadbackScratch(handle, sizeof(KRXVkReadbackStaging), 0));
    ASSERT_NE(staging, nullptr);
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = 64;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    KRXGpuAllocationInfo info{};
    ASSERT_EQ(createBuffer(record.allocator, bufferInfo,
                           {KRX_GPU_ALLOCATION_MAPPED | KRX_GPU_ALLOCATION_HOST_ACCESS_RANDOM, KRX_GPU_MEMORY_USAGE_AUTO,
                            nullptr},
                           16, &staging->buffer, &staging->allocation, &info),
              VK_SUCCESS);
    // The allocator, its lock and the allocation are what retirement needs to free the buffer; the
    // remaining members say where the memory lies and how to read it.
    staging->allocator = record.allocator;
    staging->allocationLock = &record.allocationLock;
    staging->memory = info.deviceMemory;
    staging->offset = info.offset;
    staging->size = 64;
    staging->mapped = info.mappedData;
    staging->memoryType = info.memoryType;
    // The host writes the bytes itself, so no command list has to copy them on the device.
    std::memcpy(info.mappedData, "\x01\x02\x03\x04", 4);

    addReadback(&record.slots[5], {handle, {7, 9}});
    // Handle 0 names no readback. It is reported as one error and does not keep the valid entry
    // before it from being delivered.
    addReadback(&record.slots[5], {0, {0, 0}});
    // Slot 5 is retired by hand, without a submission. The checks below expect one callback with
    // the bytes and the values 7 and 9, then a slot with frame number 0 and an empty list.
    record.rendererInterface.retire(&record, 5);
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.bytes, (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_EQ(received.values[0], 7u);
    EXPECT_EQ(received.values[1], 9u);
    EXPECT_EQ(received.device, 0u);
    EXPECT_EQ(count(1, "Invalid readback request"), 1);
    EXPECT_EQ(record.slots[5].frameNumber, 0u);
    EXPECT_EQ(arrayCount(record.slots[5].readbacks), 0u);
    // The request kept nothing, so the staging buffer went with it.
    KRXGpuTotalStatistics after{};
    calculateStatistics(record.allocator, &after);
    EXPECT_EQ(after.total.statistics.allocationCount, before.total.statistics.allocationCount);
    renderer->unregisterDevice(0);
}

} // namespace
