#pragma once
// The records through which the post-effects module and its backend meet: the frame's effect
// list, the per-kind hooks the backend installs, the instance's context, the frame description
// and "IKRXPostFXBackend". Both halves read and write the context in place.
#include <cstdint>

#include "krx/postfx/PostFXReflection.h"

struct KRXRenderGraph;
struct KRXPostFXContext;

// One element of a frame's effect list; the caller keeps the list and the records.
struct KRXPostFXEffectEntry {
    uint32_t kind;      // a KRXPostFXEffectKind
    const void* params; // the kind's parameter record, or null
};

struct KRXPostFXFrameDesc {
    uint32_t width;
    uint32_t height;
    uint32_t frameIndex;
    float nearPlane;
    float farPlane;
    uint8_t reversedDepth; // non-zero when a depth of 1 is nearest
    uint32_t colorTexture; // graph handles
    uint32_t depthTexture;
    uint32_t outputTexture;
    KRXRenderGraph* graph;
    const KRXPostFXEffectEntry* effects;
    uint64_t effectCount;
};

// The 64-bit chain between the passes: the current colour texture's graph handle in the low
// half, the depth texture's in the high half.
constexpr uint64_t KRXPostFX_MakeChain(uint32_t color, uint32_t depth)
{
    return uint64_t{depth} << 32 | color;
}
constexpr uint32_t KRXPostFX_ChainColor(uint64_t chain)
{
    return static_cast<uint32_t>(chain);
}
constexpr uint32_t KRXPostFX_ChainDepth(uint64_t chain)
{
    return static_cast<uint32_t>(chain >> 32);
}

// The command list and pass execution context a main-pass hook binds through.
struct KRXPostFXPassCommand {
    void* commandList;
    void* passContext;
};

// A kind's hooks; a null member means the kind has none.
struct KRXPostFXEffectHooks {
    // Before a record is stored; previous is the stored copy or null.
    void (*onSet)(KRXPostFXContext* context, const void* record, void* previous);
    // Before a stored copy is freed.
    void (*onRelease)(KRXPostFXContext* context, void* record);
    // Adds the kind's passes to a frame; returns the new chain.
    uint64_t (*record)(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, void* record, uint64_t chain);
    // Writes the kind's share of the main-pass constants; record is null when the kind is off.
    void (*applyConstants)(KRXPostFXContext* context, const void* record, void** constantsSlot);
    void (*bindMainResources)(KRXPostFXContext* context, const void* record, const KRXPostFXPassCommand* command);
};

// The marker an on `Dithering` slot holds (the one kind without a record).
inline void* const KRXPostFX_OnMarker = reinterpret_cast<void*>(~uintptr_t{0});

struct KRXPostFXContext {
    KRXPostFXReflection reflection;
    const char* text;
    void* effectRecords[KRXPostFXEffectKind_EffectCount]; // empty, own copy, or the on marker
    KRXPostFXEffectHooks hooks[KRXPostFXEffectKind_EffectCount];
    void* backendData;
    void* renderGraphPool;
};

struct IKRXPostFXBackend {
    void (*init)(KRXPostFXContext* context, void* userData);
    void (*shutdown)(KRXPostFXContext* context);
    void (*beginFrame)(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame);
    // The slot holding the address of the main-pass constant staging block.
    void** (*getMainConstants)(KRXPostFXContext* context);
    void (*addMainPass)(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, uint64_t chain);
};
static_assert(sizeof(IKRXPostFXBackend) == 40);
