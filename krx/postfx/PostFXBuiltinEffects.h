#pragma once
// The process-wide registry of the post effects' built-in effect descriptions (render states
// and GLSL stages), keyed by the hash of the effect name, and the loader through which the
// effect database reaches them. Entries are added once and never removed while the process
// runs; a second context reuses the first one's.
#include <cstdint>
#include <string>
#include <vector>

#include "krx/effects/EffectDescLoader.h"
#include "krx/states/RenderState.h"

struct IKRXMemory;
struct IKRXHasher;
struct IKRXShaderCompiler2;
struct IKRXShaderCache;
struct IKRXEffectPipelineDescHelper;
struct IKRXLogger;

namespace Zelk::KRX::PostFX {

// What the registry compiles and hashes with; set by the backend's entry.
struct BuiltinEffectServices {
    IKRXMemory* memory;
    IKRXHasher* hasher;
    IKRXShaderCompiler2* compiler;
    IKRXShaderCache* shaderCache;
    IKRXEffectPipelineDescHelper* pipelineDescHelper;
    IKRXLogger* logger;
};
void setBuiltinEffectServices(const BuiltinEffectServices& services);

struct BuiltinShaderStage {
    uint32_t stage;         // 1 vertex, 16 fragment, 32 compute
    const char* source;     // the embedded source's key
    const char* shaderName; // the name compile messages carry
    std::string preamble;   // text the compiler reads after "#version", empty for none
};

// The full-screen render-state set, with `colorAttachments` targets.
std::vector<KRXRenderState> fullScreenStates(uint32_t colorAttachments = 1);
// The vertex shader "fullscreenVert" and one fragment shader.
std::vector<BuiltinShaderStage> fullScreenStages(const char* fragmentShader);

// Adds the effect unless its name is registered; true when it was added.
bool registerBuiltinEffect(const char* name, std::vector<KRXRenderState> states,
                           std::vector<BuiltinShaderStage> stages);
// Gives a registered effect new render states (and stages, when given) and increments its
// version word, so the effect database rebuilds its pipelines at its next reload.
void updateBuiltinEffect(const char* name, std::vector<KRXRenderState> states,
                         const std::vector<BuiltinShaderStage>* stages = nullptr);
bool hasBuiltinEffect(const char* name);
// The version word and render states of a registered effect (0 and none when absent).
uint64_t builtinEffectVersion(const char* name);
std::vector<KRXRenderState> builtinEffectStates(const char* name);

// The "IKRXEffectDescLoader" callback: 0 with `out` filled, -3 for a name not registered.
int32_t loadBuiltinEffectDesc(void* userData, const char* name, KRXEffectDesc* out);

} // namespace Zelk::KRX::PostFX
