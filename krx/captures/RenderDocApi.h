#pragma once
// Our view of RenderDoc's in-application API table, as its public documentation numbers it
// (version 1.4.0): only the three entries the capture tool calls, at their positions.
#include <cstdint>

// Asked of RENDERDOC_GetAPI: API version 1.4.0.
constexpr int32_t KRX_RENDERDOC_API_VERSION = 10400;

struct KRXRenderDocApi {
    void* entries0To16[17];
    uint32_t (*launchReplayUI)(uint32_t connectTargetControl, const char* commandLine); // 17
    void* entry18;
    // RenderDoc's Vulkan device pointer is the dispatch-table pointer stored at the start of
    // the VkInstance object, not the instance handle; null lets RenderDoc choose.
    void (*startFrameCapture)(void* devicePointer, void* windowHandle); // 19
    void* entry20;
    uint32_t (*endFrameCapture)(void* devicePointer, void* windowHandle); // 21
};

// The library's one export, "RENDERDOC_GetAPI": 1 and the table on success.
using KRXRenderDocGetApi = int (*)(int32_t version, void** api);
