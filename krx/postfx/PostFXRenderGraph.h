#pragma once
// The slots of "IKRXRenderGraph" (440 bytes) and "IKRXRenderEngine" (8 bytes) that the post
// effects call, until the render graph module's own header exists. A block whose provider is
// not loaded reads as zeros, which the callers test before use.
#include <cstdint>

#include "krx/postfx/PostFXContext.h"

struct KRXResourceContext;

namespace Zelk::KRX::PostFX {

constexpr uint64_t kRenderGraphSize = 440;
constexpr uint64_t kRenderEngineSize = 8;

// What `importTexture` takes: the engine texture handle, a 32-bit word and two 64-bit words.
struct RenderGraphTextureImport {
    uint32_t handle;
    uint32_t word;
    uint64_t words[2];
};
static_assert(sizeof(RenderGraphTextureImport) == 24);

struct RenderGraphSlots {
    KRXRenderGraph* (*createGraph)(void* pool);                                       // 0
    void (*releaseGraph)(KRXRenderGraph* graph);                                      // 1
    void* (*createResourcePool)(uint32_t kind);                                       // 2
    void (*destroyResourcePool)(void* pool, KRXResourceContext* list);                // 3
    void* unused4[6];                                                                 // 4-9
    void (*setSize)(KRXRenderGraph* graph, uint32_t width, uint32_t height);          // 10
    void* unused11[5];                                                                // 11-15
    uint32_t (*importTexture)(KRXRenderGraph* graph, const RenderGraphTextureImport*); // 16
    void* unused17[37];                                                               // 17-53
    void (*setName)(KRXRenderGraph* graph, const char* name);                         // 54
};
static_assert(sizeof(RenderGraphSlots) == kRenderGraphSize);

struct RenderRequest {
    KRXRenderGraph* graph;
    const void* hooks;
    uint32_t async;
};

struct RenderEngineSlots {
    void (*render)(const RenderRequest* request);
};
static_assert(sizeof(RenderEngineSlots) == kRenderEngineSize);

} // namespace Zelk::KRX::PostFX
