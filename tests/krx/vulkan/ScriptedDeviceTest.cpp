// A scripted device that claims sparse residency (granularity 128 × 128 × 1, a mip tail from
// level 3) and acceleration structures. Sparse textures: page tables, tile and mip-tail
// arithmetic, the pending bind lists and their vkQueueBindSparse batches, and the page
// defragmentation's plans, copies and rebinds. Acceleration structures: refits and instance
// copies. Descriptor pools: growth, the retry of a failed allocation, stale handles. Ray
// tracing: pipelines and their shader groups, shader binding tables, structure creation and
// the scratch retry after running out of memory. Graphics pipelines: their variants in the
// execution's map and the device's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "krx/resources/LayeredResourceTable.h"
#include "krx/formats/PixelFormat.h"
#include "krx/renderer/RendererUtils.h"
#include "krx/vulkan/raytracing/AccelerationStructures.h"
#include "krx/vulkan/resources/DescriptorPools.h"
#include "krx/vulkan/raytracing/DeferredRayTracingPipelines.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/memory/DeviceMemoryPressure.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/vulkan/raytracing/ShaderBindingTables.h"
#include "krx/vulkan/residency/SparseBinds.h"
#include "krx/vulkan/residency/SparseDefragmentation.h"
#include "krx/vulkan/residency/SparseResidency.h"
#include "krx/vulkan/VulkanBackendModule.h"
#include "tests/krx/KrxModules.h"
#include "tests/krx/vulkan/FakeDeviceTable.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// What the scripted device was asked, with the arguments that matter here.
struct SparseImageBindCall {
    uint64_t image;
    uint32_t mip, layer;
    VkOffset3D offset;
    VkExtent3D extent;
    // A memory of 0 records an unbind, which is how the decommit test tells it from a bind.
    // Handles are kept as plain integers here and in the structs below, so that expectations can
    // compare them with numbers.
    uint64_t memory, memoryOffset;
};
// An opaque bind names a byte range of the image's resource space where an image bind names a
// texel box. The mip tails arrive in this form, so their expectations are written in terms of
// resourceOffset and size.
struct SparseOpaqueBindCall {
    uint64_t image;
    uint64_t resourceOffset, size, memory, memoryOffset;
};
// One vkQueueBindSparse batch with its nested arrays flattened. imageEntries and opaqueEntries
// count the per-image entries, while images and opaques hold the binds of those entries together:
// two binds of image 0xA and one of 0xB read as imageEntries 2 and images.size() 3.
struct BindSparseCall {
    std::vector<std::pair<uint64_t, uint64_t>> waits, signals;
    uint32_t imageEntries = 0, opaqueEntries = 0;
    std::vector<SparseImageBindCall> images;
    std::vector<SparseOpaqueBindCall> opaques;
};
// One vkCmdCopyImage with its regions copied out, since the caller's array need not outlive the
// call.
struct CopyCall {
    uint64_t source, destination;
    std::vector<VkImageCopy> regions;
};
// One acceleration structure build. Only the first geometry's range contributes its primitive
// count, and instanceData stays 0 unless that first geometry holds instances, so a bottom-level
// build reads 0 there.
struct BuildCall {
    VkAccelerationStructureTypeKHR type;
    VkBuildAccelerationStructureModeKHR mode;
    uint64_t source, destination, scratch;
    uint32_t geometryCount, firstPrimitiveCount;
    uint64_t instanceData;
};
// Both halves of the script: the fields a test sets to steer the answers, and the lists the
// scripted functions append to. The lists are not cleared between the cases of a loop, so a test
// that expects exact contents clears the ones it reads first.
struct SparseDeviceScript {
    VkSparseImageMemoryRequirements requirements{};
    uint32_t requirementCount = 1;
    bool failMemory = false;
    // The count drops on each allocation that reaches it, below zero too. Tests therefore assign
    // it right before the call that should fail instead of adding to it.
    int memoryFailures = 0; // vkAllocateMemory answers out-of-memory this many more times
    VkDeviceSize bufferBytes = 4096; // what every buffer needs
    int imagesLeft = 1000; // vkCreateImage succeeds this many more times
    // Handles start at 1 and only grow. No allocation equals VK_NULL_HANDLE, and no freed handle
    // comes back to be mistaken for a newer allocation.
    uint64_t nextMemory = 1;
    // Live allocations by handle, with their sizes. Freeing erases the entry, so whatever remains
    // at the end of TearDown is a leak, and scriptedMapMemory looks up here how many bytes a
    // mapping needs.
    std::map<uint64_t, VkDeviceSize> memory;
    std::vector<BindSparseCall> bindSparse;
    std::vector<CopyCall> copies;
    std::vector<uint32_t> barrierImageCounts; // image barriers per vkCmdPipelineBarrier
    int memoryBarriers = 0;
    int submits = 0;
    // Freeing memory does not remove its entry here, so staged bytes can still be inspected after
    // the block that held them is gone.
    std::map<uint64_t, std::vector<uint8_t>> mapped; // host copies of mapped memory
    // One inner list per vkCmdCopyBuffer call. Keeping the calls apart lets a test see the
    // batching: 65 copies made as 64 and 1 read as two lists of those sizes.
    std::vector<std::vector<VkBufferCopy>> bufferCopies;
    std::vector<BuildCall> builds;
    VkDescriptorSetLayoutCreateFlags layoutFlags = 0;
    std::vector<VkDescriptorBindingFlags> bindingFlags;
    std::vector<std::pair<uint32_t, uint32_t>> poolsCreated; // maxSets, count of the first size
    std::deque<VkResult> allocationResults;                  // answered in turn, then success
    std::vector<uint64_t> allocationPools;                   // the pool of every allocation asked
    std::vector<uint64_t> poolsDestroyed;
    // Ray tracing.
    std::vector<std::vector<uint32_t>> sizeQueries; // primitive counts of each build-size query
    std::vector<VkAccelerationStructureCreateInfoKHR> structuresCreated;
    std::vector<std::vector<VkRayTracingShaderGroupCreateInfoKHR>> rayPipelines;
    std::vector<uint32_t> recursionDepths;
    // Geometries of the latest build only; each build replaces them. They are copied because the
    // build info's arrays belong to the caller.
    std::vector<VkAccelerationStructureGeometryKHR> lastGeometries;
    std::vector<VkDescriptorType> layoutTypes; // of the last set layout
    std::vector<std::pair<VkDescriptorType, uint64_t>> descriptorWrites; // type, structure (if any)
    std::vector<std::pair<VkPipelineBindPoint, uint64_t>> pipelineBinds;
    std::vector<uint64_t> graphicsPipelineRenderPasses; // of every vkCreateGraphicsPipelines
    std::vector<std::array<VkStridedDeviceAddressRegionKHR, 4>> traces; // ray generation, miss, hit, callable
    std::vector<uint64_t> indirectTraces;                                // argument addresses
    // Filled together with bufferUsages, one entry each per call, so an index found in one list is
    // valid in the other. The instance-buffer test finds a usage and reads the size at the same
    // position.
    std::vector<uint64_t> bufferSizes; // every vkCreateBuffer, in call order
    std::vector<VkBufferUsageFlags> bufferUsages;
    // Bindings: descriptor sets as {first set, set, dynamic offset or -1}, vertex buffers as
    // {slot count, first buffer}, index buffers as {buffer, offset}.
    std::vector<std::array<int64_t, 3>> setBinds;
    std::vector<std::pair<uint32_t, uint64_t>> vertexBinds;
    std::vector<std::pair<uint64_t, uint64_t>> indexBinds;
    // Deferred host operations: creation answers `deferredCreate`; the first join answers
    // VK_THREAD_IDLE_KHR, the second completes the build (reading the create info only then),
    // later ones are done; the operation's result is `deferredResult`.
    VkResult deferredCreate = VK_OPERATION_DEFERRED_KHR, deferredResult = VK_SUCCESS;
    std::mutex deferredMutex;
    // Deliberately the caller's pointer and not a copy. The join reads through it long after
    // creation has returned, so the pipeline code under test must keep its create info alive until
    // then; the expectations on the groups would fail otherwise.
    const VkRayTracingPipelineCreateInfoKHR* deferredInfo = nullptr;
    VkPipeline* deferredOut = nullptr;
    int joins = 0;
    std::vector<uint64_t> operationsCreated, operationsDestroyed;
};
// Vulkan entry points carry no user pointer, so the scripted functions reach the running test's
// script through this global. SetUp points it at the fixture's member and TearDown clears it; the
// functions may be called only in between.
SparseDeviceScript* script = nullptr;

