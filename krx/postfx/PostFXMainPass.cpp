/*
 * Adds the draw that turns the chain's final colour into the frame's output texture. addMainPass
 * runs while the graph is being built: it completes the shared constants, uploads them and
 * registers the pass. executeMainPass runs later with a pass context, binds the shared inputs,
 * lets active effects bind theirs and draws. Both work on the backend data held by the context.
 */
#include <cstring>
#include <initializer_list>

#include "krx/effects/EffectDatabase.h"
#include "krx/frames/PushContext.h"
#include "krx/frames/RenderGraph.h"
#include "krx/postfx/PostFXBackend.h"
#include "krx/postfx/PostFXPassCommands.h"

namespace Zelk::KRX::PostFX {
namespace {

struct MainPassData {
    uint32_t colorTexture;
    KRXPostFXBackendData* data;
    KRXPostFXContext* context;
};

void executeMainPass(void* argument, KRXPassContext* pass)
{
    const auto* main = static_cast<const MainPassData*>(argument);
    const KRXPostFXBackendData* data = main->data;
    const PassCommands commands = beginPassCommands(pass, "QLMPostFX_MainEffect");
    commands.bindTexture(0, 0, passTexture(pass, main->colorTexture));
    commands.bindSampler(0, 1, data->samplers[1]);
    // Fills textures 2 and 4 and samplers 3 and 5 with placeholders before the hooks run, so an
    // inactive effect leaves no empty slot.
    for (uint32_t binding : {2u, 4u}) {
        commands.bindTextureView(0, binding, data->dummyTexture3D, data->dummyView3D);
        commands.bindSampler(0, binding + 1, data->samplers[0]);
    }
    commands.bindBuffer(1, 0, data->mainConstantBuffer, 0, sizeof(KRXPostFXMainConstants));
    const KRXPostFXPassCommand command{commands.record(), pass};
    KRXPostFXContext* context = main->context;
    for (uint32_t kind = 0; kind < KRXPostFXEffectKind_EffectCount; ++kind)
        if (context->hooks[kind].bindMainResources && context->effectRecords[kind])
            context->hooks[kind].bindMainResources(context, context->effectRecords[kind], &command);
    commands.drawTriangleAndEnd(pass->sortKey);
}

} // namespace

void addMainPass(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, uint64_t chain)
{
    const BackendServices& services = backendServices();
    auto* data = static_cast<KRXPostFXBackendData*>(context->backendData);
    KRXPostFXMainConstants& c = data->constants;
    const auto* grading =
        static_cast<const KRXPostFX_ColorGradingDesc*>(context->effectRecords[KRXPostFXEffectKind_ColorGrading]);
    // A missing grading record or a zone size of 0 gives the order {2, 1}; a positive size gives
    // {1, 2}.
    const bool gradingFirst = grading && grading->colorLutHdrZoneSize > 0;
    c.ppOrder[0] = gradingFirst ? 1 : 2;
    c.ppOrder[1] = gradingFirst ? 2 : 1;
    c.frameId = frame->frameIndex;
    // Without a graph the constants are still updated, but nothing is uploaded or drawn.
    if (!frame->graph)
        return;

    const IKRXRenderGraph* rg = services.renderGraph;
    // When no upload memory is left, the copy is skipped and the pass is still added.
    if (void* target = updateBuffer(rg->getResourceContext(frame->graph), data->mainConstantBuffer, sizeof c))
        std::memcpy(target, &c, sizeof c);

    KRXPassHandle* pass = rg->addPass(frame->graph);
    rg->setColorAttachment(pass, frame->outputTexture, 0, kOverwrite);
    const uint32_t color = KRXPostFX_ChainColor(chain);
    rg->useTexture(pass, color, kFragmentShaderRead);
    MainPassData execute{color, data, context};
    rg->setPassExecute(pass, executeMainPass, sizeof execute, &execute, 1);
}

} // namespace Zelk::KRX::PostFX
