/*
 * Supplies the functions behind a command list's operation slots. Recording calls end in
 * `commandListRecord`, which appends a record carrying the sort key, a type and the list's current
 * target, and takes the payload from the execution arena; a typed wrapper or the caller then fills
 * that payload. One table of slots is built during static initialisation and copied into a list by
 * `commandListInitOperations`, which adds the list's own context as the argument callers hand
 * back. The service pointers are shared between lists and serve only checkpoints, which work
 * without them.
 */
#include "krx/renderer/CommandList.h"

#include <cstring>

#include "krx/services/Backtrace.h"
#include "krx/services/Logger.h"
#include "krx/renderer/Readback.h"
#include "krx/renderer/RendererState.h"
#include "krx/services/StretchyArray.h"

namespace {

// Shared by all lists. Each pointer may be null, so users test it before a call.
struct CommandListServices {
    IKRXBacktrace* backtrace = nullptr;
    IKRXMemory* memory = nullptr;
    IKRXLogger* logger = nullptr;
};

CommandListServices& commandListServiceTables()
{
    static CommandListServices services;
    return services;
}

// Appends a record to the current chunk, opening the next (twice as large) chunk when full.
void* commandListRecord(KRXCommandListContext* context, uint64_t sortKey, uint32_t type, uint64_t payloadSize)
{
    // A null result means that no record was added, so callers must test it before writing.
    KRXZoneAllocator& arena = context->executionArena;
    KRXCommandChunk* chunk = context->currentChunk;
    if (!chunk || chunk->count == chunk->capacity) {
        // The first chunk holds 64 << 1 = 128 records, the second 256, the third 512. Earlier
        // chunks stay where they are, so records never move.
        const uint64_t capacity = 64ull << (context->chunkCount + 1);
        // The record count of a chunk is 32 bits wide. With 25 chunks open the next capacity would
        // be 2^32, so recording stops there, before the bound of 32 chunks is met.
        if (context->chunkCount == 32 || capacity > UINT32_MAX)
            return nullptr;
        chunk = &context->chunks[context->chunkCount];
        auto* records = static_cast<KRXCommandRecord*>(
            arena.allocate(arena.userData, capacity * sizeof(KRXCommandRecord), 16));
        if (!records)
            return nullptr;
        // The chunk is counted only once its memory exists; a failed allocation leaves the context
        // as it was and a later call can try again.
        ++context->chunkCount;
        *chunk = {records, uint32_t(capacity), 0};
        context->currentChunk = chunk;
    }
    // The payload is taken before the record is written, so a failure here never leaves a record
    // without a payload. A chunk opened just above stays open and empty for the next call.
    void* payload = arena.allocate(arena.userData, payloadSize, 8);
    if (!payload)
        return nullptr;
    // The target is copied into the record, so a later change of target affects only records made
    // after it.
    chunk->records[chunk->count++] = {sortKey, type, context->target, payload};
    return payload;
}

// The payload is returned uncleared; the caller must write all `Size` bytes that are read later.
// Type and size are template arguments so that each slot gets a function of its own with the same
// signature.
template <uint32_t Type, uint32_t Size>
void* commandListRecordFixed(KRXCommandListContext* context, uint64_t sortKey)
{
    return commandListRecord(context, sortKey, Type, Size);
}

// Payload: a header whose last u32 holds the resource-list count, then 12-byte entries, then
// the constants.
template <uint32_t Type, uint32_t HeaderSize>
void* commandListRecordVariable(KRXCommandListContext* context, uint64_t sortKey, uint32_t listCount,
                                uint32_t constantBytes, void** entries, void** constants)
{
    // Example for `<1, 32>` with 3 lists and 16 constant bytes: 32 + 36 + 16 = 84 bytes, the count
    // at offset 28, entries at 32 and constants at 68. The 64-bit factor keeps the sum from
    // wrapping for large counts.
    auto* payload = static_cast<char*>(
        commandListRecord(context, sortKey, Type, HeaderSize + 12ull * listCount + constantBytes));
    if (!payload)
        return nullptr;
    // The count is already in place when the caller fills the header, so the header's last word
    // must be left alone.
    std::memcpy(payload + HeaderSize - 4, &listCount, 4);
    // An output pointer is left untouched when its part is empty, so callers must not read it
    // after asking for zero entries or zero constant bytes.
    if (listCount && entries)
        *entries = payload + HeaderSize;
    if (constantBytes && constants)
        *constants = payload + HeaderSize + 12ull * listCount;
    return payload;
}

void* commandListAllocate(KRXCommandListContext* context, uint64_t size, uint32_t alignment)
{
    KRXZoneAllocator& arena = context->executionArena;
    return arena.allocate(arena.userData, size, alignment);
}

KRXZoneAllocator* commandListExecutionArena(KRXCommandListContext* context)
{
    return &context->executionArena;
}

uint32_t commandListSetTarget(KRXCommandListContext* context, uint32_t mask, uint8_t value1, uint8_t value2)
{
    // Devices that the renderer does not have are dropped. Asking for mask 3 with device mask 1,
    // `value1` 2 and `value2` 1 stores 0x010201 and returns 1. A result of 0 means no requested
    // device exists, yet the target is still stored.
    const uint32_t effective = mask & Zelk::KRX::rendererState().deviceMask.load() & 0xFFu;
    context->target = effective | uint32_t(value1) << 8 | uint32_t(value2) << 16;
    return effective;
}

template <uint32_t Type>
void* commandListSemaphore(KRXCommandListContext* context, uint64_t sortKey, uint32_t semaphore, uint64_t value)
{
    auto* payload = static_cast<char*>(commandListRecord(context, sortKey, Type, 16));
    if (payload) {
        // Clearing first gives bytes 4 to 7, between the handle and the 64-bit value, a defined
        // content.
        std::memset(payload, 0, 16);
        std::memcpy(payload, &semaphore, 4);
        std::memcpy(payload + 8, &value, 8);
    }
    return payload;
}

// Label payloads: the name's address, then the colour.
template <uint32_t Type, uint32_t Size>
void* commandListLabel(KRXCommandListContext* context, uint64_t sortKey, const char* name, float red, float green,
                       float blue, float alpha)
{
    auto* payload = static_cast<char*>(commandListRecord(context, sortKey, Type, Size));
    if (payload) {
        const float colour[4] = {red, green, blue, alpha};
        // Name and colour fill 24 bytes; in the 56-byte variant the remaining 32 stay zero.
        std::memset(payload, 0, Size);
        // Only the address is stored, so the string must stay alive until the payload has been
        // read.
        std::memcpy(payload, &name, 8);
        std::memcpy(payload + 8, colour, sizeof colour);
    }
    return payload;
}

void* commandListTimestamp(KRXCommandListContext* context, uint64_t sortKey, uint64_t* destination)
{
    void* payload = commandListRecord(context, sortKey, 27, 8);
    if (payload)
        std::memcpy(payload, &destination, 8);
    return payload;
}

KRXCommandListContext* commandListStorage(KRXCommandListContext* context)
{
    return context;
}

void commandListReportCheckpoint(const KRXCheckpoint* checkpoint, const IKRXLogger* logger, const char* stage)
{
    if (!checkpoint || !logger || !logger->log)
        return;
    CommandListServices& services = commandListServiceTables();
    char* callstack = nullptr;
    // An id of 0 means that no backtrace was captured; the report then prints "N/A" for the call
    // stack.
    if (checkpoint->backtraceId && services.backtrace && services.backtrace->formatBacktrace)
        callstack = services.backtrace->formatBacktrace(checkpoint->backtraceId);
    logger->log(KRX_LOG_ERROR, "Aftermath",
                "Checkpoint \"%s\" stage %s\n    sortKey: %llu (hex: 0x%llx)\n    id0: %llu\n    id1: %llu\n"
                "    Callstack: \n%s",
                checkpoint->name, stage, static_cast<unsigned long long>(checkpoint->sortKey),
                static_cast<unsigned long long>(checkpoint->sortKey), static_cast<unsigned long long>(checkpoint->id0),
                static_cast<unsigned long long>(checkpoint->id1), callstack ? callstack : "N/A");
    // The formatted text is a stretchy array owned by this function, so it goes back through
    // `stretchyFree` after the logger has used it.
    if (callstack && services.memory)
        Zelk::KRX::stretchyFree(services.memory->heap, callstack, 1);
}

void* commandListCheckpoint(KRXCommandListContext* context, uint64_t sortKey, const char* name, uint64_t id0,
                            uint64_t id1, uint32_t captureBacktrace)
{
    // The checkpoint lives in the retirement arena, apart from the execution arena that holds the
    // payload pointing to it.
    KRXZoneAllocator& arena = context->retirementArena;
    auto* checkpoint = static_cast<KRXCheckpoint*>(arena.allocate(arena.userData, sizeof(KRXCheckpoint), 16));
    if (!checkpoint)
        return nullptr;
    std::memset(checkpoint, 0, sizeof *checkpoint);
    checkpoint->self = checkpoint;
    checkpoint->report = commandListReportCheckpoint;
    // At most 63 characters are copied; the cleared last byte ends a longer name. The copy also
    // frees the caller from keeping the string alive.
    if (name)
        std::strncpy(checkpoint->name, name, sizeof checkpoint->name - 1);
    checkpoint->id0 = id0;
    checkpoint->id1 = id1;
    checkpoint->sortKey = sortKey;
    IKRXBacktrace* backtrace = commandListServiceTables().backtrace;
    if (captureBacktrace && backtrace && backtrace->captureBacktrace)
        checkpoint->backtraceId = backtrace->captureBacktrace();
    // The payload is just the checkpoint's address. If this fails the call answers null, and the
    // checkpoint stays in its arena with no record naming it.
    void* payload = commandListRecord(context, sortKey, 37, 8);
    if (payload)
        std::memcpy(payload, &checkpoint, 8);
    return payload;
}

// Readbacks: payload {u32 readback handle, u32 kind, the description}; the description's last
// 16 bytes are the completion callback. The devices of the list's target must deliver.
template <uint32_t Kind, uint32_t DescriptionBytes>
uint32_t commandListReadback(KRXCommandListContext* context, uint64_t sortKey, const void* description)
{
    // Both kinds share one size: 8 bytes of handle and kind plus the larger description of 72.
    // Kind 0 uses 64 bytes and leaves the last 16 zero. Recording comes first so that no readback
    // is created when it fails.
    auto* payload = static_cast<char*>(commandListRecord(context, sortKey, 34, 80));
    if (!payload)
        return 0;
    // The callback is copied out of the untyped description, at offset 40 for kind 0 and 56 for
    // kind 1. A null function means no callback is passed on.
    KRXReadbackCallback callback{};
    std::memcpy(&callback, static_cast<const char*>(description) + DescriptionBytes - sizeof callback, sizeof callback);
    const uint32_t handle =
        Zelk::KRX::createReadback(callback.function ? &callback : nullptr, context->target & 0xFFu);
    std::memset(payload, 0, 80);
    std::memcpy(payload, &handle, 4);
    const uint32_t kind = Kind;
    std::memcpy(payload + 4, &kind, 4);
    std::memcpy(payload + 8, description, DescriptionBytes);
    // Unlike the other recording calls this answers the readback handle, not the payload; 0 is
    // returned when recording fails.
    return handle;
}

// Slot 11 is unused and stays null.
struct CommandListOperations {
    void* slots[KRX_COMMAND_LIST_SLOTS] = {};
    CommandListOperations()
    {
        // The slot numbers are the interface: callers cast a slot to its signature, so moving an
        // entry or changing its parameters breaks them without a compile error.
        auto fixed = [this](uint32_t slot, auto function) { slots[slot] = krxOperationSlot(function); };
        fixed(0, commandListAllocate);
        fixed(1, commandListExecutionArena);
        fixed(2, commandListSetTarget);
        fixed(3, commandListSemaphore<35>);
        fixed(4, commandListSemaphore<36>);
        fixed(5, commandListRecordVariable<1, 32>);
        fixed(6, commandListRecordVariable<2, 36>);
        fixed(7, commandListRecordVariable<3, 20>);
        fixed(8, commandListRecordVariable<4, 20>);
        fixed(9, commandListRecordVariable<5, 28>);
        fixed(10, commandListRecordVariable<7, 28>);
        fixed(12, commandListRecordFixed<9, 56>);
        fixed(13, commandListRecordFixed<10, 88>);
        fixed(14, commandListRecordFixed<11, 64>);
        fixed(15, commandListRecordFixed<12, 96>);
        fixed(16, commandListRecordFixed<13, 96>);
        fixed(17, commandListRecordFixed<14, 96>);
        fixed(18, commandListRecordFixed<15, 120>);
        fixed(19, commandListRecordFixed<16, 64>);
        fixed(20, commandListRecordFixed<17, 56>);
        fixed(21, commandListRecordFixed<19, 40>);
        fixed(22, commandListRecordFixed<20, 40>);
        fixed(23, commandListRecordFixed<21, 1232>);
        fixed(24, commandListRecordFixed<22, 4>);
        fixed(25, commandListRecordFixed<23, 96>);
        fixed(26, commandListRecordFixed<24, 4>);
        fixed(27, commandListLabel<28, 24>);
        fixed(28, commandListLabel<29, 56>);
        fixed(29, commandListRecordFixed<30, 4>);
        fixed(30, commandListRecordFixed<31, 200>);
        fixed(31, commandListRecordFixed<32, 136>);
        fixed(32, commandListRecordFixed<33, 16>);
        fixed(33, commandListRecordFixed<25, 16>);
        fixed(34, commandListRecordFixed<26, 8>);
        fixed(35, commandListTimestamp);
        fixed(36, commandListReadback<0, 56>);
        fixed(37, commandListReadback<1, 72>);
        // Slot 39 is skipped here because it holds a per-list pointer, not a shared function.
        fixed(38, commandListStorage);
        fixed(40, commandListRecordFixed<18, 48>);
        fixed(41, commandListRecordVariable<6, 44>);
        fixed(42, krxRecordingArena<KRXCommandListContext>);
        fixed(43, krxRecordingAddCallback<KRXCommandListContext>);
        // Slot 44 records the same type 37 as `commandListCheckpoint`, but leaves the 8-byte
        // payload for the caller to fill.
        fixed(44, commandListRecordFixed<37, 8>);
        fixed(45, commandListCheckpoint);
        fixed(46, commandListRecordVariable<38, 36>);
        fixed(47, commandListRecordVariable<39, 36>);
        fixed(48, commandListRecordVariable<40, 52>);
        fixed(49, commandListRecordVariable<41, 52>);
        fixed(50, commandListRecordVariable<42, 20>);
        fixed(51, commandListRecordVariable<43, 28>);
    }
};

const CommandListOperations commandListOperations;

} // namespace

namespace Zelk::KRX {

void commandListInitOperations(KRXCommandList* list)
{
    std::memcpy(list->operations, commandListOperations.slots, sizeof list->operations);
    // This must follow the copy, which overwrites every slot. The pointer refers into the list
    // itself, so a list copied elsewhere would still name the old context.
    list->operations[KRX_COMMAND_LIST_CONTEXT_SLOT] = &list->context;
}

void commandListServices(const IKRXComponentManager* manager)
{
    CommandListServices& services = commandListServiceTables();
    // A null manager is the signal to drop all services.
    if (!manager) {
        services = {};
        return;
    }
    krxRequest(manager, "IKRXBacktrace", sizeof(IKRXBacktrace), &services.backtrace);
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &services.memory);
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &services.logger);
}

} // namespace Zelk::KRX
