#pragma once
// Recording into `KRXCommandList`s: typed command records with 64-bit sort keys in chunks that
// double in size, GPU checkpoints, and "IKRXCommandSorter" (a stable radix sort by key).
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/renderer/RendererObjects.h"

// The signatures behind the operation slots; `context` is the list's slot 39.
using KRXCommandRecordFn = void* (*)(KRXCommandListContext* context, uint64_t sortKey);
using KRXCommandRecordVariableFn = void* (*)(KRXCommandListContext* context, uint64_t sortKey, uint32_t listCount,
                                             uint32_t constantBytes, void** entries, void** constants);
using KRXCommandAllocateFn = void* (*)(KRXCommandListContext* context, uint64_t size, uint32_t alignment);
using KRXCommandSetTargetFn = uint32_t (*)(KRXCommandListContext* context, uint32_t mask, uint8_t value1,
                                           uint8_t value2);
using KRXCommandSemaphoreFn = void* (*)(KRXCommandListContext* context, uint64_t sortKey, uint32_t semaphore,
                                        uint64_t value);
using KRXCommandLabelFn = void* (*)(KRXCommandListContext* context, uint64_t sortKey, const char* name, float red,
                                    float green, float blue, float alpha);
// The GPU's 64-bit tick count at the end of the work before it is written to `destination` once
// the submission has completed; the destination must live until then.
using KRXCommandTimestampFn = void* (*)(KRXCommandListContext* context, uint64_t sortKey, uint64_t* destination);
using KRXCommandReadbackFn = uint32_t (*)(KRXCommandListContext* context, uint64_t sortKey, const void* description);
using KRXCommandStorageFn = KRXCommandListContext* (*)(KRXCommandListContext* context);
using KRXCommandArenaFn = KRXZoneAllocator* (*)(KRXCommandListContext* context, uint32_t kind);
using KRXCommandAddCallbackFn = KRXCallbackNode* (*)(KRXCommandListContext* context, uint32_t kind,
                                                     const KRXCallbackNode* callback);
using KRXCommandCheckpointFn = void* (*)(KRXCommandListContext* context, uint64_t sortKey, const char* name,
                                         uint64_t id0, uint64_t id1, uint32_t captureBacktrace);

struct IKRXLogger;

// The 112-byte record of a GPU checkpoint, kept in the retirement arena.
struct KRXCheckpoint {
    KRXCheckpoint* self;
    void (*report)(const KRXCheckpoint* checkpoint, const IKRXLogger* logger, const char* stage);
    char name[64];
    uint64_t id0;
    uint64_t id1;
    uint64_t sortKey;
    uint32_t backtraceId;
};
static_assert(sizeof(KRXCheckpoint) == 112);

struct KRXSortCount {
    uint32_t commandCount;
    uint32_t scratchBytes;
};

struct IKRXCommandSorter {
    uint32_t (*getSortScratchSize)(uint32_t listCount, KRXCommandList* const* lists, KRXSortCount* out);
    KRXCommandRecord* (*sortCommands)(uint32_t listCount, KRXCommandList* const* lists, uint32_t scratchBytes,
                                      void* scratch);
};

namespace Zelk::KRX {

// Fills a freshly acquired list's operation slots and context pointer.
void commandListInitOperations(KRXCommandList* list);
// The services command lists use; set at the renderer's load, cleared at its unload.
void commandListServices(const IKRXComponentManager* manager);
const IKRXCommandSorter& commandSorterTable();

} // namespace Zelk::KRX
