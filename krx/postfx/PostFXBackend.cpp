#include "krx/postfx/PostFXBackend.h"

#include <cstring>

#include "krx/effects/EffectDatabase.h"
#include "krx/effects/EffectDescLoader.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/formats/PixelFormat.h"
#include "krx/frames/RenderGraph.h"
#include "krx/renderer/Renderer.h"
#include "krx/resources/ResourceContext.h"
#include "krx/shaders/ShaderCache.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/postfx/PostFXBuiltinEffects.h"
#include "krx/postfx/PostFXPassCommands.h"

namespace Zelk::KRX::PostFXBackend {
namespace {

using namespace Zelk::KRX::PostFX;

BackendServices services{};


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

// A kind's own 3D LUT, bound over the dummy at `binding` with the linear sampler after it.
void bindLut(KRXPostFXContext* context, uint32_t lut, uint32_t binding, const KRXPostFXPassCommand* command)
{
    if (!lut)
        return;
    const PassCommands commands(static_cast<KRXStateContextRecord*>(command->commandList));
    const KRXPostFXBackendData* data = dataOf(context);
    commands.bindTextureView(0, binding, lut, data->dummyView3D); // the 3D view of all mips and layers
    commands.bindSampler(0, binding + 1, data->samplers[1]);
}

void bindGradingLut(KRXPostFXContext* context, const void* record, const KRXPostFXPassCommand* command)
{
    bindLut(context, static_cast<const KRXPostFX_ColorGradingDesc*>(record)->color3dLut, 2, command);
}

void bindToneMappingLut(KRXPostFXContext* context, const void* record, const KRXPostFXPassCommand* command)
{
    bindLut(context, static_cast<const KRXPostFX_ToneMappingDesc*>(record)->color3dLut, 4, command);
}


// Graph usage and formats of the frame's working textures.
constexpr uint32_t kColorTargetUsage = 7;

// One resource context for the default devices, submitted and waited for by `finish`.
KRXResourceContext* beginResources()
{
    if (!services.renderer->acquireResourceContexts) {
        services.logger->log(KRX_LOG_ERROR, "KRXPostFX", "The post effects need the renderer, which is not loaded");
        return nullptr;
    }
    KRXResourceContext* context = nullptr;
    services.renderer->acquireResourceContexts(1, &context);
    return context;
}

void finishResources(KRXResourceContext* context)
{
    services.renderer->waitSubmission(services.renderer->submit(1, &context, 0, nullptr), KRX_SUBMISSION_COMPLETE);
}

// The engine's sampler description: filters, address modes, a zero word, a word 1, the
// maximum level of detail and a zero word.
uint32_t createSampler(KRXResourceContext* context, uint32_t filter, uint32_t address)
{
    const float maxLod = 20.0f;
    uint32_t lod = 0;
    std::memcpy(&lod, &maxLod, sizeof lod);
    const uint32_t fields[12] = {filter, filter, filter, address, address, address, 0, 0, 1, 0, lod, 0};
    KRXSamplerDesc desc{};
    std::memcpy(&desc, fields, sizeof fields);
    uint32_t sampler = 0;
    resourceOp<KRXResourceContextOps::CreateSampler>(context, 11)(resourceStateOf(context), &desc, &sampler);
    return sampler;
}

uint32_t createDummyTexture(KRXResourceContext* context, uint32_t dimension)
{
    const KRXTextureDesc desc{dimension, 1, 1, 1, 1, 1, 0, 1, KRX_FORMAT_R8_UNORM, 0x1, nullptr};
    uint32_t texture = 0;
    if (void* texels = resourceOp<KRXResourceContextOps::CreateUploadTexture>(context, 9)(
            resourceStateOf(context), &desc, reinterpret_cast<void*>(uintptr_t{0x4100}), &texture))
        std::memset(texels, 0, 1);
    return texture;
}

void init(KRXPostFXContext* context, void*)
{
    KRXPostFXEffectHooks* hooks = context->hooks;
    hooks[KRXPostFXEffectKind_LateralAberration].applyConstants = applyLateralAberration;
    hooks[KRXPostFXEffectKind_Vignette].applyConstants = applyVignette;
    hooks[KRXPostFXEffectKind_Sharpen].applyConstants = applySharpen;
    hooks[KRXPostFXEffectKind_FilmGrain].applyConstants = applyFilmGrain;
    hooks[KRXPostFXEffectKind_ColorGrading].applyConstants = applyColorGrading;
    hooks[KRXPostFXEffectKind_ColorGrading].bindMainResources = bindGradingLut;
    hooks[KRXPostFXEffectKind_ColorCorrection].applyConstants = applyColorCorrection;
    hooks[KRXPostFXEffectKind_ToneMapping].applyConstants = applyToneMapping;
    hooks[KRXPostFXEffectKind_ToneMapping].bindMainResources = bindToneMappingLut;
    hooks[KRXPostFXEffectKind_Dithering].applyConstants = applyDithering;
    hooks[KRXPostFXEffectKind_DepthOfField] = {onSetDepthOfField, nullptr, recordDepthOfField, nullptr, nullptr};
    hooks[KRXPostFXEffectKind_Bloom] = {onSetBloom, nullptr, recordBloom, nullptr, nullptr};
    hooks[KRXPostFXEffectKind_Glare] = {onSetGlare, onReleaseGlare, recordGlare, nullptr, nullptr};
    hooks[KRXPostFXEffectKind_LensFlare] = {onSetLensFlare, onReleaseLensFlare, recordLensFlare, nullptr, nullptr};
    const KRXAllocator* heap = services.memory->heap;
    auto* data = static_cast<KRXPostFXBackendData*>(heap->allocate(heap->userData, sizeof(KRXPostFXBackendData), 16));
    std::memset(data, 0, sizeof *data);
    context->backendData = data;
    data->dummyView3D = {{0, 2, 0, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF}}; // the 3D dummy as a 3D texture
    if (KRXResourceContext* resources = beginResources()) {
        data->dummyTexture3D = createDummyTexture(resources, 2);
        data->dummyTexture2D = createDummyTexture(resources, 1);
        const uint32_t samplerModes[5][2] = {{0, 2}, {1, 2}, {0, 3}, {1, 3}, {1, 0}};
        for (uint32_t i = 0; i < 5; ++i)
            data->samplers[i] = createSampler(resources, samplerModes[i][0], samplerModes[i][1]);
        const KRXBufferDesc buffer{4, 0, sizeof(KRXPostFXMainConstants), nullptr};
        resourceOp<KRXResourceContextOps::CreateBuffer>(resources, 5)(resourceStateOf(resources), &buffer,
                                                                     &data->mainConstantBuffer);
        finishResources(resources);
    }
    registerBuiltinEffect("QLMPostFX_MainEffect", fullScreenStates(), fullScreenStages("fullscreenFrag"));
}

void shutdown(KRXPostFXContext* context)
{
    KRXPostFXBackendData* data = dataOf(context);
    if (data->mainConstantBuffer) {
        KRXResourceContext* resources = beginResources();
        using KRXResourceContextOps::Destroy;
        resourceOp<Destroy>(resources, 10)(resourceStateOf(resources), data->dummyTexture2D);
        resourceOp<Destroy>(resources, 10)(resourceStateOf(resources), data->dummyTexture3D);
        resourceOp<Destroy>(resources, 7)(resourceStateOf(resources), data->mainConstantBuffer);
        for (uint32_t buffer : {data->bloomLevelBuffer, data->bloomIntensityBuffer, data->dofBlockBuffer,
                                data->dofMixBuffer, data->glareCompositeBuffer, data->flareCompositeBuffer})
            if (buffer)
                resourceOp<Destroy>(resources, 7)(resourceStateOf(resources), buffer);
        for (uint32_t texture : {data->glareFilterTexture, data->flareKernelTexture})
            if (texture)
                resourceOp<Destroy>(resources, 10)(resourceStateOf(resources), texture);
        for (FFTConvolution* fft : {&data->glareFilterFFT, &data->glareFFT, &data->flareFilterFFT, &data->flareFFT})
            releaseFFT(fft, resources);
        for (uint32_t sampler : data->samplers)
            resourceOp<Destroy>(resources, 12)(resourceStateOf(resources), sampler);
        finishResources(resources);
    }
    services.memory->heap->release(services.memory->heap->userData, data);
    context->backendData = nullptr;
}

void beginFrame(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame)
{
    KRXPostFXBackendData* data = dataOf(context);
    data->pingPongIndex = 0;
    if (!frame->graph)
        return;
    KRXGraphTextureDesc desc{};
    desc.sizeMode = 1;
    desc.width = frame->width;
    desc.height = frame->height;
    desc.scaleX = desc.scaleY = 1.0f;
    desc.arraySize = desc.mipCount = desc.sampleCount = 1;
    desc.format = KRX_FORMAT_R16G16B16A16_SFLOAT;
    desc.usage = kColorTargetUsage;
    for (uint32_t& texture : data->pingPong)
        texture = services.renderGraph->createSizedTexture(frame->graph, &desc);
}

void** getMainConstants(KRXPostFXContext* context)
{
    KRXPostFXBackendData* data = dataOf(context);
    data->staging = &data->constants;
    return reinterpret_cast<void**>(&data->staging);
}

constexpr IKRXPostFXBackend operations = {init, shutdown, beginFrame, getMainConstants, addMainPass};

} // namespace
} // namespace Zelk::KRX::PostFXBackend

