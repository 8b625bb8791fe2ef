// The entry-point tables: member order, what is looked up with which handle, and the loader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "krx/vulkan/VulkanAPI.h"

namespace {

// Every name asked for gets its own address: position + 1 in the order of the requests.
std::vector<std::string> requestedNames;
// Runs parallel to requestedNames, one entry per lookup. Stored as untyped pointers so that
// instance and device handles fit the same list.
std::vector<const void*> requestedHandles;

// Both recorders end here, so a single list holds the order of the requests. The returned
// addresses are small made-up numbers that the tests compare but must not call.
PFN_vkVoidFunction recordLookup(const void* handle, const char* name)
{
    requestedNames.push_back(name);
    requestedHandles.push_back(handle);
    // The name is pushed before the size is read, so the first request gets 1, the second 2, and 0
    // stays free to mean a null member.
    return reinterpret_cast<PFN_vkVoidFunction>(static_cast<uintptr_t>(requestedNames.size()));
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL recordInstanceLookup(VkInstance instance, const char* name)
{
    return recordLookup(instance, name);
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL recordDeviceLookup(VkDevice device, const char* name)
{
    return recordLookup(device, name);
}

// The name whose lookup answered the member at `index` of a table viewed as pointers.
template <typename Table>
std::string memberName(const Table& table, size_t index)
{
    // Works only while the table is nothing but pointer-sized members, since the index counts
    // pointers from its start.
    const auto* members = reinterpret_cast<const uintptr_t*>(&table);
    const uintptr_t value = members[index];
    // Member value 13 leads to requestedNames[12]. A member still holding the 0xAB fill is far out
    // of range, so at() throws and the test fails instead of reading stray memory.
    return value == 0 ? std::string("(null)") : requestedNames.at(value - 1);
}

// Counts the members that are exactly zero. A member the loader skipped keeps its fill pattern and
// is not counted, so leaving it untouched differs from setting it to null.
template <typename Table>
size_t nullMembers(const Table& table)
{
    const auto* members = reinterpret_cast<const uintptr_t*>(&table);
    size_t count = 0;
    for (size_t i = 0; i < sizeof(Table) / sizeof(void*); ++i)
        count += members[i] == 0;
    return count;
}

class VulkanAPITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lists are globals shared by the tests. Names left from an earlier test would shift
        // the positions that the fake addresses encode.
        requestedNames.clear();
        requestedHandles.clear();
    }
    const IKRXVulkanAPI& api = Zelk::KRX::Vulkan::vulkanAPI();
};

TEST_F(VulkanAPITest, InstanceTableKeepsTheGroupBoundariesAndLeavesWindowsCommandsNull)
{
    // An arbitrary non-null value that the recorders store and never dereference.
    auto* instance = reinterpret_cast<VkInstance>(uintptr_t(0x1234));
    KRXVulkanInstanceTable table;
    // Filled with a nonzero pattern so that a null found later must have been written by the load.
    std::memset(&table, 0xAB, sizeof(table));
    api.loadInstanceTable(recordInstanceLookup, instance, &table);

    // The indexes sit on both sides of each boundary, such as 12 and 13 or 24 and 25. A member
    // added, dropped or moved before one of them changes the name found there.
    const struct {
        size_t index;
        const char* name;
    } members[] = {
        {0, "vkCreateDevice"},
        {12, "vkGetPhysicalDeviceSparseImageFormatProperties"},
        {13, "vkEnumeratePhysicalDeviceGroups"},
        {24, "vkGetPhysicalDeviceToolProperties"},
        {25, "vkAcquireDrmDisplayEXT"},
        {82, "(null)"}, // vkCreateWin32SurfaceKHR
        {85, "(null)"}, // vkGetWinrtDisplayNV
        {90, "vkGetPhysicalDevicePresentRectanglesKHR"},
    };
    for (const auto& member : members)
        EXPECT_EQ(memberName(table, member.index), member.name) << "member " << member.index;
    // 91 members, 5 of them Windows-only and never looked up; every lookup names the instance.
    EXPECT_EQ(requestedNames.size(), 86u);
    // 86 lookups and 5 nulls make up the 91 members, so no member is left unwritten.
    EXPECT_EQ(nullMembers(table), 5u);
    for (const void* handle : requestedHandles)
        EXPECT_EQ(handle, instance);
}

TEST_F(VulkanAPITest, DeviceTableKeepsTheGroupBoundariesAndLeavesGenericMembersNull)
{
    auto* device = reinterpret_cast<VkDevice>(uintptr_t(0x5678));
    KRXVulkanDeviceTable table;
    std::memset(&table, 0xAB, sizeof(table));
    api.loadDeviceTable(recordDeviceLookup, device, &table);

    const struct {
        size_t index;
        const char* name;
    } members[] = {
        {0, "vkAllocateCommandBuffers"},
        {119, "vkWaitForFences"},
        {120, "vkBindBufferMemory2"},
        {135, "vkUpdateDescriptorSetWithTemplate"},
        {136, "vkCmdBeginRenderPass2"},
        {148, "vkWaitSemaphores"},
        {149, "vkCmdBeginRendering"},
        {184, "vkSetPrivateData"},
        {185, "vkCmdWriteBufferMarkerAMD"},
        {190, "(null)"}, // vkCmdSetAttachmentFeedbackLoopEnableEXT, newer than the header
        {453, "vkGetDescriptorSetLayoutHostMappingInfoVALVE"},
        {454, "vkCmdBindVertexBuffers2EXT"},
        {507, "vkAcquireNextImage2KHR"},
    };
    for (const auto& member : members)
        EXPECT_EQ(memberName(table, member.index), member.name) << "member " << member.index;
    // 487 names looked up plus 21 nulls give 508 members, which agrees with 507 as the last index
    // above.
    EXPECT_EQ(requestedNames.size(), 487u);
    EXPECT_EQ(nullMembers(table), 21u);
    EXPECT_EQ(table.vkMapMemory2KHR, nullptr);
    EXPECT_EQ(table.vkGetMemoryWin32HandleKHR, nullptr);
    for (const void* handle : requestedHandles)
        EXPECT_EQ(handle, device);
}

TEST_F(VulkanAPITest, DeviceTableStaysNullWithoutDeviceOrFunction)
{
    auto* device = reinterpret_cast<VkDevice>(uintptr_t(0x5678));
    // Each case lacks one of the two things a lookup needs, and either gap alone must empty the
    // table.
    const struct {
        PFN_vkGetDeviceProcAddr function;
        VkDevice device;
    } cases[] = {{recordDeviceLookup, VK_NULL_HANDLE}, {nullptr, device}};
    for (const auto& c : cases) {
        KRXVulkanDeviceTable table;
        std::memset(&table, 0xAB, sizeof(table));
        api.loadDeviceTable(c.function, c.device, &table);
        EXPECT_EQ(nullMembers(table), 508u);
    }
    // The first case does pass a working recorder, so an empty list shows that a null device stops
    // the load before any lookup.
    EXPECT_TRUE(requestedNames.empty());
}

TEST_F(VulkanAPITest, LoaderTableTakesTheGivenFunctionAndAsksWithoutInstance)
{
    KRXVulkanLoaderTable table;
    std::memset(&table, 0xAB, sizeof(table));
    api.loadLoaderTable(recordInstanceLookup, &table);
    // This member is the function passed in, not the result of a lookup, which is why a table of
    // five members asks for four names.
    EXPECT_EQ(table.vkGetInstanceProcAddr, recordInstanceLookup);
    EXPECT_EQ(requestedNames, (std::vector<std::string>{"vkCreateInstance", "vkEnumerateInstanceExtensionProperties",
                                                        "vkEnumerateInstanceLayerProperties",
                                                        "vkEnumerateInstanceVersion"}));
    // Vulkan has these commands looked up with a null instance, because they are needed before one
    // exists.
    for (const void* handle : requestedHandles)
        EXPECT_EQ(handle, nullptr);
}

TEST_F(VulkanAPITest, MissingLoaderFailsAndLeavesEveryTableNull)
{
    // No library at all, and a library without the loader's entry point.
    for (const char* library : {"/nonexistent/libvulkan.so.1", "libc.so.6"}) {
        SCOPED_TRACE(library);
        Zelk::KRX::Vulkan::setVulkanLoaderLibraryForTesting(library);
        EXPECT_EQ(api.initialize(), VK_ERROR_INITIALIZATION_FAILED);
        EXPECT_EQ(api.initialize(), VK_ERROR_INITIALIZATION_FAILED); // tried again, still absent

        KRXVulkanLoaderTable loader;
        std::memset(&loader, 0xAB, sizeof(loader));
        // With no function given, the load depends on the loader that initialize found. The 0xAB
        // fill proves that the nulls are written, not left over.
        api.loadLoaderTable(nullptr, &loader);
        EXPECT_EQ(nullMembers(loader), 5u);
        KRXVulkanInstanceTable instance;
        std::memset(&instance, 0xAB, sizeof(instance));
        // The handle is non-null here, so the missing function is the one reason for the empty
        // table.
        api.loadInstanceTable(nullptr, reinterpret_cast<VkInstance>(uintptr_t(1)), &instance);
        EXPECT_EQ(nullMembers(instance), 91u);
    }
    // Cleared so that the last library name of the loop does not carry over into later tests.
    Zelk::KRX::Vulkan::setVulkanLoaderLibraryForTesting(nullptr);
}

TEST_F(VulkanAPITest, LoaderIsOpenedOnceAndKept)
{
    Zelk::KRX::Vulkan::setVulkanLoaderLibraryForTesting(KRX_FAKE_VULKAN);
    ASSERT_EQ(api.initialize(), VK_SUCCESS);
    KRXVulkanLoaderTable first;
    api.loadLoaderTable(nullptr, &first);
    // Guards the comparison below, where two empty tables would also be equal.
    ASSERT_NE(first.vkCreateInstance, nullptr);
    // A second initialize answers at once with the loader it has.
    EXPECT_EQ(api.initialize(), VK_SUCCESS);
    KRXVulkanLoaderTable second;
    api.loadLoaderTable(nullptr, &second);
    EXPECT_EQ(second.vkGetInstanceProcAddr, first.vkGetInstanceProcAddr);
    Zelk::KRX::Vulkan::setVulkanLoaderLibraryForTesting(nullptr);
}

} // namespace
