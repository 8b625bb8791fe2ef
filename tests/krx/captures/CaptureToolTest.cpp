#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "krx/captures/CaptureTool.h"
#include "krx/ComponentManager.h"
#include "krx/renderer/Device.h"
#include "krx/renderer/RenderBackend.h"
#include "krx/renderer/Renderer.h"
#include "krx/platform/DynamicLibrary.h"
#include "krx/vulkan/VulkanBackendUtils.h"
#include "tests/krx/renderdoc/FakeRenderDoc.h"

namespace {
namespace captureToolTests {

namespace Platform = Zelk::KRX::Platform;

// Renderer slots as the capture tool sees them: slot 0 a Vulkan device, slot 1 empty, slot 2
// a device of another back end, slot 3 a back end whose name only starts with "Vulkan".
struct FakeRendererWorld {
    struct Instance {
        void* dispatch; // what RenderDoc takes as the device pointer
    };
    struct Device {
        KRXDevice table{};
        const IKRXRenderBackend* backend = nullptr;
    };

    static const void* backendOf(void* device)
    {
        return static_cast<Device*>(device)->backend;
    }
    static KRXDevice* getDevice(uint32_t slot)
    {
        Device* device = slot < 4 ? &world->devices[slot] : nullptr;
        return device && device->backend ? reinterpret_cast<KRXDevice*>(&device->table) : nullptr;
    }
    static void getVulkanDeviceInfo(KRXDevice* device, KRXVulkanDeviceInfo* out)
    {
        ++world->infoRequests;
        out->instance = reinterpret_cast<VkInstance>(&world->instance);
        out->device = reinterpret_cast<VkDevice>(device);
    }

    FakeRendererWorld()
    {
        world = this;
        vulkan.getName = [] { return "Vulkan"; };
        metal.getName = [] { return "Metal"; };
        vulkanLike.getName = [] { return "Vulkan2"; };
        const IKRXRenderBackend* backends[4] = {&vulkan, nullptr, &metal, &vulkanLike};
        for (uint32_t i = 0; i < 4; ++i) {
            devices[i].table.getBackend = backendOf;
            devices[i].table.userData = &devices[i];
            devices[i].backend = backends[i];
        }
        renderer.getDevice = getDevice;
        utils.getVulkanDeviceInfo = getVulkanDeviceInfo;
        manager->registerInterface("IKRXRenderer", sizeof(IKRXRenderer), &renderer);
        manager->registerInterface("IKRXVulkanBackendUtils", sizeof(IKRXVulkanBackendUtils), &utils);
    }
    ~FakeRendererWorld()
    {
        manager->unregisterInterface("IKRXVulkanBackendUtils", sizeof(IKRXVulkanBackendUtils));
        manager->unregisterInterface("IKRXRenderer", sizeof(IKRXRenderer));
        world = nullptr;
    }

    static inline FakeRendererWorld* world = nullptr;
    const IKRXComponentManager* manager = KRXGetComponentManager();
    int dispatchTable = 0;
    Instance instance{&dispatchTable};
    IKRXRenderBackend vulkan{};
    IKRXRenderBackend metal{};
    IKRXRenderBackend vulkanLike{};
    Device devices[4];
    IKRXRenderer renderer{};
    IKRXVulkanBackendUtils utils{};
    int infoRequests = 0;
};

class CaptureToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("LOAD_RENDERDOC");
    }
    void TearDown() override
    {
        if (loaded)
            krxCaptureToolModuleEntry(manager, 1);
        unsetenv("LOAD_RENDERDOC");
        Zelk::KRX::setRenderDocLibraryForTesting(nullptr);
    }
    void load()
    {
        krxCaptureToolModuleEntry(manager, 0);
        loaded = true;
        krxRequest(manager, "IKRXCaptureTool", sizeof(IKRXCaptureTool), &tool);
        krxRequest(manager, "IKRXRenderDoc", sizeof(IKRXRenderDoc), &renderDoc);
    }

    const IKRXComponentManager* manager = KRXGetComponentManager();
    IKRXCaptureTool* tool = nullptr;
    IKRXRenderDoc* renderDoc = nullptr;
    bool loaded = false;
};

TEST_F(CaptureToolTest, WithoutRenderDocEveryOperationIsQuiet)
{
    FakeRendererWorld world;
    load();
    EXPECT_EQ(manager->hasInterface("IKRXCaptureTool"), 1);
    EXPECT_EQ(manager->hasInterface("IKRXRenderDoc"), 1);
    EXPECT_EQ(renderDoc->api, nullptr);
    EXPECT_STREQ(tool->getName(), "RenderDoc");
    for (uint32_t slot : {0u, 1u, 2u, 7u, 8u, 0xFFFFFFFFu}) {
        tool->startCapture(slot);
        tool->endCapture(slot);
    }
    EXPECT_EQ(world.infoRequests, 0); // nothing is asked of the device without RenderDoc
    krxCaptureToolModuleEntry(manager, 1);
    loaded = false;
    EXPECT_EQ(manager->hasInterface("IKRXCaptureTool"), 0);
    EXPECT_EQ(manager->hasInterface("IKRXRenderDoc"), 0);
}

TEST_F(CaptureToolTest, WithoutRendererOrBackEndUtilitiesItStillLoads)
{
    load(); // "IKRXRenderer" and "IKRXVulkanBackendUtils" read as zero-filled blocks
    EXPECT_STREQ(tool->getName(), "RenderDoc");
    tool->startCapture(0);
    tool->endCapture(0);
}

#ifdef KRX_FAKE_RENDERDOC

