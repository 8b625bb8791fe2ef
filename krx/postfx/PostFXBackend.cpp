#include "krx/postfx/PostFXBackend.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "krx/EffectDescLoader.h"
#include "krx/EffectPassDesc.h"
#include "krx/Hasher.h"
#include "krx/Logger.h"
#include "krx/Memory.h"
#include "krx/ShaderCache.h"
#include "krx/ShaderCompiler.h"
#include "krx/postfx/PostFXShaders.h"

namespace Zelk::KRX::PostFXBackend {
namespace {

IKRXMemory* memory = nullptr;
IKRXHasher* hasher = nullptr;
IKRXShaderCompiler2* compiler = nullptr;
IKRXEffectPipelineDescHelper* pipelineDescHelper = nullptr;
IKRXShaderCache* shaderCache = nullptr;
IKRXLogger* logger = nullptr;

struct ShaderStage {
    uint32_t stage; // 1 vertex, 16 fragment, 32 compute
    const char* entryPoint;
    const char* shaderName;
    const char* source;
    uint64_t size; // with the terminating zero
};

// One built-in effect description; `callbacks` is what the loader hands the effect database.
struct BuiltinEffect {
    std::vector<KRXRenderState> states;
    std::vector<ShaderStage> stages;
    uint64_t version = 0;
    KRXEffectDescInterface callbacks{};
};

// Filled on the context-driving thread before any graph that names the effects executes;
// entries live until the process ends.
std::unordered_map<uint64_t, std::unique_ptr<BuiltinEffect>>& registry()
{
    static std::unordered_map<uint64_t, std::unique_ptr<BuiltinEffect>> effects;
    return effects;
}

// The viewport-flip specialisation constant of the full-screen vertex shader.
const int32_t viewportFlipSetting = 0;

std::vector<KRXRenderState> fullScreenStates()
{
    return {{0, 3}, {33, 1}, {31, 1}, {32, 1}, {4, 0}, {11, 0}, {12, 0}, {5, 1},
            {103, static_cast<uint32_t>(viewportFlipSetting)}};
}

ShaderStage stageOf(uint32_t stage, const char* shaderName)
{
    const KRXEmbeddedText& text = PostFX::shaderSource(shaderName);
    return {stage, "main", shaderName, text.text, text.length};
}

int32_t buildPipelineDesc(void* context, const KRXEffectVariantKey* key, KRXPipelineDescHandle* out)
{
    const auto* effect = static_cast<const BuiltinEffect*>(context);
    int32_t result = 0;
    std::vector<KRXEffectStageBinary> compiled;
    std::vector<void*> ownBlobs;
    for (const ShaderStage& stage : effect->stages) {
        const KRXShaderCompileDesc2 request{stage.source, stage.size - 1, nullptr, stage.entryPoint, stage.shaderName,
                                            stage.stage,  KRXShaderSource_GLSL, 36, nullptr, nullptr};
        KRXShaderBlob blob{};
        uint32_t failed = 0;
        if (shaderCache && shaderCache->getShader) {
            failed = static_cast<uint32_t>(shaderCache->getShader(&request, 0, &blob));
        } else {
            failed = compiler->compile(&request, 0, memory->heap, &blob);
            if (blob.data)
                ownBlobs.push_back(blob.data);
        }
        if (failed || !blob.data) {
            logger->log(KRX_LOG_WARNING, "effects", "Shader compilation failed");
            result = -3;
            continue;
        }
        compiled.push_back({stage.stage, -1, {blob.size, blob.data}});
    }
    if (result == 0) {
        const KRXEffectPassDesc pass{static_cast<uint32_t>(effect->states.size()), effect->states.data(),
                                     static_cast<uint32_t>(compiled.size()), compiled.data(), 0, nullptr};
        result = pipelineDescHelper->createPipelineDesc ? pipelineDescHelper->createPipelineDesc(key, &pass, out) : -3;
    }
    for (void* blob : ownBlobs)
        memory->heap->release(memory->heap->userData, blob);
    return result;
}

void releaseDesc(void*) {}

void getProperties(void*, uint32_t* count, const KRXNimbrelPropertyDesc** properties)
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

// Adds an effect unless its name is registered already (a second context reuses the first's).
void registerEffect(const char* name, std::vector<KRXRenderState> states, std::vector<ShaderStage> stages)
{
    const uint64_t hash = hasher->hashString64(name);
    auto& effects = registry();
    if (effects.count(hash))
        return;
    auto effect = std::make_unique<BuiltinEffect>();
    effect->states = std::move(states);
    effect->stages = std::move(stages);
    effect->callbacks = {effect.get(), releaseDesc, buildPipelineDesc, getProperties, getVersion, reload};
    effects.emplace(hash, std::move(effect));
}

void registerFullScreenEffect(const char* name, const char* fragmentShader)
{
    registerEffect(name, fullScreenStates(), {stageOf(1, "fullscreenVert"), stageOf(16, fragmentShader)});
}

int32_t loadBuiltinEffectDesc(void*, const char* name, KRXEffectDescInterface* out)
{
    const auto found = registry().find(hasher->hashString64(name));
    if (found == registry().end())
        return -3;
    *out = found->second->callbacks;
    return 0;
}

const IKRXEffectDescLoader loaderListener = {nullptr, loadBuiltinEffectDesc};

KRXPostFXBackendData* dataOf(KRXPostFXContext* context)
{
    return static_cast<KRXPostFXBackendData*>(context->backendData);
}

KRXPostFXMainConstants& constantsOf(void** slot)
{
    return *static_cast<KRXPostFXMainConstants*>(*slot);
}

void applyLateralAberration(KRXPostFXContext*, const void* record, void** slot)
{
    KRXPostFXMainConstants& c = constantsOf(slot);
    const auto* d = static_cast<const KRXPostFX_LateralAberrationDesc*>(record);
    if (!d) {
        c.aberrationLevel[0] = c.aberrationLevel[1] = 1;
        c.aberrationCenter[0] = c.aberrationCenter[1] = 0;
        c.aberrationRadius = c.aberrationSoftness = c.aberrationRatio = 1;
        return;
    }
    c.aberrationLevel[0] = 1 + 0.01f * d->level;
    c.aberrationLevel[1] = d->achromatic ? 1 + 0.01f * d->level : 1 - 0.01f * d->level;
    c.aberrationCenter[0] = d->center[0];
    c.aberrationCenter[1] = d->center[1];
    c.aberrationRadius = d->radius;
    c.aberrationSoftness = d->softness;
    c.aberrationRatio = d->ratio;
}

void applyVignette(KRXPostFXContext*, const void* record, void** slot)
{
    KRXPostFXMainConstants& c = constantsOf(slot);
    const auto* d = static_cast<const KRXPostFX_VignetteDesc*>(record);
    if (!d) {
        std::memset(c.vignetteCenter, 0, sizeof c.vignetteCenter);
        std::memset(c.vignetteColor, 0, sizeof c.vignetteColor);
        c.vignetteToggle = c.vignetteRadius = c.vignetteFeather = c.vignetteMidpoint = c.vignetteRatio = 0;
        return;
    }
    std::memcpy(c.vignetteCenter, d->center, sizeof c.vignetteCenter);
    std::memcpy(c.vignetteColor, d->color, sizeof d->color); // alpha untouched
    c.vignetteToggle = d->level;
    c.vignetteRadius = d->radius;
    c.vignetteFeather = d->feather;
    c.vignetteMidpoint = d->midpoint;
    c.vignetteRatio = d->ratio;
}

void applySharpen(KRXPostFXContext*, const void* record, void** slot)
{
    KRXPostFXMainConstants& c = constantsOf(slot);
    const auto* d = static_cast<const KRXPostFX_SharpenDesc*>(record);
    c.sharpen = d ? 1 : 0;
    if (d) {
        c.sharpenIntensity = d->intensity;
        c.sharpenRadius = d->radius;
    }
}

void applyFilmGrain(KRXPostFXContext*, const void* record, void** slot)
{
    KRXPostFXMainConstants& c = constantsOf(slot);
    const auto* d = static_cast<const KRXPostFX_FilmGrainDesc*>(record);
    c.noiseType = d ? d->type + 1 : 0;
    if (d) {
        c.noiseRadius = d->radius;
        c.noiseLevel = d->level;
    }
}

void applyColorGrading(KRXPostFXContext*, const void* record, void** slot)
{
    KRXPostFXMainConstants& c = constantsOf(slot);
    const auto* d = static_cast<const KRXPostFX_ColorGradingDesc*>(record);
    c.grading = d && d->color3dLut != 0 ? 1 : 0;
    if (c.grading) {
        c.srgbGrading = d->srgb;
        c.gradingLevel = d->level;
        c.colorLUTHDRSize = d->colorLutHdrZoneSize;
        c.colorLUTHDRPower = d->colorLutHdrPower;
    }
}

void applyColorCorrection(KRXPostFXContext*, const void* record, void** slot)
{
    KRXPostFXMainConstants& c = constantsOf(slot);
    const auto* d = static_cast<const KRXPostFX_ColorCorrectionDesc*>(record);
    if (!d) {
        c.srgbCC = 0;
        c.ccContrast = 1;
        c.ccContrastFixedPoint = c.ccBrightness = c.ccSaturation = c.ccTemperature = c.ccMagentaGreen = 0;
        c.ccGamma = 1;
        return;
    }
    c.srgbCC = d->srgb;
    c.ccContrast = d->contrast;
    c.ccContrastFixedPoint = d->contrastFixedPoint;
    c.ccBrightness = d->brightness;
    c.ccSaturation = d->saturation;
    c.ccTemperature = d->temperature;
    c.ccMagentaGreen = d->magentagreen;
    c.ccGamma = d->gamma;
}

void applyToneMapping(KRXPostFXContext*, const void* record, void** slot)
{
    KRXPostFXMainConstants& c = constantsOf(slot);
    const auto* d = static_cast<const KRXPostFX_ToneMappingDesc*>(record);
    c.toneMappingMode = d ? static_cast<uint32_t>(d->mode + 1) : 0;
    if (d) {
        c.toneMappingA = d->A;
        c.toneMappingB = d->B;
        c.toneMappingC = d->C;
        c.toneMappingD = d->D;
        c.toneMappingE = d->E;
        c.toneMappingF = d->F;
        c.toneMappingW = d->W;
    }
}

void applyDithering(KRXPostFXContext*, const void* record, void** slot)
{
    constantsOf(slot).dithering = record ? 1 : 0;
}

// The passes of the families that render before the main pass, and the main pass itself, are
// recorded into a render graph; until its module exists each says so and leaves the chain.
uint64_t passesNeedTheRenderGraph(const char* family, uint64_t chain)
{
    logger->log(KRX_LOG_ERROR, "KRXPostFX", "%s: the post-effect passes need the render graph, which is not built",
                family);
    return chain;
}

uint64_t recordDepthOfField(KRXPostFXContext*, const KRXPostFXFrameDesc*, void*, uint64_t chain)
{
    return passesNeedTheRenderGraph("DepthOfField", chain);
}

uint64_t recordBloom(KRXPostFXContext*, const KRXPostFXFrameDesc*, void*, uint64_t chain)
{
    return passesNeedTheRenderGraph("Bloom", chain);
}

uint64_t recordGlare(KRXPostFXContext*, const KRXPostFXFrameDesc*, void*, uint64_t chain)
{
    return passesNeedTheRenderGraph("Glare", chain);
}

uint64_t recordLensFlare(KRXPostFXContext*, const KRXPostFXFrameDesc*, void*, uint64_t chain)
{
    return passesNeedTheRenderGraph("LensFlare", chain);
}

void init(KRXPostFXContext* context, void*)
{
    KRXPostFXEffectHooks* hooks = context->hooks;
    hooks[KRXPostFXEffectKind_LateralAberration].applyConstants = applyLateralAberration;
    hooks[KRXPostFXEffectKind_Vignette].applyConstants = applyVignette;
    hooks[KRXPostFXEffectKind_Sharpen].applyConstants = applySharpen;
    hooks[KRXPostFXEffectKind_FilmGrain].applyConstants = applyFilmGrain;
    hooks[KRXPostFXEffectKind_ColorGrading].applyConstants = applyColorGrading;
    hooks[KRXPostFXEffectKind_ColorCorrection].applyConstants = applyColorCorrection;
    hooks[KRXPostFXEffectKind_ToneMapping].applyConstants = applyToneMapping;
    hooks[KRXPostFXEffectKind_Dithering].applyConstants = applyDithering;
    hooks[KRXPostFXEffectKind_DepthOfField].record = recordDepthOfField;
    hooks[KRXPostFXEffectKind_Bloom].record = recordBloom;
    hooks[KRXPostFXEffectKind_Glare].record = recordGlare;
    hooks[KRXPostFXEffectKind_LensFlare].record = recordLensFlare;
    auto* data = static_cast<KRXPostFXBackendData*>(
        memory->heap->allocate(memory->heap->userData, sizeof(KRXPostFXBackendData), 16));
    std::memset(data, 0, sizeof *data);
    context->backendData = data;
    registerFullScreenEffect("QLMPostFX_MainEffect", "fullscreenFrag");
}

void shutdown(KRXPostFXContext* context)
{
    memory->heap->release(memory->heap->userData, context->backendData);
    context->backendData = nullptr;
}

void beginFrame(KRXPostFXContext* context, const KRXPostFXFrameDesc*)
{
    dataOf(context)->pingPongIndex = 0;
}

void** getMainConstants(KRXPostFXContext* context)
{
    KRXPostFXBackendData* data = dataOf(context);
    data->staging = &data->constants;
    return reinterpret_cast<void**>(&data->staging);
}

void addMainPass(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, uint64_t chain)
{
    KRXPostFXMainConstants& c = dataOf(context)->constants;
    const auto* grading =
        static_cast<const KRXPostFX_ColorGradingDesc*>(context->effectRecords[KRXPostFXEffectKind_ColorGrading]);
    const bool gradingFirst = grading && grading->colorLutHdrZoneSize > 0;
    c.ppOrder[0] = gradingFirst ? 1 : 2;
    c.ppOrder[1] = gradingFirst ? 2 : 1;
    c.frameId = frame->frameIndex;
    passesNeedTheRenderGraph("QLMPostFX_MainEffect", chain);
}

constexpr IKRXPostFXBackend operations = {init, shutdown, beginFrame, getMainConstants, addMainPass};

} // namespace
} // namespace Zelk::KRX::PostFXBackend

bool Zelk::KRX::PostFX::hasBuiltinEffect(const char* name)
{
    namespace backend = Zelk::KRX::PostFXBackend;
    return backend::registry().count(backend::hasher->hashString64(name)) != 0;
}

void krxPostFXBackendModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    using namespace Zelk::KRX::PostFXBackend;
    if (phase != 0) {
        manager->unregisterInterface("IKRXPostFXBackend", sizeof(IKRXPostFXBackend));
        manager->removeListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader), &loaderListener);
        return;
    }
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &memory);
    krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
    krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &logger);
    krxRequest(manager, "IKRXEffectPipelineDescHelper", sizeof(IKRXEffectPipelineDescHelper), &pipelineDescHelper);
    krxRequest(manager, "IKRXShaderCache", sizeof(IKRXShaderCache), &shaderCache);
    manager->registerInterface("IKRXPostFXBackend", sizeof(IKRXPostFXBackend), &operations);
    manager->addListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader), &loaderListener);
}