VkResult VKAPI_CALL sparseAllocateMemory(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
                                         VkDeviceMemory* out)
{
    // failMemory is tested first, so a blanket failure does not use up memoryFailures. With
    // memoryFailures at 1 the first allocation fails and the next succeeds, which is the shape a
    // single retry needs.
    if (script->failMemory || script->memoryFailures-- > 0)
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    script->memory[script->nextMemory] = info->allocationSize;
    *out = reinterpret_cast<VkDeviceMemory>(script->nextMemory++);
    return VK_SUCCESS;
}
void VKAPI_CALL sparseFreeMemory(VkDevice, VkDeviceMemory memory, const VkAllocationCallbacks*)
{
    // Erasing an unknown handle does nothing, so freeing VK_NULL_HANDLE passes as it does in
    // Vulkan.
    script->memory.erase(uint64_t(memory));
}
VkResult VKAPI_CALL sparseCreateImage(VkDevice, const VkImageCreateInfo*, const VkAllocationCallbacks*, VkImage* out)
{
    // The test comes before the decrement: with imagesLeft at 1 the next image is made and the one
    // after it is refused. Texture creation goes through here too, so a test sets the limit after
    // making its textures.
    if (script->imagesLeft-- <= 0)
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    *out = krx_fake_device::next<VkImage>();
    return VK_SUCCESS;
}
void VKAPI_CALL sparseDestroyImage(VkDevice, VkImage image, const VkAllocationCallbacks*)
{
    // The fake device tallies destructions by handle and by name. The defragmentation test reads
    // the tally under this name to see that the temporary images went.
    krx_fake_device::destroyed(uint64_t(image), "destroyImage");
}
void VKAPI_CALL sparseImageRequirements(VkDevice, VkImage, VkMemoryRequirements* out)
{
    *out = {KRX_SPARSE_PAGE_BYTES * 64, KRX_SPARSE_PAGE_BYTES, 0x1};
}
void VKAPI_CALL sparseImageSparseRequirements(VkDevice, VkImage, uint32_t* count, VkSparseImageMemoryRequirements* out)
{
    // Follows Vulkan's two-call pattern: without an output array only the count is answered, and
    // the second call fills as many elements as the caller says it has room for. Each element is
    // the same requirements structure from the script, so a test changes the answer by editing
    // that one field before it creates a texture.
    if (!out) {
        *count = script->requirementCount;
        return;
    }
    for (uint32_t i = 0; i < *count; ++i)
        out[i] = script->requirements;
}
VkResult VKAPI_CALL sparseBindImageMemory(VkDevice, VkImage, VkDeviceMemory, VkDeviceSize)
{
    return VK_SUCCESS;
}
VkResult VKAPI_CALL sparseQueueBindSparse(VkQueue, uint32_t count, const VkBindSparseInfo* infos, VkFence fence)
{
    // The expectations pin the shape of a batch: one VkBindSparseInfo, no fence, no buffer binds.
    // Completion has to be followed through the timeline semaphores recorded below.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(fence, VK_NULL_HANDLE);
    const VkBindSparseInfo& info = infos[0];
    // The batch's pNext has to point at the timeline values. They are read once per wait and per
    // signal semaphore, so each semaphore is recorded together with the value it waits for or
    // reaches.
    const auto* timeline = static_cast<const VkTimelineSemaphoreSubmitInfo*>(info.pNext);
    BindSparseCall call;
    EXPECT_EQ(info.bufferBindCount, 0u);
    for (uint32_t i = 0; i < info.waitSemaphoreCount; ++i)
        call.waits.emplace_back(uint64_t(info.pWaitSemaphores[i]), timeline->pWaitSemaphoreValues[i]);
    for (uint32_t i = 0; i < info.signalSemaphoreCount; ++i)
        call.signals.emplace_back(uint64_t(info.pSignalSemaphores[i]), timeline->pSignalSemaphoreValues[i]);
    call.imageEntries = info.imageBindCount;
    call.opaqueEntries = info.imageOpaqueBindCount;
    // Entries are walked in batch order and their binds in list order, so the flat list keeps the
    // grouping visible: binds added for A, B, A and grouped by image come out as A, A, B.
    for (uint32_t i = 0; i < info.imageBindCount; ++i)
        for (uint32_t b = 0; b < info.pImageBinds[i].bindCount; ++b) {
            const VkSparseImageMemoryBind& bind = info.pImageBinds[i].pBinds[b];
            call.images.push_back({uint64_t(info.pImageBinds[i].image), bind.subresource.mipLevel,
                                   bind.subresource.arrayLayer, bind.offset, bind.extent, uint64_t(bind.memory),
                                   bind.memoryOffset});
        }
    for (uint32_t i = 0; i < info.imageOpaqueBindCount; ++i)
        for (uint32_t b = 0; b < info.pImageOpaqueBinds[i].bindCount; ++b) {
            const VkSparseMemoryBind& bind = info.pImageOpaqueBinds[i].pBinds[b];
            call.opaques.push_back({uint64_t(info.pImageOpaqueBinds[i].image), bind.resourceOffset, bind.size,
                                    uint64_t(bind.memory), bind.memoryOffset});
        }
    script->bindSparse.push_back(call);
    return VK_SUCCESS;
}
VkResult VKAPI_CALL sparseQueueSubmit(VkQueue, uint32_t, const VkSubmitInfo*, VkFence)
{
    ++script->submits;
    return VK_SUCCESS;
}
VkResult VKAPI_CALL sparseBeginCommandBuffer(VkCommandBuffer, const VkCommandBufferBeginInfo*)
{
    return VK_SUCCESS;
}
VkResult VKAPI_CALL sparseEndCommandBuffer(VkCommandBuffer)
{
    return VK_SUCCESS;
}
void VKAPI_CALL sparseCopyImage(VkCommandBuffer, VkImage source, VkImageLayout, VkImage destination, VkImageLayout,
                                uint32_t count, const VkImageCopy* regions)
{
    script->copies.push_back({uint64_t(source), uint64_t(destination), {regions, regions + count}});
}
void VKAPI_CALL sparsePipelineBarrier(VkCommandBuffer, VkPipelineStageFlags, VkPipelineStageFlags, VkDependencyFlags,
                                      uint32_t memoryCount, const VkMemoryBarrier*, uint32_t,
                                      const VkBufferMemoryBarrier*, uint32_t imageCount, const VkImageMemoryBarrier*)
{
    // A call with memory barriers adds to the counter alone; any other call notes its number of
    // image barriers, even if that is 0. Keeping the two apart lets the refit tests count memory
    // barriers while the defragmentation test checks its image barriers per call.
    if (memoryCount)
        script->memoryBarriers += int(memoryCount);
    else
        script->barrierImageCounts.push_back(imageCount);
}
VkResult VKAPI_CALL scriptedCreateSetLayout(VkDevice, const VkDescriptorSetLayoutCreateInfo* info,
                                            const VkAllocationCallbacks*, VkDescriptorSetLayout* out)
{
    script->layoutFlags = info->flags;
    // The binding-flags structure is optional in the chain. Without clearing, a layout created
    // without it would appear to carry the flags of the layout before it.
    script->bindingFlags.clear();
    script->layoutTypes.clear();
    for (uint32_t i = 0; i < info->bindingCount; ++i)
        script->layoutTypes.push_back(info->pBindings[i].descriptorType);
    // Walks the pNext chain by the common header, so the flags are found wherever they stand in
    // it. Vulkan wants one flag word per binding, or none, and the test expects exactly one per
    // binding.
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next; next = next->pNext)
        if (next->sType == VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO) {
            const auto* flags = reinterpret_cast<const VkDescriptorSetLayoutBindingFlagsCreateInfo*>(next);
            EXPECT_EQ(flags->bindingCount, info->bindingCount);
            script->bindingFlags.assign(flags->pBindingFlags, flags->pBindingFlags + flags->bindingCount);
        }
    *out = krx_fake_device::next<VkDescriptorSetLayout>();
    return VK_SUCCESS;
}
void VKAPI_CALL scriptedDestroySetLayout(VkDevice, VkDescriptorSetLayout layout, const VkAllocationCallbacks*)
{
    krx_fake_device::destroyed(uint64_t(layout), "destroyDescriptorSetLayout");
}
VkResult VKAPI_CALL scriptedCreatePool(VkDevice, const VkDescriptorPoolCreateInfo* info, const VkAllocationCallbacks*,
                                       VkDescriptorPool* out)
{
    // Only the first pool size is noted. That is enough to see growth: {2, 3} followed by {4, 6}
    // shows both the set count and the descriptor count doubled. A pool without sizes notes 0.
    script->poolsCreated.push_back({info->maxSets, info->poolSizeCount ? info->pPoolSizes[0].descriptorCount : 0});
    *out = krx_fake_device::next<VkDescriptorPool>();
    return VK_SUCCESS;
}
void VKAPI_CALL scriptedDestroyPool(VkDevice, VkDescriptorPool pool, const VkAllocationCallbacks*)
{
    script->poolsDestroyed.push_back(uint64_t(pool));
}
VkResult VKAPI_CALL scriptedAllocateSets(VkDevice, const VkDescriptorSetAllocateInfo* info, VkDescriptorSet* out)
{
    // Noted before the answer is chosen, so failed attempts appear too. A success, a failure and
    // its retry read as three pools, and the test can check that the last two differ.
    script->allocationPools.push_back(uint64_t(info->descriptorPool));
    // Scripted answers are used up front to back; once the queue is empty each allocation
    // succeeds. A test that wants exactly one failure queues one error.
    const VkResult result = script->allocationResults.empty() ? VK_SUCCESS : script->allocationResults.front();
    if (!script->allocationResults.empty())
        script->allocationResults.pop_front();
    if (result == VK_SUCCESS)
        *out = krx_fake_device::next<VkDescriptorSet>();
    return result;
}
VkResult VKAPI_CALL scriptedMapMemory(VkDevice, VkDeviceMemory memory, VkDeviceSize, VkDeviceSize, VkMemoryMapFlags,
                                      void** out)
{
    std::vector<uint8_t>& bytes = script->mapped[uint64_t(memory)];
    // The host copy gets the allocation's full size on the first mapping. Mapping the same memory
    // again resizes to the same length, so earlier bytes and earlier pointers stay valid.
    bytes.resize(script->memory[uint64_t(memory)]);
    *out = bytes.data();
    return VK_SUCCESS;
}
// Nothing to undo: the bytes stay in the script, where the tests read what was staged after the
// code has unmapped it.
void VKAPI_CALL scriptedUnmapMemory(VkDevice, VkDeviceMemory) {}
VkResult VKAPI_CALL scriptedCreateBuffer(VkDevice, const VkBufferCreateInfo* info, const VkAllocationCallbacks*,
                                         VkBuffer* out)
{
    script->bufferSizes.push_back(info->size);
    script->bufferUsages.push_back(info->usage);
    *out = krx_fake_device::next<VkBuffer>();
    return VK_SUCCESS;
}
void VKAPI_CALL scriptedDestroyBuffer(VkDevice, VkBuffer buffer, const VkAllocationCallbacks*)
{
    krx_fake_device::destroyed(uint64_t(buffer), "destroyBuffer");
}
void VKAPI_CALL scriptedBufferRequirements(VkDevice, VkBuffer, VkMemoryRequirements* out)
{
    *out = {script->bufferBytes, 256, 0x3};
}
VkResult VKAPI_CALL scriptedBindBufferMemory(VkDevice, VkBuffer, VkDeviceMemory, VkDeviceSize)
{
    return VK_SUCCESS;
}
// Buffers read at their handle × 0x10000, structures at their handle × 0x100.
VkDeviceAddress VKAPI_CALL scriptedBufferAddress(VkDevice, const VkBufferDeviceAddressInfo* info)
{
    // Buffer 5 reads at 0x50000. As long as offsets stay below 0x10000, an address can be split
    // back into its buffer and its offset, which the checks on scratch and vertex addresses rely
    // on.
    return uint64_t(info->buffer) * 0x10000;
}
VkDeviceAddress VKAPI_CALL scriptedStructureAddress(VkDevice, const VkAccelerationStructureDeviceAddressInfoKHR* info)
{
    return uint64_t(info->accelerationStructure) * 0x100;
}
void VKAPI_CALL scriptedCopyBuffer(VkCommandBuffer, VkBuffer, VkBuffer, uint32_t count, const VkBufferCopy* regions)
{
    script->bufferCopies.emplace_back(regions, regions + count);
}
void VKAPI_CALL scriptedBuildStructures(VkCommandBuffer, uint32_t count,
                                        const VkAccelerationStructureBuildGeometryInfoKHR* infos,
                                        const VkAccelerationStructureBuildRangeInfoKHR* const* ranges)
{
    // One structure per call is expected, so infos[0] and ranges[0] describe the whole build.
    EXPECT_EQ(count, 1u);
    const VkAccelerationStructureBuildGeometryInfoKHR& info = infos[0];
    BuildCall call{info.type, info.mode, uint64_t(info.srcAccelerationStructure),
                   uint64_t(info.dstAccelerationStructure), info.scratchData.deviceAddress, info.geometryCount,
                   info.geometryCount ? ranges[0][0].primitiveCount : 0, 0};
    // The geometry is a union, so the instance address is read only after the type confirms that
    // the union holds instances.
    if (info.geometryCount && info.pGeometries[0].geometryType == VK_GEOMETRY_TYPE_INSTANCES_KHR)
        call.instanceData = info.pGeometries[0].geometry.instances.data.deviceAddress;
    script->builds.push_back(call);
    script->lastGeometries.assign(info.pGeometries, info.pGeometries + info.geometryCount);
}
void VKAPI_CALL scriptedUpdateSets(VkDevice, uint32_t count, const VkWriteDescriptorSet* writes, uint32_t,
                                   const VkCopyDescriptorSet*)
{
    for (uint32_t i = 0; i < count; ++i) {
        // A write's pNext is taken to be the acceleration structure extension whenever it is set,
        // and only its first structure is noted. Writes of other descriptor types record 0.
        const auto* structures = static_cast<const VkWriteDescriptorSetAccelerationStructureKHR*>(writes[i].pNext);
        script->descriptorWrites.emplace_back(
            writes[i].descriptorType, structures ? uint64_t(structures->pAccelerationStructures[0]) : 0);
    }
}
void VKAPI_CALL scriptedBindPipeline(VkCommandBuffer, VkPipelineBindPoint point, VkPipeline pipeline)
{
    script->pipelineBinds.emplace_back(point, uint64_t(pipeline));
}
void VKAPI_CALL scriptedBindSets(VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout, uint32_t first, uint32_t count,
                                 const VkDescriptorSet* sets, uint32_t offsetCount, const uint32_t* offsets)
{
    EXPECT_EQ(count, 1u);
    // -1 stands for a bind without a dynamic offset, which keeps it distinct from a dynamic offset
    // of 0. The test of repeated binds depends on that difference.
    script->setBinds.push_back({first, int64_t(sets[0]), offsetCount ? int64_t(offsets[0]) : -1});
}
void VKAPI_CALL scriptedBindVertexBuffers(VkCommandBuffer, uint32_t first, uint32_t count, const VkBuffer* buffers,
                                          const VkDeviceSize*)
{
    // Binds are expected to start at slot 0. A change in slot 1 alone therefore shows up as a bind
    // of two buffers, with the first one named again.
    EXPECT_EQ(first, 0u);
    script->vertexBinds.emplace_back(count, uint64_t(buffers[0]));
}
void VKAPI_CALL scriptedBindIndexBuffer(VkCommandBuffer, VkBuffer buffer, VkDeviceSize offset, VkIndexType)
{
    script->indexBinds.emplace_back(uint64_t(buffer), offset);
}
void VKAPI_CALL scriptedTraceRays(VkCommandBuffer, const VkStridedDeviceAddressRegionKHR* rayGen,
                                  const VkStridedDeviceAddressRegionKHR* miss,
                                  const VkStridedDeviceAddressRegionKHR* hit,
                                  const VkStridedDeviceAddressRegionKHR* callable, uint32_t, uint32_t, uint32_t)
{
    script->traces.push_back({*rayGen, *miss, *hit, *callable});
}
void VKAPI_CALL scriptedTraceRaysIndirect(VkCommandBuffer, const VkStridedDeviceAddressRegionKHR* rayGen,
                                          const VkStridedDeviceAddressRegionKHR* miss,
                                          const VkStridedDeviceAddressRegionKHR* hit,
                                          const VkStridedDeviceAddressRegionKHR* callable, VkDeviceAddress arguments)
{
    // Indirect traces share the list of the direct ones, so the regions of the nth trace are found
    // at the same index whichever command made it. Only the argument address goes to a list of its
    // own.
    script->traces.push_back({*rayGen, *miss, *hit, *callable});
    script->indirectTraces.push_back(arguments);
}
// Structures need 1000 bytes per primitive, builds 300 bytes of scratch per primitive.
void VKAPI_CALL scriptedBuildSizes(VkDevice, VkAccelerationStructureBuildTypeKHR,
                                   const VkAccelerationStructureBuildGeometryInfoKHR* info, const uint32_t* counts,
                                   VkAccelerationStructureBuildSizesInfoKHR* out)
{
    // The counts array has one element per geometry of the structure, so geometryCount gives its
    // length.
    std::vector<uint32_t> primitives(counts, counts + info->geometryCount);
    uint64_t total = 0;
    for (uint32_t count : primitives)
        total += count;
    script->sizeQueries.push_back(primitives);
    // Geometries of 3 and 2 primitives give 5 × 1000 + 256 = 5256 bytes of storage and 5 × 300 +
    // 64 = 1564 bytes of build scratch. The constants make the two sizes differ even without
    // primitives, so storage and scratch buffers can be told apart by size.
    out->accelerationStructureSize = 1000 * total + 256;
    out->buildScratchSize = 300 * total + 64;
    out->updateScratchSize = 100;
}
VkResult VKAPI_CALL scriptedCreateStructure(VkDevice, const VkAccelerationStructureCreateInfoKHR* info,
                                            const VkAllocationCallbacks*, VkAccelerationStructureKHR* out)
{
    // A shallow copy: buffer, size and type can be read later, but pointers inside the structure
    // may no longer be valid.
    script->structuresCreated.push_back(*info);
    *out = krx_fake_device::next<VkAccelerationStructureKHR>();
    return VK_SUCCESS;
}
void VKAPI_CALL scriptedDestroyStructure(VkDevice, VkAccelerationStructureKHR structure, const VkAllocationCallbacks*)
{
    krx_fake_device::destroyed(uint64_t(structure), "destroyAccelerationStructure");
}
VkResult VKAPI_CALL scriptedCreateShaderModule(VkDevice, const VkShaderModuleCreateInfo*, const VkAllocationCallbacks*,
                                               VkShaderModule* out)
{
    *out = krx_fake_device::next<VkShaderModule>();
    return VK_SUCCESS;
}
void VKAPI_CALL scriptedDestroyShaderModule(VkDevice, VkShaderModule module, const VkAllocationCallbacks*)
{
    krx_fake_device::destroyed(uint64_t(module), "destroyShaderModule");
}
VkResult VKAPI_CALL scriptedCreatePipelineLayout(VkDevice, const VkPipelineLayoutCreateInfo*,
                                                 const VkAllocationCallbacks*, VkPipelineLayout* out)
{
    *out = krx_fake_device::next<VkPipelineLayout>();
    return VK_SUCCESS;
}
void VKAPI_CALL scriptedDestroyPipelineLayout(VkDevice, VkPipelineLayout layout, const VkAllocationCallbacks*)
{
    krx_fake_device::destroyed(uint64_t(layout), "destroyPipelineLayout");
}
VkResult VKAPI_CALL scriptedCreateGraphicsPipelines(VkDevice, VkPipelineCache, uint32_t count,
                                                    const VkGraphicsPipelineCreateInfo* infos,
                                                    const VkAllocationCallbacks*, VkPipeline* out)
{
    EXPECT_EQ(count, 1u);
    // One entry per pipeline actually created. Comparing the length before and after a bind shows
    // whether a variant was found or built.
    script->graphicsPipelineRenderPasses.push_back(uint64_t(infos->renderPass));
    *out = krx_fake_device::next<VkPipeline>();
    return VK_SUCCESS;
}
void VKAPI_CALL scriptedDestroyPipeline(VkDevice, VkPipeline pipeline, const VkAllocationCallbacks*)
{
    krx_fake_device::destroyed(uint64_t(pipeline), "destroyPipeline");
}
VkResult VKAPI_CALL scriptedCreateRayPipelines(VkDevice, VkDeferredOperationKHR, VkPipelineCache, uint32_t count,
                                               const VkRayTracingPipelineCreateInfoKHR* infos,
                                               const VkAllocationCallbacks*, VkPipeline* out)
{
    EXPECT_EQ(count, 1u);
    // Group data is read here and nowhere earlier. The deferred path calls this function from a
    // join, so the recorded groups are those the create info holds at that moment.
    script->rayPipelines.emplace_back(infos->pGroups, infos->pGroups + infos->groupCount);
    script->recursionDepths.push_back(infos->maxPipelineRayRecursionDepth);
    *out = krx_fake_device::next<VkPipeline>();
    return VK_SUCCESS;
}
VkResult VKAPI_CALL scriptedCreateDeferred(VkDevice, const VkAllocationCallbacks*, VkDeferredOperationKHR* out)
{
    *out = krx_fake_device::next<VkDeferredOperationKHR>();
    // Creation and destruction are listed separately, so comparing the two lists shows that each
    // operation was destroyed once and in the same order.
    script->operationsCreated.push_back(uint64_t(*out));
    return VK_SUCCESS;
}
void VKAPI_CALL scriptedDestroyDeferred(VkDevice, VkDeferredOperationKHR operation, const VkAllocationCallbacks*)
{
    script->operationsDestroyed.push_back(uint64_t(operation));
}
uint32_t VKAPI_CALL scriptedDeferredConcurrency(VkDevice, VkDeferredOperationKHR)
{
    // Sets how many workers the code may ask to join. The batch test expects exactly as many
    // parallel jobs.
    return 3;
}
VkResult VKAPI_CALL scriptedDeferredResult(VkDevice, VkDeferredOperationKHR)
{
    return script->deferredResult;
}
VkResult VKAPI_CALL scriptedCreateRayPipelinesDeferred(VkDevice device, VkDeferredOperationKHR operation,
                                                       VkPipelineCache cache, uint32_t count,
                                                       const VkRayTracingPipelineCreateInfoKHR* infos,
                                                       const VkAllocationCallbacks* callbacks, VkPipeline* out)
{
    // Without an operation the pipeline is built immediately. With one, nothing is built yet: the
    // create info and the output pointer are remembered and the join does the work, so both must
    // stay valid until it has run.
    if (!operation)
        return scriptedCreateRayPipelines(device, operation, cache, count, infos, callbacks, out);
    EXPECT_EQ(count, 1u);
    script->deferredInfo = infos;
    script->deferredOut = out;
    return script->deferredCreate;
}
VkResult VKAPI_CALL scriptedJoinDeferred(VkDevice device, VkDeferredOperationKHR)
{
    // Joins are meant to be called by several workers at once, so counting them and taking the
    // pending build happen under one lock. Exactly one joiner finds deferredInfo set.
    std::lock_guard lock(script->deferredMutex);
    // The first answer is idle, which in Vulkan means that no work is available now but more may
    // come. A worker that stopped here would leave the build undone, so the code has to join
    // again.
    if (++script->joins == 1)
        return VK_THREAD_IDLE_KHR;
    if (!script->deferredInfo)
        return VK_THREAD_DONE_KHR;
    scriptedCreateRayPipelines(device, VK_NULL_HANDLE, VK_NULL_HANDLE, 1, script->deferredInfo, nullptr,
                               script->deferredOut);
    // Clearing the pointer marks the build as taken: later joins answer done, and the create info
    // is not read again after the caller may have freed it.
    script->deferredInfo = nullptr;
    return VK_SUCCESS;
}
// Group g's handle holds the byte 0xA0 + g in each of its bytes.
VkResult VKAPI_CALL scriptedGroupHandles(VkDevice, VkPipeline, uint32_t first, uint32_t count, size_t size, void* data)
{
    // The buffer is divided evenly among the groups asked for. The fill byte uses first + g, so a
    // query that starts at a later group still yields that group's own value: group 4 reads 0xA4
    // either way.
    const size_t each = size / count;
    for (uint32_t g = 0; g < count; ++g)
        std::memset(static_cast<uint8_t*>(data) + g * each, 0xA0 + int(first + g), each);
    return VK_SUCCESS;
}
VkResult VKAPI_CALL sparseCreateSemaphore(VkDevice, const VkSemaphoreCreateInfo*, const VkAllocationCallbacks*,
                                          VkSemaphore* out)
{
    *out = krx_fake_device::next<VkSemaphore>();
    return VK_SUCCESS;
}
VkResult VKAPI_CALL sparseDeviceWaitIdle(VkDevice)
{
    return VK_SUCCESS;
}
VkResult VKAPI_CALL sparseImageFormat(VkPhysicalDevice, const VkPhysicalDeviceImageFormatInfo2*,
                                      VkImageFormatProperties2*)
{
    // Answers success for any format and leaves the properties as the caller set them, so a
    // refused texture in these tests is refused for another reason.
    return VK_SUCCESS;
}

// tailOffset is where the tail of layer 0 starts, tailStride the distance between the tails of
// neighbouring layers. Layer 2 has its tail at 0x1000000 + 2 × 0x40000 = 0x1080000.
constexpr uint64_t tailOffset = 0x1000000;
constexpr uint64_t tailStride = 0x40000;
// Arbitrary but distinct handles, so a wait on the queue's own progress cannot be confused with a
// wait on the sparse binds.
constexpr uint64_t queueTimeline = 0x10, sparseTimeline = 0x11;