const Zelk::KRX::PostFX::BackendServices& Zelk::KRX::PostFX::backendServices()
{
    return Zelk::KRX::PostFXBackend::services;
}

void krxPostFXBackendModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    using namespace Zelk::KRX::PostFXBackend;
    if (phase != 0) {
        manager->unregisterInterface("IKRXPostFXBackend", sizeof(IKRXPostFXBackend));
        manager->removeListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader), &loaderListener);
        return;
    }
    BuiltinEffectServices effects{};
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &effects.memory);
    krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &effects.hasher);
    krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &services.renderer);
    krxRequest(manager, "IKRXEffectDB", sizeof(IKRXEffectDB), &services.effectDB);
    krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &effects.compiler);
    krxRequest(manager, "IKRXRenderGraph", sizeof(IKRXRenderGraph), &services.renderGraph);
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &effects.logger);
    krxRequest(manager, "IKRXEffectPipelineDescHelper", sizeof(IKRXEffectPipelineDescHelper),
               &effects.pipelineDescHelper);
    krxRequest(manager, "IKRXShaderCache", sizeof(IKRXShaderCache), &effects.shaderCache);
    setBuiltinEffectServices(effects);
    services.memory = effects.memory;
    services.hasher = effects.hasher;
    services.logger = effects.logger;
    manager->registerInterface("IKRXPostFXBackend", sizeof(IKRXPostFXBackend), &operations);
    manager->addListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader), &loaderListener);
}
