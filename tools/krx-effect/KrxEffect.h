#pragma once
// What the krx-effect subcommands share: the effect folders and shader roots of the command line
// searched before the built-in table, configurations from "--options", and an effect's
// description and the pipeline description of one of its variants.
#include <cstdint>
#include <string>
#include <vector>

#include "krx/ComponentManager.h"
#include "krx/effects/Effect.h"
#include "krx/effects/EffectDescLoader.h"
#include "krx/frames/RenderPipeline.h"
#include "krx/nimbrel/NimbrelEffectDescLoader.h"

namespace KrxEffect {

// With `--effect-path` or `--shader-root` given, a loader over them answers the effect database
// in place of the module's default loader (both search the built-in table last); the default
// loader answers again when the session ends.
class EffectSession {
public:
    EffectSession(const IKRXComponentManager* manager, const std::vector<std::string>& effectPaths,
                  const std::vector<std::string>& shaderRoots);
    ~EffectSession();
    EffectSession(const EffectSession&) = delete;
    EffectSession& operator=(const EffectSession&) = delete;

    // The effect through "IKRXEffectDB" (null after the database's "Effect not found" line).
    KRXEffect* effect(const std::string& name) const;

private:
    const IKRXComponentManager* manager_;
    IKRXNimbrelEffectDescLoader* factory_ = nullptr;
    KRXNimbrelEffectDescLoader* defaults_ = nullptr;
    KRXNimbrelEffectDescLoader* loader_ = nullptr;
};

// The configuration of "NAME=V[,NAME=V]..." added to `config`; false after one line.
bool parseOptions(const IKRXComponentManager* manager, const std::string& text, uint32_t* config);

// The Nimbrel description behind an effect of the database (every loader here is a Nimbrel one).
const KRXNimbrelEffectDesc& nimbrelDescOf(const KRXEffect* effect);

// The pipeline description of one variant, valid while the object lives.
class VariantDesc {
public:
    VariantDesc(const KRXEffect* effect, const KRXEffectVariantKey& key);
    ~VariantDesc();
    VariantDesc(const VariantDesc&) = delete;
    VariantDesc& operator=(const VariantDesc&) = delete;
    bool built() const { return built_; }
    const KRXRenderPipelineDesc& desc() const { return desc_; }

private:
    KRXPipelineDescHandle handle_{};
    KRXRenderPipelineDesc desc_{};
    bool built_ = false;
};

int build(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);
int draw(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);
// `envlight IN.pfm OUTDIR` (EnvLight.cpp).
int envLight(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);

} // namespace KrxEffect
