#pragma once
// "KRXBindless" (module 29): one process-wide resource list whose arrays of buffers, textures
// and samplers are addressed by element indices handed out on first request. New entries wait
// until `flushUpdates` records them as one resource-list update.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/resources/ResourceContext.h"

constexpr uint32_t KRX_BINDLESS_BINDING_POINTS = 64;
constexpr uint32_t KRX_BINDLESS_NO_INDEX = 0xFFFFFFFF;

// Seven words handed to the renderer unchanged.
struct KRXTextureView {
    uint32_t words[7];
};

struct KRXBindless {
    void (*declareLayout)(uint32_t paramCount, const KRXResourceLayoutParam* params, KRXResourceContext* context);
    void (*reset)(KRXResourceContext* context);
    uint32_t (*getResourceList)();
    uint32_t (*getBufferIndex)(uint32_t bindingPoint, uint32_t buffer, const KRXBufferView* view);
    uint32_t (*getTextureIndex)(uint32_t bindingPoint, uint32_t texture, const KRXTextureView* view);
    uint32_t (*getSamplerIndex)(uint32_t bindingPoint, uint32_t sampler);
    uint32_t (*getSamplerIndexFromDesc)(uint32_t bindingPoint, const KRXSamplerDesc* desc);
    void (*flushUpdates)(KRXResourceContext* context);
};
static_assert(sizeof(KRXBindless) == 64);

void krxBindlessModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
