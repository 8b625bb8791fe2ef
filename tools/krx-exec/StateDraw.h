#pragma once
// krx-exec raster --through: the draw recorded by an immediate or a streamed state context,
// with the pipeline the render pipeline module makes from the two stages, handed out by an
// effect of one pipeline.
#include <cstdint>

#include "krx/effects/Effect.h"
#include "krx/frames/RenderPipeline.h"
#include "krx/states/StateContext.h"
#include "tools/krx-common/Arguments.h"
#include "tools/krx-common/DeviceRun.h"

namespace KrxExec {

class StateDraw {
public:
    StateDraw(const IKRXComponentManager* manager, const KrxTools::DeviceRun& run, const KRXPipelineStage* stages,
              const KRXPipelineWordArray* renderStates);
    // Destroys the pipeline and flushes the destructions.
    ~StateDraw();
    StateDraw(const StateDraw&) = delete;
    StateDraw& operator=(const StateDraw&) = delete;

    // Records the draw of `vertices` at `key` into the run's command list.
    void draw(uint64_t key, uint32_t vertices, bool streamed);

private:
    struct OnePipelineEffect {
        KRXEffect effect;
        StateDraw* owner;
    };
    static void getPipelineVariant(KRXEffect* owner, uint32_t, uint32_t, uint64_t, uint64_t,
                                   KRXResourceContext* device, uint32_t* count, KRXRenderPipeline*** pipelines);

    const KrxTools::DeviceRun& run_;
    IKRXStateContext* states_ = nullptr;
    IKRXRenderPipeline* pipelines_ = nullptr;
    IKRXBatchDestroy* batchDestroy_ = nullptr;
    KRXPipelineStageShort stages_[2]{};
    KRXRenderPipelineDesc desc_{};
    OnePipelineEffect effect_{};
    KRXRenderPipeline* pipeline_ = nullptr;
};

} // namespace KrxExec
