#pragma once
// "IKRXCaptureTool" and "IKRXRenderDoc": frame captures of a renderer slot's Vulkan device with
// the RenderDoc debugger, when RenderDoc is in the process (injected, or loaded on request
// with LOAD_RENDERDOC). Without RenderDoc every capture is a silent no-op.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/captures/RenderDocApi.h"

struct IKRXCaptureTool {
    const char* (*getName)(); // "RenderDoc"
    void (*startCapture)(uint32_t rendererSlot);
    void (*endCapture)(uint32_t rendererSlot);
};
static_assert(sizeof(IKRXCaptureTool) == 24);

// The API table obtained at load, null when RenderDoc is not available.
struct IKRXRenderDoc {
    const KRXRenderDocApi* api;
};
static_assert(sizeof(IKRXRenderDoc) == 8);

void krxCaptureToolModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

namespace Zelk::KRX {
// The library looked for (already loaded) and loaded with LOAD_RENDERDOC; null restores
// "librenderdoc.so", found in the system's library folders.
void setRenderDocLibraryForTesting(const char* path);
} // namespace Zelk::KRX
