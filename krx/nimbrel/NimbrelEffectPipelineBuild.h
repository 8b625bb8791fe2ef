#pragma once
// Building an effect entry's pipeline description: the technique of the request, the first
// pass its configuration enables, and each stage's GLSL assembled from the preamble, the stage
// define, the configuration's and the pass's defines and the stage's source, compiled through
// the shader cache with the loader's include handler.
#include <cstdint>
#include <string>

#include "krx/effects/EffectDescLoader.h"

struct NimbrelEffectDescEntry;
struct KRXNimbrelShaderStageDesc;

namespace KRXNimbrelEffectDescLoaderModule {

// The nine lines every GLSL stage starts with.
extern const char* const glslPreamble;

// "#define SHADER_STAGE_<NAME> 1\n" and the short name ("vs", "raygen", ...) of a stage bit;
// "" for a value that is no stage bit.
const char* shaderStageDefine(uint32_t stageBit);
const char* shaderStageName(uint32_t stageBit);

// One stage's text and source name. `found` is false when its `ref` names no source (one
// error line); the stage is then left out of the pipeline.
struct NimbrelStageSource {
    std::string text;
    std::string sourceName;
    bool found = true;
};
NimbrelStageSource assembleStageSource(const NimbrelEffectDescEntry& entry, uint32_t techniqueIndex,
                                       uint32_t passIndex, const KRXNimbrelShaderStageDesc& stage,
                                       const std::string& configDefines, const std::string& passDefines);

// The entry's `getProgram` (context: the entry); 0, or -3 with `out` zero.
int32_t getProgram(void* context, const KRXEffectVariantKey* request, KRXPipelineDescHandle* out);

} // namespace KRXNimbrelEffectDescLoaderModule
