/*
 * Adds lens flare by tracing the ghosts of a lens, grouping similar ones and convolving the
 * frame's colour with one aperture kernel per group. onSetLensFlare prepares the FFTs, buffers and
 * composite effect, and recordLensFlare declares the passes. Clusters and kernels are cached in
 * the backend data under a hash of their inputs and made again only when it changes. Ghost
 * colours, image scales and the composite block are worked out every frame. The passes run as
 * kernel FFT if needed, image FFT, then a compute composite that writes the other ping-pong
 * target.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "krx/effects/EffectDatabase.h"
#include "krx/services/Hasher.h"
#include "krx/services/Memory.h"
#include "krx/formats/PixelFormat.h"
#include "krx/frames/PushContext.h"
#include "krx/frames/RenderGraph.h"
#include "krx/renderer/Renderer.h"
#include "krx/postfx/PostFXBackend.h"
#include "krx/postfx/PostFXBuiltinEffects.h"
#include "krx/postfx/PostFXFFTConvolution.h"
#include "krx/postfx/PostFXLensGhosts.h"
#include "krx/postfx/PostFXPassCommands.h"

namespace Zelk::KRX::PostFX {
namespace {

constexpr uint32_t kFlareDataFormat = KRX_FORMAT_R16G16_SFLOAT;
constexpr uint32_t kFlareStorageUsage = 3;
constexpr uint32_t kFlareCompositeBufferBytes = 262144;

// Argument of the composite pass. Textures are graph handles, and the data pointer is borrowed, so
// the backend data has to be alive when the pass runs.
struct FlarePassData {
    uint32_t color;
    uint32_t ghosts;
    uint32_t target;
    uint32_t groups[2];
    const KRXPostFXBackendData* data;
};

// Resolves the handles at execution time and binds the colour, the layered ghost data and the
// output in set 0, with the composite block in set 1. The slot numbers have to match those in the
// flareComposite shader.
void executeFlareComposite(void* argument, KRXPassContext* pass)
{
    const auto* flare = static_cast<const FlarePassData*>(argument);
    const PassCommands commands = beginPassCommands(pass, "QLMPostFX_Flare_Composite");
    commands.bindTexture(0, 0, passTexture(pass, flare->color));
    commands.bindSampler(0, 1, flare->data->samplers[0]);
    commands.bindTextureView(0, 2, passTexture(pass, flare->ghosts), kArrayView);
    commands.bindSampler(0, 3, flare->data->samplers[3]);
    commands.bindTexture(0, 4, passTexture(pass, flare->target));
    commands.bindBuffer(1, 0, flare->data->flareCompositeBuffer, 0, sizeof(FlareCompositeBlock));
    commands.dispatchAndEnd(pass->sortKey, flare->groups[0], flare->groups[1], 1);
}

} // namespace

// Creates everything on the first call only. Later calls register the effect again and resize the
// FFTs if the resolution in the previous record led to another size.
void onSetLensFlare(KRXPostFXContext* context, const void* record, void* previous)
{
    auto* data = static_cast<KRXPostFXBackendData*>(context->backendData);
    const auto* flare = static_cast<const KRXPostFX_LensFlareDesc*>(record);
    const auto* old = static_cast<const KRXPostFX_LensFlareDesc*>(previous);
    const uint32_t size = fftSizeOf(flare->resolution);
    IKRXRenderer* renderer = backendServices().renderer;
    if (!data->flareReady) {
        setUpFFT(&data->flareFilterFFT, "FlareFilter", size);
        setUpFFT(&data->flareFFT, "Flare", size);
        if (renderer->acquireResourceContexts) {
            KRXResourceContext* resources = nullptr;
            renderer->acquireResourceContexts(1, &resources);
            createFFTBuffers(&data->flareFilterFFT, resources);
            createFFTBuffers(&data->flareFFT, resources);
            const KRXBufferDesc composite{4, 0, kFlareCompositeBufferBytes, nullptr};
            resourceOp<KRXResourceContextOps::CreateBuffer>(resources, 5)(resourceStateOf(resources), &composite,
                                                                          &data->flareCompositeBuffer);
            // Waits for the creation commands to finish, so the buffers exist before a frame uses
            // them.
            renderer->waitSubmission(renderer->submit(1, &resources, 0, nullptr), KRX_SUBMISSION_COMPLETE);
        }
        data->flareReady = true;
    }
    registerBuiltinEffect("QLMPostFX_Flare_Composite", {}, {{32, "flareComposite", "flareComposite", {}}});
    if (old && fftSizeOf(old->resolution) != size) {
        // The filter's result is stored first and the image resize stands on the left of the ||,
        // so both resizes run. Written as a plain chain of conditions, a resized filter would skip
        // the image FFT.
        const bool filterResized = resizeFFT(data->flareFilterFFT, size);
        if ((resizeFFT(data->flareFFT, size) || filterResized) && backendServices().effectDB->reloadChangedEffects)
            backendServices().effectDB->reloadChangedEffects();
    }
}

// What lens flare made stays until shutdown.
void onReleaseLensFlare(KRXPostFXContext*, void*) {}

// Returns the chain as it came when there is no graph or no ghost. Both exits precede every change
// to the cached data and the ping-pong index.
uint64_t recordLensFlare(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, void* record, uint64_t chain)
{
    if (!frame->graph)
        return chain;
    const BackendServices& services = backendServices();
    const IKRXRenderGraph* rg = services.renderGraph;
    auto* data = static_cast<KRXPostFXBackendData*>(context->backendData);
    const auto& flare = *static_cast<const KRXPostFX_LensFlareDesc*>(record);
    const uint32_t size = fftSizeOf(flare.resolution);
    // Traced anew each frame because coating and alpha influence the ghost colours but are not in
    // the key. They leave the positions and sizes used for clustering alone, so the cached
    // clusters still fit.
    const std::vector<LensGhost> ghosts = computeLensGhosts(flare);
    // Rounds down and limits to the ghosts available: 8.7 asks for 8 clusters, 200 with 94 ghosts
    // gives 94, and a negative value gives 0.
    const uint32_t clusterCount = static_cast<uint32_t>(
        std::min<float>(static_cast<float>(ghosts.size()), std::max(0.0f, std::floor(flare.uniqueGhosts))));
    if (clusterCount == 0 || size < 2)
        return chain; // no ghost to add

    // The clusters and their kernels follow the camera, the lens, the sizes and the aperture.
    const struct {
        float focalLength, sensorWidth, focusDistance, aperture, exposure;
        uint32_t lens, size;
        float uniqueGhosts, apertureScale;
        uint32_t apertureTexture, width, height;
    } keyed{flare.camera.focalLength, flare.camera.sensorWidth, flare.camera.focusDistance, flare.camera.aperture,
            flare.camera.exposure,    flare.lensIndex,          size,          flare.uniqueGhosts,
            flare.apertureScale,      flare.apertureTexture,    frame->width,  frame->height};
    // Twelve fields of four bytes make 48, which proves there is no padding. Stray padding bytes
    // would enter the hash and could change the key at random.
    static_assert(sizeof keyed == 48);
    const uint64_t key = services.hasher->hash64(&keyed, sizeof keyed);
    const bool rebuild = key != data->flareGhostKey;
    KRXResourceContext* device = rg->getResourceContext(frame->graph);
    // Replaces the clusters and the kernel texture together, so a cluster's index remains the
    // index of its kernel layer.
    if (rebuild) {
        data->flareGhostKey = key;
        const GhostClusters clusters = clusterGhosts(ghosts, clusterCount);
        data->flareClusterCount = static_cast<uint32_t>(clusters.representatives.size());
        // The cached arrays are filled up to 256 entries, so both copies are cut there.
        std::copy_n(clusters.representatives.begin(), std::min<size_t>(256, clusters.representatives.size()),
                    data->flareRepresentatives);
        std::copy_n(clusters.clusterOf.begin(), std::min<size_t>(256, clusters.clusterOf.size()), data->flareClusterOf);
        if (data->flareKernelTexture)
            resourceOp<KRXResourceContextOps::Destroy>(device, 10)(resourceStateOf(device), data->flareKernelTexture);
        const KRXTextureDesc desc{1, size, size, 1, clusterCount, 1, 0, 1, kFlareDataFormat, kFlareStorageUsage,
                                  nullptr};
        resourceOp<KRXResourceContextOps::CreateTexture>(device, 8)(resourceStateOf(device), &desc,
                                                                    &data->flareKernelTexture);
    }
    // Read from the cache, so a reused frame gets the count its kernels were made with, held
    // within the 256 representatives stored.
    const uint32_t k = std::min(data->flareClusterCount, 256u);
    const KRXImportedTexture apertureImport{flare.apertureTexture ? flare.apertureTexture : data->dummyTexture2D,
                                            kFragmentShaderRead, kFragmentShaderRead};
    const uint32_t aperture = rg->importTexture(frame->graph, &apertureImport);
    // A kernel texture from an earlier frame is already in the compute-read state; one created
    // above is not, and enters the graph with a different state.
    const KRXImportedTexture kernelImport{data->flareKernelTexture, rebuild ? 0x1 : kComputeRead, kComputeRead};
    const uint32_t kernel = rg->importTexture(frame->graph, &kernelImport);
    KRXGraphTextureDesc ghostDesc{};
    ghostDesc.width = ghostDesc.height = size;
    // Three layers per cluster, one for each colour channel, so 8 clusters take 24 layers.
    ghostDesc.arraySize = 3 * k;
    ghostDesc.mipCount = ghostDesc.sampleCount = 1;
    ghostDesc.format = kFlareDataFormat;
    ghostDesc.usage = kFlareStorageUsage;
    const uint32_t ghostData = rg->createSizedTexture(frame->graph, &ghostDesc);

    FFTConvolution& kernelFFT = data->flareFilterFFT;
    FFTConvolution& imageFFT = data->flareFFT;
    kernelFFT.row = {FFTOperation_FlareFilterGeneration, 1, 0, 0, {}};
    kernelFFT.column = {FFTOperation_FlareFilterGeneration, 1, {1, 1}, 1, 0};
    imageFFT.row = {FFTOperation_FlareApplyFilter, 3, 0, 0, {}};
    imageFFT.column = {FFTOperation_FlareApplyFilter, 1, {1, 1}, 1, 0};
    const float aspect = static_cast<float>(frame->width) / static_cast<float>(frame->height);
    for (uint32_t c = 0; c < k; ++c) {
        // The cached index is looked up in this frame's ghosts. That works because the lens index
        // is in the key, and it alone decides the number and order of ghosts.
        const LensGhost& r = ghosts[data->flareRepresentatives[c]];
        const float p = std::abs(nonZeroPositionFactor(r.p)), kernelScale = std::max(r.k, 1e-6f);
        // With p = 0.5 and a kernel scale of 0.25, a is 3 and cScale is 1.5. Their reciprocals,
        // 1/3 and 2/3, add up to 1, so kernel and image divide the grid between them. The floor of
        // 1e-6 on the kernel scale keeps the first division finite.
        const float a = p / kernelScale + 1, cScale = kernelScale / p + 1;
        // Only the kernel's horizontal scale takes the aspect ratio; the image uses the same
        // factor on both axes.
        kernelFFT.row.scale[c][0] = aspect * a;
        kernelFFT.row.scale[c][1] = a;
        imageFFT.row.scale[c][0] = imageFFT.row.scale[c][1] = cScale;
    }
    // Rebuilt from the cached arrays, so filling the block works the same way in rebuild frames
    // and reuse frames.
    const GhostClusters clusters{{data->flareRepresentatives, data->flareRepresentatives + k},
                                 {data->flareClusterOf, data->flareClusterOf + std::min<size_t>(256, ghosts.size())}};
    const KRXAllocator* heap = services.memory->heap;
    // A temporary copy: it is filled here, copied into the buffer if updateBuffer returns memory,
    // and released in either case.
    auto* block = static_cast<FlareCompositeBlock*>(heap->allocate(heap->userData, sizeof(FlareCompositeBlock), 16));
    fillFlareCompositeBlock(flare, ghosts, clusters, block);
    // The kernel parameters matter only to the passes added in a rebuild frame, so other frames
    // skip the upload.
    if (rebuild)
        uploadFFT(kernelFFT, device);
    uploadFFT(imageFFT, device);
    if (void* target = updateBuffer(device, data->flareCompositeBuffer, sizeof *block, 0x2200))
        std::memcpy(target, block, sizeof *block);
    heap->release(heap->userData, block);

    // The kernel passes have to come first, because the image convolution below reads the kernel
    // as its filter.
    if (rebuild)
        addFFTPasses(kernelFFT, frame->graph, {aperture, kernel, size, size, k, 3, 0}, data);
    const uint32_t color = KRXPostFX_ChainColor(chain);
    addFFTPasses(imageFFT, frame->graph, {color, ghostData, size, size, 3 * k, 3, kernel}, data);
    // Picks the target not holding the last result, as the composite reads the chain's colour
    // while writing this one.
    data->pingPongIndex ^= 1;
    const uint32_t result = data->pingPong[data->pingPongIndex];
    KRXPassHandle* pass = rg->addPass(frame->graph);
    rg->useTexture(pass, color, kComputeRead);
    rg->useTexture(pass, ghostData, kComputeRead);
    rg->useTexture(pass, result, kComputeWrite);
    // One group per 8 pixels, rounded up: 1920 by 1080 gives 240 by 135. The minimum of 1 keeps a
    // zero-sized frame from producing an empty dispatch.
    FlarePassData execute{color, ghostData, result,
                          {std::max(1u, (frame->width + 7) / 8), std::max(1u, (frame->height + 7) / 8)}, data};
    rg->setPassExecute(pass, executeFlareComposite, sizeof execute, &execute, 1);
    return KRXPostFX_MakeChain(result, KRXPostFX_ChainDepth(chain));
}

} // namespace Zelk::KRX::PostFX
