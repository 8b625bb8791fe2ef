// A stand-in for RenderDoc's in-application library: "RENDERDOC_GetAPI" hands out a table whose
// three used entries record their calls; "fakeRenderDocCalls" lets the test read them.
#include <cstdint>

#include "FakeRenderDoc.h"
#include "krx/captures/RenderDocApi.h"

namespace {

FakeRenderDocCalls calls = {0, 1, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr};

uint32_t launchReplayUI(uint32_t connect, const char* commandLine)
{
    ++calls.launches;
    calls.launchConnect = connect;
    calls.launchCommandLine = commandLine;
    return 1;
}

void startFrameCapture(void* device, void* window)
{
    ++calls.starts;
    calls.startDevice = device;
    calls.startWindow = window;
}

uint32_t endFrameCapture(void* device, void* window)
{
    ++calls.ends;
    calls.endDevice = device;
    calls.endWindow = window;
    return 1;
}

KRXRenderDocApi api = [] {
    KRXRenderDocApi table{};
    table.launchReplayUI = launchReplayUI;
    table.startFrameCapture = startFrameCapture;
    table.endFrameCapture = endFrameCapture;
    return table;
}();

} // namespace

extern "C" __attribute__((visibility("default"))) int RENDERDOC_GetAPI(int32_t version, void** out)
{
    calls.requestedVersion = version;
    if (calls.answer == 1)
        *out = &api;
    return calls.answer;
}

extern "C" __attribute__((visibility("default"))) FakeRenderDocCalls* fakeRenderDocCalls()
{
    return &calls;
}
