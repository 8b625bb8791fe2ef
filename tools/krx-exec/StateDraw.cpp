/*
 * Records a draw through a state context, which gets its pipeline from an effect instead of a
 * handle in the command. The constructor fetches the interfaces and links the pipeline description
 * and the effect to this object. draw gives that effect to an immediate or a streamed context, and
 * getPipelineVariant creates the pipeline on first request and hands out the same one later. The
 * object must live until the command list is submitted, since its destructor destroys the
 * pipeline.
 */
#include "tools/krx-exec/StateDraw.h"

namespace KrxExec {

StateDraw::StateDraw(const IKRXComponentManager* manager, const KrxTools::DeviceRun& run,
                     const KRXPipelineStage* stages, const KRXPipelineWordArray* renderStates)
    : run_(run)
{
    krxRequest(manager, "IKRXStateContext", sizeof(IKRXStateContext), &states_);
    krxRequest(manager, "IKRXRenderPipeline", sizeof(IKRXRenderPipeline), &pipelines_);
    krxRequest(manager, "IKRXBatchDestroy", sizeof(IKRXBatchDestroy), &batchDestroy_);
    for (uint32_t i = 0; i < 2; ++i)
        stages_[i] = {stages[i].stage, stages[i].groupIndex, stages[i].byteCount, stages[i].bytes};
    desc_.stageCount = 2;
    // desc_ and effect_ hold addresses inside this object, so it must stay where it was built.
    // renderStates is kept as a pointer and must last until the pipeline is created.
    desc_.stages = stages_;
    desc_.extraCount = 1;
    desc_.extras = renderStates;
    effect_.effect.getPipelineVariant = getPipelineVariant;
    effect_.effect.reference = {nullptr, 1, &effect_.effect};
    effect_.owner = this;
}

StateDraw::~StateDraw()
{
    pipelines_->destroyRenderPipeline(pipeline_);
    batchDestroy_->flush();
}

void StateDraw::getPipelineVariant(KRXEffect* owner, uint32_t, uint32_t, uint64_t, uint64_t, KRXResourceContext* device,
                                   uint32_t* count, KRXRenderPipeline*** pipelines)
{
    // The cast works because effect is the first member of OnePipelineEffect, so both share one
    // address.
    StateDraw& self = *reinterpret_cast<OnePipelineEffect*>(owner)->owner;
    // A failed creation leaves pipeline_ null: the count is then 0 and the next request tries
    // again.
    if (!self.pipeline_)
        self.pipeline_ = self.pipelines_->createRenderPipeline(&self.desc_, device);
    *count = self.pipeline_ ? 1 : 0;
    *pipelines = &self.pipeline_;
}

void StateDraw::draw(uint64_t key, uint32_t vertices, bool streamed)
{
    const uint64_t effect = reinterpret_cast<uint64_t>(&effect_.effect);
    if (!streamed) {
        KRXStateContextRecord* context = states_->createImmediate(run_.context(), run_.list());
        // Operations are picked by index and cast, so each signature must match its table entry
        // exactly.
        reinterpret_cast<void (*)(KRXStateContextRecord*, uint64_t)>(context->operations[0])(context, effect);
        reinterpret_cast<void (*)(KRXStateContextRecord*, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t)>(
            context->operations[25])(context, key, vertices, 1, 0, 0);
        reinterpret_cast<void (*)(KRXStateContextRecord*)>(context->operations[28])(context);
        return;
    }
    KRXStateContextRecord* context = states_->createStreamed(run_.context(), run_.list());
    KRXStateStream* stream = states_->createStateStream(nullptr);
    // Here the effect goes to the stream, not the context, and the draw takes the stream as an
    // array of one.
    reinterpret_cast<void (*)(KRXStateStream*, uint64_t)>(stream->operations[0])(stream, effect);
    reinterpret_cast<void (*)(KRXStateContextRecord*, uint64_t, uint32_t, KRXStateStream* const*, uint32_t, uint32_t,
                              uint32_t, uint32_t)>(context->operations[1])(context, key, 1, &stream, vertices, 1, 0, 0);
    reinterpret_cast<void (*)(KRXStateStream*)>(stream->operations[22])(stream);
    reinterpret_cast<void (*)(KRXStateContextRecord*)>(context->operations[7])(context);
}

} // namespace KrxExec
