/*
 * Creates a batch of pipelines in one blocking call, then runs the work handed back while they
 * were being created. Each description is copied into the arena of an acquired resource context,
 * with a job record put at the head of its chain, and the context is submitted and waited for.
 * Callbacks in that record fill two job lists, which are read only after the wait; the parallel
 * list is run first, the serial one after it.
 */
#include "krx/renderer/RendererUtils.h"

#include <algorithm>
#include <cstring>

#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/renderer/Renderer.h"
#include "krx/services/ThreadUtils.h"

namespace {

// The pointers are null until phase 0 of the module entry requests them and null again after phase
// 1, so the functions below may run only between the two.
struct RendererUtilsServices {
    IKRXMemory* memory = nullptr;
    IKRXLogger* logger = nullptr;
    IKRXRenderer* renderer = nullptr;
    IKRXParallel* parallel = nullptr;
};

RendererUtilsServices& rendererUtilsServices()
{
    static RendererUtilsServices services;
    return services;
}

// Nothing handed back is dropped: jobs that no longer fit run at once on the calling thread.
void rendererUtilsAppend(KRXJobList& list, uint32_t count, const KRXJob* jobs)
{
    if (count == 0)
        return;
    const KRXAllocator* heap = rendererUtilsServices().memory->heap;
    // The sum is taken in 64 bits so that it cannot wrap before the comparison. Growth at least
    // doubles: a full list of 8 that gets 3 more needs 11 and grows to 16, while an empty one that
    // gets 5 grows to exactly 5.
    const uint64_t needed = uint64_t(list.count) + count;
    if (needed > list.capacity) {
        const uint32_t capacity = uint32_t(std::max<uint64_t>(2ull * list.capacity, needed));
        auto* grown = static_cast<KRXJob*>(heap->reallocate(heap->userData, list.jobs, sizeof(KRXJob) * list.capacity,
                                                             sizeof(KRXJob) * capacity));
        if (!grown) {
            rendererUtilsServices().logger->log(KRX_LOG_ERROR, "Renderer",
                                                "Pipeline job list is full: running %u jobs at once", count);
            for (uint32_t i = 0; i < count; ++i)
                jobs[i].function(jobs[i].argument);
            return;
        }
        // Stored only after the null check, so a failed growth leaves the list's pointer and
        // capacity as they were.
        list.jobs = grown;
        list.capacity = capacity;
    }
    // Jobs are copied by value, so the caller's array may go away afterwards; what an argument
    // points at must last until its job has run.
    std::memcpy(list.jobs + list.count, jobs, sizeof(KRXJob) * count);
    list.count += count;
}

void rendererUtilsRelease(KRXJobList& list)
{
    const KRXAllocator* heap = rendererUtilsServices().memory->heap;
    if (list.jobs)
        heap->reallocate(heap->userData, list.jobs, sizeof(KRXJob) * list.capacity, 0);
    // With the fields cleared, a second release finds no array and hands nothing back twice.
    list = {};
}

void rendererUtilsAppendParallel(KRXJobLists* lists, uint32_t count, const KRXJob* jobs)
{
    rendererUtilsAppend(lists->parallel, count, jobs);
}

void rendererUtilsAppendSerial(KRXJobLists* lists, uint32_t count, const KRXJob* jobs)
{
    rendererUtilsAppend(lists->serial, count, jobs);
}

KRXJobList* rendererUtilsParallelJobs(KRXJobLists* lists)
{
    return &lists->parallel;
}

KRXJobList* rendererUtilsSerialJobs(KRXJobLists* lists)
{
    return &lists->serial;
}

// Takes the list as an untyped pointer so that parallelFor and the plain loops can share it.
void rendererUtilsRunJob(void* userData, uint64_t index)
{
    const KRXJob& job = static_cast<const KRXJobList*>(userData)->jobs[index];
    job.function(job.argument);
}

int32_t rendererUtilsCreatePipelines(uint32_t count, const KRXPipelineDesc* descriptions, uint32_t parallel, uint32_t* handles)
{
    RendererUtilsServices& services = rendererUtilsServices();
    KRXResourceContext* context = nullptr;
    services.renderer->acquireResourceContexts(1, &context);
    KRXDeferredJobRecord* records = nullptr;
    KRXPipelineDesc* copies = nullptr;
    KRXResourceContextState* state = nullptr;
    if (context) {
        // The state pointer sits in a slot of the operation table itself and is passed first to
        // the operations called below.
        state = static_cast<KRXResourceContextState*>(context->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
        KRXZoneAllocator* arena =
            reinterpret_cast<KRXResourceContextOps::GetArenaOfKind>(context->operations[43])(state, 0);
        records = static_cast<KRXDeferredJobRecord*>(
            arena->allocate(arena->userData, sizeof(KRXDeferredJobRecord) * count, 16));
        copies = static_cast<KRXPipelineDesc*>(arena->allocate(arena->userData, sizeof(KRXPipelineDesc) * count, 16));
    }
    // For a count of 0, null arrays are no failure: the loop is skipped, the context is still
    // submitted and the result is 0.
    if (!context || (count && (!records || !copies))) {
        // No handle may look created when nothing was.
        if (handles)
            std::fill(handles, handles + count, 0u);
        services.logger->log(KRX_LOG_ERROR, "Renderer", "Unable to create %u pipelines: %s", count,
                             context ? "their records do not fit the resource context" : "no resource context");
        if (context)
            services.renderer->submitAndWait(1, &context, 0, nullptr);
        return -3;
    }
    // The records point at this local, which works because the function does not return before
    // submitAndWait has.
    KRXJobLists lists{};
    const auto create = reinterpret_cast<KRXResourceContextOps::CreatePipelineWithChain>(context->operations[45]);
    for (uint32_t i = 0; i < count; ++i) {
        // The caller's chain becomes the record's next link, so extensions already there stay
        // reachable behind it.
        records[i] = {KRX_CHAIN_DEFERRED_JOBS, descriptions[i].chain, &lists, rendererUtilsAppendParallel,
                      rendererUtilsAppendSerial,        rendererUtilsParallelJobs,         rendererUtilsSerialJobs};
        copies[i] = descriptions[i];
        copies[i].chain = reinterpret_cast<KRXChainRecord*>(&records[i]);
        create(state, &copies[i], &handles[i]);
    }
    // Has to come before the lists are read, since jobs are appended while the creations execute.
    services.renderer->submitAndWait(1, &context, 0, nullptr);

    if (parallel && services.parallel->parallelFor) {
        const KRXParallelJob job{lists.parallel.count, 1, &lists.parallel, rendererUtilsRunJob};
        services.parallel->parallelFor(&job);
    } else {
        for (uint32_t i = 0; i < lists.parallel.count; ++i)
            rendererUtilsRunJob(&lists.parallel, i);
    }
    // Serial jobs run in index order on the calling thread. Releasing the lists afterwards relies
    // on parallelFor returning only when its jobs are done.
    for (uint32_t i = 0; i < lists.serial.count; ++i)
        rendererUtilsRunJob(&lists.serial, i);
    rendererUtilsRelease(lists.parallel);
    rendererUtilsRelease(lists.serial);
    return 0;
}

const IKRXRendererUtils rendererUtilsTable = {rendererUtilsCreatePipelines};

} // namespace

void krxRendererUtilsModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    RendererUtilsServices& services = rendererUtilsServices();
    if (phase == 0) {
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &services.memory);
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &services.logger);
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &services.renderer);
        krxRequest(manager, "IKRXParallel", sizeof(IKRXParallel), &services.parallel);
        // Registered after the requests, so whoever finds the interface finds the service pointers
        // already requested.
        manager->registerInterface("IKRXRendererUtils", sizeof(IKRXRendererUtils), &rendererUtilsTable);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXRendererUtils", sizeof(IKRXRendererUtils));
        services = {};
    }
}
