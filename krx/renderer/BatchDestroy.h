#pragma once
// "IKRXBatchDestroy": destroys resources one handle at a time; the destructions collect in one
// pending resource context that `flush` submits. Its callers serialise its use.
#include <cstdint>

#include "krx/ComponentManager.h"

struct IKRXBatchDestroy {
    void (*destroyBuffer)(uint32_t handle);
    void (*destroyTexture)(uint32_t handle);
    void (*destroySampler)(uint32_t handle);
    void (*destroyResourceListLayout)(uint32_t handle);
    void (*destroyResourceList)(uint32_t handle);
    void (*destroyPipeline)(uint32_t handle);
    void (*destroySemaphore)(uint32_t handle);
    void (*destroyInputAssembly)(uint32_t handle);
    void (*destroyAccelerationStructure)(uint32_t handle);
    void (*destroyShaderBindingTable)(uint32_t handle);
    void (*flush)();
};
static_assert(sizeof(IKRXBatchDestroy) == 88);

// Run by the render engine's module entry in both phases (registers "IKRXBatchDestroy").
void krxBatchDestroyModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
