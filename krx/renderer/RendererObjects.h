#pragma once
// The pooled recording objects the renderer hands out and the render thread recycles: the
// command list's records (its operations: krx/renderer/CommandList.h) and the callback nodes both kinds
// of objects share.
#include <cstdint>

#include "krx/services/Memory.h"

// A callback on a recording object: called as function(userData, 1).
struct KRXCallbackNode {
    void* userData;
    void (*function)(void* userData, uint32_t reason);
    KRXCallbackNode* next;
};

// What command lists and resource contexts share over their two arenas and callback lists:
// kind 0 is execution, any other kind retirement. A callback is pushed at the list's front, its
// node taken from that kind's arena.
template <typename Recording>
KRXZoneAllocator* krxRecordingArena(Recording* recording, uint32_t kind)
{
    return kind == 0 ? &recording->executionArena : &recording->retirementArena;
}

template <typename Recording>
KRXCallbackNode* krxRecordingAddCallback(Recording* recording, uint32_t kind, const KRXCallbackNode* callback)
{
    KRXZoneAllocator& arena = *krxRecordingArena(recording, kind);
    auto* node = static_cast<KRXCallbackNode*>(arena.allocate(arena.userData, sizeof(KRXCallbackNode), 8));
    if (!node)
        return nullptr;
    KRXCallbackNode*& head = kind == 0 ? recording->executionCallbacks : recording->retirementCallbacks;
    *node = {callback->userData, callback->function, head};
    head = node;
    return node;
}

// An operation's address as a table slot holds it.
template <typename Fn>
void* krxOperationSlot(Fn function)
{
    return reinterpret_cast<void*>(function);
}

struct KRXCommandRecord {
    uint64_t sortKey;
    uint32_t type;
    uint32_t target;
    void* payload;
};

struct KRXCommandChunk {
    KRXCommandRecord* records;
    uint32_t capacity;
    uint32_t count;
};

struct KRXCommandListContext {
    KRXCommandChunk* currentChunk;
    KRXCommandChunk chunks[32];
    uint32_t chunkCount;
    KRXZoneAllocator executionArena;
    KRXZoneAllocator retirementArena;
    KRXCallbackNode* executionCallbacks;
    KRXCallbackNode* retirementCallbacks;
    uint32_t target; // byte 0: device mask
    uint8_t submitted;
};

constexpr uint32_t KRX_COMMAND_LIST_SLOTS = 52;
constexpr uint32_t KRX_COMMAND_LIST_CONTEXT_SLOT = 39;

// While free in its pool, operation slot 0 links to the next free list.
struct KRXCommandList {
    void* operations[KRX_COMMAND_LIST_SLOTS];
    KRXCommandListContext context;
};

// Resource contexts: krx/resources/ResourceContext.h.
struct KRXResourceContext;
