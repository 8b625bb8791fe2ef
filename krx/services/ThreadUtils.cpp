#include "krx/services/ThreadUtils.h"

#include <cstdlib>
#include <cstring>

#include "krx/services/Logger.h"
#include "krx/platform/Thread.h"

namespace {

IKRXLogger* threadUtilsLogger = nullptr;

void threadUtilsError(const char* text)
{
    if (threadUtilsLogger && threadUtilsLogger->log)
        threadUtilsLogger->log(KRX_LOG_ERROR, "Thread utils", "%s", text);
}

void threadUtilsFreeRecord(KRXThread* record)
{
    std::free(record->name);
    std::free(record);
}

void threadUtilsMain(void* argument)
{
    auto* record = static_cast<KRXThread*>(argument);
    if (record->function)
        record->function(record->userData);
    if (record->flags & KRX_THREAD_DETACHED)
        threadUtilsFreeRecord(record);
}

int32_t threadUtilsCreate(const KRXThreadDesc* desc, KRXThread** out)
{
    if (!desc || !out)
        return -3;
    *out = nullptr;
    auto* record = static_cast<KRXThread*>(std::calloc(1, sizeof(KRXThread)));
    if (!record)
        return -3;
    record->function = desc->function;
    record->userData = desc->userData;
    record->flags = desc->flags;
    if (desc->name && !(record->name = strdup(desc->name))) {
        std::free(record);
        return -3;
    }
    const bool detached = desc->flags & KRX_THREAD_DETACHED;
    // The id and handle reach the record before the thread runs: a detached thread may free
    // its record at any moment after that.
    if (!Zelk::KRX::Platform::startThread(desc->stackSize, detached, record->name, threadUtilsMain, record,
                                          &record->handle, &record->threadId)) {
        threadUtilsError("Failed to create thread");
        threadUtilsFreeRecord(record);
        return -3;
    }
    *out = record; // for a detached thread: not to be touched once its function may have returned
    return 0;
}

uint64_t threadUtilsGetId(const KRXThread* thread)
{
    if (!thread) {
        threadUtilsError("Invalid thread handle");
        return 0;
    }
    return thread->threadId;
}

int32_t threadUtilsJoin(KRXThread* thread)
{
    if (!thread)
        return -2;
    const bool joined = Zelk::KRX::Platform::joinThread(thread->handle);
    threadUtilsFreeRecord(thread);
    if (joined)
        return 0;
    threadUtilsError("Failed to join thread");
    return -3;
}

uint32_t threadUtilsCurrentId()
{
    return Zelk::KRX::Platform::currentThreadId();
}

void threadUtilsSetName(const char* name)
{
    Zelk::KRX::Platform::setCurrentThreadName(name);
}

int32_t threadUtilsYield()
{
    return Zelk::KRX::Platform::yieldThread() ? 1 : 0;
}

void threadUtilsSleep(uint64_t microseconds)
{
    Zelk::KRX::Platform::sleepMicroseconds(microseconds);
}

constexpr IKRXThreadUtils threadUtilsTable = {threadUtilsCreate, threadUtilsGetId,   threadUtilsJoin,
                                              threadUtilsCurrentId, threadUtilsSetName, threadUtilsYield,
                                              threadUtilsSleep};

void parallelForOnCaller(const KRXParallelJob* job)
{
    for (uint64_t index = 0; index < job->count; ++index)
        job->function(job->userData, index);
}

constexpr IKRXParallel parallelTable = {parallelForOnCaller};

} // namespace

void krxThreadUtilsModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &threadUtilsLogger);
        manager->registerInterface("IKRXThreadUtils", sizeof(IKRXThreadUtils), &threadUtilsTable);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXThreadUtils", sizeof(IKRXThreadUtils));
        threadUtilsLogger = nullptr;
    }
}

void krxParallelModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0)
        manager->registerInterface("IKRXParallel", sizeof(IKRXParallel), &parallelTable);
    else if (phase == 1)
        manager->unregisterInterface("IKRXParallel", sizeof(IKRXParallel));
}
