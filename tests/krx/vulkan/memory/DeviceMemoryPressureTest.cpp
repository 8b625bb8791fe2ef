// Memory pressure on devices of the scripted loader, which has several memory types and a host
// type apart from the device-local ones: the pools' memory types, the swap-out of textures into
// the host type when the texture pool is full, and the memory priority series; also a device
// that claims ray tracing, from creation to a trace. The recorded calls show what the device
// asked of Vulkan.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "krx/renderer/Renderer.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/vulkan/raytracing/AccelerationStructures.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/memory/DeviceMemoryPressure.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/raytracing/ShaderBindingTables.h"
#include "tests/krx/vulkan/FakeVulkanFixture.h"

namespace {

using namespace Zelk::KRX::Vulkan;

constexpr VkMemoryPropertyFlags localType = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags hostType = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// Describes the memory types of a scripted GPU. The two lists run in parallel, and a heap index is
// 0 or 1, since `create` sets up exactly two heaps.
struct MemoryMachine {
    std::vector<VkMemoryPropertyFlags> types;
    std::vector<uint32_t> heaps; // of each type
};

// A GPU with a 256 MiB device-local heap and a 1 GiB host heap.
const MemoryMachine discrete = {
    {localType, localType | hostType, hostType, hostType | VK_MEMORY_PROPERTY_HOST_CACHED_BIT}, {0, 0, 1, 1}};

// A test calls `create`, records work through the device's own functions, closes it with
// `finishExecution` and then reads the recorded calls. `create` may be used again after `destroy`,
// which is how a test goes through several machines.
class DeviceMemoryPressureTest : public FakeVulkanTest {
protected:
    void SetUp() override
    {
        FakeVulkanTest::SetUp();
        krxRendererModuleEntry(manager, 0);
        // The scripted loader is a shared library, so its memory controls are looked up by name.
        // The casts take their types from the members, which must match the library's functions.
        configureMemory = reinterpret_cast<decltype(configureMemory)>(dlsym(fake.library, "krxFakeVulkanConfigureMemory"));
        callCount = reinterpret_cast<decltype(callCount)>(dlsym(fake.library, "krxFakeVulkanMemoryCallCount"));
        call = reinterpret_cast<decltype(call)>(dlsym(fake.library, "krxFakeVulkanMemoryCall"));
        ASSERT_TRUE(configureMemory && callCount && call);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the device has to go while the renderer module is still in place,
        // and the module before the base fixture takes down what it runs on.
        destroy();
        krxRendererModuleEntry(manager, 1);
        FakeVulkanTest::TearDown();
    }

