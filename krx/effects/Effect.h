#pragma once
// The effect record that state contexts, materials and the effect database share: an effect's
// operations, then its reference header. Pipelines are asked for by a variant key; the effect
// creates each variant's pipeline once and answers the same cached array afterwards.
#include <cstdint>

struct KRXResourceContext;
struct KRXRenderPipeline;

// What a pipeline request names, hashed as its 24 bytes.
struct KRXEffectVariantKey {
    uint64_t techniqueHash; // a state context's pass key
    uint64_t stateKey;      // the key of the render states in "IKRXStateRegistry"
    uint32_t shaderConfig;
    uint32_t shaderConfig2;
};
static_assert(sizeof(KRXEffectVariantKey) == 24);

struct KRXEffectProperty {
    const char* name;
    int32_t type;
};

struct KRXPropertyLayout {
    const KRXEffectProperty* properties;
    const uint32_t* offsets;
    uint32_t count;
    uint32_t size;
};

struct KRXEffect;

// A holder adds a reference by incrementing `refCount` and drops one by decrementing it,
// calling `release` with the header's address when the count reaches 0 or below.
struct KRXEffectReference {
    void (*release)(KRXEffectReference* header);
    int32_t refCount;
    KRXEffect* owner;
};

// Every operation takes `reference.owner` first. `getPipelineVariant` answers count 1 and the
// address of the effect's cached pipeline array, or count 0 (leaving `pipelines` alone) when
// the variant cannot be built.
struct KRXEffect {
    void (*getPropertyLayout)(KRXEffect* owner, KRXPropertyLayout* out);
    uint32_t (*findPropertyByHash)(KRXEffect* owner, uint64_t nameHash);
    uint32_t (*findPropertyByName)(KRXEffect* owner, const char* name);
    void (*getPipeline)(KRXEffect* owner, uint32_t shaderConfig, KRXResourceContext* device, uint32_t* count,
                        KRXRenderPipeline*** pipelines);
    void (*getPipelineVariant)(KRXEffect* owner, uint32_t shaderConfig, uint32_t shaderConfig2,
                               uint64_t techniqueHash, uint64_t stateKey, KRXResourceContext* device,
                               uint32_t* count, KRXRenderPipeline*** pipelines);
    void (*destroy)(KRXEffect* owner);
    KRXEffectReference reference;
};
static_assert(sizeof(KRXEffect) == 72);
