#pragma once
// What the stand-in RenderDoc library records; its export "fakeRenderDocCalls" returns it.
#include <cstdint>

struct FakeRenderDocCalls {
    int32_t requestedVersion;
    int32_t answer; // what RENDERDOC_GetAPI returns (1); a test sets 0 to refuse
    uint32_t launches;
    uint32_t launchConnect;
    const char* launchCommandLine;
    uint32_t starts;
    uint32_t ends;
    void* startDevice;
    void* startWindow;
    void* endDevice;
    void* endWindow;
};

using FakeRenderDocCallsFn = FakeRenderDocCalls* (*)();