// Builds a device by hand around the scripted function table: allocator, object pool, one
// submission slot, one queue and a sparse page pool, without a real driver. Tests call the
// backend's functions on `context` and compare what reached `scripted`. The device is rebuilt for
// each test, so page numbers and handle generations start afresh.
class ScriptedDeviceTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        // Set before anything below can call a scripted function, since they all dereference the
        // global.
        script = &scripted;
        krxFakeDeviceCalls() = &calls;
        logger->addSink(&sink.sink);
        krxVulkanBackendModuleEntry(manager, 0);
        krxRendererModuleEntry(manager, 0);
        // The table comes from a module, so it can be requested only after the two entry points
        // above have registered theirs.
        krxRequest(manager, "IKRXLayeredResourceTable", sizeof(IKRXLayeredResourceTable), &table);

        // The answer each sparse image gets: tiles of 128 × 128 texels, levels 3 and up packed
        // into a tail of two pages. Tests that need another answer change this structure before
        // they create the texture.
        VkSparseImageMemoryRequirements& r = scripted.requirements;
        r.formatProperties = {VK_IMAGE_ASPECT_COLOR_BIT, {128, 128, 1}, 0};
        r.imageMipTailFirstLod = 3;
        r.imageMipTailSize = 2 * KRX_SPARSE_PAGE_BYTES;
        r.imageMipTailOffset = tailOffset;
        r.imageMipTailStride = tailStride;

        KRXVulkanDeviceTable& vk = device->deviceTable;
        // Copies the whole fake table first and then replaces single entries. In the other order
        // the copy would overwrite the scripted functions.
        vk = krxFakeDeviceTable();
        vk.vkAllocateMemory = sparseAllocateMemory;
        vk.vkFreeMemory = sparseFreeMemory;
        vk.vkCreateImage = sparseCreateImage;
        vk.vkDestroyImage = sparseDestroyImage;
        vk.vkGetImageMemoryRequirements = sparseImageRequirements;
        vk.vkGetImageSparseMemoryRequirements = sparseImageSparseRequirements;
        vk.vkBindImageMemory = sparseBindImageMemory;
        vk.vkQueueBindSparse = sparseQueueBindSparse;
        vk.vkQueueSubmit = sparseQueueSubmit;
        vk.vkBeginCommandBuffer = sparseBeginCommandBuffer;
        vk.vkEndCommandBuffer = sparseEndCommandBuffer;
        vk.vkCmdCopyImage = sparseCopyImage;
        vk.vkCmdPipelineBarrier = sparsePipelineBarrier;
        vk.vkCreateSemaphore = sparseCreateSemaphore;
        vk.vkDeviceWaitIdle = sparseDeviceWaitIdle;
        vk.vkMapMemory = scriptedMapMemory;
        vk.vkCreateDescriptorSetLayout = scriptedCreateSetLayout;
        vk.vkDestroyDescriptorSetLayout = scriptedDestroySetLayout;
        vk.vkUnmapMemory = scriptedUnmapMemory;
        vk.vkCreateBuffer = scriptedCreateBuffer;
        vk.vkDestroyBuffer = scriptedDestroyBuffer;
        vk.vkGetBufferMemoryRequirements = scriptedBufferRequirements;
        vk.vkBindBufferMemory = scriptedBindBufferMemory;
        vk.vkGetBufferDeviceAddress = scriptedBufferAddress;
        vk.vkGetAccelerationStructureDeviceAddressKHR = scriptedStructureAddress;
        vk.vkCmdCopyBuffer = scriptedCopyBuffer;
        vk.vkCmdBuildAccelerationStructuresKHR = scriptedBuildStructures;
        vk.vkCreateDescriptorPool = scriptedCreatePool;
        vk.vkDestroyDescriptorPool = scriptedDestroyPool;
        vk.vkAllocateDescriptorSets = scriptedAllocateSets;
        vk.vkGetAccelerationStructureBuildSizesKHR = scriptedBuildSizes;
        vk.vkUpdateDescriptorSets = scriptedUpdateSets;
        vk.vkCmdBindPipeline = scriptedBindPipeline;
        vk.vkCmdBindDescriptorSets = scriptedBindSets;
        vk.vkCmdBindVertexBuffers = scriptedBindVertexBuffers;
        vk.vkCmdBindIndexBuffer = scriptedBindIndexBuffer;
        vk.vkCmdTraceRaysKHR = scriptedTraceRays;
        vk.vkCmdTraceRaysIndirectKHR = scriptedTraceRaysIndirect;
        vk.vkCreateAccelerationStructureKHR = scriptedCreateStructure;
        vk.vkDestroyAccelerationStructureKHR = scriptedDestroyStructure;
        vk.vkCreateShaderModule = scriptedCreateShaderModule;
        vk.vkDestroyShaderModule = scriptedDestroyShaderModule;
        vk.vkCreatePipelineLayout = scriptedCreatePipelineLayout;
        vk.vkDestroyPipelineLayout = scriptedDestroyPipelineLayout;
        vk.vkDestroyPipeline = scriptedDestroyPipeline;
        vk.vkCreateGraphicsPipelines = scriptedCreateGraphicsPipelines;
        vk.vkCreateRayTracingPipelinesKHR = scriptedCreateRayPipelines;
        vk.vkGetRayTracingShaderGroupHandlesKHR = scriptedGroupHandles;
        // Ray tracing is on by default. Tests for devices without it clear these flags again and
        // expect the commands to be dropped.
        device->extensions.flags[KRX_VK_EXT_ACCELERATION_STRUCTURE] = 1;
        device->extensions.flags[KRX_VK_EXT_RAY_TRACING_PIPELINE] = 1;
        VkPhysicalDeviceRayTracingPipelinePropertiesKHR& rays = adapter->properties.rayTracingPipeline;
        // These three sizes determine the shader binding tables: handles of 32 bytes, records on
        // multiples of 32, regions on multiples of 64. The recursion limit of 4 is lower than the
        // 8 the tests ask for, so the cap is visible.
        rays.shaderGroupHandleSize = 32;
        rays.shaderGroupHandleAlignment = 32;
        rays.shaderGroupBaseAlignment = 64;
        rays.maxRayRecursionDepth = 4;
        adapter->properties.accelerationStructure.minAccelerationStructureScratchOffsetAlignment = 128;
        adapter->instanceTable.vkGetPhysicalDeviceImageFormatProperties2 = sparseImageFormat;
        device->adapter = adapter.get();
        VkPhysicalDeviceFeatures& features = device->features.features2.features;
        features.sparseBinding = features.sparseResidencyImage2D = VK_TRUE;

        // The allocator receives its functions separately from the device table, so the scripted
        // ones are given to both. Memory taken through either route then lands in the same script
        // and is covered by the leak check.
        KRXGpuAllocatorDesc desc{};
        desc.functions.vkAllocateMemory = sparseAllocateMemory;
        desc.functions.vkFreeMemory = sparseFreeMemory;
        desc.functions.vkMapMemory = scriptedMapMemory;
        desc.functions.vkUnmapMemory = scriptedUnmapMemory;
        desc.functions.vkCreateBuffer = scriptedCreateBuffer;
        desc.functions.vkDestroyBuffer = scriptedDestroyBuffer;
        desc.functions.vkGetBufferMemoryRequirements = scriptedBufferRequirements;
        desc.functions.vkBindBufferMemory = scriptedBindBufferMemory;
        desc.memoryProperties.memoryTypeCount = 2;
        // Type 0 is device-local and type 1 can be mapped, in the order that the masks of the
        // scripted requirements refer to. Staging data therefore ends up in type 1 and can be read
        // through `mapped`.
        desc.memoryProperties.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
        desc.memoryProperties.memoryTypes[1] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0};
        desc.memoryProperties.memoryHeapCount = 1;
        desc.memoryProperties.memoryHeaps[0] = {16ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
        adapter->memoryProperties = desc.memoryProperties;
        device->allocator = createGpuAllocator(desc);
        const uint32_t families[4] = {0, 0, 0, 0};
        device->objectPool = createObjectPool(&vk, VK_NULL_HANDLE, VK_NULL_HANDLE, device->allocator, families);
        // The slot takes the allocator and the object pool, so both must exist by now. Objects
        // released during a test wait in this slot until releaseSlotResources runs.
        initSubmissionSlot(&device->slots[0], nullptr, &vk, VK_NULL_HANDLE, VK_NULL_HANDLE, device->allocator,
                           device->objectPool, reportDeviceLost, device.get());
        KRXQueueRecord& queue = device->queueClasses[0].queues[0];
        device->queueClasses[0].count = 1;
        queue.queue = reinterpret_cast<VkQueue>(uintptr_t(0x9));
        queue.timeline = reinterpret_cast<VkSemaphore>(queueTimeline);
        queue.sparseTimeline = reinterpret_cast<VkSemaphore>(sparseTimeline);
        // The queue starts as if four submissions had been made. The first sparse batch must then
        // wait for value 4, and for 5 if the code has to submit something before it.
        queue.timelineValue = 4;
        initSparsePagePool(&device->sparsePool, memory->heap, device->allocator, nullptr);
        fillRendererInterface(*device);
        // Attached only after its functions have been filled in, and detached first among the
        // renderer steps of TearDown.
        device->rendererInterface.attach(device.get(), 0);
        context.device = device.get();
        context.slot = &device->slots[0];
    }
    // Takes the device apart from the users to the providers: whatever holds memory goes back to
    // its pool or slot, the slot releases it, and only then are the object pool and the allocator
    // destroyed. Changing the order would leave allocations behind or free into something already
    // gone.
    void TearDown() override
    {
        // The arrays of the structures made by structure() were pushed by the test and not by the
        // backend's creation function, so the test frees them. Structures made by
        // createAccelerationStructure are not in this list.
        for (KRXVkAccelerationStructureRecord* record : structureArrays) {
            arrayFree(memory->heap, record->sources);
            arrayFree(memory->heap, record->geometries);
            arrayFree(memory->heap, record->ranges);
        }
        // Binds that a test queued without calling bind() still own their arrays.
        freePendingSparse(context);
        publishPipelineVariants(context); // as an execution's end does
        device->rendererInterface.detach(device.get());
        destroySparsePagePool(&device->sparsePool);
        retireStagingBlocks(&device->slots[0]); // as an execution's end does
        releaseSlotResources(&device->slots[0]);
        freeSubmissionSlot(&device->slots[0]);
        destroyDescriptorPools(*device);
        destroyPipelineVariants(*device);
        destroyObjectPool(device->objectPool);
        destroyGpuAllocator(device->allocator);
        // Checked after the allocator is gone, because until then it may keep blocks for reuse.
        // Anything left here was allocated during the test and never freed.
        EXPECT_TRUE(scripted.memory.empty()) << "device memory left";
        krxRendererModuleEntry(manager, 1);
        krxVulkanBackendModuleEntry(manager, 1);
        logger->removeSink(&sink.sink);
        krxFakeDeviceCalls() = nullptr;
        // After this the scripted functions must not be called, so it follows the destruction of
        // everything that uses the device table.
        script = nullptr;
        KrxServicesTest::TearDown();
    }

    // A sparse texture made by the texture creation operation; 0 when it was refused.
    uint32_t sparseTexture(uint32_t width, uint32_t height, uint32_t layers = 1, uint32_t type = 1, uint32_t mips = 5)
    {
        // The handle is allocated before creation and stays allocated when the texture is refused.
        // Only the return value turns to 0 then.
        const uint32_t handle = table->allocateHandle(KRX_LAYERED_TEXTURE, 1);
        KRXTextureDesc desc{};
        // The tests use 0 for a one-dimensional texture, which is refused, and 3 for a cube, whose
        // record ends up with six layers when one is asked for.
        desc.dimension = type;
        desc.width = width;
        desc.height = height;
        desc.depth = 1;
        desc.layers = layers;
        desc.mipCount = mips;
        desc.samples = 1;
        desc.pixelFormat = KRX_FORMAT_R8G8B8A8_UNORM;
        desc.usage = 0x11;
        createTexture(context, desc, handle);
        // Success is read from the record: a texture that was accepted has a residency structure,
        // and its absence means refusal.
        return texture(handle).sparse ? handle : 0;
    }
    KRXVkTextureRecord& texture(uint32_t handle)
    {
        // For valid handles only: the result of the lookup is dereferenced without a check. The
        // reference points into the table, so it shows later changes to the record.
        return *static_cast<KRXVkTextureRecord*>(table->getLayerData(handle, KRX_LAYERED_TEXTURE, 0));
    }
    // Queues a commit (flag 1) or a decommit (flag 0) without touching the queue; bind() sends
    // what has gathered. The region reads x, y, z, width, height, depth in texels, so {0, 128, 0,
    // 512, 128, 1} is the second row of tiles of a 512-wide level.
    void commit(uint32_t handle, uint32_t flag, uint32_t mip, uint32_t layer, std::array<uint32_t, 6> region)
    {
        KRXTextureRegionRequest request{handle, flag, mip, layer, {}};
        std::copy(region.begin(), region.end(), request.region);
        commitSparseRegion(context, request, 0);
    }
    // Sends the pending lists as one batch on the first queue. With nothing pending it makes no
    // call, which several tests use as proof that a commit had no effect.
    void bind() { bindPendingSparse(context, device->queueClasses[0].queues[0]); }
    // A structure as creation leaves it: updatable unless told, with an instance buffer (top)
    // or two geometries (bottom).
    uint32_t structure(bool top, uint32_t flags = VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_UPDATE_BIT_KHR)
    {
        const uint32_t handle = table->allocateHandle(KRX_LAYERED_ACCELERATION_STRUCTURE, 1);
        auto& record = *static_cast<KRXVkAccelerationStructureRecord*>(
            table->getLayerData(handle, KRX_LAYERED_ACCELERATION_STRUCTURE, 0));
        // Fills the record directly and builds nothing, so a refit test starts with empty build
        // and copy lists. With flags of 0 the structure counts as not updatable.
        record.buildFlags = flags;
        record.structure = krx_fake_device::next<VkAccelerationStructureKHR>();
        record.sizes.updateScratchSize = 1024;
        if (top) {
            // More instances than the refit tests replace, so the primitive count of the build
            // shows whether it comes from the structure or from the update.
            record.instanceCount = 100;
            record.instances = krx_fake_device::next<VkBuffer>();
        } else {
            for (uint32_t i = 0; i < 2; ++i) {
                // The three arrays run in parallel, one element per geometry, and must keep equal
                // lengths. Each range has 7 primitives, the number that the refit test looks for.
                arrayPush(memory->heap, record.sources, KRXGeometryDesc{});
                arrayPush(memory->heap, record.geometries, VkAccelerationStructureGeometryKHR{});
                arrayPush(memory->heap, record.ranges, VkAccelerationStructureBuildRangeInfoKHR{7, 0, 0, 0});
            }
            // Only bottom levels own arrays here, so only they are remembered for TearDown.
            structureArrays.push_back(&record);
        }
        return handle;
    }
    KRXVkAccelerationStructureRecord& structureRecord(uint32_t handle)
    {
        return *static_cast<KRXVkAccelerationStructureRecord*>(
            table->getLayerData(handle, KRX_LAYERED_ACCELERATION_STRUCTURE, 0));
    }
    std::vector<KRXVkAccelerationStructureRecord*> structureArrays;
    // Reads one tile's page table entry, with 0 for a tile that has no page. For others the upper
    // half tells the block, counted from 1, and the lower half the page: 0x10002 is page 2 of the
    // first block, 0x20000 page 0 of the second.
    uint32_t entry(uint32_t handle, uint32_t mip, uint32_t layer, uint32_t x, uint32_t y)
    {
        return sparseTileEntry(*texture(handle).sparse, mip, layer, x, y, 0);
    }
    // Messages of the "Vulkan" category at exactly this level, in the order they were logged.
    // Comparing the whole vector also catches messages that nobody expected.
    std::vector<std::string> texts(uint32_t level) const
    {
        std::vector<std::string> out;
        for (const auto& message : sink.messages)
            if (message.category == "Vulkan" && message.level == level)
                out.push_back(message.text);
        return out;
    }

    // Declared ahead of the device and so destroyed after it, which keeps the script and the call
    // tally alive longer than the members that refer to them.
    SparseDeviceScript scripted;
    KrxFakeDeviceCalls calls;
    KrxRecordingSink sink;
    IKRXLayeredResourceTable* table = nullptr;
    std::unique_ptr<KRXVulkanDevice> device = std::make_unique<KRXVulkanDevice>();
    std::unique_ptr<KRXVulkanAdapter> adapter = std::make_unique<KRXVulkanAdapter>();
    KRXCommandContext context{};
};

// Page tables are sized from the texture's dimensions and the granularity the script answers, so
// the tile counts below can be worked out by hand. A refusal is then provoked once by the
// dimension and once by the aspect.
TEST_F(ScriptedDeviceTest, CreationBuildsTileGridsAndRefusesFormatsWithoutColourAspect)
{
    const uint32_t handle = sparseTexture(1000, 300);
    ASSERT_NE(handle, 0u);
    const KRXSparseResidency& sparse = *texture(handle).sparse;
    // The image has no memory of its own; pages are bound to it later.
    EXPECT_EQ(texture(handle).allocation, nullptr);
    // Tiles round up per level: 1000 × 300 → 8 × 3, then 4 × 2, 2 × 1; the tail level has room
    // for its two pages.
    EXPECT_EQ(sparse.tiles[0].width, 8u);
    EXPECT_EQ(sparse.tiles[0].height, 3u);
    EXPECT_EQ(sparse.tilesPerLayer[1], 8u);
    EXPECT_EQ(sparse.tilesPerLayer[2], 2u);
    EXPECT_EQ(sparse.tilesPerLayer[3], 2u);
    // Level 4 lies in the tail, whose pages are kept under level 3, the first tail level. Later
    // tail levels have no table.
    EXPECT_EQ(sparse.pageTables[4], nullptr);

    // One-dimensional images have no sparse residency; a format may lack a colour aspect's.
    EXPECT_EQ(sparseTexture(256, 1, 1, 0), 0u);
    scripted.requirements.formatProperties.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
    EXPECT_EQ(sparseTexture(256, 256), 0u);
    // The order tells the causes apart: the dimension is refused with the first line, the missing
    // colour aspect with the second.
    EXPECT_EQ(texts(KRX_LOG_ERROR), (std::vector<std::string>{"Tried creating a texture of unsupported format",
                                                                "sparse image aspect is not supported"}));
}

// Follows one commit from the region to the page table, the bind batch and the queue's wait list,
// then repeats it. The repeat finds all four tiles resident and must leave no trace.
TEST_F(ScriptedDeviceTest, CommitBindsOneBoxPerRunAndARecommitDoesNothing)
{
    const uint32_t handle = sparseTexture(1024, 1024);
    const uint64_t image = uint64_t(texture(handle).image);
    // Offset 1 starts at tile 1; 256 texels are two tiles.
    commit(handle, 1, 0, 0, {1, 0, 0, 256, 256, 1});
    bind();
    ASSERT_EQ(scripted.bindSparse.size(), 1u);
    const BindSparseCall& call = scripted.bindSparse[0];
    // 4 is the queue's current timeline value, so the binds take effect after the work already
    // submitted. They signal the sparse timeline's first value, 1.
    EXPECT_EQ(call.waits, (std::vector<std::pair<uint64_t, uint64_t>>{{queueTimeline, 4}}));
    EXPECT_EQ(call.signals, (std::vector<std::pair<uint64_t, uint64_t>>{{sparseTimeline, 1}}));
    ASSERT_EQ(call.images.size(), 1u);
    const SparseImageBindCall& bound = call.images[0];
    EXPECT_EQ(bound.image, image);
    EXPECT_EQ(bound.offset.x, 128);
    // The four tiles got neighbouring pages, so one box of 2 × 2 tiles covers them in a single
    // bind.
    EXPECT_EQ(bound.extent.width, 256u);
    EXPECT_EQ(bound.extent.height, 256u);
    EXPECT_EQ(bound.memory, uint64_t(device->sparsePool.blocks[0].info.deviceMemory));
    EXPECT_NE(bound.memory, 0u);
    EXPECT_EQ(bound.memoryOffset, device->sparsePool.blocks[0].info.offset);
    // Pages are given out row by row: tiles (1,0) and (2,0) take pages 0 and 1, and (1,1) starts
    // the next row with page 2. Tile (0,0) lies outside the region and stays at 0.
    EXPECT_EQ(entry(handle, 0, 0, 1, 0), 0x10000u);
    EXPECT_EQ(entry(handle, 0, 0, 2, 0), 0x10001u);
    EXPECT_EQ(entry(handle, 0, 0, 1, 1), 0x10002u);
    EXPECT_EQ(entry(handle, 0, 0, 0, 0), 0u);
    // The queue's next submission waits for the binds.
    const KRXQueueRecord& queue = device->queueClasses[0].queues[0];
    ASSERT_EQ(queue.waitCount, 1u);
    EXPECT_EQ(uint64_t(queue.waits[0]), sparseTimeline);
    EXPECT_EQ(queue.waitValues[0], 1u);

    commit(handle, 1, 0, 0, {1, 0, 0, 256, 256, 1});
    bind();
    EXPECT_EQ(scripted.bindSparse.size(), 1u) << "already resident: nothing allocated, nothing bound";
    EXPECT_EQ(device->sparsePool.blocks[0].usedPages, 4u);
}

// A region larger than the largest free span has to be split. The setup leaves a hole of 16 pages
// in the first block; the 64 tiles of the level then become a first box that fits the hole and a
// second one in a new block.
TEST_F(ScriptedDeviceTest, EveryBoxTakesTheBudgetOfTheLargestFreeSpanAgain)
{
    // Block 0 full but for a hole of 16 pages.
    uint32_t hole = 0, rest = 0;
    // 16 and 4080 pages add up to the 4096 that fill the block. Both belong to owner 99, which is
    // no texture of the test, and freeing the first span opens the hole at page 0.
    allocateSparsePages(&device->sparsePool, nullptr, KRX_SPARSE_PAGE_BYTES, 1, 16, {}, {}, {}, 99, &hole);
    allocateSparsePages(&device->sparsePool, nullptr, KRX_SPARSE_PAGE_BYTES, 1, 4080, {}, {}, {}, 99, &rest);
    freeSparsePages(&device->sparsePool, hole, nullptr, nullptr, 16, nullptr);
    const uint32_t handle = sparseTexture(1024, 1024);
    commit(handle, 1, 0, 0, {0, 0, 0, 1024, 1024, 1});
    bind();
    ASSERT_EQ(scripted.bindSparse.size(), 1u);
    const auto& images = scripted.bindSparse[0].images;
    // 16 pages cover two rows of eight tiles, 256 texels high. The other six rows, 768 texels and
    // 48 pages, start at page 0 of the second block, hence the entry 0x20000 at row 2.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].extent.width, 1024u);
    EXPECT_EQ(images[0].extent.height, 256u) << "16 pages: 8 × 2 tiles";
    EXPECT_EQ(images[1].offset.y, 256);
    EXPECT_EQ(images[1].extent.height, 768u) << "no free span left: a new block's budget";
    EXPECT_EQ(entry(handle, 0, 0, 0, 2), 0x20000u);
}

