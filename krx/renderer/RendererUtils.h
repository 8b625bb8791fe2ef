#pragma once
// "IKRXRendererUtils" (module 18): creates a batch of pipelines synchronously, then runs the
// follow-up jobs the device back ends handed back through each description's deferred-job
// record (chain type 14), optionally through the parallel-for service.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/resources/ResourceContext.h"

struct KRXJob {
    void* argument;
    void (*function)(void* argument);
};

// A growable array of jobs from the IKRXMemory heap.
struct KRXJobList {
    uint32_t count;
    uint32_t capacity;
    KRXJob* jobs;
};

// The pair of lists one `createPipelines` call collects: parallel jobs, then serial jobs.
struct KRXJobLists {
    KRXJobList parallel;
    KRXJobList serial;
};

// Chain type 14: back ends append jobs through it while they execute a pipeline creation.
struct KRXDeferredJobRecord {
    uint32_t type; // 14
    KRXChainRecord* next;
    KRXJobLists* jobLists;
    void (*appendParallelJobs)(KRXJobLists* lists, uint32_t count, const KRXJob* jobs);
    void (*appendSerialJobs)(KRXJobLists* lists, uint32_t count, const KRXJob* jobs);
    KRXJobList* (*getParallelJobs)(KRXJobLists* lists);
    KRXJobList* (*getSerialJobs)(KRXJobLists* lists);
};
static_assert(sizeof(KRXDeferredJobRecord) == 56);

struct IKRXRendererUtils {
    // 0 with count handles in `handles`; -3 with every handle 0 (after one error line) when no
    // resource context can be had or its arena cannot hold the batch's records.
    int32_t (*createPipelines)(uint32_t count, const KRXPipelineDesc* descriptions, uint32_t parallel,
                               uint32_t* handles);
};
static_assert(sizeof(IKRXRendererUtils) == 8);

void krxRendererUtilsModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
