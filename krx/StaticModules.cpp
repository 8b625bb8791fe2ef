/*
 * Keeps the ordered table of built-in modules and walks it forwards to load them and backwards to
 * unload them. Each walk is paired with one loader event, so listeners run while the modules'
 * interfaces are registered: after the last load entry and before the first unload entry. Event
 * records live in the component manager's listener lists, and this code holds no state besides its
 * constant tables. A record is used up by the pass that calls it, so a module that wants the event
 * again after a reload has to add its record again.
 */
#include "krx/StaticModules.h"

#include <vector>

#include "krx/services/Backtrace.h"
#include "krx/renderer/BatchDestroy.h"
#include "krx/services/BinaryEncoder.h"
#include "krx/resources/Bindless.h"
#include "krx/scenes/CameraController.h"
#include "krx/captures/CaptureTool.h"
#include "krx/services/CommandLineParser.h"
#include "krx/scenes/CullingSystem.h"
#include "krx/services/DataSource.h"
#include "krx/scenes/DebugDraw.h"
#include "krx/effects/EffectDatabase.h"
#include "krx/services/FileSystemUtils.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/effects/Material.h"
#include "krx/services/Memory.h"
#include "krx/scenes/MeshData.h"
#include "krx/services/PluginManager.h"
#include "krx/frames/PushContext.h"
#include "krx/scenes/RenderCamera.h"
#include "krx/frames/RenderEngine.h"
#include "krx/frames/RenderGraph.h"
#include "krx/frames/RenderPipeline.h"
#include "krx/scenes/RenderScene.h"
#include "krx/renderer/Renderer.h"
#include "krx/renderer/RendererUtils.h"
#include "krx/shaders/ShaderCache.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/shaders/ShaderReflection.h"
#include "krx/services/SpinLock.h"
#include "krx/states/StateContext.h"
#include "krx/services/ThreadUtils.h"
#include "krx/services/VersionModule.h"
#include "krx/nimbrel/NimbrelLoaderModule.h"
#include "krx/postfx/PostFX.h"
#include "krx/vulkan/VulkanBackendModule.h"

namespace {

// The index is the event number that KRXAddLoaderEventListener takes, and loading and unloading
// use 0 and 1 directly, so the order of the two names must not change.
constexpr const char* loaderEventNames[] = {"VumoLoaderEvent_PostLoad", "VumoLoaderEvent_PreUnload"};

// Array order alone decides load and unload order; the loops here never read the position number.
// An inserted row therefore has to stand in the right place as well as carry the right number.
constexpr KRXStaticModule staticModules[] = {
    {1, "Backtrace", krxBacktraceModuleEntry},
    {2, "Command-line parser", krxCommandLineParserModuleEntry},
    {3, "Byte-buffer-to-text encoder", krxEncodeBinaryModuleEntry},
    {4, "Hasher", krxHasherModuleEntry},
    {5, "Memory", krxMemoryModuleEntry},
    {6, "Plug-in manager", krxPluginManagerModuleEntry},
    {7, "Spin lock", krxSpinLockModuleEntry},
    {8, "Version", krxVersionModuleEntry},
    {9, "Parallel loops", krxParallelModuleEntry},
    {10, "File-system utilities", krxFileSystemUtilsModuleEntry},
    {11, "Thread utilities", krxThreadUtilsModuleEntry},
    {12, "Logger", krxLoggerModuleEntry},
    {13, "Shader compiler", krxShaderCompilerModuleEntry},
    {14, "Shader reflection", krxShaderReflectionModuleEntry},
    {15, "Shader reflection 2", krxShaderReflection2ModuleEntry},
    {16, "Shader cache", krxShaderCacheModuleEntry},
    {17, "Renderer", krxRendererModuleEntry},
    {18, "Renderer utilities", krxRendererUtilsModuleEntry},
    {19, "Capture tool", krxCaptureToolModuleEntry},
    {20, "Camera controller", krxCameraControllerModuleEntry},
    {21, "Data source", krxDataSourceModuleEntry},
    {22, "Flat culling", krxFlatCullingModuleEntry},
    {23, "Frustum culling", krxFrustumCullingModuleEntry},
    {24, "Render camera", krxRenderCameraModuleEntry},
    {25, "Render engine", krxRenderEngineModuleEntry},
    {26, "Render states and state contexts", krxStateModuleEntry},
    {27, "Push context", krxPushContextModuleEntry},
    {28, "Effects", krxEffectModuleEntry},
    {29, "Bindless resources", krxBindlessModuleEntry},
    {30, "Render graph", krxRenderGraphModuleEntry},
    {31, "Render pipeline", krxRenderPipelineModuleEntry},
    {32, "Materials", krxMaterialModuleEntry},
    {33, "Render scene", krxRenderSceneModuleEntry},
    {34, "Mesh data", krxMeshDataModuleEntry},
    {35, "Debug drawing", krxDebugUtilsModuleEntry},
    {36, "Vulkan back end", krxVulkanBackendModuleEntry},
    {37, "Post effects", krxPostFXModuleEntry},
    {38, "Nimbrel effect loader", krxNimbrelLoaderModuleEntry},
};

} // namespace

