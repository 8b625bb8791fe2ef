#pragma once
// The pooled recording objects the renderer hands out and the render thread recycles: the
// command list's records (its operations: krx/CommandList.h) and the callback nodes both kinds
// of objects share.
#include <cstdint>

#include "krx/Memory.h"

// A callback on a recording object: called as function(userData, 1).
struct KRXCallbackNode {
    void* userData;
    void (*function)(void* userData, uint32_t reason);
    KRXCallbackNode* next;
};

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

// Resource contexts: krx/ResourceContext.h.
struct KRXResourceContext;
