// The module entry's conversation with the component manager, call by call.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "krx/vulkan/VulkanBackend.h"
#include "krx/vulkan/VulkanBackendModule.h"

namespace {

// A component manager that answers every request with a zero-filled block and writes down
// each call as "operation name size".
class RecordingManager {
public:
    RecordingManager()
    {
        // The table holds plain function pointers without a context argument, so the callbacks
        // find the recorder through this static. Only one manager may be alive at a time.
        self = this;
        // Filled by position, so the order here must follow the member order of
        // IKRXComponentManager.
        table = {registerInterface, unregisterInterface, getInterface, hasInterface,
                 addListener,       removeListener,      getListeners};
    }
    ~RecordingManager() { self = nullptr; }

    IKRXComponentManager table;
    std::vector<std::string> calls;
    // Set before the module is loaded. It changes the answer of hasInterface and nothing else.
    bool backendAlreadyRegistered = false;

private:
    static void note(const char* operation, const char* name, uint64_t size)
    {
        // For example, a request for IKRXLogger with size 24 becomes "request IKRXLogger 24". The
        // interface pointers are not recorded.
        self->calls.push_back(std::string(operation) + " " + name + " " + std::to_string(size));
    }
    static void registerInterface(const char* name, uint64_t size, const void*) { note("register", name, size); }
    static void unregisterInterface(const char* name, uint64_t size) { note("unregister", name, size); }
    static void getInterface(const char* name, uint64_t size, void** out)
    {
        note("request", name, size);
        // Blocks are kept by name, so a repeated request gets the same block. The manager owns
        // them, and the pointers handed out end with it.
        std::vector<char>& block = self->blocks[name];
        // Grows but never shrinks, and new bytes are zero. A second request of the same size, as
        // for IKRXLogger, leaves the address as it was; a larger one could move the block.
        block.resize(std::max<size_t>(block.size(), size));
        *out = block.data();
    }
    static int32_t hasInterface(const char* name)
    {
        // There is no size in this call, so 0 is written to keep the three-part form.
        note("has", name, 0);
        return self->backendAlreadyRegistered && std::string(name) == "IKRXRenderBackend";
    }
    static void addListener(const char* name, uint64_t size, const void*) { note("addListener", name, size); }
    static void removeListener(const char* name, uint64_t size, const void*) { note("removeListener", name, size); }
    // Reports no listeners and is the one callback that leaves no record.
    static uint32_t getListeners(const char*, uint32_t, void**) { return 0; }

    static RecordingManager* self;
    std::map<std::string, std::vector<char>> blocks;
};
RecordingManager* RecordingManager::self = nullptr;

// The calls after the units' own requests: from the first of the module's 18 requests on.
std::vector<std::string> fromFirstRequest(const std::vector<std::string>& calls, const std::string& first)
{
    // Cuts at the first match. If the request never came the result is empty, and the comparison
    // with the expected list fails.
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == first)
            return {calls.begin() + long(i), calls.end()};
    return {};
}

// Order and sizes are both part of the check, so a reordered request or an interface that changes
// size has to be matched here.
const std::vector<std::string> moduleRequests = {
    "request IKRXLogger 24",
    "request IKRXSpinLock 24",
    "request IKRXMemory 40",
    "request IKRXHasher 32",
    "request IKRXPixelFormatHelpers 232",
    "request IKRXReadbackDeviceInterface 16",
    "request IKRXCommandSorter 16",
    "request IKRXResourceContextHelper 16",
    "request IKRXLayeredResourceTable 88",
    "request IKRXRenderer 120",
    "request IKRXVulkanAPI 32",
    "request IKRXParallel 8",
    "request IKRXFileSystemUtils 32",
    "request KRXPipelineCacheConfig 32",
    "request IKRXNVidiaAftermath 8",
    "request IKRXThreadUtils 56",
    "request IKRXShaderReflection 32",
    "request disableVkViewportFlip 4",
    "request swapchainTimeout 8",
};

TEST(VulkanBackendModule, LoadPublishesTheApiFirstThenRequestsAndRegistersInOrder)
{
    // The second round loads the module again after the first has unloaded it, so nothing from the
    // first may disturb the second.
    for (bool other : {false, true}) {
        SCOPED_TRACE(other ? "another back end registered first" : "first back end");
        RecordingManager manager;
        manager.backendAlreadyRegistered = other;
        krxVulkanBackendModuleEntry(&manager.table, 0);
        ASSERT_FALSE(manager.calls.empty());
        // Checked apart from the list below, which starts only at the module's first request and
        // drops what came before.
        EXPECT_EQ(manager.calls.front(), "register IKRXVulkanAPI 32");

        std::vector<std::string> expected = moduleRequests;
        expected.push_back("request IKRXLogger 24"); // the pipeline state block's own
        expected.push_back("request IKRXMemory 40");
        expected.push_back("has IKRXRenderBackend 0");
        // The module registers its own back end only if the manager had none, but it adds the
        // listener in both cases.
        if (!other)
            expected.push_back("register IKRXRenderBackend 56");
        expected.push_back("addListener IKRXRenderBackend 56");
        expected.push_back("register IKRXVulkanBackendUtils 48");
        expected.push_back("register IKRXMoltenVKUtils 8");
        EXPECT_EQ(fromFirstRequest(manager.calls, moduleRequests.front()), expected);

        // Leaves just the unload calls for the next comparison.
        manager.calls.clear();
        krxVulkanBackendModuleEntry(&manager.table, 1);
        // Unloading is not the reverse of loading: the API was registered first and is also
        // withdrawn first.
        std::vector<std::string> unload = {"unregister IKRXVulkanAPI 32"};
        // A back end that another module registered must not be withdrawn here.
        if (!other)
            unload.push_back("unregister IKRXRenderBackend 56");
        unload.insert(unload.end(), {"unregister IKRXMoltenVKUtils 8", "unregister IKRXVulkanBackendUtils 48",
                                     "removeListener IKRXRenderBackend 56"});
        EXPECT_EQ(manager.calls, unload);
        // The blocks die with the manager: the module keeps none of them past the unload.
        const KRXVulkanBackendServices none{};
        // Compares the whole structure byte by byte, so a service added later is covered without a
        // change here.
        EXPECT_EQ(std::memcmp(&Zelk::KRX::Vulkan::backendServices(), &none, sizeof none), 0);
    }
}

TEST(VulkanBackendModule, OtherPhasesTouchNothing)
{
    RecordingManager manager;
    krxVulkanBackendModuleEntry(&manager.table, 2);
    // Phase 0 loads and phase 1 unloads. The value next to them and the largest 32-bit value stand
    // for the rest.
    krxVulkanBackendModuleEntry(&manager.table, 0xFFFFFFFF);
    EXPECT_TRUE(manager.calls.empty());
}

} // namespace