void KRXAddLoaderEventListener(const IKRXComponentManager* manager, uint32_t event,
                               const KRXLoaderEventListener* record)
{
    // Other event numbers are ignored without a report; the test also keeps the index inside the
    // two-entry name table.
    if (event < 2)
        manager->addListener(loaderEventNames[event], sizeof(KRXLoaderEventListener), record);
}

namespace Zelk::VumoUtils {

std::span<const KRXStaticModule> staticModuleTable()
{
    // The span views a constant array with static storage, so it stays valid for the whole run of
    // the program.
    return staticModules;
}

void runLoaderEvent(const IKRXComponentManager* manager, const char* event)
{
    // Snapshot every record first (not only 256): callbacks may add records, which then wait
    // for the next pass, and removal must not disturb the walk.
    const uint32_t count = manager->getListeners(event, 0, nullptr);
    // The first call, with capacity 0, only asks for the number of records; the second fills a
    // buffer of exactly that size.
    std::vector<void*> pointers(count);
    manager->getListeners(event, count, pointers.data());
    std::vector<KRXLoaderEventListener> records;
    records.reserve(count);
    // The records are copied by value, so a callback that changes the listener list cannot leave
    // this loop reading a moved or removed record.
    for (void* pointer : pointers)
        records.push_back(*static_cast<KRXLoaderEventListener*>(pointer));
    for (const KRXLoaderEventListener& record : records) {
        // A record without a callback is still removed below, so it does not stay in the list for
        // later passes.
        if (record.callback)
            record.callback(record.userData, manager);
        // The address passed is that of the local copy, so the record has to be found by its
        // contents and size, not by its address.
        manager->removeListener(event, sizeof(KRXLoaderEventListener), &record);
    }
}

void loadStaticModules(const IKRXComponentManager* manager)
{
    for (const KRXStaticModule& module : staticModules)
        module.entry(manager, 0);
    // Runs only after every entry has returned, so a post-load callback may use interfaces from
    // modules late in the table.
    runLoaderEvent(manager, loaderEventNames[0]);
}

// Returns the manager it loaded into, so that the caller can hand the same one to
// unloadStaticModules.
const IKRXComponentManager* loadStaticModules()
{
    const IKRXComponentManager* manager = KRXGetComponentManager();
    loadStaticModules(manager);
    return manager;
}

void unloadStaticModules(const IKRXComponentManager* manager)
{
    // Comes before any phase 1 call: callbacks such as the effect module's cache clearing still
    // need the services that the entries are about to withdraw.
    runLoaderEvent(manager, loaderEventNames[1]);
    // Reverse order takes down later modules first; the Vulkan back end (36), for example, goes
    // before the renderer (17).
    for (auto it = std::rbegin(staticModules); it != std::rend(staticModules); ++it)
        it->entry(manager, 1);
}

} // namespace Zelk::VumoUtils
