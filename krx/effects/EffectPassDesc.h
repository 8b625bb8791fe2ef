#pragma once
// The pass an effect loader hands to `IKRXEffectPipelineDescHelper::createPipelineDesc`: its
// render states, its compiled stages and the description's semantics. The helper copies what
// it keeps; the arrays stay the caller's.
#include <cstdint>

#include "krx/states/RenderState.h"

struct KRXShaderBinary {
    uint64_t size;
    const void* data; // a compiled-shader blob
};
static_assert(sizeof(KRXShaderBinary) == 16);

struct KRXEffectStageBinary {
    uint32_t stage;   // one stage bit (vs 1, hs 2, ds 4, gs 8, ps 16, cs 32, ts 64, ms 128)
    int32_t reserved; // always -1
    KRXShaderBinary binary;
};
static_assert(sizeof(KRXEffectStageBinary) == 24);

// {name hash, semantic hash} pairs; the Nimbrel model's `KRXNimbrelSemanticDesc`.
struct KRXNimbrelSemanticDesc;

struct KRXEffectPassDesc {
    uint32_t stateCount;
    const KRXRenderState* states;
    uint32_t stageCount;
    const KRXEffectStageBinary* stages;
    uint32_t semanticCount;
    const KRXNimbrelSemanticDesc* semantics;
};
