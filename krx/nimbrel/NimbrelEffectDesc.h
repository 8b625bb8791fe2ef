#pragma once
// The in-memory form of one Nimbrel effect description: techniques with their ordered passes,
// each pass with its render states, option conditions, shader options and shader stages, and
// the effect's properties and semantics. Records are plain values that own their members.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "krx/nimbrel/NimbrelParameterTypes.h"
#include "krx/nimbrel/NimbrelRenderStates.h"

enum KRXNimbrelShaderStageBit : uint32_t {
    KRXNimbrelShaderStage_VS = 1,
    KRXNimbrelShaderStage_HS = 2,
    KRXNimbrelShaderStage_DS = 4,
    KRXNimbrelShaderStage_GS = 8,
    KRXNimbrelShaderStage_PS = 16,
    KRXNimbrelShaderStage_CS = 32,
    KRXNimbrelShaderStage_TS = 64,
    KRXNimbrelShaderStage_MS = 128,
};

enum KRXNimbrelShadingLanguage : int32_t {
    KRXNimbrelShadingLanguage_GLSL = 0,
    KRXNimbrelShadingLanguage_Slang = 1,
    KRXNimbrelShadingLanguage_SPIRV = 2,
};

// A property's declared type ("UInt" 0 to "Sampler" 7).
using KRXNimbrelPropertyType = KRXNimbrelParameterType;

struct KRXNimbrelShaderOption {
    std::string name;
    int32_t value = 0;
};

struct KRXNimbrelShaderStageDesc {
    int32_t language = KRXNimbrelShadingLanguage_GLSL;
    uint32_t stage = 0; // one KRXNimbrelShaderStageBit
    std::vector<KRXNimbrelShaderOption> options; // the strict condition of the stage; empty after parsing
    std::string entryPoint;
    std::string ref;    // the top-level string holding the source, or ""
    std::string source; // the inline source, or ""
};

struct KRXNimbrelPassDesc {
    std::vector<KRXNimbrelStateValue> states; // the engine's render-state records, handed on as one array
    std::vector<KRXNimbrelShaderOption> enableIfOptions;
    std::vector<KRXNimbrelShaderOption> shaderOptions;
    std::vector<KRXNimbrelShaderStageDesc> stages; // in the order vs, hs, ds, gs, ps, cs, ts, ms
    uint32_t stageMask = 0;
};

struct KRXNimbrelTechniqueDesc {
    std::string tag;
    uint64_t tagHash = 0; // 0 without a tag
    std::vector<KRXNimbrelPassDesc> passes;
};

struct KRXNimbrelPropertyDesc {
    std::string name;
    int32_t type = 0; // a KRXNimbrelPropertyType
};

struct KRXNimbrelSemanticDesc {
    uint64_t nameHash;
    uint64_t semanticHash;
};
static_assert(sizeof(KRXNimbrelSemanticDesc) == 16);

struct KRXNimbrelEffectDesc {
    // Every name a stage's `ref` gave, with the text of the top-level string of that name.
    std::unordered_map<std::string, std::string> shaderSources;
    std::vector<KRXNimbrelTechniqueDesc> techniques;
    std::vector<KRXNimbrelPropertyDesc> properties;
    // The explicit entries, then the automatic ones of the properties.
    std::vector<KRXNimbrelSemanticDesc> semantics;
};
