#pragma once
// "IKRXThreadUtils" (named OS threads, ids, yielding, sleeping) and "IKRXParallel"
// (a parallel-for that runs every index on the calling thread).
#include <cstdint>

#include "krx/ComponentManager.h"

constexpr uint32_t KRX_THREAD_DETACHED = 1;

struct KRXThreadDesc {
    uint64_t reserved;
    uint32_t flags;
    void (*function)(void* userData);
    void* userData;
    uint32_t stackSize; // 0: the platform's default
    const char* name;   // null: unnamed
};

struct KRXThread {
    void (*function)(void* userData);
    void* userData;
    char* name;
    uint32_t flags;
    uint64_t threadId;
    uint64_t handle;
};

struct IKRXThreadUtils {
    int32_t (*createThread)(const KRXThreadDesc* desc, KRXThread** out);
    uint64_t (*getThreadId)(const KRXThread* thread);
    int32_t (*joinThread)(KRXThread* thread);
    uint32_t (*getCurrentThreadId)();
    void (*setCurrentThreadName)(const char* name);
    int32_t (*yieldThread)();
    void (*sleepMicroseconds)(uint64_t microseconds);
};

struct KRXParallelJob {
    uint64_t count;
    uint64_t granularity; // callers set 1; not read
    void* userData;
    void (*function)(void* userData, uint64_t index);
};

struct IKRXParallel {
    void (*parallelFor)(const KRXParallelJob* job);
};

void krxThreadUtilsModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
void krxParallelModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
