#pragma once
// The Nimbrel effect-description parser: one TOML document into a `KRXNimbrelEffectDesc`,
// every problem reported on the loader's category, and the option tests of passes and stages.
#include <cstdint>
#include <span>
#include <string_view>

#include "krx/shaders/ShaderConfig.h"
#include "krx/nimbrel/NimbrelEffectDesc.h"

namespace KRXNimbrelEffectDescLoaderModule {

// Fills `desc` (made empty by the caller) from `text`, read up to its first NUL (the view's
// length bounds the search). True when the description is complete; on false the caller
// discards `desc` whole. Reports every problem it meets through the module's logger; `source`
// (a file's path, or which description) names the text in the messages that point into it.
bool parseEffectDesc(KRXNimbrelEffectDesc& desc, std::string_view text, std::string_view source);

// Indices of the well-known names: the four automatic semantics, then the built-in tags.
enum KRXNimbrelWellKnownName : uint32_t {
    KRXNimbrelWellKnown_auto_MaterialBuffer = 0,
    KRXNimbrelWellKnown_auto_MaterialConstant = 1,
    KRXNimbrelWellKnown_auto_MaterialSampler = 2,
    KRXNimbrelWellKnown_auto_MaterialTexture = 3,
    KRXNimbrelWellKnown_Opaque = 5,
    KRXNimbrelWellKnown_Count = 18,
};

// The hash of well-known name `index` (0 to 17) through `hasher`; the 18 hashes are computed
// together on the first call and cached.
uint64_t wellKnownNameHash(const IKRXHasher* hasher, uint32_t index);

// Whether `config` holds every option with its value; an option it does not hold counts as 0
// (lenient) or as a mismatch (strict). An empty list matches every configuration.
bool matchShaderOptions(const IKRXShaderConfig* shaderConfig, std::span<const KRXNimbrelShaderOption> options,
                        uint32_t config);
bool matchShaderOptionsStrict(const IKRXShaderConfig* shaderConfig,
                              std::span<const KRXNimbrelShaderOption> options, uint32_t config);

} // namespace KRXNimbrelEffectDescLoaderModule