// Frees a strip out of the middle of one allocated box. The pool has to split the span so that the
// remaining pages still know which tiles they belong to, which the decommit of the rest depends
// on.
TEST_F(ScriptedDeviceTest, DecommitFreesTheRunsAsBoxesAndUnbindsTheRegion)
{
    const uint32_t handle = sparseTexture(512, 512);
    commit(handle, 1, 0, 0, {0, 0, 0, 512, 512, 1}); // one box of 4 × 4 tiles
    bind();
    // The second row goes: the pool keeps the rows around it as boxes.
    commit(handle, 0, 0, 0, {0, 128, 0, 512, 128, 1});
    bind();
    ASSERT_EQ(scripted.bindSparse.size(), 2u);
    ASSERT_EQ(scripted.bindSparse[1].images.size(), 1u);
    // An unbind is a bind of the same box with null memory, here the full width of the level and
    // one tile high.
    const SparseImageBindCall& unbound = scripted.bindSparse[1].images[0];
    EXPECT_EQ(unbound.memory, 0u);
    EXPECT_EQ(unbound.offset.y, 128);
    EXPECT_EQ(unbound.extent.width, 512u);
    EXPECT_EQ(unbound.extent.height, 128u);
    // Tile (3,1) had page 7 and is cleared. Tile (0,2) keeps page 8, because decommitting moves
    // nothing; 16 pages less the row's 4 leave 12.
    EXPECT_EQ(entry(handle, 0, 0, 3, 1), 0u);
    EXPECT_EQ(entry(handle, 0, 0, 0, 2), 0x10008u);
    EXPECT_EQ(device->sparsePool.blocks[0].usedPages, 12u);
    // The span after the strip starts at page 8 and now describes tile rows 2 and 3 only. Had it
    // kept the original offset and height, a later free or move would address the wrong tiles.
    const KRXSparsePageSpan* after = sparsePageSpan(&device->sparsePool, 0x10008);
    EXPECT_EQ(after->offset.y, 2u);
    EXPECT_EQ(after->extent.height, 2u);

    // The rest goes in two runs; destroying the texture afterwards finds nothing to free.
    commit(handle, 0, 0, 0, {0, 0, 0, 512, 512, 1});
    EXPECT_EQ(device->sparsePool.blocks[0].usedPages, 0u);
}

// A tail is resident as a whole or not at all, so any of its levels stands for all of them. The
// cases differ in the flag that decides whether each layer has a tail of its own or the image has
// a single one.
TEST_F(ScriptedDeviceTest, MipTailsBindWholeOncePerLayerOrOnceForASingleTail)
{
    struct Case {
        const char* name;
        VkSparseImageFormatFlags flags;
        uint64_t resourceOffset;
    };
    for (const Case& test : {Case{"tail per layer", 0, tailOffset + 2 * tailStride},
                             Case{"single tail", VK_SPARSE_IMAGE_FORMAT_SINGLE_MIPTAIL_BIT, tailOffset}}) {
        SCOPED_TRACE(test.name);
        // The script outlives the loop's cases, so the first case's batch is cleared. The flags
        // have to be changed before the texture is created, since they come from the requirements
        // the device reports.
        scripted.bindSparse.clear();
        scripted.requirements.formatProperties.flags = test.flags;
        const uint32_t handle = sparseTexture(1024, 1024, 3);
        // Level 4 belongs to the tail that starts at level 3. Commit, commit again, decommit: the
        // batch holds one bind with memory, so the second commit adds nothing and the decommit
        // leaves the tail bound.
        for (uint32_t flag : {1u, 1u, 0u})
            commit(handle, flag, 4, 2, {0, 0, 0, 8, 8, 1});
        bind();
        ASSERT_EQ(scripted.bindSparse.size(), 1u);
        ASSERT_EQ(scripted.bindSparse[0].opaques.size(), 1u);
        const SparseOpaqueBindCall& tail = scripted.bindSparse[0].opaques[0];
        // With a tail per layer, layer 2 is found two strides after the first tail. With a single
        // tail the layer does not matter, and the bind goes to the first offset.
        EXPECT_EQ(tail.resourceOffset, test.resourceOffset);
        EXPECT_EQ(tail.size, 2 * KRX_SPARSE_PAGE_BYTES);
        EXPECT_NE(tail.memory, 0u);
    }
}

// Tries the first value past each limit: layer 6 of six, level 5 of five, and an empty region.
// They are dropped without a message, while layer 5, the last valid one, still binds. An invalid
// handle is the one case here that logs.
TEST_F(ScriptedDeviceTest, OutOfRangeSubresourcesAndInvalidHandlesAreDropped)
{
    const uint32_t cube = sparseTexture(256, 256, 1, 3);
    ASSERT_EQ(texture(cube).layerCount, 6u);
    commit(cube, 1, 0, 6, {0, 0, 0, 256, 256, 1});
    commit(cube, 1, 5, 0, {0, 0, 0, 256, 256, 1});
    commit(cube, 1, 0, 0, {0, 0, 0, 0, 0, 0});
    bind();
    EXPECT_TRUE(scripted.bindSparse.empty());
    EXPECT_TRUE(texts(KRX_LOG_ERROR).empty());
    commit(cube, 1, 0, 5, {0, 0, 0, 256, 256, 1});
    bind();
    EXPECT_EQ(scripted.bindSparse.size(), 1u);
    commit(0, 1, 0, 0, {0, 0, 0, 256, 256, 1});
    EXPECT_EQ(texts(KRX_LOG_ERROR), (std::vector<std::string>{"Access to an invalid Texture handle"}));
}

// Running out of device memory must leave no half state: no bind queued, no page table entry, no
// page counted as used. One commit goes to tiles and one to the tail, since both need memory, and
// each logs its own line.
TEST_F(ScriptedDeviceTest, PagesWithoutDeviceMemoryAreNeitherBoundNorResident)
{
    const uint32_t handle = sparseTexture(512, 512);
    scripted.failMemory = true;
    commit(handle, 1, 0, 0, {0, 0, 0, 256, 256, 1});
    commit(handle, 1, 4, 0, {0, 0, 0, 8, 8, 1});
    bind();
    EXPECT_TRUE(scripted.bindSparse.empty());
    EXPECT_EQ(entry(handle, 0, 0, 0, 0), 0u);
    EXPECT_EQ(texture(handle).sparse->pageTables[3][0], 0u);
    EXPECT_EQ(device->sparsePool.blocks[0].usedPages, 0u);
    EXPECT_EQ(texts(KRX_LOG_ERROR), (std::vector<std::string>(2, "Sparse texture pages without device memory are left non-resident")));
    // The failed tiles read as not resident, so the same commit is not taken for a repeat and
    // allocates afresh.
    scripted.failMemory = false;
    commit(handle, 1, 0, 0, {0, 0, 0, 256, 256, 1});
    bind();
    EXPECT_EQ(scripted.bindSparse.size(), 1u) << "the next commit tries again";
}

// Spreads pages over two layers, an ordinary level and a tail, so that the release has to visit
// each kind of page table. Nothing is bound beforehand: pages count as used from the commit on,
// and the queued binds are freed in TearDown.
TEST_F(ScriptedDeviceTest, DestructionReturnsEveryPageOfTilesAndTails)
{
    const uint32_t handle = sparseTexture(512, 512, 2);
    commit(handle, 1, 0, 0, {0, 0, 0, 256, 512, 1});
    commit(handle, 1, 1, 1, {0, 0, 0, 256, 256, 1});
    commit(handle, 1, 3, 1, {0, 0, 0, 64, 64, 1});
    // 256 × 512 texels are 2 × 4 tiles, 256 × 256 on level 1 are 2 × 2, and the tail takes its two
    // pages whatever region is asked for.
    EXPECT_EQ(device->sparsePool.blocks[0].usedPages, 8u + 4u + 2u);
    releaseTexture(context, texture(handle));
    EXPECT_EQ(device->sparsePool.blocks[0].usedPages, 0u);
}

// Drives the pending lists directly, with made-up image handles, to check their grouping and how
// they clear. The first bind() has nothing to send: it makes no call and does not advance the
// sparse timeline.
TEST_F(ScriptedDeviceTest, PendingBindsGroupByImageInCallOrder)
{
    const VkImage a = reinterpret_cast<VkImage>(uintptr_t(0xA)), b = reinterpret_cast<VkImage>(uintptr_t(0xB));
    bind();
    EXPECT_TRUE(scripted.bindSparse.empty());
    EXPECT_EQ(device->queueClasses[0].queues[0].sparseTimelineValue, 0u);
    addImageBind(context, a, {});
    addImageBind(context, b, {});
    addImageBind(context, a, {});
    // The list of two is made on the service heap and handed over; the test does not free it
    // afterwards.
    auto* many = static_cast<VkSparseMemoryBind*>(nullptr);
    arrayPush(memory->heap, many, VkSparseMemoryBind{});
    arrayPush(memory->heap, many, VkSparseMemoryBind{});
    addOpaqueBinds(context, b, many, 2);
    ASSERT_NE(findImageBindEntry(context, a), nullptr);
    EXPECT_EQ(findImageBindEntry(context, a)->bindCount, 2u);
    EXPECT_EQ(findOpaqueBindEntry(context, a), nullptr);
    // Eight waits pending: the queue is submitted before the ninth.
    KRXQueueRecord& queue = device->queueClasses[0].queues[0];
    // Pretends that the wait list is full. The bind has to add its own wait for the next
    // submission, so it first submits the queue, which uses up the waits and leaves room;
    // afterwards only the new one is there.
    queue.waitCount = KRX_VK_MAX_WAITS;
    bind();
    EXPECT_EQ(scripted.submits, 1);
    EXPECT_EQ(queue.waitCount, 1u);
    ASSERT_EQ(scripted.bindSparse.size(), 1u);
    const BindSparseCall& call = scripted.bindSparse[0];
    EXPECT_EQ(call.imageEntries, 2u);
    EXPECT_EQ(call.opaqueEntries, 1u);
    ASSERT_EQ(call.images.size(), 3u);
    EXPECT_EQ(call.images[0].image, 0xAu);
    EXPECT_EQ(call.images[1].image, 0xAu);
    EXPECT_EQ(call.images[2].image, 0xBu);
    EXPECT_EQ(call.opaques.size(), 2u);
    // The extra submission moved the queue's timeline from 4 to 5, and the binds must wait for the
    // newer value.
    EXPECT_EQ(call.waits[0].second, 5u) << "after the submission it made first";
    EXPECT_EQ(findImageBindEntry(context, a), nullptr);
}

// Without a request the call does nothing and logs nothing. A request leads to one run, which
// reports its counters even when there is nothing to move, and the run after it is silent again.
TEST_F(ScriptedDeviceTest, DefragmentationRunsOnlyOnRequestAndReportsItsCounters)
{
    defragmentSparsePages(context);
    EXPECT_TRUE(texts(4).empty());
    const uint32_t word = 1;
    requestSparseDefragmentation(device.get(), &word);
    defragmentSparsePages(context);
    EXPECT_EQ(texts(4), (std::vector<std::string>{"Sparse defragmentation stats:", "    bytesMoved: 0",
                                                    "    blocksMoved: 0", "    pageUsed: 0/0", "    pagesFreed: 0"}));
    defragmentSparsePages(context);
    EXPECT_EQ(texts(4).size(), 5u) << "a request is taken once";
}

// Makes a gap at the front of the block and lets the defragmentation close it. Contents, binds and
// page tables have to move together: tile 2 goes from page 1 to 0, tile 4 from page 2 to 1, and
// the tail from pages 3 and 4 to 2 and 3.
TEST_F(ScriptedDeviceTest, DefragmentationCopiesRebindsAndRewritesMovedTiles)
{
    const uint32_t handle = sparseTexture(1024, 1024, 3);
    const uint64_t image = uint64_t(texture(handle).image);
    for (uint32_t x : {0u, 256u, 512u})
        commit(handle, 1, 0, 0, {x, 0, 0, 128, 128, 1}); // pages 0, 1, 2
    commit(handle, 1, 3, 2, {0, 0, 0, 64, 64, 1});        // tail of layer 2: pages 3, 4
    commit(handle, 0, 0, 0, {0, 0, 0, 128, 128, 1});      // page 0 free again
    bind();
    // The binds of the setup have been sent already; clearing them leaves the defragmentation's
    // own batch as the first.
    scripted.bindSparse.clear();
    const uint32_t word = 1;
    requestSparseDefragmentation(device.get(), &word);
    defragmentSparsePages(context);

    ASSERT_EQ(scripted.bindSparse.size(), 1u);
    const BindSparseCall& call = scripted.bindSparse[0];
    ASSERT_EQ(call.images.size(), 2u);
    EXPECT_EQ(call.images[0].offset.x, 256);
    // Offsets are taken relative to the block, because the allocator may have placed the block
    // anywhere in its device memory.
    EXPECT_EQ(call.images[0].memoryOffset - device->sparsePool.blocks[0].info.offset, 0u);
    EXPECT_EQ(call.images[1].offset.x, 512);
    EXPECT_EQ(call.images[1].memoryOffset - device->sparsePool.blocks[0].info.offset, KRX_SPARSE_PAGE_BYTES);
    ASSERT_EQ(call.opaques.size(), 1u);
    EXPECT_EQ(call.opaques[0].resourceOffset, tailOffset + 2 * tailStride);
    EXPECT_EQ(call.opaques[0].memoryOffset - device->sparsePool.blocks[0].info.offset, 2 * KRX_SPARSE_PAGE_BYTES);
    // Out to three temporary images and back; one set of barriers for the one texture.
    ASSERT_EQ(scripted.copies.size(), 6u);
    // The first three copies save the contents into temporary images, the last three write them
    // back after the rebind. A direct copy is not possible, since a page's new place may be
    // another's old one.
    EXPECT_EQ(scripted.copies[0].source, image);
    EXPECT_EQ(scripted.copies[3].destination, image);
    EXPECT_EQ(scripted.copies[2].regions.size(), 2u) << "the tail's two levels";
    EXPECT_EQ(scripted.copies[2].regions[0].srcSubresource.baseArrayLayer, 2u);
    ASSERT_EQ(scripted.barrierImageCounts.size(), 3u);
    // The texture and its three temporary images change layout together in the first barrier.
    EXPECT_EQ(scripted.barrierImageCounts[0], 4u);
    EXPECT_EQ(entry(handle, 0, 0, 2, 0), 0x10000u);
    EXPECT_EQ(entry(handle, 0, 0, 4, 0), 0x10001u);
    // Tail entries are kept per layer, tilesPerLayer apart, so layer 2 starts at twice that count.
    // Its first page is now page 2.
    EXPECT_EQ(texture(handle).sparse->pageTables[3][2 * texture(handle).sparse->tilesPerLayer[3]], 0x10002u);
    EXPECT_EQ(calls.count("destroyImage"), 3);
    const auto stats = texts(4);
    ASSERT_EQ(stats.size(), 5u);
    // One page for each of the two tiles and two for the tail make four pages, moved as three
    // blocks.
    EXPECT_EQ(stats[1], "    bytesMoved: " + std::to_string(4 * KRX_SPARSE_PAGE_BYTES));
    EXPECT_EQ(stats[2], "    blocksMoved: 3");
    EXPECT_EQ(stats[3], "    pageUsed: 1/1");
}

// Each move needs a temporary image. The script allows one, so the first move goes ahead and the
// second must be undone: no bind, no change to the page table, and the pool has to take the page
// it had planned to vacate back into use.
TEST_F(ScriptedDeviceTest, MovesWithoutATemporaryImageGoBackToTheirPages)
{
    const uint32_t handle = sparseTexture(1024, 1024);
    for (uint32_t x : {0u, 256u, 512u})
        commit(handle, 1, 0, 0, {x, 0, 0, 128, 128, 1});
    commit(handle, 0, 0, 0, {0, 0, 0, 128, 128, 1});
    bind();
    scripted.bindSparse.clear();
    scripted.imagesLeft = 1; // the first move only
    const uint32_t word = 1;
    requestSparseDefragmentation(device.get(), &word);
    defragmentSparsePages(context);
    ASSERT_EQ(scripted.bindSparse.size(), 1u);
    EXPECT_EQ(scripted.bindSparse[0].images.size(), 1u);
    EXPECT_EQ(entry(handle, 0, 0, 2, 0), 0x10000u);
    // The second stays bound to page 2, and the pool holds page 2 for it again.
    EXPECT_EQ(entry(handle, 0, 0, 4, 0), 0x10002u);
    const KRXSparsePageSpan* kept = sparsePageSpan(&device->sparsePool, 0x10002);
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->free);
    EXPECT_EQ(kept->owner, handle);
    EXPECT_EQ(kept->offset.x, 4u);
    // Page 1 was vacated by the first move and was meant for the second. With that move undone it
    // has to be free again, leaving two pages in use, 0 and 2.
    EXPECT_TRUE(sparsePageSpan(&device->sparsePool, 0x10001)->free);
    EXPECT_EQ(device->sparsePool.blocks[0].usedPages, 2u);
}