    // A device on a GPU of the machine, attached at renderer slot 0.
    void create(const MemoryMachine& machine, bool pageable = false, bool rayTracing = false)
    {
        // The loader is unloaded before the new configuration and loaded after it, so the machine
        // is already in place when the backend enumerates devices.
        unload();
        KrxFakeVulkanConfig config = krxFakeMachine(1);
        KrxFakePhysicalDevice& gpu = config.devices[0];
        gpu.memoryTypeCount = uint32_t(machine.types.size());
        for (size_t i = 0; i < machine.types.size(); ++i)
            gpu.memoryTypeFlags[i] = machine.types[i];
        gpu.heapCount = 2;
        gpu.heaps[0] = {256ull << 20, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
        gpu.heaps[1] = {1ull << 30, 0};
        if (pageable) {
            // Appended behind the extensions the fake machine already lists, so the count has to
            // move with each name.
            gpu.extensions[gpu.extensionCount++] = "VK_EXT_memory_priority";
            gpu.extensions[gpu.extensionCount++] = "VK_EXT_pageable_device_local_memory";
        }
        if (rayTracing) {
            gpu.extensions[gpu.extensionCount++] = "VK_KHR_acceleration_structure";
            gpu.extensions[gpu.extensionCount++] = "VK_KHR_ray_tracing_pipeline";
            gpu.accelerationStructure = gpu.rayTracingPipeline = gpu.bufferDeviceAddress = VK_TRUE;
            gpu.maxRayRecursionDepth = 2;
        }
        configure(config);
        // Starts from zero, so a restriction set by a test does not carry over to the next device.
        // The member keeps the settings because `clearCalls` hands them over again.
        memoryConfig = {};
        for (size_t i = 0; i < machine.heaps.size(); ++i)
            memoryConfig.memoryTypeHeaps[i] = machine.heaps[i];
        memoryConfig.pageableDeviceLocalMemory = pageable;
        configureMemory(&memoryConfig);
        load();
        ASSERT_EQ(enumerate(), 1u);
        KRXDeviceDesc desc{};
        desc.graphicsQueueCount = 1;
        object = backend->createDevice(&desc);
        ASSERT_NE(object, nullptr);
        renderer = static_cast<KRXDeviceRenderer*>(object->queryInterface(object->userData, KRX_DEVICE_RENDERER_ID));
        renderer->attach(renderer->userData, 0);
        context = {};
        context.device = vulkanDevice(object);
        // The same slot 0 as in the attach call above; recorded commands and staging belong to it.
        context.slot = &context.device->slots[0];
    }
    void destroy()
    {
        // Lets TearDown run after a test that has already destroyed its device, or that never made
        // one.
        if (!object)
            return;
        renderer->detach(renderer->userData);
        // The handles go back while the device still exists, and the list is emptied so that a
        // following device does not release them again.
        for (uint32_t handle : handles)
            table().releaseHandle(handle);
        handles.clear();
        backend->destroyDevices(1, &object);
        object = nullptr;
    }
    // What the end of an execution does: the work is submitted and done, the slot given back.
    void finishExecution()
    {
        // The wait has to come first: until the device is done, its copies may still read the
        // staging blocks and use the resources given back below.
        ASSERT_TRUE(flushAndWait(context));
        retireStagingBlocks(context.slot);
        releaseSlotResources(context.slot);
    }
    const IKRXLayeredResourceTable& table() const { return *backendServices().resourceTable; }
    KRXVulkanDevice& device() { return *context.device; }

    // A 2D four-float texture, with contents when `filled`, left as a copy source.
    uint32_t texture(uint32_t width, uint32_t height, bool filled = true)
    {
        const uint32_t handle = table().allocateHandle(KRX_LAYERED_TEXTURE, 1);
        handles.push_back(handle);
        // Four floats a texel at 4 bytes each: a 64 x 64 texture has 16384 floats, or 65536 bytes.
        // Without contents the vector is empty and the description links no data.
        std::vector<float> texels(filled ? size_t(width) * height * 4 : 0, 1.0f);
        KRXVkInitialData data{{0, nullptr}, texels.data(), texels.size() * 4, 0x20000};
        KRXTextureDesc desc{1, width, height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x1,
                            filled ? &data.header : nullptr};
        createTexture(context, desc, handle);
        return handle;
    }
    // Fetching the record through the table also counts as a use of the texture, which the
    // priority test relies on. Look at placements before setting up an order of uses, not after.
    KRXVkTextureRecord& record(uint32_t handle)
    {
        return *static_cast<KRXVkTextureRecord*>(table().getLayerData(handle, KRX_LAYERED_TEXTURE, 0));
    }
    KRXGpuAllocationInfo placement(uint32_t handle)
    {
        KRXGpuAllocationInfo info{};
        getAllocationInfo(device().allocator, record(handle).allocation, &info);
        return info;
    }
    std::vector<std::string> calls(const std::string& prefix) const
    {
        std::vector<std::string> found;
        // Matches the beginning of the line, so a short prefix gathers a family of calls: "vkCmd"
        // finds all recorded commands. The calls stay in the order they were made.
        for (uint32_t i = 0; i < callCount(); ++i)
            if (std::string line = call(i); line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }
    static std::string handleText(uint64_t handle) { return std::to_string(handle); }
    uint64_t evictedCount()
    {
        auto* eviction =
            static_cast<IKRXTextureEviction*>(object->queryInterface(object->userData, KRX_TEXTURE_EVICTION_ID));
        uint64_t count = 0;
        // With no array to fill, the query just answers the count.
        eviction->getEvictedTextures(eviction->device, &count, nullptr);
        return count;
    }

    // Setting the configuration empties the record of calls. It also puts into effect whatever a
    // test has changed in `memoryConfig` since.
    void clearCalls() { configureMemory(&memoryConfig); }

    void (*configureMemory)(const KrxFakeMemoryConfig*) = nullptr;
    KrxFakeMemoryConfig memoryConfig{};
    uint32_t (*callCount)() = nullptr;
    const char* (*call)(uint32_t) = nullptr;
    KRXDevice* object = nullptr;
    KRXDeviceRenderer* renderer = nullptr;
    KRXCommandContext context{};
    // Handles that `destroy` gives back. A test that allocates one itself has to add it here.
    std::vector<uint32_t> handles;
};

TEST_F(DeviceMemoryPressureTest, TexturePoolTakesTheBareDeviceLocalTypeAndEvictionTheHostTypeOfTheLargestHeap)
{
    struct Case {
        const char* what;
        MemoryMachine machine;
        uint32_t texturePool;
        uint32_t evictionPool;
    };
    // Heap 1 is the larger, 1 GiB against 256 MiB. On the discrete GPU, type 1 loses to type 0 for
    // its extra host bits, and type 3 to type 2 for its cached bit. In the last case no type is
    // host-visible, so both pools end up on type 1.
    const Case cases[] = {
        {"discrete GPU", discrete, 0, 2},
        {"a type without flags is taken for eviction", {{localType | hostType, 0, localType, hostType}, {0, 1, 0, 1}}, 2, 1},
        {"host types on equal heaps: the first", {{hostType, localType, hostType}, {1, 0, 1}}, 1, 0},
        {"no host-visible type: the closest one",
         {{localType | VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT, localType}, {0, 0}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        create(c.machine);
        EXPECT_EQ(device().promotionMemoryType, c.texturePool);
        EXPECT_EQ(device().evictionMemoryType, c.evictionPool);
        destroy();
    }
}

TEST_F(DeviceMemoryPressureTest, FullTexturePoolMovesTexturesIntoTheHostType)
{
    create(discrete);
    const uint32_t first = texture(64, 64);
    const uint32_t second = texture(64, 64);
    finishExecution();
    EXPECT_EQ(placement(first).memoryType, 0u);
    // Kept now because a move puts a new image into the record, and the copies below name the old
    // ones.
    const VkImage firstImage = record(first).image;
    const VkImage secondImage = record(second).image;
    const VkDeviceMemory deviceBlock = placement(first).deviceMemory;
    // Room for two and a half textures: at 65536 bytes each the limit is 163840, while three need
    // 196608. The third therefore cannot be placed until something moves out.
    setGpuPoolLimitForTesting(device().allocator, device().texturePool, placement(first).size * 5 / 2);

    clearCalls();
    const uint32_t third = texture(64, 64);
    EXPECT_EQ(placement(third).memoryType, 0u);
    for (uint32_t moved : {first, second}) {
        // Checked against the device's own choice and against the number, so a wrong choice at
        // creation cannot hide here.
        EXPECT_EQ(placement(moved).memoryType, device().evictionMemoryType);
        EXPECT_EQ(placement(moved).memoryType, 2u);
    }
    // One copy of each whole single-level texture from its old image into its new one.
    const std::vector<std::string> copies = calls("vkCmdCopyImage");
    // Stops the test here on a wrong count, as the next lines index into the list.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0], "vkCmdCopyImage " + handleText(uint64_t(firstImage)) + " " +
                             handleText(uint64_t(record(first).image)) + " regions 1");
    EXPECT_EQ(copies[1], "vkCmdCopyImage " + handleText(uint64_t(secondImage)) + " " +
                             handleText(uint64_t(record(second).image)) + " regions 1");
    // One host block takes both; the third texture takes their place in the device-local block.
    ASSERT_EQ(calls("vkAllocateMemory").size(), 1u);
    EXPECT_NE(calls("vkAllocateMemory")[0].find(" type 2 "), std::string::npos);
    EXPECT_EQ(placement(third).deviceMemory, deviceBlock);
    for (const std::string line : {"Flush and defrag", "Texture swap out"}) {
        // Counts exact matches at one level. A single round of making room has to serve both
        // textures, so each line may appear once and no more.
        int seen = 0;
        for (const auto& message : sink.messages)
            seen += message.text == line && message.level == 4;
        EXPECT_EQ(seen, 1) << line;
    }
    EXPECT_EQ(evictedCount(), 2u);
    finishExecution();
}

TEST_F(DeviceMemoryPressureTest, PrioritiesRankTextureBlocksByTheirLastUse)
{
    create(discrete, true);
    // The priorities go through this entry point, so without it the test would have nothing to
    // look at.
    ASSERT_NE(device().deviceTable.vkSetDeviceMemoryPriorityEXT, nullptr);
    // Ten textures of 18 MiB, each in a block of its own, last used in this order.
    std::vector<uint32_t> textures;
    for (int i = 0; i < 10; ++i)
        textures.push_back(texture(1152, 1024, false));
    // 1152 x 1024 texels of 16 bytes are 18 MiB. The block size is the unit in which the budget is
    // given below.
    const uint64_t block = allocationBlockSize(record(textures[0]).allocation);
    std::vector<uint64_t> memories;
    for (uint32_t texture : textures)
        memories.push_back(uint64_t(placement(texture).deviceMemory));
    // Each index from 0 to 9 appears once, in a mixed order, so neither creation order nor handle
    // order can pass for the order of use.
    const uint32_t order[10] = {3, 7, 1, 0, 9, 2, 8, 4, 6, 5};
    for (uint32_t index : order) {
        // Keeps the times of use apart even where the clock is coarse, since equal times would
        // leave the ranking open.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        table().getLayerData(textures[index], KRX_LAYERED_TEXTURE, 0);
    }
    clearCalls();
    setMemoryPriorities(context, 0, 4 * block);

    const std::vector<std::string> set = calls("vkSetDeviceMemoryPriorityEXT");
    ASSERT_EQ(set.size(), 10u);
    // The budget covers four blocks, which get 1. The other six share the range from 0.5 downwards
    // in steps of 0.5 / 6: 0.5, 0.4167, 0.3333 and so on to 0.0833, so none of them reaches 0.
    const char* expected[10] = {"1.0000", "1.0000", "1.0000", "1.0000", "0.5000",
                                "0.4167", "0.3333", "0.2500", "0.1667", "0.0833"};
    for (uint32_t rank = 0; rank < 10; ++rank) {
        EXPECT_EQ(set[rank], "vkSetDeviceMemoryPriorityEXT " + handleText(memories[order[rank]]) + " " + expected[rank])
            << "rank " << rank;
    }
    // With a budget of 0 no block gets the highest priority.
    clearCalls();
    setMemoryPriorities(context, 0, 0);
    for (const std::string& line : calls("vkSetDeviceMemoryPriorityEXT"))
        EXPECT_EQ(line.find(" 1.0000"), std::string::npos) << line;
    // Textures of other memory types are not ranked.
    clearCalls();
    // The textures all lie in type 0, so asking for type 2 finds nothing to rank and makes no
    // call.
    setMemoryPriorities(context, 2, 4 * block);
    EXPECT_TRUE(calls("vkSetDeviceMemoryPriorityEXT").empty());
}

// The eight new textures take 144 MiB. The budget is 204.8 MiB and 60 % of it 122.88 MiB, so the
// device counts as under pressure when the commands are looked at.
TEST_F(DeviceMemoryPressureTest, UnderPressureAnEvictedRenderTargetComesBackBeforeItsPassBegins)
{
    create(discrete, true);
    std::vector<uint32_t> textures;
    for (int i = 0; i < 4; ++i)
        textures.push_back(texture(1152, 1024, false)); // 18 MiB each, a block of its own
    // A quarter of the 256 MiB heap is 64 MiB. Three textures make 54 MiB, which is short of it,
    // and the fourth brings it to 72 MiB.
    swapOutTextures(context); // moves all four: a quarter of the heap is passed with the fourth
    ASSERT_EQ(evictedCount(), 4u);
    const uint32_t target = textures[1];
    EXPECT_EQ(placement(target).memoryType, 2u);
    // Eight more fill the device-local heap past 60 % of its budget (80 % of 256 MiB).
    for (int i = 0; i < 8; ++i)
        textures.push_back(texture(1152, 1024, false));

    clearCalls();
    sink.messages.clear();
    KRXVkRenderPassDesc pass{};
    // One colour target means that slot 0 is the one read. The texture in slot 16 is evicted too
    // and has to stay so, which is why the evicted count falls from 4 to 3 and not to 2.
    pass.colourCount = 1;
    pass.slots[0].texture = target;
    pass.slots[16].texture = textures[2]; // the depth slot is not looked at
    const KRXCommandRecord begin{0, 21, 1, &pass};
    // Called directly with a single record: the commands are examined for the textures they need,
    // and the pass itself is not executed here.
    applyMemoryPressure(context, 1, &begin);

    EXPECT_EQ(placement(target).memoryType, 0u);
    EXPECT_EQ(evictedCount(), 3u);
    // Exactly one message has to name the texture by its handle, so bringing it back is neither
    // silent nor reported twice.
    int drawn = 0;
    for (const auto& message : sink.messages)
        drawn += message.text == "Drawing on evicted texture " + std::to_string(target) && message.level == 3;
    EXPECT_EQ(drawn, 1);
    // The device-local textures were ranked, then the target raised to the highest priority.
    const std::vector<std::string> set = calls("vkSetDeviceMemoryPriorityEXT");
    // Eight device-local textures are ranked and one call raises the target. The target is not
    // among the ranked ones, because it was still in host memory at that time.
    ASSERT_EQ(set.size(), 9u);
    EXPECT_EQ(set.back(),
              "vkSetDeviceMemoryPriorityEXT " + handleText(uint64_t(placement(target).deviceMemory)) + " 1.0000");
    finishExecution();
}

// Twelve textures of 18 MiB are 216 MiB, well past the 122.88 MiB at which pressure begins.
TEST_F(DeviceMemoryPressureTest, UnderPressureADrawRaisesTheTexturesOfItsResourceLists)
{
    create(discrete, true);
    std::vector<uint32_t> textures;
    for (int i = 0; i < 12; ++i)
        textures.push_back(texture(1152, 1024, false)); // past 60 % of the budget
    // A list of a layout with a storage buffer and two sampled images, one of them empty.
    const IKRXMemory& memory = *backendServices().memory;
    const uint32_t layout = table().allocateHandle(KRX_LAYERED_RESOURCE_LIST_LAYOUT, 1);
    const uint32_t list = table().allocateHandle(KRX_LAYERED_RESOURCE_LIST, 1);
    // Added to the list so that `destroy` gives them back together with the textures.
    handles.insert(handles.end(), {layout, list});
    auto& layoutRecord =
        *static_cast<KRXVkResourceListLayoutRecord*>(table().getLayerData(layout, KRX_LAYERED_RESOURCE_LIST_LAYOUT, 0));
    layoutRecord.bindingCount = 2;
    // One element for the buffer binding and two for the image binding. The list below needs an
    // array of the same length, with the buffer's element first.
    layoutRecord.elementCount = 3;
    // The arrays come from the backend's memory service and stay attached to the records, so the
    // test does not free them.
    layoutRecord.bindings = static_cast<KRXVkBindingSlot*>(allocateZeroed(memory, 2 * sizeof(KRXVkBindingSlot)));
    layoutRecord.bindings[0] = {1, 0, 7, 1, 0};
    layoutRecord.bindings[1] = {2, 1, 2, 2, 1};
    auto& listRecord = *static_cast<KRXVkResourceListRecord*>(table().getLayerData(list, KRX_LAYERED_RESOURCE_LIST, 0));
    listRecord.layout = layout;
    listRecord.elements = static_cast<KRXVkListElement*>(allocateZeroed(memory, 3 * sizeof(KRXVkListElement)));
    // A texture's handle on purpose: code that ignored the kind of binding would raise this
    // texture as well, and the number of calls checked at the end would be one too high.
    listRecord.elements[0].handle = textures[3]; // a buffer binding: not a texture
    listRecord.elements[1].handle = textures[5];
    listRecord.elements[2].handle = 0xFFFFFFFF;

    clearCalls();
    // The draw's arguments as raw bytes: 32 fixed bytes, then 12 for each of two bindings. The
    // binding count lies at byte 28 and the first list handle at 32. The second binding starts at
    // 44 and stays zero.
    uint8_t draw[32 + 2 * 12] = {};
    const uint32_t bindingCount = 2;
    std::memcpy(draw + 28, &bindingCount, 4);
    std::memcpy(draw + 32, &list, 4); // the second binding names no list
    const KRXCommandRecord record{0, 1, 1, draw};
    applyMemoryPressure(context, 1, &record);
    const std::vector<std::string> set = calls("vkSetDeviceMemoryPriorityEXT");
    ASSERT_FALSE(set.empty());
    EXPECT_EQ(set.back(),
              "vkSetDeviceMemoryPriorityEXT " + handleText(uint64_t(placement(textures[5]).deviceMemory)) + " 1.0000");
    // Only the image element was raised after the ranking (if the ranking ran at all).
    const size_t ranked = set.size() - 1;
    // The ranking either ran over all twelve textures or not at all, so the calls number 13 or 1.
    // Any other count means that a wrong texture was raised or one was left out.
    EXPECT_TRUE(ranked == 0 || ranked == textures.size()) << ranked;
    finishExecution();
}

TEST_F(DeviceMemoryPressureTest, TexturesThatMayNotUseTheHostTypeStayAndTheNewOneFails)
{
    create(discrete);
    // Takes effect through `clearCalls` on the next line, before the first image is made. The host
    // type that eviction uses is then closed to images.
    memoryConfig.imageMemoryTypeBits = 0x1; // images only on the device-local type
    clearCalls();
    const uint32_t first = texture(64, 64);
    const uint32_t second = texture(64, 64);
    finishExecution();
    setGpuPoolLimitForTesting(device().allocator, device().texturePool, placement(first).size * 5 / 2);
    const uint32_t third = texture(64, 64);
    // The failed creation still leaves a record behind, with a null image, so later users of the
    // handle can tell.
    EXPECT_EQ(record(third).image, VK_NULL_HANDLE);
    EXPECT_EQ(evictedCount(), 0u);
    EXPECT_EQ(placement(first).memoryType, 0u);
    EXPECT_EQ(placement(second).memoryType, 0u);
    // Compares the whole list of errors, so a second message about the same failure would also
    // fail the test.
    EXPECT_EQ(messages(KRX_LOG_ERROR), std::vector<std::string>{"Texture memory allocation failed"});
    finishExecution();
}

TEST_F(DeviceMemoryPressureTest, RelocationCopiesAndTransitionsOnlyTheSubresourcesThatHoldSomething)
{
    create(discrete);
    struct Case {
        const char* what;
        uint32_t type, layers, mips;
        std::vector<VkImageLayout> layouts; // one per level of every layer; one entry: the whole image
        std::string beforeBarrier, copy, afterBarrier;
    };
    const VkImageLayout read = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    const VkImageLayout none = VK_IMAGE_LAYOUT_UNDEFINED;
    // Three levels with contents give three regions. A cube has six faces, and with two levels
    // each that makes twelve. Undefined contents need no copy, so the second barrier, which
    // follows the copy, falls away as well.
    const Case cases[] = {
        {"levels 0 to 2 read, 3 to 5 undefined: one group", 1, 1, 6, {read, read, read, none, none, none},
         "0 0 2", "regions 3", "0 0 1"},
        {"a cube of one layer is six layers", 3, 1, 2, {read}, "0 0 2", "regions 12", "0 0 1"},
        {"an undefined texture is neither transitioned nor copied", 1, 1, 3, {none}, "0 0 1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t handle = table().allocateHandle(KRX_LAYERED_TEXTURE, 1);
        handles.push_back(handle);
        const KRXTextureDesc desc{c.type, 64, 64, 1, c.layers, c.mips, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x1,
                                  nullptr};
        createTexture(context, desc, handle);
        KRXVkTextureRecord& texture = record(handle);
        // One layout entry stands for the whole image, several for one each per level. The layouts
        // are written into the record by hand, so states can be tested that creation alone would
        // not give.
        texture.perSubresource = c.layouts.size() > 1;
        for (size_t i = 0; i < c.layouts.size(); ++i)
            texture.layouts[i] = c.layouts[i];
        // The commands of the creation have to be finished and cleared away first, since the
        // comparison below covers every recorded command.
        finishExecution();
        clearCalls();
        const VkImage old = texture.image;
        // A made-up image handle: the loader is scripted, so no real image is needed. 0x7777 is
        // 30583 in decimal, the number that the expected copy line names.
        const KRXVkTextureRelocation pair{&texture, VkImage(uintptr_t(0x7777))};
        relocateTextures(context, 1, &pair);
        EXPECT_EQ(texture.image, pair.newImage);
        std::vector<std::string> expected = {"vkCmdPipelineBarrier " + c.beforeBarrier};
        if (!c.copy.empty()) {
            expected.push_back("vkCmdCopyImage " + handleText(uint64_t(old)) + " 30583 " + c.copy);
            expected.push_back("vkCmdPipelineBarrier " + c.afterBarrier);
        }
        // The prefix takes in all commands, so an extra barrier or a copy split in two shows up as
        // a difference, as does a wrong order.
        EXPECT_EQ(calls("vkCmd"), expected);
        finishExecution();
    }
}

// The ray-tracing path end to end over the scripted loader: the device enables the extensions and
// features, loads the entry points, and each operation makes the calls it should.
TEST_F(DeviceMemoryPressureTest, RayTracingDevicesBuildStructuresPipelinesTablesAndTraces)
{
    create(discrete, false, true);
    // Asserted first, because everything that follows needs both extensions to be switched on.
    ASSERT_EQ(device().extensions.flags[KRX_VK_EXT_ACCELERATION_STRUCTURE], 1u);
    ASSERT_EQ(device().extensions.flags[KRX_VK_EXT_RAY_TRACING_PIPELINE], 1u);
    EXPECT_EQ(device().features.accelerationStructure.accelerationStructure, VK_TRUE);
    EXPECT_EQ(device().features.vulkan12.bufferDeviceAddress, VK_TRUE);
    clearCalls();

    KRXGeometryDesc geometry{};
    geometry.primitiveCount = 3;
    const KRXAccelerationStructureDesc blasDesc{1, 0, 1, &geometry, 0, nullptr, nullptr};
    const uint32_t blas = table().allocateHandle(KRX_LAYERED_ACCELERATION_STRUCTURE, 1);
    handles.push_back(blas);
    createAccelerationStructure(context, blasDesc, blas);
    const auto& structure = *static_cast<KRXVkAccelerationStructureRecord*>(
        table().getLayerData(blas, KRX_LAYERED_ACCELERATION_STRUCTURE, 0));
    const std::string structureText = handleText(uint64_t(structure.structure));
    EXPECT_EQ(calls("vkGetAccelerationStructureBuildSizesKHR"),
              (std::vector<std::string>{"vkGetAccelerationStructureBuildSizesKHR type 1 primitives 3"}));
    EXPECT_EQ(calls("vkCreateAccelerationStructureKHR"),
              (std::vector<std::string>{"vkCreateAccelerationStructureKHR " + structureText + " on " +
                                        handleText(uint64_t(structure.storage)) + " size 3256"}));
    const std::vector<std::string> builds = calls("vkCmdBuildAccelerationStructuresKHR");
    ASSERT_EQ(builds.size(), 1u);
    const std::string build = "vkCmdBuildAccelerationStructuresKHR " + structureText + " mode 0 geometries 1 first count 3";
    // Compared as a prefix, since the line goes on with a scratch address that the test does not
    // predict. The next check requires just that the address is not 0.
    EXPECT_EQ(builds[0].rfind(build, 0), 0u) << builds[0];
    EXPECT_EQ(builds[0].find("scratch 0"), std::string::npos);

    // A pipeline of one group of each of three kinds, its table, and a trace of 4 x 4.
    const KRXShaderBlobHeader header{KRX_SHADER_BLOB_MAGIC, 1, 0, 4};
    // The header, four zero bytes, then the entry name "main" with its closing null, which makes
    // the 5. The three stages share this one blob.
    uint8_t blob[sizeof header + 4 + 5] = {};
    std::memcpy(blob, &header, sizeof header);
    std::memcpy(blob + sizeof header + 4, "main", 5);
    const KRXPipelineStage stages[3] = {{0x100, 0, sizeof blob, blob, 0, 0, {}},
                                        {0x800, 0, sizeof blob, blob, 0, 0, {}},
                                        {0x400, 0, sizeof blob, blob, 0, 0, {}}};
    const KRXPipelineDesc pipelineDesc{3, 3, stages, 0, nullptr, 0, nullptr, 0, nullptr, nullptr};
    const uint32_t pipeline = table().allocateHandle(KRX_LAYERED_PIPELINE, 1);
    handles.push_back(pipeline);
    createPipeline(context, pipelineDesc, pipeline);
    const std::vector<std::string> created = calls("vkCreateRayTracingPipelinesKHR");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_NE(created[0].find(" stages 3 groups 3"), std::string::npos) << created[0];

    // A record without data of its own, used for all three groups, so the table holds nothing but
    // the group handles.
    const KRXShaderRecordDesc record{0, nullptr};
    const KRXShaderBindingTableDesc tableDesc{pipeline, 1, 1, 1, 0, &record, &record, &record, nullptr};
    const uint32_t sbt = table().allocateHandle(KRX_LAYERED_SHADER_BINDING_TABLE, 1);
    handles.push_back(sbt);
    createShaderBindingTable(context, tableDesc, sbt);
    const std::vector<std::string> reads = calls("vkGetRayTracingShaderGroupHandlesKHR");
    ASSERT_EQ(reads.size(), 1u);
    // One call reads the handles of all three groups, 32 bytes each, hence 96.
    EXPECT_NE(reads[0].find(" groups 3 bytes 96"), std::string::npos) << reads[0];
    const auto& tableRecord =
        *static_cast<KRXVkShaderBindingTableRecord*>(table().getLayerData(sbt, KRX_LAYERED_SHADER_BINDING_TABLE, 0));
    // The scripted loader gives a buffer its handle times 0x10000 as device address, so the
    // table's regions can be worked out from the record.
    const uint64_t base = uint64_t(tableRecord.buffer) * 0x10000;
    const std::string copy = calls("vkCmdCopyBuffer").back();
    const std::string into = " " + handleText(uint64_t(tableRecord.buffer)) + " regions 1";
    // The length is capped so that a line shorter than the expected ending fails the comparison
    // instead of making substr throw.
    EXPECT_EQ(copy.substr(copy.size() - std::min(copy.size(), into.size())), into) << "staging into the table";

    uint32_t trace[7] = {pipeline, sbt, 0, 4, 4, 1, 0};
    executeCommand(context, {0, 7, 0, trace});
    // The 32-byte ray generation handle takes up 64 bytes, with stride equal to size as Vulkan
    // requires for that region. Miss starts at 64 and ends at 96, and hit starts at the next
    // multiple of 64, which is 128.
    EXPECT_EQ(calls("vkCmdTraceRaysKHR"),
              (std::vector<std::string>{"vkCmdTraceRaysKHR raygen " + handleText(base) + "/64/64 miss " +
                                        handleText(base + 64) + "/32/32 hit " + handleText(base + 128) + " 4x4x1"}));
    EXPECT_EQ(calls("vkCmdBindPipeline").size(), 1u);
    // Lower levels are more severe, so every message has to lie above the error level: the whole
    // path must run without a single error logged.
    for (const auto& message : sink.messages)
        EXPECT_GT(message.level, uint32_t(KRX_LOG_ERROR)) << message.text;
    finishExecution();
}

} // namespace
