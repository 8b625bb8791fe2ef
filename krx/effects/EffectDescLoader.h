#pragma once
// What an effect-description loader hands the effect database: the listener record that the
// loaders add under "IKRXEffectDescLoader", and the 48-byte `KRXEffectDesc` through which an
// effect later builds pipelines, reads its properties and reloads.
#include <cstdint>

#include "krx/effects/Effect.h"
#include "krx/effects/EffectPipelineDescHelper.h"

// An effect keeps a copy of the whole record for its life.
struct KRXEffectDesc {
    void* userData;
    // Called once when the effect is destroyed through its reference header; may be null.
    void (*release)(void* userData);
    // The pipeline description of a variant; 0, or non-zero with `out` left zero.
    int32_t (*getProgram)(void* userData, const KRXEffectVariantKey* key, KRXPipelineDescHandle* out);
    // The property count and array (owned by the loader, valid until a reload changes the
    // version or the description is released); each output may be null.
    void (*getProperties)(void* userData, uint32_t* count, const KRXEffectProperty** properties);
    uint64_t (*getVersion)(void* userData);
    // Re-reads the description's source when it has one; the version after the attempt.
    uint64_t (*reload)(void* userData);
};
static_assert(sizeof(KRXEffectDesc) == 48);

// The listener record of "IKRXEffectDescLoader": 0 when the loader filled `out`, else -3 with
// `out` untouched.
struct IKRXEffectDescLoader {
    void* context;
    int32_t (*loadEffectDesc)(void* context, const char* name, KRXEffectDesc* out);
};
static_assert(sizeof(IKRXEffectDescLoader) == 16);
