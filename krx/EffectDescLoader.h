#pragma once
// What an effect-description loader hands the effect database: the listener record that the
// loaders add under "IKRXEffectDescLoader", and the 48-byte `KRXEffectDescInterface` through
// which an effect later builds pipelines, reads its properties and reloads.
#include <cstdint>

#include "krx/EffectPipelineDescHelper.h"

// A description's property {name, type}; the loaders' records (the Nimbrel model's).
struct KRXNimbrelPropertyDesc;

struct KRXEffectDescInterface {
    void* context;
    void (*release)(void* context);
    // Builds the pipeline description of a request {technique hash, state key, configuration,
    // second configuration}; 0, or -3 with `out` left zero.
    int32_t (*buildPipelineDesc)(void* context, const KRXEffectVariantKey* request, KRXPipelineDescHandle* out);
    // The property count and the first property; each output may be null.
    void (*getProperties)(void* context, uint32_t* count, const KRXNimbrelPropertyDesc** properties);
    uint64_t (*getVersion)(void* context);
    // Re-reads the description's source when it has one; the version after the attempt.
    uint64_t (*reload)(void* context);
};
static_assert(sizeof(KRXEffectDescInterface) == 48);

// The listener record of "IKRXEffectDescLoader": 0 when the loader filled `out`, else -3 with
// `out` untouched.
struct IKRXEffectDescLoader {
    void* context;
    int32_t (*loadEffectDesc)(void* context, const char* name, KRXEffectDescInterface* out);
};
static_assert(sizeof(IKRXEffectDescLoader) == 16);
