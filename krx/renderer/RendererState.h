#pragma once
// The renderer module's state, shared by the renderer's operations and its render thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "krx/resources/LayeredResourceTable.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/renderer/Renderer.h"
#include "krx/services/ThreadUtils.h"

namespace Zelk::KRX {

struct RendererSubmissionSlot {
    uint32_t generation = 0;
    uint32_t state = KRX_SUBMISSION_NONE; // written under the submission mutex by `submit`
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<KRXResourceContext*> contexts;
    std::vector<KRXCommandList*> commandLists;
    uint32_t nextFree = 0xFFFFFFFFu;
};

// A fixed region of up to 8192 objects; element 0 is the free list's sentinel, and the first
// pointer field of every free element links to the next one.
struct RendererObjectPool {
    char* base = nullptr;
    uint32_t elementSize = 0;
    uint32_t growthStep = 0;
    uint32_t committed = 0;
    std::atomic<uint32_t> spin{0};
};

struct RendererState {
    const IKRXComponentManager* manager = nullptr;
    IKRXLogger* logger = nullptr;
    IKRXMemory* memory = nullptr;
    IKRXLayeredResourceTable* layered = nullptr;
    IKRXThreadUtils* threads = nullptr;
    uint32_t* disableDeviceReleaseCheck = nullptr;

    std::mutex deviceMutex;
    KRXDevice* devices[KRX_MAX_DEVICES] = {};
    KRXDeviceRenderer* deviceRenderers[KRX_MAX_DEVICES] = {};
    std::atomic<uint32_t> deviceMask{0};

    RendererSubmissionSlot slots[KRX_SUBMISSION_SLOTS];
    std::mutex submissionMutex;
    uint32_t freeHead = 0;
    std::deque<uint32_t> pending;
    std::condition_variable slotFree;
    std::condition_variable renderThreadWake;
    std::atomic<uint32_t> submitFlag{0};
    std::atomic<uint32_t> submittedCount{0};
    std::atomic<uint32_t> completedCount{0};
    bool running = false; // under the submission mutex
    KRXThread* renderThread = nullptr;

    RendererObjectPool commandLists;
    RendererObjectPool resourceContexts;
};

RendererState& rendererState();

// The "Vumo Render Thread"'s loop; returns once `running` is clear and no work is left.
void renderThreadLoop(void* userData);

// Puts a recycled object back at the front of its pool's free list.
void rendererPoolPush(RendererObjectPool& pool, void* object);

// The resource-layout cache behind `IKRXRenderer` slots 0 and 14.
void resourceLayoutsSetUp(const IKRXComponentManager* manager);
void resourceLayoutsTearDown();
uint32_t getOrCreateResourceLayout(const KRXResourceLayoutDesc* desc);
void getResourceLayout(uint32_t index, uint32_t* paramCount, const uint64_t** params);

// Logs on the renderer's category when a logger is loaded.
template <typename... Args>
void rendererLog(uint32_t level, const char* format, Args... args)
{
    IKRXLogger* logger = rendererState().logger;
    if (logger && logger->log)
#if defined(__clang__)
// The format is the caller's printf format, a literal at every call; clang cannot see through
// the forwarding template.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#endif
        logger->log(level, "Renderer", format, args...);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
}

} // namespace Zelk::KRX
