// The scripted loader's devices for the memory code: device creation, queues with timeline
// semaphores that reach their values at submission, device memory (host-visible memory is real
// host memory), buffers, images with sizes from their extent, command buffers and the copy,
// barrier and priority commands. Handles are counters; every call is recorded as one line.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FakeVulkan.h"

namespace {

// Plays a Vulkan device by handing out counter values as handles, keeping just enough state to
// answer later queries, and logging selected calls as text. krxFakeMemoryInstanceCommand supplies
// vkCreateDevice and vkGetDeviceProcAddr, and the latter finds the device commands in a table.
// They share the one MemoryDevice behind memoryDevice(): creation stores sizes, mapping creates
// real bytes, submission advances semaphore values. A test sets the configuration first, which
// also clears the log, then drives the device and reads the lines back by index.
struct MemoryDevice {
    // Guards the handle counter, the maps and the log. It is not recursive, so a command that
    // holds it must not call another command that locks it.
    std::mutex mutex;
    KrxFakeMemoryConfig config{};
    // One counter serves every kind of object made here, so a number in the log identifies a
    // single object whatever its type. Starting above zero keeps handles distinct from
    // VK_NULL_HANDLE.
    uint64_t nextHandle = 0x100000;
    std::vector<std::string> calls;
    // An entry appears at the first vkMapMemory, not at allocation, so memory that is never mapped
    // costs no host bytes.
    std::map<uint64_t, std::vector<uint8_t>> hostMemory; // mapped memory -> its bytes
    // Allocation size by memory handle; mapMemory needs it to size the bytes.
    std::map<uint64_t, VkDeviceSize> memorySizes;
    // Computed by createImage and read by the requirement queries. Entries stay after the image is
    // destroyed, which does no harm to later images because handles are not reused.
    std::map<uint64_t, VkDeviceSize> imageSizes;
    std::map<uint64_t, uint64_t> counters; // timeline semaphore -> value
};

MemoryDevice& memoryDevice()
{
    // Built on first use, and C++ makes that initialisation happen once even when several threads
    // arrive together.
    static MemoryDevice device;
    return device;
}

// The caller must hold the mutex, since the increment is a plain read and write. The first handle
// is 0x100000, the next 0x100001.
template <typename Handle>
Handle nextHandle()
{
    return reinterpret_cast<Handle>(memoryDevice().nextHandle++);
}

// Declared separately to carry the printf attribute, which lets the compiler check arguments
// against the format.
void recordCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends one line to the log; the caller must hold the mutex. Appending may move the stored
// strings, which ends the life of pointers given out by krxFakeVulkanMemoryCall.
void recordCall(const char* format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    // Writes at most 255 characters and a terminator, cutting longer lines instead of overrunning
    // the buffer.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    memoryDevice().calls.emplace_back(line);
}

// Gives 64-bit values the exact type that %llu expects; uint64_t is unsigned long on some
// platforms.
unsigned long long number(uint64_t value)
{
    return static_cast<unsigned long long>(value);
}
// Chosen for handles, which are pointers in 64-bit builds. They are logged in decimal, so the
// first handle, 0x100000, reads 1048576.
template <typename Handle>
unsigned long long number(Handle* handle)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle));
}

// Creation and destruction of objects nothing reads back.
template <typename Info, typename Handle>
VKAPI_ATTR VkResult VKAPI_CALL createObject(VkDevice, const Info*, const VkAllocationCallbacks*, Handle* out)
{
    // The info is not read and no line is logged. The template exists to give each object type a
    // function with its own signature; the lock is for the handle counter.
    std::lock_guard lock(memoryDevice().mutex);
    *out = nextHandle<Handle>();
    return VK_SUCCESS;
}
// Does nothing, as these objects own no state here. It is still needed in the command table,
// because the lookup would otherwise return null for the destroy function.
template <typename Handle>
VKAPI_ATTR void VKAPI_CALL destroyObject(VkDevice, Handle, const VkAllocationCallbacks*)
{
}

