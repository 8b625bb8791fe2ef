#pragma once
// "IKRXEffectPipelineDescHelper" of the effect module: resource-list layouts declared once
// under a uid and shared by the pipelines whose passes name them, and the pipeline
// descriptions built from an effect's passes. The records here are what reflection merges
// produce and what declarations give.
#include <cstdint>

// One resource of a resource list, reflected or declared.
struct KRXResourceDesc {
    uint64_t uid;
    uint64_t semanticHash;
    uint64_t constantBufferHash; // a constant buffer's: the hash of its member records
    int32_t type;                // resource type code; 6 a constant buffer
    uint32_t arraySize;
    uint32_t bindingPoint;
    uint32_t visibility;
};
static_assert(sizeof(KRXResourceDesc) == 40);

struct KRXEffectVariantKey;
struct KRXEffectPassDesc;
// The effect-level pipeline description is the record `IKRXRenderPipeline` creates pipelines
// from: stages with private blob copies, the merged layout and the two render-state lists.
struct KRXRenderPipelineDesc;
using KRXEffectPipelineDesc = KRXRenderPipelineDesc;

// A pipeline description object as a loader hands it to an effect: `getDesc` copies the
// description out (valid until `destroy`), `destroy` frees the object (a null object is fine).
struct KRXPipelineDescHandle {
    void* object;
    void (*destroy)(void* object);
    int32_t (*getDesc)(void* object, const KRXEffectVariantKey* key, KRXEffectPipelineDesc* out);
};
static_assert(sizeof(KRXPipelineDescHandle) == 24);

struct IKRXEffectPipelineDescHelper {
    void (*declareResourceListLayout)(uint64_t uid, uint32_t count, const KRXResourceDesc* resources);
    int32_t (*createPipelineDesc)(const KRXEffectVariantKey* key, const KRXEffectPassDesc* pass,
                                  KRXPipelineDescHandle* out);
};
static_assert(sizeof(IKRXEffectPipelineDescHelper) == 16);
