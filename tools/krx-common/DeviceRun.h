#pragma once
// What the device subcommands of the render-engine tools share: the device at renderer slot 0 with
// one resource context and one command list per frame, command recording and readback results.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "krx/renderer/CommandList.h"
#include "krx/renderer/RenderDeviceHelper.h"
#include "krx/renderer/Renderer.h"
#include "krx/resources/ResourceContext.h"
#include "krx/shaders/ShaderCompiler.h"

namespace KrxTools {

constexpr uint64_t stateCopySource = 0x20000;

// Chain element of a resource's initial contents.
struct InitialData {
    KRXChainRecord header;
    const void* data;
    uint64_t size;
    uint64_t stateAfter;
};

// One line "<tool>: no Vulkan device" on standard error; the exit code 1.
int noDevice();

// A colour slot of a render pass as the begin command takes it.
struct RenderPassSlot {
    uint32_t texture;
    uint32_t view[7]; // format, view type, swizzle, mip, mip count, layer, layer count
    uint32_t flags;   // 0x1 clear, 0x4 store
    float clear[4];
    uint64_t before, after;
};
static_assert(sizeof(RenderPassSlot) == 72);

// The device at renderer slot 0 (the engine's messages of the search are held and dropped when
// there is none), and the resource context and command list of the current frame.
class DeviceRun {
public:
    explicit DeviceRun(const IKRXComponentManager* manager);
    ~DeviceRun();
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

    bool ready() const { return context_ && list_; }
    KRXDevice* device() const { return device_; }
    // A new resource context and command list (the last ones went with their submission).
    void beginFrame() const;

    template <typename Fn>
    Fn contextOp(uint32_t slot) const
    {
        return reinterpret_cast<Fn>(context_->operations[slot]);
    }
    KRXResourceContext* context() const { return context_; }
    KRXCommandList* list() const { return list_; }
    KRXResourceContextState* state() const;
    KRXCommandListContext* recording() const;
    template <typename Fn>
    Fn listOp(uint32_t slot) const
    {
        return reinterpret_cast<Fn>(list_->operations[slot]);
    }
    // A zero-filled payload of a fixed-size command.
    void* record(uint32_t slot, uint64_t key, size_t bytes) const;
    // A zero-filled header of a pipeline command with its resource-list entries and constants.
    uint32_t* recordPipelineCommand(uint32_t slot, uint64_t key, size_t headerBytes, uint32_t lists,
                                    uint32_t constantBytes, void** entries, void** constants) const;
    // A render pass over one colour slot.
    void renderPass(uint64_t key, const RenderPassSlot& slot) const;
    // The stage of a compiled shader file; false after the compiler's text.
    bool stage(const std::string& path, uint32_t bit, KRXPipelineStage* out);
    // Destroys the handles (resource-context slot, handle) after the list's commands and waits
    // until the GPU has finished.
    void submit(std::initializer_list<std::pair<uint32_t, uint32_t>> destroyed) const;
    // The bytes a completed readback delivered.
    bool result(uint32_t handle, std::vector<uint8_t>* out) const;
    // A readback of a W x H float colour target left as a copy source; its handle.
    uint32_t readbackColourTarget(uint64_t key, uint32_t texture, uint32_t width, uint32_t height) const;
    // The RGB of that readback, once submitted, as a PFM file; 1 after one line on failure.
    int writeColourTarget(uint32_t handle, uint32_t width, uint32_t height, const std::string& path) const;

private:
    const IKRXComponentManager* manager_;
    IKRXRenderer* renderer_ = nullptr;
    IKRXRenderDeviceHelper* helper_ = nullptr;
    KRXDevice* device_ = nullptr;
    mutable KRXResourceContext* context_ = nullptr;
    mutable KRXCommandList* list_ = nullptr;
    std::vector<KRXShaderBlob> blobs_;
};

} // namespace KrxTools