VKAPI_ATTR VkResult VKAPI_CALL createDevice(VkPhysicalDevice, const VkDeviceCreateInfo* info,
                                            const VkAllocationCallbacks*, VkDevice* out)
{
    std::lock_guard lock(memoryDevice().mutex);
    *out = nextHandle<VkDevice>();
    // Logs how many extensions were enabled, not their names. The physical device is ignored, so
    // the devices of all adapters behave alike and share one log.
    recordCall("vkCreateDevice extensions %u", info->enabledExtensionCount);
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL destroyDevice(VkDevice, const VkAllocationCallbacks*)
{
    std::lock_guard lock(memoryDevice().mutex);
    // Ends nothing else: allocations, sizes and the log remain, so a test can read the calls after
    // the device is gone.
    recordCall("vkDestroyDevice");
}
VKAPI_ATTR VkResult VKAPI_CALL deviceWaitIdle(VkDevice)
{
    // Nothing can be pending, because queueSubmit finishes its work before it returns.
    return VK_SUCCESS;
}
// Family and index are ignored and each call makes a new handle, so asking twice for the same
// queue gives two different values. The call is not logged.
VKAPI_ATTR void VKAPI_CALL getDeviceQueue(VkDevice, uint32_t, uint32_t, VkQueue* out)
{
    std::lock_guard lock(memoryDevice().mutex);
    *out = nextHandle<VkQueue>();
}

VKAPI_ATTR void VKAPI_CALL getFormatProperties(VkPhysicalDevice, VkFormat, VkFormatProperties* out)
{
    *out = {};
    // Sets every feature bit, so any format passes any capability check.
    out->optimalTilingFeatures = ~0u;
    out->linearTilingFeatures = ~0u;
    out->bufferFeatures = ~0u;
}
VKAPI_ATTR VkResult VKAPI_CALL getImageFormatProperties2(VkPhysicalDevice, const VkPhysicalDeviceImageFormatInfo2*,
                                                         VkImageFormatProperties2* out)
{
    // In order: largest extent, mip levels, array layers, sample counts and largest resource size.
    // Fifteen levels are the full chain of a 16384 texel side, 16384 being 2 to the 14th; the size
    // limit is 1 TiB. Assigning only this member preserves the caller's sType and pNext.
    out->imageFormatProperties = {{16384, 16384, 2048}, 15, 2048, VK_SAMPLE_COUNT_1_BIT, 1ull << 40};
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL getSemaphoreCounterValue(VkDevice, VkSemaphore semaphore, uint64_t* value)
{
    // Indexing creates a missing entry as 0. createObject does not read the creation info, so a
    // semaphore reads 0 until a submission signals it.
    std::lock_guard lock(memoryDevice().mutex);
    *value = memoryDevice().counters[number(semaphore)];
    return VK_SUCCESS;
}
// Neither the awaited values nor the timeout are read: waiting for a value that was never
// submitted also succeeds at once.
VKAPI_ATTR VkResult VKAPI_CALL waitSemaphores(VkDevice, const VkSemaphoreWaitInfo*, uint64_t)
{
    return VK_SUCCESS; // every submission has completed when it returns
}
// Completes each submission on the spot by storing its signal values, which is what
// getSemaphoreCounterValue reports next. Wait semaphores and the fence are not looked at.
VKAPI_ATTR VkResult VKAPI_CALL queueSubmit(VkQueue, uint32_t count, const VkSubmitInfo* submits, VkFence)
{
    std::lock_guard lock(memoryDevice().mutex);
    for (uint32_t s = 0; s < count; ++s) {
        // One line for each submission, so a call with two of them logs two lines.
        recordCall("vkQueueSubmit command buffers %u", submits[s].commandBufferCount);
        for (auto* next = static_cast<const VkBaseInStructure*>(submits[s].pNext); next; next = next->pNext) {
            if (next->sType != VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO)
                continue;
            const auto* timeline = reinterpret_cast<const VkTimelineSemaphoreSubmitInfo*>(next);
            // Values and semaphores are parallel arrays with separate counts, and the loop stops
            // at the shorter. With two values and one semaphore only the first pair is stored. A
            // stored value replaces the old one even if it is smaller.
            for (uint32_t i = 0; i < timeline->signalSemaphoreValueCount && i < submits[s].signalSemaphoreCount; ++i)
                memoryDevice().counters[number(submits[s].pSignalSemaphores[i])] = timeline->pSignalSemaphoreValues[i];
        }
    }
    return VK_SUCCESS;
}
// Reports an empty cache to both the size query and the data query; the buffer is never written.
VKAPI_ATTR VkResult VKAPI_CALL getPipelineCacheData(VkDevice, VkPipelineCache, size_t* size, void*)
{
    *size = 0;
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL allocateMemory(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
                                              VkDeviceMemory* out)
{
    MemoryDevice& device = memoryDevice();
    std::lock_guard lock(device.mutex);
    *out = nextHandle<VkDeviceMemory>();
    // Uses the handle just issued as the key, so it has to follow the assignment to *out.
    // mapMemory reads the size from here.
    device.memorySizes[number(*out)] = info->allocationSize;
    // The type index and size are logged without being checked against the adapter's heaps, and
    // allocation does not fail for lack of space.
    recordCall("vkAllocateMemory %llu type %u size %llu", number(*out), info->memoryTypeIndex,
               number(info->allocationSize));
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL freeMemory(VkDevice, VkDeviceMemory memory, const VkAllocationCallbacks*)
{
    MemoryDevice& device = memoryDevice();
    std::lock_guard lock(device.mutex);
    // Releases the host bytes, so pointers obtained from vkMapMemory are dead from here on. A null
    // handle erases nothing but still logs a line.
    device.hostMemory.erase(number(memory));
    device.memorySizes.erase(number(memory));
    recordCall("vkFreeMemory %llu", number(memory));
}
// Returns a pointer into bytes kept for the allocation. The requested length is not used: the
// whole allocation is backed, and offset only shifts the pointer, so mapping 65536 bytes at offset
// 256 returns the address of byte 256.
VKAPI_ATTR VkResult VKAPI_CALL mapMemory(VkDevice, VkDeviceMemory memory, VkDeviceSize offset, VkDeviceSize,
                                         VkMemoryMapFlags, void** out)
{
    MemoryDevice& device = memoryDevice();
    std::lock_guard lock(device.mutex);
    std::vector<uint8_t>& bytes = device.hostMemory[number(memory)];
    // The first map creates zeroed bytes. Later maps resize to the same size, which changes
    // nothing, so contents and addresses survive unmapping and mapping again.
    bytes.resize(device.memorySizes[number(memory)]);
    *out = bytes.data() + offset;
    return VK_SUCCESS;
}
// Keeps the bytes, so what was written is there at the next map; freeMemory is what drops them.
VKAPI_ATTR void VKAPI_CALL unmapMemory(VkDevice, VkDeviceMemory)
{
}
// Serves both flush and invalidate. The mapped bytes are the only copy, so there is nothing to
// synchronise.
VKAPI_ATTR VkResult VKAPI_CALL syncMemoryRanges(VkDevice, uint32_t, const VkMappedMemoryRange*)
{
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL setDeviceMemoryPriority(VkDevice, VkDeviceMemory memory, float priority)
{
    std::lock_guard lock(memoryDevice().mutex);
    // Four decimals make the text predictable: a priority of 0.5 is logged as 0.5000.
    recordCall("vkSetDeviceMemoryPriorityEXT %llu %.4f", number(memory), double(priority));
}

// Reports an alignment of 256 and allows every memory type; imageMemoryTypeBits restricts images
// only.
VKAPI_ATTR void VKAPI_CALL getBufferMemoryRequirements(VkDevice, VkBuffer, VkMemoryRequirements* out)
{
    // Buffers in the scripted tests are small; their size is taken as 64 KiB.
    *out = {65536, 256, ~0u};
}
// Not logged, unlike the binding of images.
VKAPI_ATTR VkResult VKAPI_CALL bindBufferMemory(VkDevice, VkBuffer, VkDeviceMemory, VkDeviceSize)
{
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL createImage(VkDevice, const VkImageCreateInfo* info, const VkAllocationCallbacks*,
                                           VkImage* out)
{
    MemoryDevice& device = memoryDevice();
    std::lock_guard lock(device.mutex);
    *out = nextHandle<VkImage>();
    // Sixteen bytes a texel over every level and layer, in 4 KiB pages.
    VkDeviceSize size = 0;
    for (uint32_t mip = 0; mip < info->mipLevels; ++mip) {
        // Halves the side at each level and stops at 1, as Vulkan's mip chain does: a side of 4
        // gives 4, 2, 1, 1. Without the floor a narrow image's small levels would count as
        // nothing.
        const auto extent = [mip](uint32_t value) { return VkDeviceSize(value >> mip ? value >> mip : 1); };
        size += extent(info->extent.width) * extent(info->extent.height) * extent(info->extent.depth) * 16;
    }
    // Rounds up to whole 4096-byte pages after multiplying by the layers. A 4 by 4 image with
    // three levels and one layer has 16 + 4 + 1 = 21 texels, or 336 bytes, and becomes 4096.
    device.imageSizes[number(*out)] = (size * info->arrayLayers + 4095) / 4096 * 4096;
    recordCall("vkCreateImage %llu", number(*out));
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL destroyImage(VkDevice, VkImage image, const VkAllocationCallbacks*)
{
    std::lock_guard lock(memoryDevice().mutex);
    // Logged so that a test can see when an image goes away relative to copies and submissions.
    recordCall("vkDestroyImage %llu", number(image));
}
VKAPI_ATTR void VKAPI_CALL getImageMemoryRequirements(VkDevice, VkImage image, VkMemoryRequirements* out)
{
    MemoryDevice& device = memoryDevice();
    std::lock_guard lock(device.mutex);
    // A configured 0 stands for no restriction, since a mask without bits would leave the image no
    // memory type at all.
    const uint32_t bits = device.config.imageMemoryTypeBits ? device.config.imageMemoryTypeBits : ~0u;
    *out = {device.imageSizes[number(image)], 4096, bits};
}
VKAPI_ATTR void VKAPI_CALL getImageMemoryRequirements2(VkDevice device, const VkImageMemoryRequirementsInfo2* info,
                                                       VkMemoryRequirements2* out)
{
    // Takes no lock itself, because the function it calls does. Only the inner structure is
    // filled, so structures chained to out are left as they were.
    getImageMemoryRequirements(device, info->image, &out->memoryRequirements);
}
VKAPI_ATTR VkResult VKAPI_CALL bindImageMemory(VkDevice, VkImage image, VkDeviceMemory memory, VkDeviceSize offset)
{
    std::lock_guard lock(memoryDevice().mutex);
    // Logs image, memory and offset, in that order. The offset is not checked against the
    // allocation's size or the image's alignment.
    recordCall("vkBindImageMemory %llu %llu %llu", number(image), number(memory), number(offset));
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL allocateCommandBuffers(VkDevice, const VkCommandBufferAllocateInfo* info,
                                                      VkCommandBuffer* out)
{
    std::lock_guard lock(memoryDevice().mutex);
    // Each buffer gets its own handle. The pool is ignored, and freeCommandBuffers has nothing to
    // give back.
    for (uint32_t i = 0; i < info->commandBufferCount; ++i)
        out[i] = nextHandle<VkCommandBuffer>();
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL freeCommandBuffers(VkDevice, VkCommandPool, uint32_t, const VkCommandBuffer*)
{
}
// Command buffers hold no recorded commands here: the log gets a line when a command is recorded,
// not when it is submitted, so a reset leaves earlier lines in place.
VKAPI_ATTR VkResult VKAPI_CALL resetCommandPool(VkDevice, VkCommandPool, VkCommandPoolResetFlags)
{
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL resetFences(VkDevice, uint32_t, const VkFence*)
{
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL beginCommandBuffer(VkCommandBuffer, const VkCommandBufferBeginInfo*)
{
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL endCommandBuffer(VkCommandBuffer)
{
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL cmdPipelineBarrier(VkCommandBuffer, VkPipelineStageFlags, VkPipelineStageFlags,
                                              VkDependencyFlags, uint32_t memoryBarriers, const VkMemoryBarrier*,
                                              uint32_t bufferBarriers, const VkBufferMemoryBarrier*,
                                              uint32_t imageBarriers, const VkImageMemoryBarrier*)
{
    std::lock_guard lock(memoryDevice().mutex);
    // Logs the counts of memory, buffer and image barriers, in that order; two image barriers
    // alone read 0 0 2. Stages, layouts and access masks are not kept.
    recordCall("vkCmdPipelineBarrier %u %u %u", memoryBarriers, bufferBarriers, imageBarriers);
}
VKAPI_ATTR void VKAPI_CALL cmdCopyImage(VkCommandBuffer, VkImage source, VkImageLayout, VkImage destination,
                                        VkImageLayout, uint32_t regions, const VkImageCopy*)
{
    std::lock_guard lock(memoryDevice().mutex);
    // Source comes before destination. Only the log changes: no texels are moved, so a test cannot
    // check contents through this copy.
    recordCall("vkCmdCopyImage %llu %llu regions %u", number(source), number(destination), regions);
}
VKAPI_ATTR void VKAPI_CALL cmdCopyBufferToImage(VkCommandBuffer, VkBuffer, VkImage image, VkImageLayout,
                                                uint32_t regions, const VkBufferImageCopy*)
{
    std::lock_guard lock(memoryDevice().mutex);
    // Names the destination image but not the source buffer.
    recordCall("vkCmdCopyBufferToImage %llu regions %u", number(image), regions);
}
VKAPI_ATTR void VKAPI_CALL cmdCopyBuffer(VkCommandBuffer, VkBuffer source, VkBuffer destination, uint32_t regions,
                                         const VkBufferCopy*)
{
    std::lock_guard lock(memoryDevice().mutex);
    // No bytes are copied, even when both buffers lie in mapped memory.
    recordCall("vkCmdCopyBuffer %llu %llu regions %u", number(source), number(destination), regions);
}

// Ray tracing: structures need 1000 bytes per primitive and 300 of scratch; group g's handle is
// 32 bytes of 0xA0 + g.
VKAPI_ATTR VkDeviceAddress VKAPI_CALL getBufferDeviceAddress(VkDevice, const VkBufferDeviceAddressInfo* info)
{
    // Needs no lock, as it depends on the handle alone. Buffer 0x100000 gives 0x1000000000, and
    // the next handle lies 0x10000 further on, exactly the 65536 bytes getBufferMemoryRequirements
    // reports, so the ranges of that size do not overlap.
    return number(info->buffer) * 0x10000;
}
VKAPI_ATTR void VKAPI_CALL getBuildSizes(VkDevice, VkAccelerationStructureBuildTypeKHR,
                                         const VkAccelerationStructureBuildGeometryInfoKHR* info,
                                         const uint32_t* counts, VkAccelerationStructureBuildSizesInfoKHR* out)
{
    std::lock_guard lock(memoryDevice().mutex);
    // Counts holds one entry for each geometry, and the sum is kept in 64 bits so that large
    // counts cannot wrap.
    uint64_t primitives = 0;
    for (uint32_t i = 0; i < info->geometryCount; ++i)
        primitives += counts[i];
    // The constant parts keep the sizes above zero for an empty structure. Two geometries of 12
    // and 8 primitives make 20: 20256 bytes for the structure and 6064 for build scratch. Scratch
    // for an update is 64 whatever the count.
    out->accelerationStructureSize = 1000 * primitives + 256;
    out->buildScratchSize = 300 * primitives + 64;
    out->updateScratchSize = 64;
    recordCall("vkGetAccelerationStructureBuildSizesKHR type %d primitives %llu", int(info->type), number(primitives));
}
VKAPI_ATTR VkResult VKAPI_CALL createStructure(VkDevice, const VkAccelerationStructureCreateInfoKHR* info,
                                               const VkAllocationCallbacks*, VkAccelerationStructureKHR* out)
{
    std::lock_guard lock(memoryDevice().mutex);
    *out = nextHandle<VkAccelerationStructureKHR>();
    // Logs the structure, the buffer that holds it and its size; the offset within the buffer is
    // not logged.
    recordCall("vkCreateAccelerationStructureKHR %llu on %llu size %llu", number(*out), number(info->buffer),
               number(info->size));
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL destroyStructure(VkDevice, VkAccelerationStructureKHR structure, const VkAllocationCallbacks*)
{
    std::lock_guard lock(memoryDevice().mutex);
    recordCall("vkDestroyAccelerationStructureKHR %llu", number(structure));
}
VKAPI_ATTR VkDeviceAddress VKAPI_CALL getStructureAddress(VkDevice, const VkAccelerationStructureDeviceAddressInfoKHR* info)
{
    // Derived from the handle alone, without state or lock: handle 0x100000 gives 0x10000000, and
    // consecutive handles are 256 bytes apart.
    return number(info->accelerationStructure) * 0x100;
}
VKAPI_ATTR void VKAPI_CALL cmdBuildStructures(VkCommandBuffer, uint32_t count,
                                              const VkAccelerationStructureBuildGeometryInfoKHR* infos,
                                              const VkAccelerationStructureBuildRangeInfoKHR* const* ranges)
{
    std::lock_guard lock(memoryDevice().mutex);
    // One line for each structure, even when a single command builds several. Only the first
    // geometry's primitive count is shown, and the check on geometryCount avoids reading a range
    // that need not exist when there is none.
    for (uint32_t i = 0; i < count; ++i)
        recordCall("vkCmdBuildAccelerationStructuresKHR %llu mode %d geometries %u first count %u scratch %llu",
                   number(infos[i].dstAccelerationStructure), int(infos[i].mode), infos[i].geometryCount,
                   infos[i].geometryCount ? ranges[i][0].primitiveCount : 0,
                   number(infos[i].scratchData.deviceAddress));
}
// Ignores the deferred operation and the cache: pipelines are ready on return. Each one gets its
// own handle and its own line.
VKAPI_ATTR VkResult VKAPI_CALL createRayPipelines(VkDevice, VkDeferredOperationKHR, VkPipelineCache, uint32_t count,
                                                  const VkRayTracingPipelineCreateInfoKHR* infos,
                                                  const VkAllocationCallbacks*, VkPipeline* out)
{
    std::lock_guard lock(memoryDevice().mutex);
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = nextHandle<VkPipeline>();
        recordCall("vkCreateRayTracingPipelinesKHR %llu stages %u groups %u", number(out[i]), infos[i].stageCount,
                   infos[i].groupCount);
    }
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL getGroupHandles(VkDevice, VkPipeline pipeline, uint32_t first, uint32_t count,
                                               size_t size, void* data)
{
    std::lock_guard lock(memoryDevice().mutex);
    // Gives each group size / count bytes of one repeated value. With first 1, count 2 and size
    // 64, bytes 0 to 31 are 0xA1 and bytes 32 to 63 are 0xA2. The value depends on the group's
    // index in the pipeline, so handles fetched in parts match those fetched together. The
    // division sits inside the loop, so a count of 0 does not divide.
    for (uint32_t g = 0; g < count; ++g)
        std::memset(static_cast<uint8_t*>(data) + g * (size / count), 0xA0 + int(first + g), size / count);
    recordCall("vkGetRayTracingShaderGroupHandlesKHR %llu groups %u bytes %zu", number(pipeline), count, size);
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL cmdBindPipeline(VkCommandBuffer, VkPipelineBindPoint point, VkPipeline pipeline)
{
    std::lock_guard lock(memoryDevice().mutex);
    // Logs the bind point as its enum number, followed by the pipeline.
    recordCall("vkCmdBindPipeline %d %llu", int(point), number(pipeline));
}
VKAPI_ATTR void VKAPI_CALL cmdTraceRays(VkCommandBuffer, const VkStridedDeviceAddressRegionKHR* rayGen,
                                        const VkStridedDeviceAddressRegionKHR* miss,
                                        const VkStridedDeviceAddressRegionKHR* hit,
                                        const VkStridedDeviceAddressRegionKHR*, uint32_t width, uint32_t height,
                                        uint32_t depth)
{
    std::lock_guard lock(memoryDevice().mutex);
    // Ray generation and miss regions are logged as address/stride/size, the hit region by address
    // only, and the callable region not at all. The three logged pointers are dereferenced, so
    // they must not be null, even for an empty region.
    recordCall("vkCmdTraceRaysKHR raygen %llu/%llu/%llu miss %llu/%llu/%llu hit %llu %ux%ux%u",
               number(rayGen->deviceAddress), number(rayGen->stride), number(rayGen->size),
               number(miss->deviceAddress), number(miss->stride), number(miss->size), number(hit->deviceAddress),
               width, height, depth);
}

struct MemoryCommand {
    const char* name;
    PFN_vkVoidFunction function;
};
#define KRX_FAKE_MEMORY_COMMAND(name, function) {name, reinterpret_cast<PFN_vkVoidFunction>(function)}

// Commands found through vkGetInstanceProcAddr because they take a physical device; vkCreateDevice
// leads on to the device table.
const MemoryCommand memoryInstanceCommands[] = {
    KRX_FAKE_MEMORY_COMMAND("vkCreateDevice", createDevice),
    KRX_FAKE_MEMORY_COMMAND("vkGetPhysicalDeviceFormatProperties", getFormatProperties),
    KRX_FAKE_MEMORY_COMMAND("vkGetPhysicalDeviceImageFormatProperties2", getImageFormatProperties2),
};

// Commands found through vkGetDeviceProcAddr. A name not listed gives null, so a new device
// command needs an entry here as well as a function. The parentheses around createObject with two
// template arguments are required: without them the preprocessor would take the comma as a
// separator of macro arguments.
const MemoryCommand memoryDeviceCommands[] = {
    KRX_FAKE_MEMORY_COMMAND("vkDestroyDevice", destroyDevice),
    KRX_FAKE_MEMORY_COMMAND("vkDeviceWaitIdle", deviceWaitIdle),
    KRX_FAKE_MEMORY_COMMAND("vkGetDeviceQueue", getDeviceQueue),
    KRX_FAKE_MEMORY_COMMAND("vkQueueSubmit", queueSubmit),
    KRX_FAKE_MEMORY_COMMAND("vkCreateSemaphore", (createObject<VkSemaphoreCreateInfo, VkSemaphore>)),
    KRX_FAKE_MEMORY_COMMAND("vkDestroySemaphore", destroyObject<VkSemaphore>),
    KRX_FAKE_MEMORY_COMMAND("vkGetSemaphoreCounterValue", getSemaphoreCounterValue),
    KRX_FAKE_MEMORY_COMMAND("vkWaitSemaphores", waitSemaphores),
    KRX_FAKE_MEMORY_COMMAND("vkCreatePipelineCache", (createObject<VkPipelineCacheCreateInfo, VkPipelineCache>)),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyPipelineCache", destroyObject<VkPipelineCache>),
    KRX_FAKE_MEMORY_COMMAND("vkGetPipelineCacheData", getPipelineCacheData),
    KRX_FAKE_MEMORY_COMMAND("vkCreateSampler", (createObject<VkSamplerCreateInfo, VkSampler>)),
    KRX_FAKE_MEMORY_COMMAND("vkDestroySampler", destroyObject<VkSampler>),
    KRX_FAKE_MEMORY_COMMAND("vkCreateDescriptorSetLayout",
                            (createObject<VkDescriptorSetLayoutCreateInfo, VkDescriptorSetLayout>)),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyDescriptorSetLayout", destroyObject<VkDescriptorSetLayout>),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyDescriptorPool", destroyObject<VkDescriptorPool>),
    KRX_FAKE_MEMORY_COMMAND("vkCreateCommandPool", (createObject<VkCommandPoolCreateInfo, VkCommandPool>)),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyCommandPool", destroyObject<VkCommandPool>),
    KRX_FAKE_MEMORY_COMMAND("vkResetCommandPool", resetCommandPool),
    KRX_FAKE_MEMORY_COMMAND("vkAllocateCommandBuffers", allocateCommandBuffers),
    KRX_FAKE_MEMORY_COMMAND("vkFreeCommandBuffers", freeCommandBuffers),
    KRX_FAKE_MEMORY_COMMAND("vkBeginCommandBuffer", beginCommandBuffer),
    KRX_FAKE_MEMORY_COMMAND("vkEndCommandBuffer", endCommandBuffer),
    KRX_FAKE_MEMORY_COMMAND("vkCreateFence", (createObject<VkFenceCreateInfo, VkFence>)),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyFence", destroyObject<VkFence>),
    KRX_FAKE_MEMORY_COMMAND("vkResetFences", resetFences),
    KRX_FAKE_MEMORY_COMMAND("vkCreateQueryPool", (createObject<VkQueryPoolCreateInfo, VkQueryPool>)),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyQueryPool", destroyObject<VkQueryPool>),
    KRX_FAKE_MEMORY_COMMAND("vkAllocateMemory", allocateMemory),
    KRX_FAKE_MEMORY_COMMAND("vkFreeMemory", freeMemory),
    KRX_FAKE_MEMORY_COMMAND("vkMapMemory", mapMemory),
    KRX_FAKE_MEMORY_COMMAND("vkUnmapMemory", unmapMemory),
    KRX_FAKE_MEMORY_COMMAND("vkFlushMappedMemoryRanges", syncMemoryRanges),
    KRX_FAKE_MEMORY_COMMAND("vkInvalidateMappedMemoryRanges", syncMemoryRanges),
    KRX_FAKE_MEMORY_COMMAND("vkSetDeviceMemoryPriorityEXT", setDeviceMemoryPriority),
    KRX_FAKE_MEMORY_COMMAND("vkCreateBuffer", (createObject<VkBufferCreateInfo, VkBuffer>)),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyBuffer", destroyObject<VkBuffer>),
    KRX_FAKE_MEMORY_COMMAND("vkGetBufferMemoryRequirements", getBufferMemoryRequirements),
    KRX_FAKE_MEMORY_COMMAND("vkBindBufferMemory", bindBufferMemory),
    KRX_FAKE_MEMORY_COMMAND("vkCreateImage", createImage),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyImage", destroyImage),
    KRX_FAKE_MEMORY_COMMAND("vkGetImageMemoryRequirements", getImageMemoryRequirements),
    KRX_FAKE_MEMORY_COMMAND("vkGetImageMemoryRequirements2", getImageMemoryRequirements2),
    KRX_FAKE_MEMORY_COMMAND("vkBindImageMemory", bindImageMemory),
    KRX_FAKE_MEMORY_COMMAND("vkCreateImageView", (createObject<VkImageViewCreateInfo, VkImageView>)),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyImageView", destroyObject<VkImageView>),
    KRX_FAKE_MEMORY_COMMAND("vkCmdPipelineBarrier", cmdPipelineBarrier),
    KRX_FAKE_MEMORY_COMMAND("vkCmdCopyImage", cmdCopyImage),
    KRX_FAKE_MEMORY_COMMAND("vkCmdCopyBufferToImage", cmdCopyBufferToImage),
    KRX_FAKE_MEMORY_COMMAND("vkCmdCopyBuffer", cmdCopyBuffer),
    KRX_FAKE_MEMORY_COMMAND("vkGetBufferDeviceAddress", getBufferDeviceAddress),
    KRX_FAKE_MEMORY_COMMAND("vkGetAccelerationStructureBuildSizesKHR", getBuildSizes),
    KRX_FAKE_MEMORY_COMMAND("vkCreateAccelerationStructureKHR", createStructure),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyAccelerationStructureKHR", destroyStructure),
    KRX_FAKE_MEMORY_COMMAND("vkGetAccelerationStructureDeviceAddressKHR", getStructureAddress),
    KRX_FAKE_MEMORY_COMMAND("vkCmdBuildAccelerationStructuresKHR", cmdBuildStructures),
    KRX_FAKE_MEMORY_COMMAND("vkCreateShaderModule", (createObject<VkShaderModuleCreateInfo, VkShaderModule>)),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyShaderModule", destroyObject<VkShaderModule>),
    KRX_FAKE_MEMORY_COMMAND("vkCreatePipelineLayout", (createObject<VkPipelineLayoutCreateInfo, VkPipelineLayout>)),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyPipelineLayout", destroyObject<VkPipelineLayout>),
    KRX_FAKE_MEMORY_COMMAND("vkCreateRayTracingPipelinesKHR", createRayPipelines),
    KRX_FAKE_MEMORY_COMMAND("vkDestroyPipeline", destroyObject<VkPipeline>),
    KRX_FAKE_MEMORY_COMMAND("vkGetRayTracingShaderGroupHandlesKHR", getGroupHandles),
    KRX_FAKE_MEMORY_COMMAND("vkCmdBindPipeline", cmdBindPipeline),
    KRX_FAKE_MEMORY_COMMAND("vkCmdTraceRaysKHR", cmdTraceRays),
};

// Exact match on the name, first entry wins, null if there is none.
PFN_vkVoidFunction findMemoryCommand(const MemoryCommand* commands, size_t count, const char* name)
{
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(commands[i].name, name) == 0)
            return commands[i].function;
    return nullptr;
}

// The device is ignored: one table serves all devices.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL getDeviceProcAddr(VkDevice, const char* name)
{
    return findMemoryCommand(memoryDeviceCommands, sizeof memoryDeviceCommands / sizeof *memoryDeviceCommands, name);
}

} // namespace

// Returns null for names it does not know, which tells vkGetInstanceProcAddr to go on to its other
// tables.
PFN_vkVoidFunction krxFakeMemoryInstanceCommand(const char* name)
{
    if (std::strcmp(name, "vkGetDeviceProcAddr") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(getDeviceProcAddr);
    return findMemoryCommand(memoryInstanceCommands, sizeof memoryInstanceCommands / sizeof *memoryInstanceCommands,
                             name);
}

// Sets the heap of each type already counted in the structure, so memoryTypeCount must be filled
// in before the call. The mapping is the same for every adapter, and without a memory
// configuration all types belong to heap 0.
void krxFakeMemoryProperties(VkPhysicalDeviceMemoryProperties* memory)
{
    for (uint32_t i = 0; i < memory->memoryTypeCount; ++i)
        memory->memoryTypes[i].heapIndex = memoryDevice().config.memoryTypeHeaps[i];
}

// One configured switch answers both structures, so a test turns pageable memory and memory
// priorities on or off together. Nothing is written for a structure the caller did not chain.
void krxFakeMemoryFeatures(VkPhysicalDeviceFeatures2* features)
{
    const VkBool32 pageable = memoryDevice().config.pageableDeviceLocalMemory;
    for (auto* next = static_cast<VkBaseOutStructure*>(features->pNext); next; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PAGEABLE_DEVICE_LOCAL_MEMORY_FEATURES_EXT)
            reinterpret_cast<VkPhysicalDevicePageableDeviceLocalMemoryFeaturesEXT*>(next)->pageableDeviceLocalMemory =
                pageable;
        else if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PRIORITY_FEATURES_EXT)
            reinterpret_cast<VkPhysicalDeviceMemoryPriorityFeaturesEXT*>(next)->memoryPriority = pageable;
    }
}

extern "C" {

__attribute__((visibility("default"))) void krxFakeVulkanConfigureMemory(const KrxFakeMemoryConfig* config)
{
    MemoryDevice& device = memoryDevice();
    std::lock_guard lock(device.mutex);
    device.config = *config;
    // Only the log starts afresh. Handles go on counting and live objects keep their sizes, bytes
    // and semaphore values, so a test should take handle numbers from the log or the API and not
    // assume they restart.
    device.calls.clear();
}

__attribute__((visibility("default"))) uint32_t krxFakeVulkanMemoryCallCount()
{
    std::lock_guard lock(memoryDevice().mutex);
    return uint32_t(memoryDevice().calls.size());
}

// Returns the line at index, or null past the end, so a reader can loop until null. The pointer
// refers to the stored string, and the lock is released on return: use or copy the text before
// another call is logged or the memory is configured again.
__attribute__((visibility("default"))) const char* krxFakeVulkanMemoryCall(uint32_t index)
{
    std::lock_guard lock(memoryDevice().mutex);
    const auto& calls = memoryDevice().calls;
    return index < calls.size() ? calls[index].c_str() : nullptr;
}

} // extern "C"
