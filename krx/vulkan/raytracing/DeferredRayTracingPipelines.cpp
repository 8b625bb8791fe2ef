// The driver writes the pipeline handle only when the deferred operation completes, so the
// handle lives in the build record until the completion moves it into the pipeline's record.
#include "krx/vulkan/raytracing/DeferredRayTracingPipelines.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/renderer/RendererUtils.h"
#include "krx/services/ThreadUtils.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/devices/Extensions.h"
#include "krx/vulkan/VulkanBackend.h"

namespace Zelk::KRX::Vulkan {

namespace {

// Places arrays one after the other; without a base it only counts the bytes they take.
struct Block {
    uint8_t* base;
    size_t used;

    template <typename T>
    T* copy(const T* source, size_t count)
    {
        if (!source || !count)
            return nullptr;
        used = (used + 7) & ~size_t(7);
        T* at = base ? reinterpret_cast<T*>(base + used) : nullptr;
        if (at)
            std::memcpy(static_cast<void*>(at), source, sizeof(T) * count);
        used += sizeof(T) * count;
        return at;
    }
};

VkRayTracingPipelineCreateInfoKHR* layOut(Block& block, const VkRayTracingPipelineCreateInfoKHR& info)
{
    auto* copy = block.copy(&info, 1);
    auto* stages = block.copy(info.pStages, info.stageCount);
    for (uint32_t i = 0; i < info.stageCount && info.pStages; ++i) {
        const VkPipelineShaderStageCreateInfo& stage = info.pStages[i];
        const char* name = stage.pName ? block.copy(stage.pName, std::strlen(stage.pName) + 1) : nullptr;
        const VkSpecializationInfo* source = stage.pSpecializationInfo;
        VkSpecializationInfo* specialization = block.copy(source, 1);
        const VkSpecializationMapEntry* entries = source ? block.copy(source->pMapEntries, source->mapEntryCount) : nullptr;
        const uint8_t* data = source ? block.copy(static_cast<const uint8_t*>(source->pData), source->dataSize) : nullptr;
        if (stages) {
            stages[i].pNext = nullptr;
            stages[i].pName = name;
            stages[i].pSpecializationInfo = specialization;
        }
        if (specialization) {
            specialization->pMapEntries = entries;
            specialization->pData = data;
        }
    }
    auto* groups = block.copy(info.pGroups, info.groupCount);
    for (uint32_t i = 0; groups && i < info.groupCount; ++i) {
        groups[i].pNext = nullptr;
        groups[i].pShaderGroupCaptureReplayHandle = nullptr;
    }
    auto* libraries = block.copy(info.pLibraryInfo, 1);
    const VkPipeline* libraryPipelines =
        info.pLibraryInfo ? block.copy(info.pLibraryInfo->pLibraries, info.pLibraryInfo->libraryCount) : nullptr;
    if (libraries) {
        libraries->pNext = nullptr;
        libraries->pLibraries = libraryPipelines;
    }
    auto* interface = block.copy(info.pLibraryInterface, 1);
    if (interface)
        interface->pNext = nullptr;
    auto* dynamic = block.copy(info.pDynamicState, 1);
    const VkDynamicState* dynamicStates =
        info.pDynamicState ? block.copy(info.pDynamicState->pDynamicStates, info.pDynamicState->dynamicStateCount)
                           : nullptr;
    if (dynamic) {
        dynamic->pNext = nullptr;
        dynamic->pDynamicStates = dynamicStates;
    }
    if (copy) {
        copy->pNext = nullptr;
        copy->pStages = stages;
        copy->pGroups = groups;
        copy->pLibraryInfo = libraries;
        copy->pLibraryInterface = interface;
        copy->pDynamicState = dynamic;
    }
    return copy;
}

const KRXAllocator& deferredHeap()
{
    return *backendServices().memory->heap;
}

// What the joins and the completion of one build share.
struct DeferredBuild {
    KRXVulkanDevice* device;
    VkDeferredOperationKHR operation;
    VkRayTracingPipelineCreateInfoKHR* info;
    uint32_t handle;
    VkPipeline pipeline; // written by the driver when the operation completes
    std::atomic<int32_t> joinResult;
};

// One worker's share: joins until the operation has no more work for this thread.
void joinDeferredOperation(void* argument)
{
    auto& build = *static_cast<DeferredBuild*>(argument);
    const KRXVulkanDevice& device = *build.device;
    VkResult result = device.deviceTable.vkDeferredOperationJoinKHR(device.device, build.operation);
    while (result == VK_THREAD_IDLE_KHR) {
        if (const IKRXThreadUtils* threads = backendServices().threadUtils; threads && threads->yieldThread)
            threads->yieldThread();
        result = device.deviceTable.vkDeferredOperationJoinKHR(device.device, build.operation);
    }
    if (result != VK_SUCCESS && result != VK_THREAD_DONE_KHR)
        build.joinResult = -3;
}

// Takes the operation's result and frees the build; the pipeline when it succeeded.
VkPipeline finishBuild(DeferredBuild* build)
{
    const KRXVulkanDevice& device = *build->device;
    const VkResult result = device.deviceTable.vkGetDeferredOperationResultKHR(device.device, build->operation);
    device.deviceTable.vkDestroyDeferredOperationKHR(device.device, build->operation, nullptr);
    deferredHeap().release(deferredHeap().userData, build->info);
    VkPipeline pipeline = build->pipeline;
    if (result != VK_SUCCESS || build->joinResult != 0) {
        logVulkan(KRX_LOG_ERROR, "Pipeline creation failed");
        if (pipeline)
            device.deviceTable.vkDestroyPipeline(device.device, pipeline, nullptr);
        pipeline = VK_NULL_HANDLE;
    } else if (pipeline) {
        setObjectDebugName(device, "", build->handle, KRX_LAYERED_PIPELINE, uint64_t(pipeline),
                           VK_OBJECT_TYPE_PIPELINE);
    }
    build->~DeferredBuild();
    deferredHeap().release(deferredHeap().userData, build);
    return pipeline;
}

// The batch's serial job: the pipeline becomes its record's pipeline, or is destroyed when the
// record went away in between.
void completeDeferredBuild(void* argument)
{
    auto* build = static_cast<DeferredBuild*>(argument);
    const KRXVulkanDevice& device = *build->device;
    const uint32_t handle = build->handle;
    const VkPipeline pipeline = finishBuild(build);
    if (!pipeline)
        return;
    auto* record = findRecord<KRXVkPipelineRecord>(device, handle, KRX_LAYERED_PIPELINE);
    if (record && record->valid && !record->pipeline)
        record->pipeline = pipeline;
    else
        device.deviceTable.vkDestroyPipeline(device.device, pipeline, nullptr);
}

} // namespace

VkRayTracingPipelineCreateInfoKHR* deepCopyRayTracingPipelineCreateInfo(const VkRayTracingPipelineCreateInfoKHR* info)
{
    if (!info)
        return nullptr;
    Block measure{nullptr, 0};
    layOut(measure, *info);
    auto* base = static_cast<uint8_t*>(deferredHeap().allocate(deferredHeap().userData, measure.used, 8));
    if (!base)
        return nullptr;
    Block block{base, 0};
    return layOut(block, *info);
}

bool deferredHostOperationsEnabled(const KRXVulkanDevice& device)
{
    return device.extensions.flags[KRX_VK_EXT_DEFERRED_HOST_OPERATIONS] != 0 &&
           device.deviceTable.vkCreateDeferredOperationKHR;
}

bool createDeferredRayTracing(KRXVulkanDevice& device, uint32_t handle, const VkRayTracingPipelineCreateInfoKHR& info,
                              const KRXDeferredJobRecord* jobs, VkPipeline* out)
{
    *out = VK_NULL_HANDLE;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    VkRayTracingPipelineCreateInfoKHR* copy = deepCopyRayTracingPipelineCreateInfo(&info);
    void* memory = deferredHeap().allocate(deferredHeap().userData, sizeof(DeferredBuild), alignof(DeferredBuild));
    VkDeferredOperationKHR operation = VK_NULL_HANDLE;
    if (!copy || !memory || vk.vkCreateDeferredOperationKHR(device.device, nullptr, &operation) != VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Pipeline creation failed");
        deferredHeap().release(deferredHeap().userData, copy);
        deferredHeap().release(deferredHeap().userData, memory);
        return false;
    }
    auto* build = new (memory) DeferredBuild{&device, operation, copy, handle, VK_NULL_HANDLE, {0}};
    const VkResult created =
        vk.vkCreateRayTracingPipelinesKHR(device.device, operation, device.pipelineCache, 1, copy, nullptr, &build->pipeline);
    if (created != VK_SUCCESS && created != VK_OPERATION_DEFERRED_KHR && created != VK_OPERATION_NOT_DEFERRED_KHR) {
        build->joinResult = -3;
        finishBuild(build);
        return false;
    }
    const uint32_t workers = std::max(vk.vkGetDeferredOperationMaxConcurrencyKHR(device.device, operation), 1u);
    if (jobs) {
        KRXJob join{build, joinDeferredOperation};
        for (uint32_t i = 0; i < workers; ++i)
            jobs->appendParallelJobs(jobs->jobLists, 1, &join);
        const KRXJob completion{build, completeDeferredBuild};
        jobs->appendSerialJobs(jobs->jobLists, 1, &completion);
        return true;
    }
    if (const IKRXParallel* parallel = backendServices().parallel; parallel && parallel->parallelFor) {
        const KRXParallelJob job{workers, 1, build, [](void* argument, uint64_t) { joinDeferredOperation(argument); }};
        parallel->parallelFor(&job);
    } else {
        for (uint32_t i = 0; i < workers; ++i)
            joinDeferredOperation(build);
    }
    *out = finishBuild(build);
    return *out != VK_NULL_HANDLE;
}

} // namespace Zelk::KRX::Vulkan