// Each test gets its own copy of the stand-in library, so a library loaded by one test (never
// closed, as the capture tool leaves it) cannot be found by the next.
class FakeRenderDocTest : public CaptureToolTest {
protected:
    void SetUp() override
    {
        CaptureToolTest::SetUp();
        static int sequence = 0;
        copy = std::filesystem::temp_directory_path() /
               ("krx-fake-renderdoc-" + std::to_string(getpid()) + "-" + std::to_string(++sequence) + ".so");
        std::filesystem::copy_file(KRX_FAKE_RENDERDOC, copy, std::filesystem::copy_options::overwrite_existing);
        Zelk::KRX::setRenderDocLibraryForTesting(copy.c_str());
    }
    void TearDown() override
    {
        CaptureToolTest::TearDown();
        std::filesystem::remove(copy);
    }
    // The calls record of the copy, loading it when `load` is set.
    FakeRenderDocCalls* calls(bool loadLibrary = false)
    {
        void* library = loadLibrary ? Platform::openLibrary(copy.c_str()) : Platform::findLoadedLibrary(copy.c_str());
        auto fn = reinterpret_cast<FakeRenderDocCallsFn>(Platform::librarySymbol(library, "fakeRenderDocCalls"));
        return fn ? fn() : nullptr;
    }

    std::filesystem::path copy;
};

TEST_F(FakeRenderDocTest, LibraryIsNotLoadedWithoutLoadRenderDoc)
{
    load();
    EXPECT_EQ(renderDoc->api, nullptr);
    EXPECT_EQ(Platform::findLoadedLibrary(copy.c_str()), nullptr);
}

TEST_F(FakeRenderDocTest, LoadRenderDocLoadsItAndStartsItsUserInterface)
{
    setenv("LOAD_RENDERDOC", "", 1); // any value, the empty one too
    load();
    FakeRenderDocCalls* record = calls();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->requestedVersion, 10400);
    EXPECT_NE(renderDoc->api, nullptr);
    EXPECT_EQ(record->launches, 1u);
    EXPECT_EQ(record->launchConnect, 1u);
    EXPECT_EQ(record->launchCommandLine, nullptr);
}

TEST_F(FakeRenderDocTest, RenderDocAlreadyInTheProcessIsUsedWithoutStartingTheInterface)
{
    FakeRenderDocCalls* record = calls(true);
    ASSERT_NE(record, nullptr);
    load();
    EXPECT_NE(renderDoc->api, nullptr);
    EXPECT_EQ(record->requestedVersion, 10400);
    EXPECT_EQ(record->launches, 0u);
}

// The default library is a bare file name: an injected RenderDoc is found under it wherever
// it was loaded from, and a name nothing in the process has finds nothing.
TEST_F(FakeRenderDocTest, RenderDocInTheProcessIsFoundByItsFileName)
{
    FakeRenderDocCalls* record = calls(true);
    ASSERT_NE(record, nullptr);
    static std::string fileName; // the capture tool keeps the pointer
    fileName = copy.filename().string();
    EXPECT_EQ(Platform::findLoadedLibrary((fileName + ".other").c_str()), nullptr);
    EXPECT_EQ(Platform::findLoadedLibrary(fileName.substr(1).c_str()), nullptr);
    Zelk::KRX::setRenderDocLibraryForTesting(fileName.c_str());
    load();
    EXPECT_NE(renderDoc->api, nullptr);
    EXPECT_EQ(record->requestedVersion, 10400);
    EXPECT_EQ(record->launches, 0u);
}

TEST_F(FakeRenderDocTest, RefusedApiRequestLeavesCapturesSilent)
{
    FakeRendererWorld world;
    FakeRenderDocCalls* record = calls(true);
    ASSERT_NE(record, nullptr);
    record->answer = 0;
    setenv("LOAD_RENDERDOC", "1", 1);
    load();
    EXPECT_EQ(renderDoc->api, nullptr);
    tool->startCapture(0);
    tool->endCapture(0);
    EXPECT_EQ(record->starts + record->ends + record->launches, 0u);
    EXPECT_EQ(world.infoRequests, 0);
}

TEST_F(FakeRenderDocTest, CapturesNameTheVulkanDeviceOfTheSlotOrNone)
{
    FakeRendererWorld world;
    FakeRenderDocCalls* record = calls(true);
    ASSERT_NE(record, nullptr);
    load();
    ASSERT_NE(renderDoc->api, nullptr);
    struct Case {
        uint32_t slot;
        void* device;
    };
    const Case cases[] = {
        {0, &world.dispatchTable}, // the dispatch pointer inside the instance, not the handle
        {1, nullptr},              // empty slot
        {2, nullptr},              // another back end
        {3, nullptr},              // the name must be "Vulkan" exactly
        {9, nullptr},              // no such slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const uint32_t starts = record->starts, ends = record->ends;
        record->startDevice = record->endDevice = record->startWindow = record->endWindow = &record;
        tool->startCapture(c.slot);
        tool->endCapture(c.slot);
        EXPECT_EQ(record->starts, starts + 1);
        EXPECT_EQ(record->ends, ends + 1);
        EXPECT_EQ(record->startDevice, c.device);
        EXPECT_EQ(record->endDevice, c.device);
        EXPECT_EQ(record->startWindow, nullptr);
        EXPECT_EQ(record->endWindow, nullptr);
    }
    EXPECT_EQ(world.infoRequests, 2); // asked only for the Vulkan device, once per capture call
}

#endif

} // namespace captureToolTests
} // namespace