// Refits with no updates and with 65, one more than a batch holds. The instances go through
// staging memory into the instance buffer, and the structure is then rebuilt in update mode with
// itself as source and destination.
TEST_F(ScriptedDeviceTest, TopLevelRefitsCopyInstancesInBatchesOf64AndBuildInPlace)
{
    const uint32_t blas = structure(false);
    const uint64_t blasAddress = uint64_t(structureRecord(blas).structure) * 0x100;
    struct Case {
        uint32_t count;
        std::vector<size_t> copies;
    };
    for (const Case& test : {Case{0, {}}, Case{65, {64, 1}}}) {
        SCOPED_TRACE(test.count);
        scripted.bufferCopies.clear();
        scripted.builds.clear();
        const uint32_t tlas = structure(true);
        std::vector<uint8_t> updates(64 * size_t(test.count));
        for (uint32_t i = 0; i < test.count; ++i) {
            // Each update is a 64-byte record with the structure's handle at byte 56 and the
            // instance index at byte 60. Indices run down from 99, so a copy that used the
            // position in the list would show; the second record names an invalid structure.
            const uint32_t fields[2] = {i == 1 ? 0x7777u : blas, 99 - i};
            std::memcpy(&updates[64 * i + 56], fields, 8);
            updates[64 * i] = uint8_t(i); // first byte of the transform
        }
        updateTopLevelAS(context, {tlas, test.count, updates.data()}, 0);
        std::vector<size_t> copies;
        for (const auto& regions : scripted.bufferCopies)
            copies.push_back(regions.size());
        EXPECT_EQ(copies, test.copies);
        ASSERT_EQ(scripted.builds.size(), 1u) << "refitted also without new instances";
        const BuildCall& build = scripted.builds[0];
        const uint64_t structureHandle = uint64_t(structureRecord(tlas).structure);
        EXPECT_EQ(build.type, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
        EXPECT_EQ(build.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_UPDATE_KHR);
        EXPECT_EQ(build.source, structureHandle);
        EXPECT_EQ(build.destination, structureHandle);
        EXPECT_EQ(build.firstPrimitiveCount, 100u) << "the structure's instance count";
        EXPECT_EQ(build.instanceData, uint64_t(structureRecord(tlas).instances) * 0x10000);
        EXPECT_NE(build.scratch, 0u);
        if (!test.count)
            continue;
        // Each record lands at its index; its reference is the instanced structure's address.
        const VkBufferCopy& last = scripted.bufferCopies[1][0];
        // The second batch holds only record 64, whose index is 99 − 64 = 35, so it lands at byte
        // 35 × 64 = 2240.
        EXPECT_EQ(last.dstOffset, (99 - 64) * 64u);
        EXPECT_EQ(last.size, 64u);
        const VkBufferCopy& first = scripted.bufferCopies[0][0];
        const VkAccelerationStructureInstanceKHR* staged = nullptr;
        // The test does not know which mapped memory was used for staging, so it looks for one
        // large enough whose third record begins with 2. The transforms were marked with their
        // record number for this purpose.
        for (auto& [memoryHandle, bytes] : scripted.mapped)
            if (bytes.size() > first.srcOffset + 64 * 65 && bytes[first.srcOffset + 64 * 2] == 2)
                staged = reinterpret_cast<const VkAccelerationStructureInstanceKHR*>(&bytes[first.srcOffset]);
        ASSERT_NE(staged, nullptr);
        EXPECT_EQ(staged[0].accelerationStructureReference, blasAddress);
        EXPECT_EQ(staged[1].accelerationStructureReference, 0u) << "an invalid structure reads 0";
    }
    // Only the case with 65 records has an invalid reference, and it logs one line. The instance
    // is still written, with 0 for its structure.
    EXPECT_EQ(texts(KRX_LOG_ERROR), (std::vector<std::string>{"Access to an invalid AccelerationStructure handle"}));
}

// A refit reads the stored geometry and ranges, so the 2 geometries and 7 primitives that
// structure() put there have to reappear in the build, in update mode and in place.
TEST_F(ScriptedDeviceTest, BottomLevelRefitsRebuildTheirGeometryBetweenBarriers)
{
    const uint32_t blas = structure(false);
    updateBottomLevelAS(context, blas, 0);
    ASSERT_EQ(scripted.builds.size(), 1u);
    const BuildCall& build = scripted.builds[0];
    EXPECT_EQ(build.type, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR);
    EXPECT_EQ(build.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_UPDATE_KHR);
    EXPECT_EQ(build.source, build.destination);
    EXPECT_EQ(build.geometryCount, 2u);
    EXPECT_EQ(build.firstPrimitiveCount, 7u);
    // The scratch address is the start of a buffer. No remainder of 0x10000 means no offset into
    // it, given how the script assigns addresses.
    EXPECT_EQ(build.scratch % 0x10000, 0u);
    EXPECT_NE(build.scratch, 0u);
    EXPECT_EQ(scripted.memoryBarriers, 2);
    // The scratch buffer waits for the submission in the slot.
    bool deferred = false;
    // The GPU uses the scratch buffer after this function returns, so it must not be destroyed at
    // once. Its handle has to be in the slot's deferred list, and multiplying the handle by
    // 0x10000 matches it with the address seen by the build.
    for (uint32_t i = 0; i < arrayCount(device->slots[0].deferred); ++i)
        deferred |= device->slots[0].deferred[i].kind == KRX_DEFERRED_BUFFER &&
                    device->slots[0].deferred[i].handle * 0x10000 == build.scratch;
    EXPECT_TRUE(deferred);
}

// Goes over both levels twice with structures that lack the update flag. No build may be recorded,
// and although each level is refused twice its message appears once.
TEST_F(ScriptedDeviceTest, RefitsOfStructuresThatCannotBeUpdatedAreDroppedWithOneLinePerLevel)
{
    for (int i = 0; i < 2; ++i) {
        updateBottomLevelAS(context, structure(false, 0), 0);
        const uint32_t tlas = structure(true, 0);
        updateTopLevelAS(context, {tlas, 0, nullptr}, 0);
    }
    EXPECT_TRUE(scripted.builds.empty());
    EXPECT_EQ(texts(KRX_LOG_ERROR), (std::vector<std::string>{"BLAS is not updatable", "TLAS is not updatable"}));

    // Without the extension nothing is looked at, not even a handle that is not valid.
    device->extensions.flags[KRX_VK_EXT_ACCELERATION_STRUCTURE] = 0;
    updateBottomLevelAS(context, 0x7777, 0);
    updateTopLevelAS(context, {0x7777, 0, nullptr}, 0);
    updateBottomLevelAS(context, structure(false), 0);
    EXPECT_TRUE(scripted.builds.empty());
    EXPECT_EQ(texts(KRX_LOG_ERROR).size(), 2u);
}

// The first part varies device features and one parameter's flags and compares what reaches
// vkCreateDescriptorSetLayout. The second part stresses the lookup from a parameter's key to its
// binding slot with many keys, an extreme one and a repeat.
TEST_F(ScriptedDeviceTest, LayoutsPassBindingFlagsAndFindEveryKeyThroughTheirMap)
{
    struct Case {
        const char* name;
        bool partiallyBound, updateAfterBindFeature;
        uint32_t secondFlags; // of the second parameter, shifted by 14
        std::vector<VkDescriptorBindingFlags> expected;
        bool updateAfterBindPool;
    };
    constexpr VkDescriptorBindingFlags pb = VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT;
    constexpr VkDescriptorBindingFlags uab = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT;
    // Partial binding is applied to all bindings as soon as the device allows it. Update after
    // bind on a binding comes only from the parameter's own flags, whereas the layout's pool bit
    // is set by either the parameter or the device feature.
    const Case cases[] = {
        {"plain device", false, false, 0, {0, 0}, false},
        {"a binding asks for update after bind", false, false, uab, {0, uab}, true},
        {"partially bound allowed", true, false, 0, {pb, pb}, false},
        {"update after bind enabled", false, true, 0, {0, 0}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        device->features.vulkan12.descriptorBindingPartiallyBound = test.partiallyBound;
        device->features.vulkan12.descriptorBindingSampledImageUpdateAfterBind = test.updateAfterBindFeature;
        // The fields run key, type, count, binding, flags. The shift binds tighter than the or, so
        // the second parameter keeps 0x10 and carries the descriptor flags above bit 14.
        const KRXResourceLayoutParam params[2] = {{0x51, 7, 1, 0, 0x20}, {0x52, 2, 4, 1, 0x10 | test.secondFlags << 14}};
        const uint32_t handle = table->allocateHandle(KRX_LAYERED_RESOURCE_LIST_LAYOUT, 1);
        createResourceListLayout(context, {params, 2}, handle);
        EXPECT_EQ(scripted.bindingFlags, test.expected);
        EXPECT_EQ((scripted.layoutFlags & VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT) != 0,
                  test.updateAfterBindPool);
    }

    // 40 keys, one of them all ones, one repeated: every key finds its slot, the repeat the later.
    std::vector<KRXResourceLayoutParam> params;
    // The key of all ones sits at position 7 to show that it works like any other key and is not
    // taken for an empty place in the map.
    for (uint32_t i = 0; i < 40; ++i)
        params.push_back({i == 7 ? ~0ull : 0x1000ull * i, 7, 1, i, 0x20});
    params.push_back({0x1000ull * 3, 7, 1, 40, 0x20});
    const uint32_t handle = table->allocateHandle(KRX_LAYERED_RESOURCE_LIST_LAYOUT, 1);
    createResourceListLayout(context, {params.data(), uint32_t(params.size())}, handle);
    const auto& layout =
        *static_cast<KRXVkResourceListLayoutRecord*>(table->getLayerData(handle, KRX_LAYERED_RESOURCE_LIST_LAYOUT, 0));
    for (uint32_t i = 0; i < 40; ++i) {
        const KRXVkBindingSlot* slot = findBindingSlot(layout, params[i].uid);
        ASSERT_NE(slot, nullptr) << i;
        // Key 0x3000 appears at binding 3 and again at binding 40. Both lookups, through the first
        // or the repeated entry, must answer 40, the later one.
        EXPECT_EQ(slot->binding, i == 3 ? 40u : i);
    }
    EXPECT_EQ(findBindingSlot(layout, 0x1234), nullptr);
}

// Covers the two reasons for a new pool: the current one has handed out its sets, or it refuses
// although sets should be left. Both double the previous pool, and the second reason also repeats
// the allocation once.
TEST_F(ScriptedDeviceTest, DescriptorPoolsDoubleAndRetryAFailedAllocationOnceInANewPool)
{
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 3}, {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1}};
    const auto layout = krx_fake_device::next<VkDescriptorSetLayout>();
    const uint32_t pool = createDescriptorPool(*device, layout, 2, sizes, 2, 0);
    EXPECT_EQ(pool, 1u); // the first pool of a device
    std::vector<VkDescriptorSet> sets;
    // The first pool holds two sets, so the third request needs another pool: {2, 3} is followed
    // by {4, 6}, and no request comes back null.
    for (int i = 0; i < 3; ++i)
        sets.push_back(takeDescriptorSet(*device, pool));
    EXPECT_EQ(std::count(sets.begin(), sets.end(), VK_NULL_HANDLE), 0);
    EXPECT_NE(sets[0], sets[1]);
    const std::vector<std::pair<uint32_t, uint32_t>> doubled{{2, 3}, {4, 6}};
    EXPECT_EQ(scripted.poolsCreated, doubled);

    // A pool that still counts sets left but cannot give one: a new pool at once, one retry.
    struct Case {
        const char* name;
        std::deque<VkResult> results;
        bool gotSet;
    };
    const Case cases[] = {
        {"out of pool memory", {VK_ERROR_OUT_OF_POOL_MEMORY}, true},
        {"fragmented", {VK_ERROR_FRAGMENTED_POOL}, true},
        {"both attempts fail", {VK_ERROR_OUT_OF_POOL_MEMORY, VK_ERROR_FRAGMENTED_POOL}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        scripted.poolsCreated.clear();
        scripted.allocationPools.clear();
        const uint32_t fresh = createDescriptorPool(*device, layout, 1, sizes, 4, 0);
        // One successful allocation creates the first pool, so the scripted errors that follow hit
        // a pool with three sets left and not a new one.
        ASSERT_NE(takeDescriptorSet(*device, fresh), VK_NULL_HANDLE);
        scripted.allocationResults = test.results;
        EXPECT_EQ(takeDescriptorSet(*device, fresh) != VK_NULL_HANDLE, test.gotSet);
        const std::vector<std::pair<uint32_t, uint32_t>> created{{4, 3}, {8, 6}};
        EXPECT_EQ(scripted.poolsCreated, created);
        // The first set, the refused attempt and its retry make three allocations. When the retry
        // fails as well, no further attempt is made and the caller gets a null set.
        ASSERT_EQ(scripted.allocationPools.size(), 3u);
        EXPECT_NE(scripted.allocationPools[2], scripted.allocationPools[1]); // the retry asks the new pool
    }
    const auto failures = texts(1);
    // Only the third case fails for good, and its message may appear at most once.
    EXPECT_LE(std::count(failures.begin(), failures.end(), "Error while allocating descriptor set"), 1);
    EXPECT_GE(failures.size(), 1u);
}

// A set may still be in use by the GPU when it is given back, so it passes through the submission
// slot. The test watches one set on that way and then destroys the pool while the set is still in
// the slot.
TEST_F(ScriptedDeviceTest, ReturnedSetsAreReusedAndADestroyedPoolsHandleGoesStale)
{
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1};
    const auto layout = krx_fake_device::next<VkDescriptorSetLayout>();
    const uint32_t pool = createDescriptorPool(*device, layout, 1, &size, 1, 0);
    const VkDescriptorSet set = takeDescriptorSet(*device, pool);
    ASSERT_NE(set, VK_NULL_HANDLE);

    // Back in the free list only once the slot's work is done.
    deferDescriptorSetReturn(context, pool, set);
    // The returned set is not available yet, so this request gets a different one. The pool of one
    // set is used up, which is why a second pool, of two sets, exists from here on.
    EXPECT_NE(takeDescriptorSet(*device, pool), set);
    releaseSlotResources(&device->slots[0]);
    const size_t allocations = scripted.allocationPools.size();
    EXPECT_EQ(takeDescriptorSet(*device, pool), set);
    // The set came from the free list: no allocation reached the device.
    EXPECT_EQ(scripted.allocationPools.size(), allocations);

    // Destroyed with a set still in flight: its Vulkan pools go when the slot is done, the
    // returning set is dropped, and the handle's next use is the index's next generation.
    deferDescriptorSetReturn(context, pool, set);
    destroyDescriptorPool(context, pool);
    EXPECT_TRUE(scripted.poolsDestroyed.empty());
    const uint32_t reused = createDescriptorPool(*device, layout, 1, &size, 1, 0);
    // The index is the same and the generation, counted from bit 24 up, is one higher. An old
    // handle can therefore be recognised even though its place is in use again.
    EXPECT_EQ(reused, pool + 0x1000000);
    // The stale handle yields no set. It is tried twice because the message may be logged at most
    // once.
    EXPECT_EQ(takeDescriptorSet(*device, pool), VK_NULL_HANDLE);
    EXPECT_EQ(takeDescriptorSet(*device, pool), VK_NULL_HANDLE);
    releaseSlotResources(&device->slots[0]);
    EXPECT_EQ(scripted.poolsDestroyed.size(), 2u); // the pools of one set and of two
    const VkDescriptorSet fresh = takeDescriptorSet(*device, reused);
    EXPECT_NE(fresh, VK_NULL_HANDLE);
    // The set that returned after its pool had been destroyed must not turn up in the free list of
    // the pool that now has the same index.
    EXPECT_NE(fresh, set);
    const auto errors = texts(1);
    EXPECT_LE(std::count(errors.begin(), errors.end(), "Access to an invalid descriptor pool handle"), 1);
    EXPECT_GE(errors.size(), 1u);
}

// ---- Ray tracing: pipelines and their groups, shader binding tables, structure creation ----

// A compiled-shader blob of one SPIR-V word; the scripted device takes any code.
std::vector<uint8_t> shaderBlob()
{
    // The header's last field is the code size, 4 bytes. The code itself stays zero from the
    // vector's construction, and the entry point name follows it with its terminating zero.
    const KRXShaderBlobHeader header{KRX_SHADER_BLOB_MAGIC, 1, 0, 4};
    std::vector<uint8_t> blob(sizeof header + 4);
    std::memcpy(blob.data(), &header, sizeof header);
    for (char c : std::string("main"))
        blob.push_back(uint8_t(c));
    blob.push_back(0);
    return blob;
}

// The stage's bit and its group number within its own kind. Miss group 1 and hit group 1 are
// different groups; the pipeline code maps both to positions in one combined list.
struct RayStage {
    uint32_t bit, group;
};

// Adds what the ray tracing tests share: pipelines made from short stage lists, arrays with the
// count header that descriptions expect, and access to staged bytes.
class ScriptedRayTracingTest : public ScriptedDeviceTest {
protected:
    // A ray-tracing pipeline of the stages, created by the pipeline operation.
    uint32_t rayPipeline(const std::vector<RayStage>& stages, uint32_t recursionDepth = 8,
                         const std::vector<KRXShaderInput>& inputs = {}, KRXChainRecord* chain = nullptr)
    {
        const uint32_t handle = table->allocateHandle(KRX_LAYERED_PIPELINE, 1);
        std::vector<KRXPipelineStage> entries;
        // All stages share one blob, which is a member and so outlives the call. The stage entries
        // are local and only need to last until createPipeline returns.
        for (const RayStage& stage : stages)
            entries.push_back({stage.bit, stage.group, blob.size(), blob.data(), 0, 0, {}});
        // The recursion depth occupies the upper 32 bits of the state word and the state's number
        // the lower ones. The default depth of 8 is above the adapter's limit of 4.
        const uint64_t depth[1] = {uint64_t(recursionDepth) << 32 | 102 /* ray recursion depth */};
        const KRXPipelineWordArray states{depth, 1};
        KRXPipelineDesc desc{};
        desc.kind = 3;
        desc.stageCount = uint32_t(entries.size());
        desc.stages = entries.data();
        desc.wordArrayCount = 1;
        desc.wordArrays = &states;
        desc.inputCount = uint32_t(inputs.size());
        desc.inputs = inputs.data();
        desc.chain = chain;
        createPipeline(context, desc, handle);
        return handle;
    }
    KRXVkPipelineRecord& pipeline(uint32_t handle)
    {
        return *static_cast<KRXVkPipelineRecord*>(table->getLayerData(handle, KRX_LAYERED_PIPELINE, 0));
    }
    template <typename T>
    T* counted(std::vector<uint8_t>& storage, const std::vector<T>& items)
    {
        // The items follow an 8-byte header that holds the count twice, and the result points past
        // the header. The storage must outlive the pointer and must not be resized while it is in
        // use.
        storage.resize(8 + items.size() * sizeof(T));
        const uint32_t header[2] = {uint32_t(items.size()), uint32_t(items.size())};
        std::memcpy(storage.data(), header, 8);
        std::memcpy(storage.data() + 8, items.data(), items.size() * sizeof(T));
        return reinterpret_cast<T*>(storage.data() + 8);
    }
    const std::vector<uint8_t>& staged(uint64_t size)
    {
        // Returns the first mapped memory with at least this many bytes, in handle order. That is
        // enough where a test has a single staging block; an empty vector tells the caller that
        // nothing was mapped.
        for (auto& [memoryHandle, bytes] : scripted.mapped)
            if (bytes.size() >= size)
                return bytes;
        static const std::vector<uint8_t> none;
        return none;
    }
    std::vector<uint8_t> blob = shaderBlob();
};

