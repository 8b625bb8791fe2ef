#pragma once
// "IKRXRenderEngine" (module 25, whose entry also runs the batch-destroy interface): one call
// turns a built render graph into a frame: it culls the graph's main view and the views its
// passes declared through a render scene, executes the graph into a push context, flushes the
// bindless tables and submits everything as one submission, keeping at most one frame in flight.
#include <cstdint>

#include "krx/ComponentManager.h"

struct KRXRenderGraph;
struct KRXRenderScene;

struct KRXRenderFrameDesc {
    KRXRenderGraph* graph; // null: nothing happens
    KRXRenderScene* scene; // null: no culling, no listeners
    uint32_t pipelined;    // nonzero: return without waiting for this frame's submission
};

struct IKRXRenderEngine {
    void (*renderFrame)(const KRXRenderFrameDesc* desc);
};
static_assert(sizeof(IKRXRenderEngine) == 8);

// Unloading waits for the last pipelined frame, so no frame is in flight when devices go.
void krxRenderEngineModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

namespace Zelk::KRX {

// Waits until the last pipelined frame has executed; unloading the module runs it first, so no
// frame's work is in flight when the devices go.
void renderEngineFinishFrames();

} // namespace Zelk::KRX
