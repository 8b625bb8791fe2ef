#include <cstring>

#include "krx/EffectDatabase.h"
#include "krx/PushContext.h"
#include "krx/RenderGraph.h"
#include "krx/ResourceContext.h"
#include "krx/StateContext.h"
#include "krx/postfx/PostFXBackend.h"

namespace Zelk::KRX::PostFX {
namespace {

// Graph states and attachment flags the pass uses.
constexpr uint64_t kFragmentShaderRead = 0x4100;
constexpr uint32_t kOverwrite = 0x4; // nothing loaded, everything stored
constexpr uint64_t kConstantBufferUpdate = 0x2100;

struct MainPassData {
    uint32_t colorTexture;
    KRXPostFXBackendData* data;
    KRXPostFXContext* context;
};

template <typename Fn>
Fn stateOp(KRXStateContextRecord* context, uint32_t slot)
{
    return reinterpret_cast<Fn>(context->operations[slot]);
}

void executeMainPass(void* argument, KRXPassContext* pass)
{
    const auto* main = static_cast<const MainPassData*>(argument);
    const BackendServices& services = backendServices();
    const KRXPostFXBackendData* data = main->data;
    KRXStateContextRecord* state = pass->pushContext->createImmediateStateContext(pass->pushContext);
    KRXEffect* effect = services.effectDB->getEffect("QLMPostFX_MainEffect");
    using BindTexture = void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t);
    using BindTextureView = void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t,
                                     const KRXTextureView*);
    using BindSampler = void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t);
    using BindBuffer = void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t, uint64_t);
    stateOp<void (*)(KRXStateContextRecord*, uint64_t)>(state, 0)(state, reinterpret_cast<uint64_t>(effect));
    const uint32_t color = services.renderGraph->checkTextureHandle(pass->pass, main->colorTexture);
    stateOp<BindTexture>(state, 12)(state, 0, 0, 0, color);
    stateOp<BindSampler>(state, 14)(state, 0, 1, 0, data->samplers[1]);
    for (uint32_t binding : {2u, 4u}) {
        stateOp<BindTextureView>(state, 13)(state, 0, binding, 0, data->dummyTexture3D, &data->dummyView3D);
        stateOp<BindSampler>(state, 14)(state, 0, binding + 1, 0, data->samplers[0]);
    }
    stateOp<BindBuffer>(state, 11)(state, 1, 0, 0, data->mainConstantBuffer, 0, sizeof(KRXPostFXMainConstants));
    const KRXPostFXPassCommand command{state, pass};
    KRXPostFXContext* context = main->context;
    for (uint32_t kind = 0; kind < KRXPostFXEffectKind_EffectCount; ++kind)
        if (context->hooks[kind].bindMainResources && context->effectRecords[kind])
            context->hooks[kind].bindMainResources(context, context->effectRecords[kind], &command);
    using Draw = void (*)(KRXStateContextRecord*, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t);
    stateOp<Draw>(state, 25)(state, pass->sortKey, 3, 1, 0, 0);
    stateOp<void (*)(KRXStateContextRecord*)>(state, 28)(state);
}

} // namespace

void addMainPass(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, uint64_t chain)
{
    const BackendServices& services = backendServices();
    auto* data = static_cast<KRXPostFXBackendData*>(context->backendData);
    KRXPostFXMainConstants& c = data->constants;
    const auto* grading =
        static_cast<const KRXPostFX_ColorGradingDesc*>(context->effectRecords[KRXPostFXEffectKind_ColorGrading]);
    const bool gradingFirst = grading && grading->colorLutHdrZoneSize > 0;
    c.ppOrder[0] = gradingFirst ? 1 : 2;
    c.ppOrder[1] = gradingFirst ? 2 : 1;
    c.frameId = frame->frameIndex;
    if (!frame->graph)
        return;

    const IKRXRenderGraph* rg = services.renderGraph;
    KRXResourceContext* device = rg->getResourceContext(frame->graph);
    auto* deviceState = static_cast<KRXResourceContextState*>(device->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    const KRXBufferDataRecord update{data->mainConstantBuffer, static_cast<uint32_t>(kConstantBufferUpdate), 0,
                                     sizeof c,                 {0, 0},
                                     0,                        0};
    if (void* target = reinterpret_cast<KRXResourceContextOps::UploadBufferData>(device->operations[30])(deviceState,
                                                                                                       &update))
        std::memcpy(target, &c, sizeof c);

    KRXPassHandle* pass = rg->addPass(frame->graph);
    rg->setColorAttachment(pass, frame->outputTexture, 0, kOverwrite);
    const uint32_t color = KRXPostFX_ChainColor(chain);
    rg->useTexture(pass, color, kFragmentShaderRead);
    MainPassData execute{color, data, context};
    rg->setPassExecute(pass, executeMainPass, sizeof execute, &execute, 1);
}

} // namespace Zelk::KRX::PostFX