// The stages are listed out of order on purpose. The combined list puts ray generation first, then
// miss, callable and hit, each sorted by its own group number, while the shader fields still refer
// to a stage's position in the input.
TEST_F(ScriptedRayTracingTest, PipelinesPlaceEachStageInTheCombinedGroupList)
{
    // 1 ray-generation, 2 miss, 1 callable and 3 hit groups; the third hit group is procedural.
    const std::vector<RayStage> stages = {
        {0x100, 0},  {0x800, 1}, {0x800, 0}, {0x2000, 0}, {0x400, 0},
        {0x200, 0},  {0x400, 1}, {0x1000, 2}, {0x400, 2}};
    const uint32_t handle = rayPipeline(stages);
    const KRXVkPipelineRecord& record = pipeline(handle);
    EXPECT_EQ(record.valid, 1u);
    EXPECT_EQ(record.bindPoint, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR);
    EXPECT_EQ(record.groups.total, 7u);
    EXPECT_EQ((std::array{record.groups.rayGen, record.groups.miss, record.groups.callable, record.groups.hit}),
              (std::array{1u, 2u, 1u, 3u}));
    // With one ray-generation group, two miss groups and one callable, miss starts at 1, callable
    // is 3 and hit starts at 4. Stage {0x800, 1} therefore belongs to group 2, and both stages of
    // the third hit group to group 6.
    EXPECT_EQ(std::vector<uint32_t>(record.stageGroups, record.stageGroups + stages.size()),
              (std::vector<uint32_t>{0, 2, 1, 3, 4, 4, 5, 6, 6}));
    ASSERT_EQ(scripted.rayPipelines.size(), 1u) << "made at creation";
    EXPECT_EQ(scripted.recursionDepths[0], 4u) << "the render state's depth capped by the adapter's";
    const auto& groups = scripted.rayPipelines[0];
    ASSERT_EQ(groups.size(), 7u);
    struct Group {
        VkRayTracingShaderGroupTypeKHR type;
        uint32_t general, closest, any, intersection;
    };
    constexpr uint32_t none = VK_SHADER_UNUSED_KHR;
    // The numbers are stage positions. Group 1 is miss group 0, which was listed as stage 2, and
    // group 2 is miss group 1, listed as stage 1. The hit group with an intersection shader
    // becomes procedural, the others are triangle groups.
    const Group expected[7] = {
        {VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR, 0, none, none, none},
        {VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR, 2, none, none, none},
        {VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR, 1, none, none, none},
        {VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR, 3, none, none, none},
        {VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR, none, 4, 5, none},
        {VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR, none, 6, none, none},
        {VK_RAY_TRACING_SHADER_GROUP_TYPE_PROCEDURAL_HIT_GROUP_KHR, none, 8, none, 7},
    };
    for (uint32_t g = 0; g < 7; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(groups[g].type, expected[g].type);
        EXPECT_EQ(groups[g].generalShader, expected[g].general);
        EXPECT_EQ(groups[g].closestHitShader, expected[g].closest);
        EXPECT_EQ(groups[g].anyHitShader, expected[g].any);
        EXPECT_EQ(groups[g].intersectionShader, expected[g].intersection);
    }
    EXPECT_TRUE(texts(KRX_LOG_ERROR).empty());
}

// Checks the table twice: as regions with address, stride and size, and as the bytes that were
// staged for the copy. The records use data, a patch and reordered groups, so a mistake in either
// view would show.
TEST_F(ScriptedRayTracingTest, ShaderBindingTablesWriteHandlesDataAndPatchesIntoTheirRegions)
{
    const uint32_t pipelineHandle = rayPipeline({{0x100, 0}, {0x800, 0}, {0x800, 1}, {0x800, 2}, {0x400, 0}});
    const uint32_t patched = table->allocateHandle(KRX_LAYERED_BUFFER, 1);
    auto& buffer = *static_cast<KRXVkBufferRecord*>(table->getLayerData(patched, KRX_LAYERED_BUFFER, 0));
    buffer.buffer = krx_fake_device::next<VkBuffer>();
    // One ray-generation record of 8 data bytes whose address patch names the buffer, three
    // miss records without data (the second naming miss group 2), no hit records.
    std::vector<uint8_t> byteStorage, patchStorage;
    // The data is a list of patches and a list of bytes. The patch asks for the address of
    // `patched` plus 0x10 at data offset 0, so it covers the eight bytes given next to it.
    const KRXShaderRecordData data{
        counted(patchStorage, std::vector<KRXBufferAddressPatch>{{0, patched, 0x10}}),
        counted(byteStorage, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8})};
    const KRXShaderRecordDesc rayGen{0, &data};
    // The order of the records and not that of the groups decides the table: miss groups 0, 2 and
    // 1 are written in this sequence.
    const KRXShaderRecordDesc misses[3] = {{0, nullptr}, {2, nullptr}, {1, nullptr}};
    KRXShaderBindingTableDesc desc{};
    desc.pipeline = pipelineHandle;
    desc.rayGenCount = 1;
    desc.rayGenRecords = &rayGen;
    desc.missCount = 3;
    desc.missRecords = misses;
    const uint32_t handle = table->allocateHandle(KRX_LAYERED_SHADER_BINDING_TABLE, 1);
    scripted.bufferUsages.clear();
    createShaderBindingTable(context, desc, handle);

    const auto& record =
        *static_cast<KRXVkShaderBindingTableRecord*>(table->getLayerData(handle, KRX_LAYERED_SHADER_BINDING_TABLE, 0));
    ASSERT_NE(record.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(scripted.bufferUsages.front(), VkBufferUsageFlags(0x20402));
    const uint64_t base = uint64_t(record.buffer) * 0x10000;
    const VkStridedDeviceAddressRegionKHR& rayGenRegion = record.regions[KRX_VK_RECORDS_RAY_GEN];
    const VkStridedDeviceAddressRegionKHR& missRegion = record.regions[KRX_VK_RECORDS_MISS];
    // A record of 32 bytes of handle and 8 of data rounds up to 64, the base alignment, so the
    // ray-generation region ends where the miss region begins. Miss records are bare handles,
    // three times 32 bytes.
    EXPECT_EQ((std::array{rayGenRegion.deviceAddress, rayGenRegion.stride, rayGenRegion.size}),
              (std::array<uint64_t, 3>{base, 64, 64}));
    EXPECT_EQ((std::array{missRegion.deviceAddress, missRegion.stride, missRegion.size}),
              (std::array<uint64_t, 3>{base + 64, 32, 96}))
        << "the miss region spans its three records";
    EXPECT_EQ(record.regions[KRX_VK_RECORDS_HIT].deviceAddress, 0u) << "no hit records";
    ASSERT_EQ(scripted.bufferCopies.size(), 1u);
    const VkBufferCopy copy = scripted.bufferCopies[0][0];
    // 64 bytes of ray generation and 96 of miss records make 160, rounded up to a multiple of 64.
    EXPECT_EQ(copy.size, 192u);
    const std::vector<uint8_t>& bytes = staged(copy.srcOffset + 192);
    ASSERT_FALSE(bytes.empty());
    const uint8_t* table = &bytes[copy.srcOffset];
    // Groups: ray generation 0, miss 1 to 3, hit 4.
    EXPECT_EQ(table[0], 0xA0);
    EXPECT_EQ(table[31], 0xA0);
    uint64_t address = 0;
    // The data of a record follows its 32-byte handle, which is where the patched address has to
    // be.
    std::memcpy(&address, table + 32, 8);
    EXPECT_EQ(address, uint64_t(buffer.buffer) * 0x10000 + 0x10) << "the patch overwrites the data bytes";
    // Byte 40 is the first after the data. Staging memory may hold old contents, so the gap up to
    // the next region has to be cleared explicitly to read 0.
    EXPECT_EQ(table[40], 0) << "zero between records";
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(table[64 + 32 * i], 0xA1 + (std::array{0, 2, 1})[i]) << "miss record " << i;
    EXPECT_TRUE(texts(KRX_LOG_ERROR).empty());

    // Releasing clears the buffer in the record, which the reference still shows; the buffer
    // itself goes to the slot.
    releaseShaderBindingTable(context, const_cast<KRXVkShaderBindingTableRecord&>(record));
    EXPECT_EQ(record.buffer, VK_NULL_HANDLE);
}

// Calls the layout arithmetic alone, without a device. The arguments 32, 32 and 64 are handle
// size, handle alignment and base alignment, as SetUp gives them to the adapter.
TEST_F(ScriptedRayTracingTest, ShaderBindingTableLayoutsRoundStridesAndRegions)
{
    struct Case {
        uint32_t counts[4];      // ray generation, miss, hit, callable
        uint64_t largest[4];     // inline data bytes
        uint64_t strides[4], offsets[4], total;
    };
    // In the second case a miss record has 32 + 40 = 72 bytes, rounded to 96. Its region ends at
    // 64 + 96 = 160, so the callable region starts at 192 and the hit region at 256. Two hit
    // records of 64 bytes end at 384. The arrays list hit before callable, which is why the
    // offsets read 256, 192.
    const Case cases[] = {
        {{1, 3, 0, 0}, {8, 0, 0, 0}, {64, 32, 32, 32}, {0, 64, 192, 192}, 192},
        // Regions go ray generation, miss, callable, hit.
        {{1, 1, 2, 1}, {0, 40, 1, 0}, {64, 96, 64, 32}, {0, 64, 256, 192}, 384},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {64, 32, 32, 32}, {0, 0, 0, 0}, 0},
    };
    for (const Case& test : cases) {
        const KRXVkShaderBindingTableLayout layout = layoutShaderBindingTable(32, 32, 64, test.counts, test.largest);
        EXPECT_EQ(std::vector<uint64_t>(layout.strides, layout.strides + 4),
                  std::vector<uint64_t>(test.strides, test.strides + 4));
        EXPECT_EQ(std::vector<uint64_t>(layout.offsets, layout.offsets + 4),
                  std::vector<uint64_t>(test.offsets, test.offsets + 4));
        EXPECT_EQ(layout.total, test.total);
    }
}

// The pipeline is looked up before anything is created, so an invalid handle leaves one message
// and no buffer.
TEST_F(ScriptedRayTracingTest, ShaderBindingTablesOverInvalidPipelinesCreateNothing)
{
    const KRXShaderRecordDesc rayGen{0, nullptr};
    KRXShaderBindingTableDesc desc{};
    desc.pipeline = 0x7777;
    desc.rayGenCount = 1;
    desc.rayGenRecords = &rayGen;
    const uint32_t handle = table->allocateHandle(KRX_LAYERED_SHADER_BINDING_TABLE, 1);
    createShaderBindingTable(context, desc, handle);
    EXPECT_TRUE(scripted.bufferSizes.empty());
    EXPECT_EQ(texts(KRX_LOG_ERROR), (std::vector<std::string>{"Access to an invalid Pipeline handle"}));
}

// Builds one structure over a triangle geometry and a box geometry, then refits it. The expected
// sizes follow from scriptedBuildSizes, the addresses from the rule that a buffer reads at its
// handle times 0x10000.
TEST_F(ScriptedRayTracingTest, BottomLevelsBuildOverTheirGeometryWithScratchAndStorage)
{
    const uint32_t vertices = table->allocateHandle(KRX_LAYERED_BUFFER, 1);
    auto& vertexRecord = *static_cast<KRXVkBufferRecord*>(table->getLayerData(vertices, KRX_LAYERED_BUFFER, 0));
    vertexRecord.buffer = krx_fake_device::next<VkBuffer>();
    KRXGeometryDesc geometries[2]{};
    geometries[0].kind = 0;
    geometries[0].primitiveCount = 3;
    // An index format without an index buffer: the type is still translated, while the index
    // address has to stay 0.
    geometries[0].indexFormat = 4;
    geometries[0].triangles.vertexFormat = KRX_FORMAT_R32G32B32_SFLOAT;
    geometries[0].triangles.vertexBuffer = vertices;
    geometries[0].triangles.vertexOffset = 0x40;
    geometries[0].triangles.vertexStride = 12;
    geometries[0].triangles.transformOffset = 0x99; // no transform buffer: the offset alone
    geometries[1].kind = 1;
    geometries[1].primitiveCount = 2;
    geometries[1].aabbBuffer = vertices;
    geometries[1].aabbs.aabbOffset = 0x80;
    geometries[1].aabbs.aabbStride = 24;
    KRXAccelerationStructureDesc desc{};
    desc.level = 1;
    desc.buildFlags = VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_UPDATE_BIT_KHR;
    desc.geometryCount = 2;
    desc.geometries = geometries;
    const uint32_t handle = table->allocateHandle(KRX_LAYERED_ACCELERATION_STRUCTURE, 1);
    scripted.bufferSizes.clear();
    scripted.bufferUsages.clear();
    createAccelerationStructure(context, desc, handle);

    EXPECT_EQ(scripted.sizeQueries, (std::vector<std::vector<uint32_t>>{{3, 2}}));
    // For 3 + 2 primitives storage takes 5 × 1000 + 256 bytes. Scratch is 5 × 300 + 64 = 1564
    // bytes, the build size and not the smaller update size, since this is the first build.
    EXPECT_EQ(scripted.bufferSizes, (std::vector<uint64_t>{5256, 1564})) << "storage, then scratch";
    EXPECT_EQ(scripted.bufferUsages[0], VkBufferUsageFlags(0x120020));
    const KRXVkAccelerationStructureRecord& record = structureRecord(handle);
    ASSERT_EQ(scripted.structuresCreated.size(), 1u);
    EXPECT_EQ(scripted.structuresCreated[0].buffer, record.storage);
    EXPECT_EQ(scripted.structuresCreated[0].size, 5256u);
    EXPECT_EQ(scripted.structuresCreated[0].type, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR);
    ASSERT_EQ(scripted.builds.size(), 1u);
    const BuildCall& build = scripted.builds[0];
    EXPECT_EQ(build.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);
    EXPECT_EQ(build.destination, uint64_t(record.structure));
    EXPECT_EQ(build.geometryCount, 2u);
    EXPECT_EQ(build.firstPrimitiveCount, 3u);
    EXPECT_NE(build.scratch, 0u);
    ASSERT_EQ(scripted.lastGeometries.size(), 2u);
    const auto& triangles = scripted.lastGeometries[0].geometry.triangles;
    const uint64_t vertexAddress = uint64_t(vertexRecord.buffer) * 0x10000;
    EXPECT_EQ(triangles.vertexData.deviceAddress, vertexAddress + 0x40);
    EXPECT_EQ(triangles.vertexFormat, VK_FORMAT_R32G32B32_SFLOAT);
    EXPECT_EQ(triangles.indexType, VK_INDEX_TYPE_UINT32);
    EXPECT_EQ(triangles.indexData.deviceAddress, 0u);
    EXPECT_EQ(triangles.transformData.deviceAddress, 0x99u);
    EXPECT_EQ(scripted.lastGeometries[1].geometryType, VK_GEOMETRY_TYPE_AABBS_KHR);
    EXPECT_EQ(scripted.lastGeometries[1].geometry.aabbs.data.deviceAddress, vertexAddress + 0x80);
    EXPECT_EQ(scripted.lastGeometries[1].geometry.aabbs.stride, 24u);
    EXPECT_EQ(scripted.memoryBarriers, 1) << "build write before build read";

    // The stored geometry refits in place, read from where its buffer is now (as after a move).
    vertexRecord.buffer = krx_fake_device::next<VkBuffer>();
    updateBottomLevelAS(context, handle, 0);
    ASSERT_EQ(scripted.builds.size(), 2u);
    EXPECT_EQ(scripted.builds[1].mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_UPDATE_KHR);
    EXPECT_EQ(scripted.builds[1].geometryCount, 2u);
    ASSERT_EQ(scripted.lastGeometries.size(), 2u);
    EXPECT_EQ(scripted.lastGeometries[0].geometry.triangles.vertexData.deviceAddress,
              uint64_t(vertexRecord.buffer) * 0x10000 + 0x40);
    EXPECT_TRUE(texts(KRX_LOG_ERROR).empty());
}

