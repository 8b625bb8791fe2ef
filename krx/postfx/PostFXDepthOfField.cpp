/*
 * Adds the depth-of-field passes to a frame's render graph and draws them when the graph runs.
 * onSetDepthOfField comes first for a context: it registers the four effects and creates the two
 * constant buffers that the passes bind. recordDepthOfField then declares the half-resolution
 * textures, fills the buffers and adds Downsample, one DepthBounds pass per further pyramid level,
 * Main and Composite, in that order. A DofPassData travels with each pass to executeDofPass, which
 * picks the effect and its bindings by step. The composited texture leaves in the returned chain
 * for the next effect.
 */
#include <algorithm>
#include <cstring>

#include "krx/effects/EffectDatabase.h"
#include "krx/formats/PixelFormat.h"
#include "krx/frames/PushContext.h"
#include "krx/frames/RenderGraph.h"
#include "krx/renderer/Renderer.h"
#include "krx/postfx/PostFXBackend.h"
#include "krx/postfx/PostFXBloomLevels.h"
#include "krx/postfx/PostFXBuiltinEffects.h"
#include "krx/postfx/PostFXDepthOfFieldConstants.h"
#include "krx/postfx/PostFXPassCommands.h"

namespace Zelk::KRX::PostFX {
namespace {

// The depth bounds hold (minimum, maximum) depth as two floats.
constexpr uint32_t kDepthBoundsFormat = KRX_FORMAT_R32G32_SFLOAT;

KRXTextureView boundsMip(uint32_t mip)
{
    // The view selects a single level, so a pass can write one level while it samples another of
    // the same texture. Its non-zero entries also keep boundsMip(0) distinct from kWholeTexture.
    return {{kDepthBoundsFormat, 1, 0, mip, 1, 0, 1}};
}

// Marks a whole texture in the pass lists below (attached or read as the graph declares it).
constexpr KRXTextureView kWholeTexture{{0, 0, 0, 0, 0, 0, 0}};

bool isWhole(const KRXTextureView& view)
{
    return std::memcmp(&view, &kWholeTexture, sizeof view) == 0;
}

// The values index the effect-name array in executeDofPass, so the two orders must change
// together.
enum class DofStep : uint32_t { Downsample, DepthBounds, Main, Composite };

// The graph handles a pass binds; which of them depends on the step.
struct DofPassData {
    DofStep step;
    uint32_t level; // the depth-bounds level written (DepthBounds) or read (Main)
    uint32_t color;
    uint32_t depth;
    // Written by Downsample in its second slot and sampled by Main.
    uint32_t halfColor;
    uint32_t blurred;
    uint32_t halfCoc;
    uint32_t depthBounds;
    // Set just before Main is added; the passes before it carry 0 here and do not bind it.
    uint32_t bokeh;
    // Read when the pass executes, so the backend data must outlive the graph's execution.
    const KRXPostFXBackendData* data;
};

void executeDofPass(void* argument, KRXPassContext* pass)
{
    const auto* dof = static_cast<const DofPassData*>(argument);
    const KRXPostFXBackendData* data = dof->data;
    const char* const effects[4] = {"QLMPostFX_DepthOfField_Downsample", "QLMPostFX_DepthOfField_DepthBounds",
                                    "QLMPostFX_DepthOfField_Main", "QLMPostFX_DepthOfField_Composite"};
    const PassCommands commands = beginPassCommands(pass, effects[static_cast<uint32_t>(dof->step)]);
    switch (dof->step) {
    case DofStep::Downsample:
        commands.bindTexture(0, 0, passTexture(pass, dof->depth));
        commands.bindTexture(0, 1, passTexture(pass, dof->color));
        commands.bindSampler(0, 2, data->samplers[1]);
        break;
    case DofStep::DepthBounds:
        // DepthBounds passes start at level 1, so the subtraction cannot wrap: the pass that
        // writes level 3 samples level 2.
        commands.bindTextureView(0, 0, passTexture(pass, dof->depthBounds), boundsMip(dof->level - 1));
        commands.bindSampler(0, 1, data->samplers[1]);
        break;
    case DofStep::Main:
        commands.bindTexture(0, 0, passTexture(pass, dof->halfColor));
        commands.bindSampler(0, 1, data->samplers[1]);
        commands.bindTexture(0, 2, passTexture(pass, dof->depth));
        commands.bindSampler(0, 3, data->samplers[0]);
        // Main gets the finest bounds and one coarser level chosen from the maximum radius. For
        // small radii both views are level 0.
        commands.bindTextureView(0, 4, passTexture(pass, dof->depthBounds), boundsMip(0));
        commands.bindTextureView(0, 5, passTexture(pass, dof->depthBounds), boundsMip(dof->level));
        commands.bindTexture(0, 6, passTexture(pass, dof->bokeh));
        commands.bindSampler(0, 7, data->samplers[3]);
        commands.bindBuffer(1, 0, data->dofBlockBuffer, 0, sizeof(DepthOfFieldBlock));
        break;
    case DofStep::Composite:
        commands.bindTexture(0, 0, passTexture(pass, dof->color));
        commands.bindTexture(0, 1, passTexture(pass, dof->blurred));
        commands.bindTexture(0, 2, passTexture(pass, dof->depth));
        commands.bindTextureView(0, 3, passTexture(pass, dof->depthBounds), boundsMip(0));
        commands.bindTexture(0, 4, passTexture(pass, dof->halfCoc));
        commands.bindSampler(0, 5, data->samplers[1]);
        // Four bytes: the single float compositeStrength.
        commands.bindBuffer(1, 0, data->dofMixBuffer, 0, 4);
        break;
    }
    commands.drawTriangleAndEnd(pass->sortKey);
}

} // namespace

// The gather's render mode follows the bokeh texture; the description is shared by every
// context, so a change rebuilds it for all of them.
void onSetDepthOfField(KRXPostFXContext* context, const void* record, void* previous)
{
    const auto* dof = static_cast<const KRXPostFX_DepthOfFieldDesc*>(record);
    const auto* old = static_cast<const KRXPostFX_DepthOfFieldDesc*>(previous);
    // A first set has no previous record and so does not count as a change. The handles themselves
    // are compared, so swapping one bokeh texture for another also counts, although the render
    // mode stays 1.
    const bool changed = old && old->bokehTexture != dof->bokehTexture;
    const char* const effects[4][2] = {{"QLMPostFX_DepthOfField_DepthBounds", "dofDepthboundsFrag"},
                                       {"QLMPostFX_DepthOfField_Downsample", "dofDownsampleFrag"},
                                       {"QLMPostFX_DepthOfField_Main", "dofMainFrag"},
                                       {"QLMPostFX_DepthOfField_Composite", "dofCompositeFrag"}};
    if (!hasBuiltinEffect("QLMPostFX_DepthOfField_Main") || changed) {
        for (const auto& [effect, shader] : effects) {
            const bool main = std::strcmp(effect, "QLMPostFX_DepthOfField_Main") == 0;
            // Must match the attachment counts passed to add below: Downsample writes the bounds
            // and the half-resolution colour, Main writes the blur and its circle of confusion,
            // and the other two write one target.
            const bool twoTargets = main || std::strcmp(effect, "QLMPostFX_DepthOfField_Downsample") == 0;
            std::vector<KRXRenderState> states = fullScreenStates(twoTargets ? 2 : 1);
            if (main)
                states.push_back({104, dof->bokehTexture ? 1u : 0u}); // kRenderMode
            // Registration returns false for a name already present, and then Main alone is
            // updated, because the states of the other three do not depend on the record. The
            // states are passed by value, so the same vector can serve both calls.
            if (!registerBuiltinEffect(effect, states, fullScreenStages(shader)) && main)
                updateBuiltinEffect(effect, states);
        }
        // The update raises Main's version word; the reload is what makes the database act on it.
        // A first registration requests no reload.
        if (changed && backendServices().effectDB->reloadChangedEffects)
            backendServices().effectDB->reloadChangedEffects();
    }

    auto* data = static_cast<KRXPostFXBackendData*>(context->backendData);
    IKRXRenderer* renderer = backendServices().renderer;
    // Both buffers are created together, so the first one stands for the pair and later sets stop
    // here.
    if (data->dofBlockBuffer || !renderer->acquireResourceContexts)
        return;
    KRXResourceContext* resources = nullptr;
    renderer->acquireResourceContexts(1, &resources);
    const KRXBufferDesc block{4, 0, sizeof(DepthOfFieldBlock), nullptr}, mix{4, 0, 4, nullptr};
    using KRXResourceContextOps::CreateBuffer;
    resourceOp<CreateBuffer>(resources, 5)(resourceStateOf(resources), &block, &data->dofBlockBuffer);
    resourceOp<CreateBuffer>(resources, 5)(resourceStateOf(resources), &mix, &data->dofMixBuffer);
    // Blocks until the creation work is complete, so the buffers are there before
    // recordDepthOfField writes to them.
    renderer->waitSubmission(renderer->submit(1, &resources, 0, nullptr), KRX_SUBMISSION_COMPLETE);
}

uint64_t recordDepthOfField(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, void* record, uint64_t chain)
{
    // Without a graph the chain passes through unchanged, and the next effect still receives valid
    // colour and depth handles.
    if (!frame->graph)
        return chain;
    const IKRXRenderGraph* rg = backendServices().renderGraph;
    auto* data = static_cast<KRXPostFXBackendData*>(context->backendData);
    const auto& dof = *static_cast<const KRXPostFX_DepthOfFieldDesc*>(record);
    const DepthOfFieldBlock block =
        depthOfFieldBlock(dof, frame->width, frame->nearPlane, frame->farPlane, frame->reversedDepth != 0);
    // This count sizes the pyramid's mip chain, ends the DepthBounds loop and caps the level Main
    // reads.
    const uint32_t levels = halfResolutionMipCount(frame->width, frame->height);

    auto declare = [&](uint32_t format, uint32_t usage, uint32_t mips) {
        KRXGraphTextureDesc desc{};
        // A 1920x1080 frame gives 960x540. A one-pixel side would halve to 0, so it is raised to
        // 1.
        desc.width = std::max(frame->width / 2, 1u);
        desc.height = std::max(frame->height / 2, 1u);
        desc.arraySize = desc.sampleCount = 1;
        desc.mipCount = mips;
        desc.format = format;
        desc.usage = usage;
        return rg->createSizedTexture(frame->graph, &desc);
    };
    DofPassData pass{};
    pass.data = data;
    pass.color = KRXPostFX_ChainColor(chain);
    pass.depth = KRXPostFX_ChainDepth(chain);
    pass.halfColor = declare(KRX_FORMAT_R16G16B16A16_SFLOAT, 7, 1);
    pass.blurred = declare(KRX_FORMAT_R16G16B16A16_SFLOAT, 5, 1);
    pass.halfCoc = declare(KRX_FORMAT_R16_SFLOAT, 5, 1);
    pass.depthBounds = declare(kDepthBoundsFormat, 7, levels);

    // A target's position in the list becomes its attachment slot, so the order must match the
    // fragment shader's outputs. The reads declare what the pass depends on; the binding itself
    // happens in executeDofPass.
    auto add = [&](DofStep step, std::initializer_list<std::pair<uint32_t, KRXTextureView>> targets,
                   std::initializer_list<std::pair<uint32_t, KRXTextureView>> reads) {
        KRXPassHandle* handle = rg->addPass(frame->graph);
        const uint32_t flags = step == DofStep::Composite ? kClearOverwrite : kOverwrite;
        uint32_t slot = 0;
        for (const auto& [texture, view] : targets) {
            if (isWhole(view))
                rg->setColorAttachment(handle, texture, slot++, flags);
            else
                rg->setColorAttachmentView(handle, texture, slot++, flags, &view);
        }
        for (const auto& [texture, view] : reads) {
            if (isWhole(view))
                rg->useTexture(handle, texture, kFragmentShaderRead);
            else
                rg->useTextureView(handle, texture, &view, kFragmentShaderRead);
        }
        // One local record serves all the passes, so the level and bokeh a step needs must be set
        // before add is called.
        pass.step = step;
        rg->setPassExecute(handle, executeDofPass, sizeof pass, &pass, 1);
    };
    add(DofStep::Downsample, {{pass.depthBounds, boundsMip(0)}, {pass.halfColor, kWholeTexture}},
        {{pass.color, kWholeTexture}, {pass.depth, kWholeTexture}});
    // The record's own level is the loop counter, so each pass carries the level it writes. With
    // three levels, level 1 is built from 0 and level 2 from 1; with one level no pass is added.
    for (pass.level = 1; pass.level < levels; ++pass.level)
        add(DofStep::DepthBounds, {{pass.depthBounds, boundsMip(pass.level)}},
            {{pass.depthBounds, boundsMip(pass.level - 1)}});

    KRXResourceContext* device = rg->getResourceContext(frame->graph);
    // A null target skips the copy.
    if (void* target = updateBuffer(device, data->dofBlockBuffer, sizeof block))
        std::memcpy(target, &block, sizeof block);
    // The dummy texture fills Main's bokeh binding when the record names none; the render mode set
    // in onSetDepthOfField tells the two cases apart.
    const KRXImportedTexture bokeh{dof.bokehTexture ? dof.bokehTexture : data->dummyTexture2D, kFragmentShaderRead,
                                   kFragmentShaderRead};
    pass.bokeh = rg->importTexture(frame->graph, &bokeh);
    // The loop left level equal to the level count, so it has to be replaced before Main is added.
    pass.level = depthBoundsReadLevel(dof.maxRadius, levels);
    const KRXTextureView readLevel = boundsMip(pass.level);
    add(DofStep::Main, {{pass.blurred, kWholeTexture}, {pass.halfCoc, kWholeTexture}},
        {{pass.halfColor, kWholeTexture}, {pass.depthBounds, boundsMip(0)}, {pass.depthBounds, readLevel},
         {pass.depth, kWholeTexture}, {pass.bokeh, kWholeTexture}});

    if (void* target = updateBuffer(device, data->dofMixBuffer, sizeof dof.compositeStrength))
        std::memcpy(target, &dof.compositeStrength, sizeof dof.compositeStrength);
    // The flip selects the other of the two ping-pong textures. Composite samples the incoming
    // colour while it writes the result, so the two must not be the same texture.
    data->pingPongIndex ^= 1;
    const uint32_t result = data->pingPong[data->pingPongIndex];
    add(DofStep::Composite, {{result, kWholeTexture}},
        {{pass.color, kWholeTexture}, {pass.depth, kWholeTexture}, {pass.depthBounds, boundsMip(0)},
         {pass.blurred, kWholeTexture}, {pass.halfCoc, kWholeTexture}});
    // The colour half is replaced and the depth half is handed on as it came.
    return KRXPostFX_MakeChain(result, pass.depth);
}

} // namespace Zelk::KRX::PostFX
