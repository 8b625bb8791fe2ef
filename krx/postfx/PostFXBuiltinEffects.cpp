/*
 * Keeps a registry of effects described in code and hands them out as callback tables. A name is
 * hashed to find its entry, and loadBuiltinEffectDesc copies that entry's callbacks, whose context
 * pointer leads back to the entry; buildPipelineDesc therefore compiles the states and stages as
 * they stand when it is called. setBuiltinEffectServices has to come before any registration or
 * lookup, because both need the hasher. updateBuiltinEffect changes an entry in place and raises
 * the version that getVersion reports.
 */
#include "krx/postfx/PostFXBuiltinEffects.h"

#include <memory>
#include <unordered_map>

#include "krx/effects/EffectPassDesc.h"
#include "krx/effects/EffectPipelineDescHelper.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/shaders/ShaderCache.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/postfx/PostFXShaders.h"

namespace Zelk::KRX::PostFX {
namespace {

BuiltinEffectServices services{};

struct BuiltinEffect {
    std::vector<KRXRenderState> states;
    std::vector<BuiltinShaderStage> stages;
    uint64_t version = 0;
    KRXEffectDesc callbacks{};
};

// Filled on the context-driving thread before any graph that names the effects executes.
std::unordered_map<uint64_t, std::unique_ptr<BuiltinEffect>>& registry()
{
    // Entries are held by pointer so that their addresses survive a rehash: each callback table
    // carries its entry's address as context.
    static std::unordered_map<uint64_t, std::unique_ptr<BuiltinEffect>> effects;
    return effects;
}

BuiltinEffect* find(const char* name)
{
    const auto found = registry().find(services.hasher->hashString64(name));
    return found == registry().end() ? nullptr : found->second.get();
}

// Compiles the stages, then has the helper join the binaries with the states. Returns the helper's
// result, or −3 when a stage fails or the helper offers no createPipelineDesc.
int32_t buildPipelineDesc(void* context, const KRXEffectVariantKey* key, KRXPipelineDescHandle* out)
{
    const auto* effect = static_cast<const BuiltinEffect*>(context);
    int32_t result = 0;
    std::vector<KRXEffectStageBinary> compiled;
    std::vector<void*> ownBlobs; // the compiler's blobs; the cache keeps its own
    for (const BuiltinShaderStage& stage : effect->stages) {
        const KRXEmbeddedText& source = shaderSource(stage.source);
        const char* preamble = stage.preamble.empty() ? nullptr : stage.preamble.c_str();
        // The length passed is one less than the stored one, which keeps the last byte of the
        // embedded text out of the compile.
        const KRXShaderCompileDesc2 request{source.text, source.length - 1, preamble, "main", stage.shaderName,
                                            stage.stage, KRXShaderSource_GLSL, 36,    nullptr, nullptr};
        KRXShaderBlob blob{};
        bool failed = false;
        if (services.shaderCache && services.shaderCache->getShader) {
            failed = services.shaderCache->getShader(&request, 0, &blob) != 0;
        } else {
            failed = services.compiler->compile(&request, 0, services.memory->heap, &blob) != 0;
            // Noted even when the compile reports failure, so whatever it allocated is still
            // released at the end.
            if (blob.data)
                ownBlobs.push_back(blob.data);
        }
        if (failed || !blob.data) {
            services.logger->log(KRX_LOG_WARNING, "effects", "Shader compilation failed");
            // The loop carries on after a failure so that each failing stage is logged; the
            // nonzero result then keeps the pipeline from being built.
            result = -3;
            continue;
        }
        compiled.push_back({stage.stage, -1, {blob.size, blob.data}});
    }
    if (result == 0) {
        const KRXEffectPassDesc pass{static_cast<uint32_t>(effect->states.size()), effect->states.data(),
                                     static_cast<uint32_t>(compiled.size()), compiled.data(), 0, nullptr};
        const IKRXEffectPipelineDescHelper* helper = services.pipelineDescHelper;
        result = helper->createPipelineDesc ? helper->createPipelineDesc(key, &pass, out) : -3;
    }
    // This has to follow createPipelineDesc, because the entries in compiled only point at these
    // blobs.
    for (void* blob : ownBlobs)
        services.memory->heap->release(services.memory->heap->userData, blob);
    return result;
}

// There is nothing to free: the registry owns the entry behind the context pointer.
void releaseDesc(void*) {}

// Reports no properties; either output pointer may be null.
void getProperties(void*, uint32_t* count, const KRXEffectProperty** properties)
{
    if (count)
        *count = 0;
    if (properties)
        *properties = nullptr;
}

uint64_t getVersion(void* context)
{
    return static_cast<const BuiltinEffect*>(context)->version;
}

// Built-in descriptions have no source to re-read: the version is the family's word.
uint64_t reload(void* context)
{
    return getVersion(context);
}

} // namespace

void setBuiltinEffectServices(const BuiltinEffectServices& given)
{
    services = given;
}

std::vector<KRXRenderState> fullScreenStates(uint32_t colorAttachments)
{
    // The viewport-flip setting feeds the vertex shader's kDisableVkViewportFlip; it is 0.
    return {{0, 3}, {33, colorAttachments}, {31, 1}, {32, 1}, {4, 0}, {11, 0}, {12, 0}, {5, 1}, {103, 0}};
}

std::vector<BuiltinShaderStage> fullScreenStages(const char* fragmentShader)
{
    // Each shader name serves both as the key of the embedded source and as the name given to the
    // compiler.
    return {{1, "fullscreenVert", "fullscreenVert", {}}, {16, fragmentShader, fragmentShader, {}}};
}

// The first registration wins: a name already present returns false, and its states, stages and
// version stay as they are. This lets the set hooks call it repeatedly.
bool registerBuiltinEffect(const char* name, std::vector<KRXRenderState> states,
                           std::vector<BuiltinShaderStage> stages)
{
    const uint64_t hash = services.hasher->hashString64(name);
    if (registry().count(hash))
        return false;
    auto effect = std::make_unique<BuiltinEffect>();
    effect->states = std::move(states);
    effect->stages = std::move(stages);
    effect->callbacks = {effect.get(), releaseDesc, buildPipelineDesc, getProperties, getVersion, reload};
    registry().emplace(hash, std::move(effect));
    return true;
}

// An unknown name is ignored, and null stages keep the present ones. The version rises on each
// update, even if the new states equal the old.
void updateBuiltinEffect(const char* name, std::vector<KRXRenderState> states,
                         const std::vector<BuiltinShaderStage>* stages)
{
    if (BuiltinEffect* effect = find(name)) {
        effect->states = std::move(states);
        if (stages)
            effect->stages = *stages;
        ++effect->version;
    }
}

bool hasBuiltinEffect(const char* name)
{
    return find(name) != nullptr;
}

// A registered effect also reports 0 until its first update; hasBuiltinEffect tells that apart
// from an unknown name.
uint64_t builtinEffectVersion(const char* name)
{
    const BuiltinEffect* effect = find(name);
    return effect ? effect->version : 0;
}

// The list is a copy, so edits take effect only once passed to updateBuiltinEffect. An unknown
// name gives an empty list.
std::vector<KRXRenderState> builtinEffectStates(const char* name)
{
    const BuiltinEffect* effect = find(name);
    return effect ? effect->states : std::vector<KRXRenderState>{};
}

// An unknown name returns −3 and leaves the output untouched.
int32_t loadBuiltinEffectDesc(void*, const char* name, KRXEffectDesc* out)
{
    const BuiltinEffect* effect = find(name);
    if (!effect)
        return -3;
    *out = effect->callbacks;
    return 0;
}

} // namespace Zelk::KRX::PostFX