// The first three cases build from instances, the last takes over a structure that already exists.
// Interop type 3 does not stand for a structure and changes nothing, so that case has to match the
// one without interop.
TEST_F(ScriptedRayTracingTest, TopLevelsCopyTheirInstancesAndInteropWrapsOnlyStructures)
{
    const uint32_t blas = structure(false);
    struct Case {
        uint32_t instanceCount;
        uint32_t interopType; // 0: none
        uint64_t instanceBytes;
    };
    // Without instances the buffer still has room for one record of 64 bytes, and these are also
    // copied, so the build has a valid address to refer to.
    for (const Case& test : {Case{0, 0, 64}, Case{2, 0, 128}, Case{2, 3, 128}, Case{2, 10, 0}}) {
        SCOPED_TRACE(testing::Message() << test.instanceCount << " instances, interop " << test.interopType);
        scripted.bufferSizes.clear();
        scripted.bufferUsages.clear();
        scripted.bufferCopies.clear();
        scripted.builds.clear();
        KRXInstanceDesc instances[2]{};
        instances[0].blas = blas;
        instances[0].transform[0] = 1.0f;
        instances[1].blas = 0x7777;
        KRXVkInteropElement interop{{3, nullptr}, test.interopType, 0xABC0, 0};
        KRXAccelerationStructureDesc desc{};
        desc.level = 0;
        desc.instanceCount = test.instanceCount;
        desc.instances = instances;
        desc.chain = test.interopType ? &interop.header : nullptr;
        const uint32_t handle = table->allocateHandle(KRX_LAYERED_ACCELERATION_STRUCTURE, 1);
        createAccelerationStructure(context, desc, handle);
        const KRXVkAccelerationStructureRecord& record = structureRecord(handle);
        if (!test.instanceBytes) {
            // Type 10 puts the given handle into the record and marks it as foreign. Nothing is
            // built, and releasing the record must not destroy the handle.
            EXPECT_EQ(uint64_t(record.structure), 0xABC0u);
            EXPECT_EQ(record.foreign, 1u);
            EXPECT_TRUE(scripted.builds.empty());
            releaseAccelerationStructure(context, structureRecord(handle));
            releaseSlotResources(context.slot);
            EXPECT_EQ(calls.destroyed.count(0xABC0), 0u) << "a foreign structure is left alone";
            continue;
        }
        // The instance buffer is recognised by its usage. Its position in the usages is also its
        // position in the sizes, as both are filled by the same call.
        const auto instanceBuffer = std::find(scripted.bufferUsages.begin(), scripted.bufferUsages.end(), 0xA0002u);
        ASSERT_NE(instanceBuffer, scripted.bufferUsages.end());
        EXPECT_EQ(scripted.bufferSizes[instanceBuffer - scripted.bufferUsages.begin()], test.instanceBytes);
        ASSERT_EQ(scripted.bufferCopies.size(), 1u);
        EXPECT_EQ(scripted.bufferCopies[0][0].size, test.instanceBytes);
        ASSERT_EQ(scripted.builds.size(), 1u);
        EXPECT_EQ(scripted.builds[0].type, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
        EXPECT_EQ(scripted.builds[0].firstPrimitiveCount, test.instanceCount);
        EXPECT_EQ(scripted.builds[0].instanceData, uint64_t(record.instances) * 0x10000);
        if (test.instanceCount) {
            const std::vector<uint8_t>& bytes = staged(scripted.bufferCopies[0][0].srcOffset + 128);
            const auto* staged = reinterpret_cast<const VkAccelerationStructureInstanceKHR*>(
                &bytes[scripted.bufferCopies[0][0].srcOffset]);
            EXPECT_EQ(staged[0].transform.matrix[0][0], 1.0f);
            EXPECT_EQ(staged[0].accelerationStructureReference, uint64_t(structureRecord(blas).structure) * 0x100);
            // The second instance names an invalid handle. It keeps its place in the buffer with a
            // reference of 0, so the instances after it would not shift.
            EXPECT_EQ(staged[1].accelerationStructureReference, 0u);
        }
        // Destruction hands the structure's buffers to the slot.
        const uint64_t storage = uint64_t(record.storage);
        // The handle is read first because the release clears it in the record. The buffer is
        // destroyed only when the slot is released, and exactly once.
        releaseAccelerationStructure(context, structureRecord(handle));
        EXPECT_EQ(structureRecord(handle).storage, VK_NULL_HANDLE);
        releaseSlotResources(context.slot);
        EXPECT_EQ(calls.destroyed[storage], 1);
    }
    // Each of the two cases that build two instances logs the invalid reference once.
    EXPECT_EQ(texts(KRX_LOG_ERROR), (std::vector<std::string>(2, "Access to an invalid AccelerationStructure handle")));
}

// Lets the device refuse memory a set number of times. A refusal triggers one flush and
// defragmentation, counted by its log message, and then a single second attempt.
TEST_F(ScriptedRayTracingTest, BuffersThatRunOutOfMemoryAreTriedAgainAfterFlushAndDefrag)
{
    auto flushes = [this] {
        return std::count_if(sink.messages.begin(), sink.messages.end(),
                             [](const auto& message) { return message.text == "Flush and defrag"; });
    };
    // Buffers this large get memory of their own, so each asks the device once.
    scripted.bufferBytes = 1ull << 30;
    KRXGeometryDesc geometry{};
    geometry.primitiveCount = 1;
    KRXAccelerationStructureDesc desc{};
    desc.level = 1;
    desc.buildFlags = VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_UPDATE_BIT_KHR;
    desc.geometryCount = 1;
    desc.geometries = &geometry;
    const uint32_t handle = table->allocateHandle(KRX_LAYERED_ACCELERATION_STRUCTURE, 1);
    // The first buffer asked for is the storage. Its first attempt fails and the second succeeds,
    // so the scratch and the build proceed normally after one flush.
    scripted.memoryFailures = 1;
    createAccelerationStructure(context, desc, handle);
    EXPECT_EQ(flushes(), 1);
    EXPECT_NE(structureRecord(handle).storage, VK_NULL_HANDLE);
    ASSERT_EQ(scripted.builds.size(), 1u);
    EXPECT_NE(scripted.builds[0].scratch, 0u);

    // A refit's scratch likewise; without a second chance it builds with scratch address 0.
    struct Case {
        int failures;
        bool scratch;
    };
    // With two failures the retry is refused as well. There is no second flush, and the refit is
    // still recorded, with a scratch address of 0.
    for (const Case& test : {Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(test.failures);
        scripted.memoryFailures = test.failures;
        const auto before = flushes();
        updateBottomLevelAS(context, handle, 0);
        EXPECT_EQ(flushes(), before + 1);
        EXPECT_EQ(scripted.builds.back().mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_UPDATE_KHR);
        EXPECT_EQ(scripted.builds.back().scratch != 0, test.scratch);
    }
}

// The same layout is created without and with the extension. Without it the two structure
// parameters vanish from the layout, so looking up their key finds nothing, while the ordinary
// buffer binding is kept.
TEST_F(ScriptedRayTracingTest, StructureBindingsJoinLayoutsAndListsOnlyOnDevicesWithStructures)
{
    // The second and third parameter have different types, 8 and 9, which both become the
    // acceleration structure descriptor. Their counts, 1 and 2, show whether the pool sizes are
    // merged.
    const KRXResourceLayoutParam params[3] = {{0x61, 7, 1, 0, 0x20}, {0x62, 8, 1, 1, 0x100}, {0x63, 9, 2, 2, 0x100}};
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        device->extensions.flags[KRX_VK_EXT_ACCELERATION_STRUCTURE] = enabled;
        const uint32_t handle = table->allocateHandle(KRX_LAYERED_RESOURCE_LIST_LAYOUT, 1);
        createResourceListLayout(context, {params, 3}, handle);
        const auto& layout = *static_cast<KRXVkResourceListLayoutRecord*>(
            table->getLayerData(handle, KRX_LAYERED_RESOURCE_LIST_LAYOUT, 0));
        constexpr VkDescriptorType structureType = VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
        if (!enabled) {
            EXPECT_EQ(scripted.layoutTypes, (std::vector<VkDescriptorType>{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}));
            EXPECT_EQ(findBindingSlot(layout, 0x62), nullptr);
            EXPECT_NE(findBindingSlot(layout, 0x61), nullptr);
            continue;
        }
        EXPECT_EQ(scripted.layoutTypes,
                  (std::vector<VkDescriptorType>{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, structureType, structureType}));
        const auto sizes = std::vector<VkDescriptorPoolSize>(layout.poolSizes, layout.poolSizes + layout.poolSizeCount);
        ASSERT_EQ(sizes.size(), 2u) << "one pool size for both structure types";
        EXPECT_EQ(sizes[1].type, structureType);
        // One descriptor of the first structure parameter and two of the second are added up in a
        // single pool size. Separate entries per parameter type would make the vector longer.
        EXPECT_EQ(sizes[1].descriptorCount, 3u);

        // A list binding a structure writes it into its set; an invalid one is left out.
        const uint32_t tlas = structure(true);
        const uint32_t list = table->allocateHandle(KRX_LAYERED_RESOURCE_LIST, 1);
        createResourceList(context, {handle, nullptr}, list);
        // The second binding goes to array element 1 of its key and names an invalid structure.
        // Only the first binding reaches vkUpdateDescriptorSets; the other leaves a message.
        const KRXAccelerationStructureBinding bindings[2] = {{0x62, 0, tlas}, {0x63, 1, 0x7777}};
        KRXResourceListUpdate update{};
        update.accelerationStructureCount = 2;
        update.accelerationStructures = bindings;
        scripted.descriptorWrites.clear();
        updateResourceListFromArrays(context, update, list);
        EXPECT_EQ(scripted.descriptorWrites, (std::vector<std::pair<VkDescriptorType, uint64_t>>{
                                                 {structureType, uint64_t(structureRecord(tlas).structure)}}));
    }
    EXPECT_EQ(texts(KRX_LOG_ERROR), (std::vector<std::string>{"Access to an invalid AccelerationStructure handle"}));
}

// Sends packed commands through executeCommand, one direct trace, one indirect and one with an
// unknown table. The table has three ray-generation records, so that the chosen record shows in
// the address.
TEST_F(ScriptedRayTracingTest, TracesBindTheirPipelineAndStartAtTheRayGenerationRecordAsked)
{
    const uint32_t pipelineHandle = rayPipeline({{0x100, 0}, {0x100, 1}, {0x100, 2}, {0x800, 0}, {0x400, 0}});
    const KRXShaderRecordDesc rayGen[3] = {{0, nullptr}, {1, nullptr}, {2, nullptr}};
    const KRXShaderRecordDesc miss{0, nullptr}, hit{0, nullptr};
    const KRXShaderBindingTableDesc desc{pipelineHandle, 3, 1, 1, 0, rayGen, &miss, &hit, nullptr};
    // The local name hides the fixture's member for the rest of the test, hence this->table below.
    const uint32_t table = this->table->allocateHandle(KRX_LAYERED_SHADER_BINDING_TABLE, 1);
    createShaderBindingTable(context, desc, table);
    const auto& regions = static_cast<KRXVkShaderBindingTableRecord*>(
                              this->table->getLayerData(table, KRX_LAYERED_SHADER_BINDING_TABLE, 0))
                              ->regions;
    const uint32_t arguments = this->table->allocateHandle(KRX_LAYERED_BUFFER, 1);
    static_cast<KRXVkBufferRecord*>(this->table->getLayerData(arguments, KRX_LAYERED_BUFFER, 0))->buffer =
        krx_fake_device::next<VkBuffer>();

    // Pipeline, table, ray-generation record, the three dimensions and the number of inputs.
    // Record 2 is asked for, and the trace has no inputs.
    uint32_t direct[7] = {pipelineHandle, table, 2, 16, 8, 1, 0};
    executeCommand(context, {0, 7, 0, direct});
    uint8_t indirect[32] = {};
    const uint32_t head[4] = {pipelineHandle, table, 0, arguments};
    const uint64_t offset = 0x30;
    // The indirect command has four words, the last of which is the argument buffer, and then a
    // 64-bit offset at byte 16. Copying the pieces with memcpy avoids any alignment demands on the
    // byte array.
    std::memcpy(indirect, head, sizeof head);
    std::memcpy(indirect + 16, &offset, 8);
    executeCommand(context, {0, 43, 0, indirect});
    uint32_t unknownTable[7] = {pipelineHandle, 0x7777, 0, 1, 1, 1, 0};
    executeCommand(context, {0, 7, 0, unknownTable});

    ASSERT_EQ(scripted.traces.size(), 2u);
    EXPECT_EQ(scripted.pipelineBinds.front(),
              std::make_pair(VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, uint64_t(pipeline(pipelineHandle).pipeline)));
    const VkStridedDeviceAddressRegionKHR& traced = scripted.traces[0][0];
    // A trace uses exactly one ray-generation record: the region is moved by two strides and its
    // size cut to one stride, as Vulkan requires size and stride to be equal there. Miss and hit
    // regions are passed on whole.
    EXPECT_EQ(traced.deviceAddress, regions[0].deviceAddress + 2 * regions[0].stride);
    EXPECT_EQ(traced.size, traced.stride);
    EXPECT_EQ(scripted.traces[1][0].deviceAddress, regions[0].deviceAddress);
    EXPECT_EQ(scripted.traces[0][1].deviceAddress, regions[KRX_VK_RECORDS_MISS].deviceAddress);
    EXPECT_EQ(scripted.traces[0][2].deviceAddress, regions[KRX_VK_RECORDS_HIT].deviceAddress);
    EXPECT_EQ(scripted.indirectTraces, (std::vector<uint64_t>{
                                           uint64_t(static_cast<KRXVkBufferRecord*>(
                                                        this->table->getLayerData(arguments, KRX_LAYERED_BUFFER, 0))
                                                        ->buffer) * 0x10000 + 0x30}));
    // The command with the unknown table logs and traces nothing, so the list of traces stays at
    // two.
    EXPECT_EQ(texts(KRX_LOG_ERROR), (std::vector<std::string>{"Access to an invalid ShaderBindingTable handle"}));

    // A device without ray-tracing pipelines drops traces without a word.
    device->extensions.flags[KRX_VK_EXT_RAY_TRACING_PIPELINE] = 0;
    executeCommand(context, {0, 7, 0, direct});
    EXPECT_EQ(scripted.traces.size(), 2u);
}

// Interop type 9 hands over an existing descriptor set, which the list must answer unchanged
// through rebuilds and updates. Type 5 is not supported here: the list is created as an ordinary
// one, logs the reason and has no set to answer.
TEST_F(ScriptedDeviceTest, ForeignDescriptorSetsAreBoundAsTheyAreAndNeverReleased)
{
    const KRXResourceLayoutParam param{0x71, 7, 1, 0, 0x20};
    const uint32_t layout = table->allocateHandle(KRX_LAYERED_RESOURCE_LIST_LAYOUT, 1);
    createResourceListLayout(context, {&param, 1}, layout);
    struct Case {
        uint32_t interopType;
        uint64_t set; // what binding the list answers
    };
    for (const Case& test : {Case{9, 0xD5E7}, Case{5, 0}}) {
        SCOPED_TRACE(test.interopType);
        sink.messages.clear();
        KRXVkInteropElement interop{{3, nullptr}, test.interopType, 0xD5E7, 0};
        const uint32_t list = table->allocateHandle(KRX_LAYERED_RESOURCE_LIST, 1);
        const uint32_t created = device->statistics[KRX_VK_STAT_LISTS_CREATED];
        createResourceList(context, {layout, &interop.header}, list);
        // The statistics count lists that the device made itself. A foreign list is left out both
        // here and at its release, which keeps the two counters consistent.
        EXPECT_EQ(device->statistics[KRX_VK_STAT_LISTS_CREATED], created + (test.set ? 0 : 1)) << "foreign: not counted";
        EXPECT_EQ(uint64_t(resourceListSet(context, list)), test.set);
        rebuildResourceListDescriptors(context); // as after a move: a static list keeps its set
        EXPECT_EQ(uint64_t(resourceListSet(context, list)), test.set);
        const KRXBufferBinding binding{0x71, 0, 0, {}};
        KRXResourceListUpdate update{};
        update.bufferCount = 1;
        update.buffers = &binding;
        updateResourceListFromArrays(context, update, list);
        // Neither creation, binding, rebuild nor update took a set from the layout's pool, so the
        // foreign set was not written to or replaced.
        EXPECT_EQ(scripted.allocationPools.size(), 0u) << "no set of the layout's pool";
        auto& record = *static_cast<KRXVkResourceListRecord*>(table->getLayerData(list, KRX_LAYERED_RESOURCE_LIST, 0));
        const uint32_t destroyed = device->statistics[KRX_VK_STAT_LISTS_DESTROYED];
        releaseResourceList(context, record);
        EXPECT_EQ(device->statistics[KRX_VK_STAT_LISTS_DESTROYED], destroyed + (test.set ? 0 : 1));
        EXPECT_EQ(texts(KRX_LOG_ERROR), test.set ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"Selected interop resource type is not supported"});
    }
}

// A buffer handle whose record holds a fresh VkBuffer.
uint32_t scriptedBuffer(IKRXLayeredResourceTable* table)
{
    const uint32_t handle = table->allocateHandle(KRX_LAYERED_BUFFER, 1);
    static_cast<KRXVkBufferRecord*>(table->getLayerData(handle, KRX_LAYERED_BUFFER, 0))->buffer =
        krx_fake_device::next<VkBuffer>();
    return handle;
}

// The context remembers what is bound and skips binds that would repeat it. The steps change one
// thing at a time, and each lists only the binds that it should add.
TEST_F(ScriptedRayTracingTest, RepeatedPipelineAndSetBindsInOneCommandBufferRecordNothing)
{
    const KRXResourceLayoutParam param{0x71, 7, 1, 0, 0x20};
    const uint32_t layout = table->allocateHandle(KRX_LAYERED_RESOURCE_LIST_LAYOUT, 1);
    createResourceListLayout(context, {&param, 1}, layout);
    // Lists around foreign sets have known handles, so the expected binds can be written as
    // constants. The interop element is local and needed only during creation.
    auto foreignList = [&](uint64_t set) {
        KRXVkInteropElement interop{{3, nullptr}, 9, set, 0};
        const uint32_t list = table->allocateHandle(KRX_LAYERED_RESOURCE_LIST, 1);
        createResourceList(context, {layout, &interop.header}, list);
        return list;
    };
    const uint32_t lists[2] = {foreignList(0xA1), foreignList(0xB1)};
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1};
    // The set for the constants comes from the device's default pool of dynamic uniform buffers,
    // which the test has to provide since the fixture does not.
    device->defaultDescriptorPoolHandle = createDescriptorPool(*device, VK_NULL_HANDLE, 1, &size, 4, 0);
    const uint32_t constants = scriptedBuffer(table);
    adapter->properties.properties2.properties.limits.maxBoundDescriptorSets = 4;
    // A resource list at set 0 and 256 bytes of constants at set 1.
    const std::vector<KRXShaderInput> inputs = {{{layout, 0, 0}}, {{0, 1, 256}}};
    const std::vector<RayStage> stages = {{0x100, 0}, {0x800, 0}, {0x400, 0}};
    // Two pipelines with the same stages and inputs. They are still different objects, so changing
    // from one to the other has to bind again.
    const uint32_t pipelines[2] = {rayPipeline(stages, 8, inputs), rayPipeline(stages, 8, inputs)};
    const KRXShaderRecordDesc rayGen{0, nullptr}, miss{0, nullptr}, hit{0, nullptr};
    const KRXShaderBindingTableDesc tableDesc{pipelines[0], 1, 1, 1, 0, &rayGen, &miss, &hit, nullptr};
    const uint32_t records = table->allocateHandle(KRX_LAYERED_SHADER_BINDING_TABLE, 1);
    createShaderBindingTable(context, tableDesc, records);

    constexpr int64_t none = -1;
    struct Step {
        uint32_t pipeline, list, offset;
        bool newCommandBuffer;
        size_t pipelineBinds;                      // after the step
        std::vector<std::array<int64_t, 3>> sets; // bound by the step; the constant buffer's set reads 0
    };
    // Step by step: all is bound, nothing changes, a new list rebinds set 0, a new offset rebinds
    // set 1. Switching the pipeline binds both sets again, also on the way back, and a new command
    // buffer starts without any bound state.
    const Step steps[] = {
        {0, 0, 0, false, 1, {{0, 0xA1, none}, {1, 0, 0}}},
        {0, 0, 0, false, 1, {}},
        {0, 1, 0, false, 1, {{0, 0xB1, none}}},
        {0, 1, 256, false, 1, {{1, 0, 256}}},
        {1, 1, 256, false, 2, {{0, 0xB1, none}, {1, 0, 256}}},
        {0, 1, 256, false, 3, {{0, 0xB1, none}, {1, 0, 256}}},
        {0, 1, 256, true, 4, {{0, 0xB1, none}, {1, 0, 256}}},
    };
    uint64_t constantSet = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        if (step.newCommandBuffer) {
            // Submitting ends the current command buffer, and the next trace opens a new one.
            // Vulkan keeps no bindings across command buffers, so the remembered state has to be
            // dropped with it.
            ASSERT_EQ(submitQueue(*device, contextQueue(context), VK_NULL_HANDLE, VK_NULL_HANDLE), VK_SUCCESS);
        }
        scripted.setBinds.clear();
        // The seventh word gives two inputs, and three words follow for each: {list, 0, 0} for the
        // resource list and {0, constants, offset} for the constants.
        uint32_t trace[13] = {pipelines[step.pipeline], records, 0, 1, 1, 1, 2,
                                    lists[step.list], 0, 0, 0, constants, step.offset};
        executeCommand(context, {0, 7, 0, trace});
        EXPECT_EQ(scripted.pipelineBinds.size(), step.pipelineBinds);
        for (auto& bind : scripted.setBinds)
            if (bind[0] == 1) {
                // The handle of the constants' set is not known beforehand. The first one seen is
                // kept, later ones must equal it, and it is replaced by 0 so that the step's table
                // can be compared directly.
                constantSet = constantSet ? constantSet : uint64_t(bind[1]);
                EXPECT_EQ(uint64_t(bind[1]), constantSet) << "one set per buffer and range";
                bind[1] = 0;
            }
        EXPECT_EQ(scripted.setBinds, step.sets);
    }
    EXPECT_EQ(scripted.traces.size(), std::size(steps));
    EXPECT_EQ(texts(KRX_LOG_ERROR), std::vector<std::string>{});
}

