/*
 * Builds bloom as a run of full-screen passes over one half-size floating-point texture: the
 * chain's colour is filtered into mip 0, each mip into the next smaller one, then the mips are
 * added back up to mip 0, which the last pass combines with the chain's colour. onSetBloom has to
 * run first, since it registers the three effects the passes name and creates the intensity
 * buffer. recordBloom writes the constants and declares the passes; executeBloomPass binds them
 * from its BloomPassData when a pass runs. The level buffer, its level count and the ping-pong
 * index stay in the context's backend data between frames.
 */
#include <cstring>

#include "krx/effects/EffectDatabase.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/formats/PixelFormat.h"
#include "krx/frames/PushContext.h"
#include "krx/frames/RenderGraph.h"
#include "krx/renderer/Renderer.h"
#include "krx/postfx/PostFXBackend.h"
#include "krx/postfx/PostFXBloomLevels.h"
#include "krx/postfx/PostFXBuiltinEffects.h"
#include "krx/postfx/PostFXPassCommands.h"

namespace Zelk::KRX::PostFX {
namespace {

// One mip of the bloom texture as a 2D view.
KRXTextureView mipView(uint32_t mip)
{
    return {{KRX_FORMAT_R16G16B16A16_SFLOAT, 1, 0, mip, 1, 0, 1}};
}

// The values index the effect name table in executeBloomPass, so both have to keep the same order.
enum class BloomStep : uint32_t { Downsample, Upsample, Composite };

// What one bloom pass binds: its source (the chain's colour, or a mip of the bloom texture), the
// level whose constants it reads, and for the composite the chain's colour beside the bloom.
struct BloomPassData {
    BloomStep step;
    uint32_t source;
    int32_t sourceMip; // -1: the whole texture
    uint32_t level;
    uint32_t chainColor;
    // Dereferenced when the pass executes, so the backend data and the buffers it names must still
    // exist then.
    const KRXPostFXBackendData* data;
};

void executeBloomPass(void* argument, KRXPassContext* pass)
{
    const auto* bloom = static_cast<const BloomPassData*>(argument);
    const KRXPostFXBackendData* data = bloom->data;
    const char* const effects[3] = {"QLMPostFX_Bloom_Downsample", "QLMPostFX_Bloom_Upsample",
                                    "QLMPostFX_Bloom_Composite"};
    const PassCommands commands = beginPassCommands(pass, effects[static_cast<uint32_t>(bloom->step)]);
    const uint32_t source = passTexture(pass, bloom->source);
    // Downsampling and upsampling within the bloom texture write one mip while they read another,
    // so the binding is limited to the mip being read. The composite writes to a different texture
    // and can bind the whole of it.
    if (bloom->sourceMip >= 0)
        commands.bindTextureView(0, 0, source, mipView(static_cast<uint32_t>(bloom->sourceMip)));
    else
        commands.bindTexture(0, 0, source);
    // Linear taps in the chain, nearest for the bloom in the composite.
    commands.bindSampler(0, 1, data->samplers[bloom->step == BloomStep::Composite ? 0 : 1]);
    // The offset selects the level's own block, so level 3 starts at byte 768. Only 16 bytes are
    // bound, the four floats ahead of the padding. Upsample passes bind no constants at all.
    if (bloom->step == BloomStep::Downsample)
        commands.bindBuffer(1, 0, data->bloomLevelBuffer, uint64_t{bloom->level} * sizeof(BloomLevelBlock), 16);
    if (bloom->step == BloomStep::Composite) {
        commands.bindTexture(0, 2, passTexture(pass, bloom->chainColor));
        commands.bindSampler(0, 3, data->samplers[1]);
        commands.bindBuffer(1, 0, data->bloomIntensityBuffer, 0, 4);
    }
    commands.drawTriangleAndEnd(pass->sortKey);
}

} // namespace

// May run again for the same context: registration leaves names it already holds alone, and a
// nonzero bloomIntensityBuffer marks the buffer as made.
void onSetBloom(KRXPostFXContext* context, const void*, void*)
{
    registerBuiltinEffect("QLMPostFX_Bloom_Downsample", fullScreenStates(), fullScreenStages("bloomDownsampleFrag"));
    // The blend states go in ahead of the last pair, so {103, 0} still closes the list.
    std::vector<KRXRenderState> additive = fullScreenStates();
    // RT0_BlendEnable, then One + One with Add for colour and alpha: the level adds onto the target.
    additive.insert(additive.end() - 1, {{38, 1}, {39, 1}, {40, 1}, {41, 0}, {42, 1}, {43, 1}, {44, 0}});
    registerBuiltinEffect("QLMPostFX_Bloom_Upsample", additive, fullScreenStages("bloomUpsampleFrag"));
    registerBuiltinEffect("QLMPostFX_Bloom_Composite", fullScreenStates(), fullScreenStages("bloomCompositeFrag"));

    auto* data = static_cast<KRXPostFXBackendData*>(context->backendData);
    if (data->bloomIntensityBuffer || !backendServices().renderer->acquireResourceContexts)
        return;
    KRXResourceContext* resources = nullptr;
    backendServices().renderer->acquireResourceContexts(1, &resources);
    const KRXBufferDesc desc{4, 0, 4, nullptr};
    resourceOp<KRXResourceContextOps::CreateBuffer>(resources, 5)(resourceStateOf(resources), &desc,
                                                                  &data->bloomIntensityBuffer);
    IKRXRenderer* renderer = backendServices().renderer;
    // Blocks until the submission carrying the creation is complete, so recordBloom can update the
    // buffer straight away.
    renderer->waitSubmission(renderer->submit(1, &resources, 0, nullptr), KRX_SUBMISSION_COMPLETE);
}

// Returns a chain with the composite's target as colour and the incoming depth. Without a graph
// the chain comes back unchanged and the ping-pong index stays put. L levels take 2L passes: L
// down, L − 1 up and one composite, so 1920 × 1080 with its 10 levels adds 20.
uint64_t recordBloom(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, void* record, uint64_t chain)
{
    const BackendServices& services = backendServices();
    const IKRXRenderGraph* rg = services.renderGraph;
    auto* data = static_cast<KRXPostFXBackendData*>(context->backendData);
    const auto& bloom = *static_cast<const KRXPostFX_BloomDesc*>(record);
    if (!frame->graph)
        return chain;
    const uint32_t levels = halfResolutionMipCount(frame->width, frame->height);
    KRXGraphTextureDesc textureDesc{};
    // Integer halving turns a side of 1 into 0, so each side is raised to at least 1.
    textureDesc.width = frame->width / 2 ? frame->width / 2 : 1;
    textureDesc.height = frame->height / 2 ? frame->height / 2 : 1;
    textureDesc.arraySize = textureDesc.sampleCount = 1;
    textureDesc.mipCount = levels;
    textureDesc.format = KRX_FORMAT_R16G16B16A16_SFLOAT;
    textureDesc.usage = 5;
    const uint32_t bloomTexture = rg->createSizedTexture(frame->graph, &textureDesc);

    // The level constants: updated in place while the level count stays, else made again.
    KRXResourceContext* device = rg->getResourceContext(frame->graph);
    const uint64_t bytes = uint64_t{levels} * sizeof(BloomLevelBlock);
    const KRXAllocator* heap = services.memory->heap;
    auto* blocks = static_cast<BloomLevelBlock*>(heap->allocate(heap->userData, bytes, 256));
    fillBloomLevels(bloom, levels, blocks);
    void* target = nullptr;
    // The level count alone decides, because the buffer's size is 256 bytes times that count:
    // going from 1920 × 1080 to 1280 × 720 keeps 10 levels and so the same buffer.
    if (data->bloomLevelBuffer && data->bloomLevelCount == levels) {
        target = updateBuffer(device, data->bloomLevelBuffer, bytes);
    } else {
        // The old buffer has to be given up before the creation below overwrites its handle.
        if (data->bloomLevelBuffer)
            resourceOp<KRXResourceContextOps::Destroy>(device, 7)(resourceStateOf(device), data->bloomLevelBuffer);
        const KRXBufferDesc desc{4, 0, bytes, nullptr};
        target = resourceOp<KRXResourceContextOps::CreateUploadBuffer>(device, 6)(
            resourceStateOf(device), &desc, reinterpret_cast<void*>(uintptr_t{kBufferUpdate}), &data->bloomLevelBuffer);
        data->bloomLevelCount = levels;
    }
    // A null target skips the copy; the scratch blocks are released either way.
    if (target)
        std::memcpy(target, blocks, bytes);
    heap->release(heap->userData, blocks);
    const float intensity = bloomCompositeIntensity(bloom, levels);
    if (void* value = updateBuffer(device, data->bloomIntensityBuffer, sizeof intensity))
        std::memcpy(value, &intensity, sizeof intensity);

    const uint32_t color = KRXPostFX_ChainColor(chain);
    // Declares one pass: its colour attachment, then the textures it reads. These uses have to
    // match what executeBloomPass binds for the same step, so a texture bound there also needs a
    // use declared here.
    auto addPass = [&](const BloomPassData& execute, uint32_t targetTexture, const KRXTextureView& targetView,
                       uint32_t flags) {
        KRXPassHandle* pass = rg->addPass(frame->graph);
        rg->setColorAttachmentView(pass, targetTexture, 0, flags, &targetView);
        // The use covers just the mip being read, since another mip of the same texture is this
        // pass's attachment.
        if (execute.sourceMip >= 0) {
            const KRXTextureView view = mipView(static_cast<uint32_t>(execute.sourceMip));
            rg->useTextureView(pass, execute.source, &view, kFragmentShaderRead);
        } else {
            rg->useTexture(pass, execute.source, kFragmentShaderRead);
        }
        if (execute.step == BloomStep::Composite)
            rg->useTexture(pass, execute.chainColor, kFragmentShaderRead);
        rg->setPassExecute(pass, executeBloomPass, sizeof execute, const_cast<BloomPassData*>(&execute), 1);
    };
    addPass({BloomStep::Downsample, color, -1, 0, 0, data}, bloomTexture, mipView(0), kOverwrite);
    for (uint32_t k = 1; k < levels; ++k)
        addPass({BloomStep::Downsample, bloomTexture, static_cast<int32_t>(k - 1), k, 0, data}, bloomTexture,
                mipView(k), kOverwrite);
    // The decrement sits in the test, so the body runs from levels − 2 down to 0: with 4 levels,
    // mip 3 goes into 2, 2 into 1 and 1 into 0. A single level gives no upsample pass. kKeep is
    // needed because the additive blend builds on what the downsample left in the target mip.
    for (uint32_t j = levels - 1; j-- > 0;)
        addPass({BloomStep::Upsample, bloomTexture, static_cast<int32_t>(j + 1), j, 0, data}, bloomTexture, mipView(j),
                kKeep);
    // The flip comes before the pick, so the composite writes the other texture of the pair and
    // the index is left naming the new result.
    data->pingPongIndex ^= 1;
    const uint32_t result = data->pingPong[data->pingPongIndex];
    addPass({BloomStep::Composite, bloomTexture, -1, 0, color, data}, result, {{0, 1, 0, 0, 1, 0, 1}},
            kClearOverwrite);
    return KRXPostFX_MakeChain(result, KRXPostFX_ChainDepth(chain));
}

} // namespace Zelk::KRX::PostFX
