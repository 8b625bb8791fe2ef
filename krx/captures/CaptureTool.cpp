/*
 * Finds RenderDoc's API table when the module loads and forwards capture requests to it. The table
 * pointer is shared: the capture functions test it on each call, and other modules can read it
 * through the registered interface. Each call turns its renderer slot into a device pointer
 * afresh, through the renderer and Vulkan helper tables requested at load, so nothing is
 * remembered between the start and the end of a capture.
 */
#include "krx/captures/CaptureTool.h"

#include <cstdlib>
#include <cstring>

#include "krx/renderer/Device.h"
#include "krx/renderer/RenderBackend.h"
#include "krx/renderer/Renderer.h"
#include "krx/platform/DynamicLibrary.h"
#include "krx/vulkan/VulkanBackendUtils.h"

namespace {
namespace captureTool {

constexpr const char* kDefaultRenderDocLibrary = "librenderdoc.so";

// Only the pointer is kept, so a path given to the setter must outlive its use here.
const char* renderDocLibrary = kDefaultRenderDocLibrary;
IKRXRenderDoc renderDoc = {nullptr};
IKRXRenderer* renderer = nullptr;
IKRXVulkanBackendUtils* vulkanUtils = nullptr;

const KRXRenderDocApi* requestApi(void* library)
{
    namespace Platform = Zelk::KRX::Platform;
    const auto getApi = reinterpret_cast<KRXRenderDocGetApi>(Platform::librarySymbol(library, "RENDERDOC_GetAPI"));
    void* api = nullptr;
    // RenderDoc answers 1 on success; a library without the export or without the requested API
    // version counts as no RenderDoc.
    if (!getApi || getApi(KRX_RENDERDOC_API_VERSION, &api) != 1)
        return nullptr;
    return static_cast<const KRXRenderDocApi*>(api);
}

// RenderDoc injected into the process is used as it is; loading it on request also starts its
// user interface, connected to this process. The library is never closed.
const KRXRenderDocApi* findRenderDoc()
{
    namespace Platform = Zelk::KRX::Platform;
    // A copy already in the process settles the matter: if it refuses the API version, no second
    // library is opened.
    if (void* library = Platform::findLoadedLibrary(renderDocLibrary))
        return requestApi(library);
    // Only the variable's presence counts, so even an empty value turns loading on.
    if (!std::getenv("LOAD_RENDERDOC"))
        return nullptr;
    void* library = Platform::openLibrary(renderDocLibrary);
    const KRXRenderDocApi* api = library ? requestApi(library) : nullptr;
    if (api)
        api->launchReplayUI(1, nullptr);
    return api;
}

// RenderDoc's device pointer for the Vulkan device at a renderer slot; null for an empty
// slot or another back end (RenderDoc then picks the device itself).
void* devicePointer(uint32_t slot)
{
    // Both the table and its function may be absent, and either case counts as an empty slot.
    KRXDevice* device = renderer && renderer->getDevice ? renderer->getDevice(slot) : nullptr;
    if (!device)
        return nullptr;
    const auto* backend = device->getBackend
                              ? static_cast<const IKRXRenderBackend*>(device->getBackend(device->userData))
                              : nullptr;
    // The back end's name is checked before the Vulkan helper is called, as the helper must only
    // see devices that belong to the Vulkan back end.
    if (!backend || !backend->getName || std::strcmp(backend->getName(), "Vulkan") != 0 || !vulkanUtils ||
        !vulkanUtils->getVulkanDeviceInfo)
        return nullptr;
    KRXVulkanDeviceInfo info{};
    vulkanUtils->getVulkanDeviceInfo(device, &info);
    return info.instance ? *reinterpret_cast<void**>(info.instance) : nullptr;
}

const char* getName()
{
    return "RenderDoc";
}

void startCapture(uint32_t slot)
{
    if (renderDoc.api)
        renderDoc.api->startFrameCapture(devicePointer(slot), nullptr);
}

// The slot must be the one given to startCapture and must still hold the same device, because the
// pointer is worked out again here and has to match.
void endCapture(uint32_t slot)
{
    if (renderDoc.api)
        renderDoc.api->endFrameCapture(devicePointer(slot), nullptr);
}

constexpr IKRXCaptureTool kCaptureTool = {getName, startCapture, endCapture};

} // namespace captureTool
} // namespace

void krxCaptureToolModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        // RenderDoc can only hook a Vulkan instance created after it was loaded, so this lookup
        // belongs in the load phase.
        captureTool::renderDoc.api = captureTool::findRenderDoc();
        manager->registerInterface("IKRXCaptureTool", sizeof(IKRXCaptureTool), &captureTool::kCaptureTool);
        manager->registerInterface("IKRXRenderDoc", sizeof(IKRXRenderDoc), &captureTool::renderDoc);
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &captureTool::renderer);
        krxRequest(manager, "IKRXVulkanBackendUtils", sizeof(IKRXVulkanBackendUtils), &captureTool::vulkanUtils);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXCaptureTool", sizeof(IKRXCaptureTool));
        manager->unregisterInterface("IKRXRenderDoc", sizeof(IKRXRenderDoc));
        // From here on devicePointer answers null and no longer reaches into the renderer's or the
        // back end's tables.
        captureTool::renderer = nullptr;
        captureTool::vulkanUtils = nullptr;
    }
}

namespace Zelk::KRX {

void setRenderDocLibraryForTesting(const char* path)
{
    // The path is read only in phase 0, so a change takes effect at the module's next load.
    captureTool::renderDocLibrary = path ? path : captureTool::kDefaultRenderDocLibrary;
}

} // namespace Zelk::KRX