// Graphics pipelines are made per render pass when they are first bound. The test follows these
// variants from the execution that made them into the device's map, through a second execution,
// and to their destruction, counting creations and destructions by handle.
TEST_F(ScriptedRayTracingTest, GraphicsVariantsAreKeptPastTheRecordAndFoundByLaterExecutions)
{
    auto graphicsPipeline = [&] {
        const uint32_t handle = table->allocateHandle(KRX_LAYERED_PIPELINE, 1);
        const KRXPipelineStage stages[2] = {{0x1, 0, blob.size(), blob.data(), 0, 0, {}},
                                            {0x10, 0, blob.size(), blob.data(), 0, 0, {}}};
        KRXPipelineDesc desc{};
        desc.stageCount = 2;
        desc.stages = stages;
        createPipeline(context, desc, handle);
        return handle;
    };
    KRXVkRenderPassDesc pass{};
    pass.colourCount = 1;
    // Begins the render pass `n` of the execution `on`, as the begin command leaves the context.
    auto beginPass = [&](KRXCommandContext& on, uint32_t n) {
        // Sets only the fields that a bind reads. The render pass key differs for each n and
        // distinguishes the variants, while the description is shared by all passes.
        on.renderPassActive = 1;
        on.renderPass = &pass;
        on.vkRenderPass = reinterpret_cast<VkRenderPass>(uintptr_t(0x7000 + n));
        on.renderPassKey = 0x100 + n;
        on.renderPassSamples = VK_SAMPLE_COUNT_1_BIT;
    };
    const uint32_t handle = graphicsPipeline();
    ASSERT_EQ(pipeline(handle).valid, 1u);
    constexpr uint32_t passes = 12; // more kinds of render pass than a record could hold

    // The first execution makes one variant per render pass; a pass seen again reuses its own.
    std::vector<uint64_t> made;
    // Twelve different passes and then the first and the last once more. The repeats come after
    // `made` is full, so they go to the comparison and must yield the pipelines made earlier.
    for (uint32_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 0u, 11u}) {
        beginPass(context, n);
        ASSERT_TRUE(bindPipeline(context, handle, KRX_VK_NO_VERTEX_LAYOUT, 0, 0)) << n;
        if (made.size() < passes)
            made.push_back(scripted.pipelineBinds.back().second);
        else
            EXPECT_EQ(scripted.pipelineBinds.back().second, made[n]) << n;
    }
    ASSERT_EQ(scripted.graphicsPipelineRenderPasses.size(), size_t(passes));
    EXPECT_EQ(scripted.graphicsPipelineRenderPasses.back(), 0x7000u + passes - 1);
    // Until publishing, the variants belong to the execution alone, so the device's list is still
    // empty. Publishing moves them over and leaves the context's own list and map empty.
    EXPECT_EQ(arrayCount(device->pipelines), 0u) << "published only when the execution ends";
    publishPipelineVariants(context);
    EXPECT_EQ(arrayCount(device->pipelines), passes);
    EXPECT_EQ(context.pipelines, nullptr);
    EXPECT_EQ(context.pipelineMap.count, 0u);

    // The next execution finds every variant in the device's map. A pipeline made and destroyed
    // within it takes its variant along and publishes nothing.
    KRXCommandContext next{};
    next.device = device.get();
    next.slot = &device->slots[0];
    const uint32_t passing = graphicsPipeline();
    for (uint32_t n = 0; n < passes; ++n) {
        beginPass(next, n);
        ASSERT_TRUE(bindPipeline(next, handle, KRX_VK_NO_VERTEX_LAYOUT, 0, 0)) << n;
        EXPECT_EQ(scripted.pipelineBinds.back().second, made[n]) << n;
    }
    // Twelve binds in the new execution created nothing, so each variant came from the device's
    // map.
    EXPECT_EQ(scripted.graphicsPipelineRenderPasses.size(), size_t(passes));
    // Still in the last pass of the loop and with the same state, but another pipeline. It needs a
    // variant of its own, so the pipeline has to be part of the key.
    ASSERT_TRUE(bindPipeline(next, passing, KRX_VK_NO_VERTEX_LAYOUT, 0, 0));
    const uint64_t passingVariant = scripted.pipelineBinds.back().second;
    EXPECT_EQ(scripted.graphicsPipelineRenderPasses.size(), size_t(passes) + 1) << "its own variant in the same pass";
    // The release has to take the variant out of the execution's map too. Otherwise publishing
    // would pass the device a pipeline that is about to be destroyed.
    releasePipeline(next, pipeline(passing));
    publishPipelineVariants(next);
    EXPECT_EQ(arrayCount(device->pipelines), passes);

    // Destroying the pipeline hands every variant to the slot once; none is left for the device.
    releasePipeline(next, pipeline(handle));
    releaseSlotResources(&device->slots[0]);
    made.push_back(passingVariant);
    for (uint64_t variant : made)
        EXPECT_EQ(calls.destroyed[variant], 1) << variant;
    // The second destruction finds the variants gone from the device's map; the counts below must
    // stay at 1.
    destroyPipelineVariants(*device);
    for (uint64_t variant : made)
        EXPECT_EQ(calls.destroyed[variant], 1) << variant;
    EXPECT_EQ(texts(KRX_LOG_ERROR), std::vector<std::string>{});
}

// The context compares an assembly's buffers with those already bound and records a bind only for
// a difference. The three assemblies share the first vertex buffer and the index buffer, so each
// step isolates one kind of change.
TEST_F(ScriptedDeviceTest, InputAssembliesBindOnlyTheBuffersThatChanged)
{
    const uint32_t vertex[3] = {scriptedBuffer(table), scriptedBuffer(table), scriptedBuffer(table)};
    const uint32_t index = scriptedBuffer(table);
    auto vkBuffer = [&](uint32_t handle) {
        return uint64_t(static_cast<KRXVkBufferRecord*>(table->getLayerData(handle, KRX_LAYERED_BUFFER, 0))->buffer);
    };
    auto assembly = [&](std::vector<uint32_t> buffers, uint64_t indexOffset) {
        const uint32_t handle = table->allocateHandle(KRX_LAYERED_INPUT_ASSEMBLY, 1);
        // Writes the record directly, without the creation function. All assemblies use the same
        // index buffer and differ in its offset.
        auto& record =
            *static_cast<KRXVkInputAssemblyRecord*>(table->getLayerData(handle, KRX_LAYERED_INPUT_ASSEMBLY, 0));
        record.indexType = VK_INDEX_TYPE_UINT16;
        record.indexBuffer = index;
        record.indexOffset = indexOffset;
        record.vertexBufferCount = uint32_t(buffers.size());
        std::copy(buffers.begin(), buffers.end(), record.vertexBuffers);
        return handle;
    };
    const uint32_t assemblies[3] = {assembly({vertex[0], vertex[1]}, 0), assembly({vertex[0], vertex[2]}, 0),
                                    assembly({vertex[0]}, 64)};
    auto record = [&](uint32_t handle) {
        return handle ? static_cast<KRXVkInputAssemblyRecord*>(
                            table->getLayerData(handle, KRX_LAYERED_INPUT_ASSEMBLY, 0))
                      : nullptr;
    };
    using Binds = std::vector<std::pair<uint32_t, uint64_t>>;
    using IndexBinds = std::vector<std::pair<uint64_t, uint64_t>>;
    struct Step {
        uint32_t assembly; // 1-based, 0 for none
        bool newCommandBuffer;
        Binds vertexBinds; // slot count, first buffer
        IndexBinds indexBinds;
    };
    const Step steps[] = {
        {1, false, {{2, vkBuffer(vertex[0])}}, {{vkBuffer(index), 0}}},
        {1, false, {}, {}},
        {2, false, {{2, vkBuffer(vertex[0])}}, {}},              // slot 1 changed
        {3, false, {}, {{vkBuffer(index), 64}}},                  // slot 0 as bound, slot 1 kept
        {0, false, {}, {}},                                       // forgets the bound buffers
        {3, false, {{1, vkBuffer(vertex[0])}}, {{vkBuffer(index), 64}}},
        {3, true, {{1, vkBuffer(vertex[0])}}, {{vkBuffer(index), 64}}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        if (step.newCommandBuffer) {
            // As with descriptor sets, a new command buffer has no buffers bound, so the last step
            // repeats the binds of the one before it.
            ASSERT_EQ(submitQueue(*device, contextQueue(context), VK_NULL_HANDLE, VK_NULL_HANDLE), VK_SUCCESS);
        }
        scripted.vertexBinds.clear();
        scripted.indexBinds.clear();
        const uint32_t handle = step.assembly ? assemblies[step.assembly - 1] : 0;
        EXPECT_TRUE(bindInputAssembly(context, handle, record(handle)));
        EXPECT_EQ(scripted.vertexBinds, step.vertexBinds);
        EXPECT_EQ(scripted.indexBinds, step.indexBinds);
    }
    // A vertex buffer that is gone fails the bind and forgets the rest.
    table->releaseHandle(vertex[2]);
    scripted.vertexBinds.clear();
    EXPECT_FALSE(bindInputAssembly(context, assemblies[1], record(assemblies[1])));
    EXPECT_TRUE(bindInputAssembly(context, assemblies[2], record(assemblies[2])));
    EXPECT_EQ(scripted.vertexBinds, (Binds{{1, vkBuffer(vertex[0])}}));
}

// A pipeline batch's job lists, as the renderer utilities keep them.
std::vector<KRXJob> parallelJobs, serialJobs;
void appendParallel(KRXJobLists*, uint32_t count, const KRXJob* jobs)
{
    parallelJobs.insert(parallelJobs.end(), jobs, jobs + count);
}
void appendSerial(KRXJobLists*, uint32_t count, const KRXJob* jobs)
{
    serialJobs.insert(serialJobs.end(), jobs, jobs + count);
}

// Turns on deferred host operations and replaces the immediate pipeline creation by the scripted
// deferred one. The tests differ in who joins: the creating call itself, or the jobs of a batch.
class ScriptedDeferredPipelineTest : public ScriptedRayTracingTest {
protected:
    // Runs after the parent's SetUp, which installs the immediate function; in the other order the
    // replacement would be lost. The job lists are globals that outlive a test, so they are
    // emptied here.
    void SetUp() override
    {
        ScriptedRayTracingTest::SetUp();
        device->extensions.flags[KRX_VK_EXT_DEFERRED_HOST_OPERATIONS] = 1;
        KRXVulkanDeviceTable& vk = device->deviceTable;
        vk.vkCreateDeferredOperationKHR = scriptedCreateDeferred;
        vk.vkDestroyDeferredOperationKHR = scriptedDestroyDeferred;
        vk.vkGetDeferredOperationMaxConcurrencyKHR = scriptedDeferredConcurrency;
        vk.vkGetDeferredOperationResultKHR = scriptedDeferredResult;
        vk.vkDeferredOperationJoinKHR = scriptedJoinDeferred;
        vk.vkCreateRayTracingPipelinesKHR = scriptedCreateRayPipelinesDeferred;
        parallelJobs.clear();
        serialJobs.clear();
    }
    const std::vector<RayStage> stages = {{0x100, 0}, {0x800, 0}, {0x800, 1}, {0x400, 0}};
};

// Without a batch the creating call does all the joins itself. The script reads the create info
// only in a join, so the recorded groups show that the copy was still intact at that point.
TEST_F(ScriptedDeferredPipelineTest, BuildsJoinAtOnceWithoutABatchAndReadTheCopiedCreateInfo)
{
    const uint32_t handle = rayPipeline(stages);
    EXPECT_EQ(pipeline(handle).valid, 1u);
    EXPECT_NE(pipeline(handle).pipeline, VK_NULL_HANDLE);
    // The first worker is told idle, joins again and completes the build; the other two find it
    // done. That makes 1 + 1 + 2 = 4 joins for three workers.
    EXPECT_EQ(scripted.joins, 4) << "an idle answer is joined again; three workers in all";
    ASSERT_EQ(scripted.rayPipelines.size(), 1u);
    EXPECT_EQ(scripted.rayPipelines[0].size(), 4u) << "the groups read after creation returned";
    // Group 2 is the second miss group, and its shader is the third stage of the list, at position
    // 2.
    EXPECT_EQ(scripted.rayPipelines[0][2].generalShader, 2u);
    EXPECT_EQ(scripted.operationsDestroyed, scripted.operationsCreated);
    EXPECT_EQ(texts(KRX_LOG_ERROR), std::vector<std::string>{});
}

// With a job record in the chain the creation only queues work: three parallel joins, as many as
// the reported concurrency, and one serial completion. The test runs them by hand, joins first,
// because the completion reads the result of the finished operation.
TEST_F(ScriptedDeferredPipelineTest, ABatchGetsOneJoinPerWorkerAndACompletionThatStoresThePipeline)
{
    KRXDeferredJobRecord jobs{14, nullptr, nullptr, appendParallel, appendSerial, nullptr, nullptr};
    const uint32_t handle = rayPipeline(stages, 8, {}, reinterpret_cast<KRXChainRecord*>(&jobs));
    // The record counts as valid while the build is still open, although it has no pipeline yet.
    // Only the completion stores the handle and destroys the operation.
    EXPECT_EQ(pipeline(handle).valid, 1u);
    EXPECT_EQ(pipeline(handle).pipeline, VK_NULL_HANDLE) << "not before the build completes";
    ASSERT_EQ(parallelJobs.size(), 3u);
    ASSERT_EQ(serialJobs.size(), 1u);
    EXPECT_TRUE(scripted.operationsDestroyed.empty());
    for (const KRXJob& job : parallelJobs)
        job.function(job.argument);
    serialJobs[0].function(serialJobs[0].argument);
    EXPECT_NE(pipeline(handle).pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(scripted.operationsDestroyed, scripted.operationsCreated);
    EXPECT_EQ(texts(KRX_LOG_ERROR), std::vector<std::string>{});
}

// The first case fails when the operation is started, the second after a complete build, through
// the operation's result. Both have to end with an invalid record, one message and the operation
// destroyed.
TEST_F(ScriptedDeferredPipelineTest, FailedCreationsAndResultsLeaveThePipelineInvalid)
{
    struct Case {
        VkResult create, result;
    };
    for (const Case& test : {Case{VK_ERROR_OUT_OF_HOST_MEMORY, VK_SUCCESS},
                             Case{VK_OPERATION_DEFERRED_KHR, VK_ERROR_OUT_OF_DEVICE_MEMORY}}) {
        SCOPED_TRACE(test.create);
        sink.messages.clear();
        scripted.deferredCreate = test.create;
        scripted.deferredResult = test.result;
        const uint32_t handle = rayPipeline(stages);
        EXPECT_EQ(pipeline(handle).valid, 0u);
        EXPECT_EQ(texts(KRX_LOG_ERROR), std::vector<std::string>{"Pipeline creation failed"});
        EXPECT_EQ(scripted.operationsDestroyed, scripted.operationsCreated);
        // In the first case no join takes the remembered create info, and its memory no longer
        // belongs to the test. Clearing the pointer keeps a later join from reading it.
        scripted.deferredInfo = nullptr;
    }
}

// Deferred builds read their create info after the caller's structures are gone, so the copy must
// not share any memory with them. The test fills each kind of pointer the info can have, changes
// the originals and looks at the copy.
TEST_F(ScriptedDeviceTest, CreateInfoCopiesOwnEverythingTheyPointTo)
{
    EXPECT_EQ(deepCopyRayTracingPipelineCreateInfo(nullptr), nullptr);
    // Two specialization constants: number 0 at byte 0 and number 3 at byte 4 of the values, four
    // bytes each. The unequal numbering shows that the map entries were copied and not recreated.
    const VkSpecializationMapEntry entries[2] = {{0, 0, 4}, {3, 4, 4}};
    const uint32_t values[2] = {1, 0};
    const VkSpecializationInfo specialization{2, entries, sizeof values, values};
    std::string name = "closest";
    VkPipelineShaderStageCreateInfo stages[2] = {};
    stages[0].pName = "main";
    stages[1].pName = name.c_str();
    stages[1].pSpecializationInfo = &specialization;
    VkRayTracingShaderGroupCreateInfoKHR groups[1] = {};
    groups[0].generalShader = 0;
    const VkPipeline libraryPipelines[1] = {reinterpret_cast<VkPipeline>(uintptr_t(0x77))};
    const VkPipelineLibraryCreateInfoKHR libraries{VK_STRUCTURE_TYPE_PIPELINE_LIBRARY_CREATE_INFO_KHR, nullptr, 1,
                                                   libraryPipelines};
    const VkDynamicState dynamicStates[1] = {VK_DYNAMIC_STATE_RAY_TRACING_PIPELINE_STACK_SIZE_KHR};
    const VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO, nullptr, 0, 1,
                                                   dynamicStates};
    VkRayTracingPipelineCreateInfoKHR info{};
    info.stageCount = 2;
    info.pStages = stages;
    info.groupCount = 1;
    info.pGroups = groups;
    info.pLibraryInfo = &libraries;
    info.pDynamicState = &dynamic;
    info.maxPipelineRayRecursionDepth = 3;
    VkRayTracingPipelineCreateInfoKHR* copy = deepCopyRayTracingPipelineCreateInfo(&info);
    ASSERT_NE(copy, nullptr);
    // Changing the name's characters and dropping the specialization pointer alters the originals
    // only. A shallow copy would now read "changed", or lose the constants.
    name.assign("changed");
    stages[1].pSpecializationInfo = nullptr;
    EXPECT_EQ(copy->maxPipelineRayRecursionDepth, 3u);
    ASSERT_EQ(copy->stageCount, 2u);
    EXPECT_NE(copy->pStages, stages);
    EXPECT_STREQ(copy->pStages[0].pName, "main");
    EXPECT_STREQ(copy->pStages[1].pName, "closest");
    ASSERT_NE(copy->pStages[1].pSpecializationInfo, nullptr);
    EXPECT_EQ(copy->pStages[1].pSpecializationInfo->pMapEntries[1].constantID, 3u);
    EXPECT_EQ(static_cast<const uint32_t*>(copy->pStages[1].pSpecializationInfo->pData)[0], 1u);
    EXPECT_EQ(copy->pStages[0].pSpecializationInfo, nullptr);
    EXPECT_NE(copy->pGroups, groups);
    EXPECT_EQ(copy->pLibraryInfo->pLibraries[0], libraryPipelines[0]);
    EXPECT_NE(copy->pLibraryInfo->pLibraries, libraryPipelines);
    EXPECT_EQ(copy->pDynamicState->pDynamicStates[0], VK_DYNAMIC_STATE_RAY_TRACING_PIPELINE_STACK_SIZE_KHR);
    // Absent parts stay null in the copy, as does the first stage's specialization.
    EXPECT_EQ(copy->pLibraryInterface, nullptr);
    // Every pointer of the copy lies inside its one block.
    const auto* begin = reinterpret_cast<const uint8_t*>(copy);
    // 4096 is just a generous bound for these small structures. Addresses in this range, after the
    // start of the copy, are taken as lying within its allocation.
    for (const void* inside : {static_cast<const void*>(copy->pStages), static_cast<const void*>(copy->pStages[1].pName),
                               static_cast<const void*>(copy->pStages[1].pSpecializationInfo->pData),
                               static_cast<const void*>(copy->pDynamicState->pDynamicStates)})
        EXPECT_TRUE(inside > begin && static_cast<const uint8_t*>(inside) < begin + 4096);
    // One release returns the copy with everything it points to, which works only because all of
    // it is in a single allocation from the service heap.
    memory->heap->release(memory->heap->userData, copy);
}

} // namespace
