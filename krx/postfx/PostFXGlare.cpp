/*
 * Adds glare to the chain's colour by convolving it with a filter made from an aperture image.
 * onSetGlare builds the FFT set-ups and buffers once and resizes them when the description
 * changes, and recordGlare declares the passes of each frame. When the filter key differs, the
 * aperture is transformed and normalised into a texture that outlives the frame, and only then
 * does the image convolution read it. A last draw combines colour and glare in the other ping-pong
 * target. The key kept in the backend data links these calls: setting it to 0 makes the next
 * recorded frame build the filter again.
 */
#include <cstring>

#include "krx/effects/EffectDatabase.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/formats/PixelFormat.h"
#include "krx/frames/PushContext.h"
#include "krx/frames/RenderGraph.h"
#include "krx/renderer/Renderer.h"
#include "krx/postfx/PostFXBackend.h"
#include "krx/postfx/PostFXBuiltinEffects.h"
#include "krx/postfx/PostFXFFTConvolution.h"
#include "krx/postfx/PostFXPassCommands.h"

namespace Zelk::KRX::PostFX {
namespace {

constexpr uint32_t kFFTDataFormat = KRX_FORMAT_R16G16_SFLOAT;
constexpr uint32_t kGlareFilterFormat = KRX_FORMAT_R16G16B16A16_SFLOAT;
constexpr uint32_t kStorageUsage = 3; // sampled and written as a storage image

// The passes hold a row of N complex values in one work group of N/2 invocations.
bool validFFTSize(uint32_t size)
{
    // A power of two shares no bit with the number below it: 512 & 511 is 0 and passes, while 768
    // & 767 is 512 and fails. The lower bound comes first, so 0 is refused although 0 has no bits
    // either.
    return size >= 2 && size <= 2048 && (size & (size - 1)) == 0;
}

// Both callers pass one layer per wavelength. The two float channels of the format hold one
// complex value per texel.
uint32_t declareArray(KRXRenderGraph* graph, uint32_t size, uint32_t layers)
{
    KRXGraphTextureDesc desc{};
    desc.width = desc.height = size;
    desc.arraySize = layers;
    desc.mipCount = desc.sampleCount = 1;
    desc.format = kFFTDataFormat;
    desc.usage = kStorageUsage;
    return backendServices().renderGraph->createSizedTexture(graph, &desc);
}

enum class GlareStep : uint32_t { Normalize, Composite };

// Argument shared by both glare passes. The step decides which fields are read, and the others are
// left 0. Textures are stored as graph handles, which passTexture resolves when the pass runs.
struct GlarePassData {
    GlareStep step;
    uint32_t source;  // the filter data (normalise) or the chain's colour (composite)
    uint32_t target;  // the filter texture (normalise)
    uint32_t glare;   // the glare data (composite)
    uint32_t groups;  // the normalise pass's work groups per axis
    const KRXPostFXBackendData* data;
};

void executeGlarePass(void* argument, KRXPassContext* pass)
{
    const auto* glare = static_cast<const GlarePassData*>(argument);
    const bool normalize = glare->step == GlareStep::Normalize;
    const PassCommands commands =
        beginPassCommands(pass, normalize ? "QLMPostFX_Glare_Normalize" : "QLMPostFX_Glare_Composite");
    // The normalise step is a compute dispatch and has to leave here, because dispatchAndEnd
    // closes the commands. What follows is the composite's full-screen draw.
    if (normalize) {
        commands.bindTextureView(0, 0, passTexture(pass, glare->source), kArrayView);
        commands.bindTexture(0, 1, passTexture(pass, glare->target));
        commands.dispatchAndEnd(pass->sortKey, glare->groups, glare->groups, 1);
        return;
    }
    commands.bindBuffer(0, 0, glare->data->glareCompositeBuffer, 0, sizeof(GlareCompositeBlock));
    commands.bindTexture(1, 0, passTexture(pass, glare->source));
    commands.bindSampler(1, 1, glare->data->samplers[1]);
    commands.bindTextureView(1, 2, passTexture(pass, glare->glare), kArrayView);
    commands.bindSampler(1, 3, glare->data->samplers[1]);
    commands.drawTriangleAndEnd(pass->sortKey);
}

} // namespace

// Size 0 means "same as the image FFT". Setting and recording both ask this function, so the
// buffers, the filter texture and its key agree on one size.
uint32_t glareFilterSize(const KRXPostFX_GlareDesc& glare)
{
    return glare.filterSize ? glare.filterSize : fftSizeOf(glare.resolution);
}

// Works in a fixed order: one-time creation, effect registration, then resizing against the
// previous record. The previous record may be null, and then there is no earlier size to compare
// with.
void onSetGlare(KRXPostFXContext* context, const void* record, void* previous)
{
    auto* data = static_cast<KRXPostFXBackendData*>(context->backendData);
    const auto* glare = static_cast<const KRXPostFX_GlareDesc*>(record);
    const auto* old = static_cast<const KRXPostFX_GlareDesc*>(previous);
    const uint32_t size = fftSizeOf(glare->resolution);
    IKRXRenderer* renderer = backendServices().renderer;
    // Runs once per backend data. Later calls find the flag set and can only resize what was made
    // here.
    if (!data->glareReady) {
        setUpFFT(&data->glareFilterFFT, "GlareFilter", glareFilterSize(*glare));
        setUpFFT(&data->glareFFT, "Glare", size);
        if (renderer->acquireResourceContexts) {
            KRXResourceContext* resources = nullptr;
            renderer->acquireResourceContexts(1, &resources);
            createFFTBuffers(&data->glareFilterFFT, resources);
            createFFTBuffers(&data->glareFFT, resources);
            const KRXBufferDesc composite{4, 0, 256, nullptr};
            resourceOp<KRXResourceContextOps::CreateBuffer>(resources, 5)(resourceStateOf(resources), &composite,
                                                                          &data->glareCompositeBuffer);
            // Blocks until the creation commands have completed, so a frame recorded afterwards
            // does not race with them.
            renderer->waitSubmission(renderer->submit(1, &resources, 0, nullptr), KRX_SUBMISSION_COMPLETE);
        }
        data->glareReady = true;
    }
    registerBuiltinEffect("QLMPostFX_Glare_Normalize", {}, {{32, "glareNormalizeCompute", "glareNormalizeCompute", {}}});
    // When this registration reports true, the key is cleared too, so the filter is made again by
    // the next recorded frame.
    if (registerBuiltinEffect("QLMPostFX_Glare_Composite", fullScreenStates(), fullScreenStages("glareCompositeFrag")))
        data->glareFilterKey = 0;
    // Collects both resize results, so that one effect reload serves the filter FFT and the image
    // FFT together.
    bool resized = false;
    if (old && glareFilterSize(*old) != glareFilterSize(*glare))
        resized |= resizeFFT(data->glareFilterFFT, glareFilterSize(*glare));
    if (old && fftSizeOf(old->resolution) != size)
        resized |= resizeFFT(data->glareFFT, size);
    if (resized && backendServices().effectDB->reloadChangedEffects)
        backendServices().effectDB->reloadChangedEffects();
}

// The filter is made again the next time glare is used.
void onReleaseGlare(KRXPostFXContext* context, void*)
{
    // Only the key is dropped. The texture stays allocated until recordGlare meets the mismatch
    // and destroys it just before creating its successor.
    static_cast<KRXPostFXBackendData*>(context->backendData)->glareFilterKey = 0;
}

// Returns the chain unchanged when glare can't be recorded. Those exits come before the ping-pong
// index is flipped, so the next effect still finds index and chain in step.
uint64_t recordGlare(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, void* record, uint64_t chain)
{
    const BackendServices& services = backendServices();
    auto* data = static_cast<KRXPostFXBackendData*>(context->backendData);
    const auto& glare = *static_cast<const KRXPostFX_GlareDesc*>(record);
    const uint32_t size = fftSizeOf(glare.resolution), filterSize = glareFilterSize(glare);
    if (!frame->graph)
        return chain;
    if (!validFFTSize(size) || !validFFTSize(filterSize)) {
        services.logger->log(KRX_LOG_ERROR, "KRXPostFX",
                             "Glare: the filter size %u is not a power of two from 2 to 2048", filterSize);
        return chain;
    }
    const IKRXRenderGraph* rg = services.renderGraph;
    KRXResourceContext* device = rg->getResourceContext(frame->graph);
    const int32_t wavelengths = static_cast<int32_t>(glare.wavelengths);
    // The level is scaled down by ten, so a level of 1 reaches the shader as 0.1.
    const GlareCompositeBlock composite{0.1f * glare.level, 0.5f, wavelengths};
    if (void* target = updateBuffer(device, data->glareCompositeBuffer, sizeof composite))
        std::memcpy(target, &composite, sizeof composite);

    // Both parameter sets are filled in every frame, since they carry settings that can change
    // without the filter key changing, such as threshold and aberration.
    FFTConvolution& filterFFT = data->glareFilterFFT;
    filterFFT.row = {FFTOperation_GlareFilterGeneration, wavelengths, 0, 0, {{1, 1}}};
    filterFFT.column = {FFTOperation_GlareFilterGeneration, 1, {1, 1}, wavelengths, 0};
    FFTConvolution& imageFFT = data->glareFFT;
    imageFFT.row = {FFTOperation_GlareApplyFilter, wavelengths, glare.threshold, 0, {{2, 2}}};
    // Half the ratio of image size to filter size: 512 over 512 gives 0.5, and 512 over 256 gives
    // 1. The second component is multiplied by the aspect ratio, so at 1920 by 1080 a value of 0.5
    // becomes about 0.89.
    const float l = static_cast<float>(size) * 0.5f / static_cast<float>(filterSize);
    const float aspect = static_cast<float>(frame->width) / static_cast<float>(frame->height);
    imageFFT.column = {FFTOperation_GlareApplyFilter, glare.aberration, {l, aspect * l}, wavelengths, 0};
    uploadFFT(filterFFT, device);
    uploadFFT(imageFFT, device);
    const uint32_t glareData = declareArray(frame->graph, size, static_cast<uint32_t>(wavelengths));

    // The filter follows the aperture image and its size; it is made again when either changes.
    const uint32_t keyWords[2] = {glare.apertureTexture, filterSize};
    // Hashes the aperture handle and the filter size as eight contiguous bytes. A change of the
    // image's contents behind the same handle is not seen by this key.
    const uint64_t key = services.hasher->hash64(keyWords, sizeof keyWords);
    const bool rebuild = key != data->glareFilterKey;
    if (rebuild) {
        data->glareFilterKey = key;
        // The old texture has to go before CreateTexture overwrites the handle, or nothing would
        // refer to it any more.
        if (data->glareFilterTexture)
            resourceOp<KRXResourceContextOps::Destroy>(device, 10)(resourceStateOf(device), data->glareFilterTexture);
        const KRXTextureDesc desc{1, filterSize, filterSize, 1, 1, 1, 0, 1, kGlareFilterFormat, kStorageUsage, nullptr};
        resourceOp<KRXResourceContextOps::CreateTexture>(device, 8)(resourceStateOf(device), &desc,
                                                                    &data->glareFilterTexture);
    }
    // A reused filter was left ready for compute reads by the frame before, while a texture
    // created just now has no such state and is imported with a different one.
    const KRXImportedTexture filterImport{data->glareFilterTexture, rebuild ? 0x1 : kComputeRead, kComputeRead};
    const uint32_t filter = rg->importTexture(frame->graph, &filterImport);
    if (rebuild) {
        // The raw filter data is needed only in a rebuild frame, so it is a graph texture, unlike
        // the normalised result. The FFT passes write it and the normalise pass then reads it.
        const uint32_t filterData = declareArray(frame->graph, filterSize, static_cast<uint32_t>(wavelengths));
        const KRXImportedTexture apertureImport{glare.apertureTexture ? glare.apertureTexture : data->dummyTexture2D,
                                                kFragmentShaderRead, kFragmentShaderRead};
        const uint32_t aperture = rg->importTexture(frame->graph, &apertureImport);
        addFFTPasses(filterFFT, frame->graph, {aperture, filterData, filterSize, filterSize, 3, 4, 0}, data);
        KRXPassHandle* normalize = rg->addPass(frame->graph);
        rg->useTexture(normalize, filterData, kComputeRead);
        rg->useTexture(normalize, filter, kComputeWrite);
        // Groups are rounded up in steps of 8 texels: a 256 filter needs 32 per axis, and a size
        // of 2 still gets 1.
        GlarePassData execute{GlareStep::Normalize, filterData, filter, 0, (filterSize + 7) / 8, data};
        rg->setPassExecute(normalize, executeGlarePass, sizeof execute, &execute, 1);
    }

    // Switches to the target that the last effect did not write, because the chain's colour is
    // still read while the result is being drawn.
    data->pingPongIndex ^= 1;
    const uint32_t result = data->pingPong[data->pingPongIndex];
    const uint32_t color = KRXPostFX_ChainColor(chain);
    // Added after the rebuild passes, since this convolution reads the filter they write.
    addFFTPasses(imageFFT, frame->graph, {color, glareData, size, size, static_cast<uint32_t>(wavelengths), 3, filter},
                 data);
    KRXPassHandle* pass = rg->addPass(frame->graph);
    rg->setColorAttachment(pass, result, 0, kClearOverwrite);
    rg->useTexture(pass, color, kFragmentShaderRead);
    rg->useTexture(pass, glareData, kFragmentShaderRead);
    GlarePassData execute{GlareStep::Composite, color, 0, glareData, 0, data};
    rg->setPassExecute(pass, executeGlarePass, sizeof execute, &execute, 1);
    // Only the colour is replaced; the chain's depth is handed on as it came.
    return KRXPostFX_MakeChain(result, KRXPostFX_ChainDepth(chain));
}

} // namespace Zelk::KRX::PostFX
