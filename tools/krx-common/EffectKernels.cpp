// The device run's effect kernels: resources, dispatches and draws of effects, barriers, readbacks.
#include "tools/krx-common/EffectKernels.h"

#include <cstring>

#include "krx/resources/Bindless.h"
#include "krx/effects/EffectDatabase.h"
#include "krx/formats/PixelFormat.h"
#include "krx/renderer/Readback.h"
#include "krx/states/StateContext.h"

namespace KrxTools {

namespace {

// Shader read and write in the compute stage: storage images stay in the general layout.
constexpr uint64_t stateCompute = 0x8000 | 0x4000 | 0x200;
// Shader read in the fragment stage: sampled textures and render targets between passes.
constexpr uint64_t stateFragmentRead = 0x4000 | 0x100;

// Slots of the immediate state context and of the resource context used here.
constexpr uint32_t setEffectSlot = 0, bindBufferSlot = 11, bindTextureSlot = 12, bindTextureViewSlot = 13,
                   bindTextureSamplerSlot = 15,
                   setConstantsSlot = 21, drawSlot = 25, dispatchSlot = 27, destroySlot = 28;
constexpr uint32_t destroyBufferSlot = 7, destroyTextureSlot = 10;

// The operation table is untyped: Fn must match the slot's real signature, since the compiler
// cannot check the cast.
template <typename Fn>
Fn operation(KRXStateContextRecord* context, uint32_t slot)
{
    return reinterpret_cast<Fn>(context->operations[slot]);
}

} // namespace

EffectKernels::EffectKernels(const IKRXComponentManager* manager, DeviceRun& run) : run_(run)
{
    krxRequest(manager, "IKRXEffectDB", sizeof(IKRXEffectDB), &effects_);
    krxRequest(manager, "IKRXStateContext", sizeof(IKRXStateContext), &states_);
}

EffectKernels::~EffectKernels()
{
    // The effects keep pipelines made on the run's device: they go before the device does.
    effects_->releaseAll();
}

// The block stays in zeros_ until submit() has waited for the GPU, so the pointer is good for the
// whole frame.
const void* EffectKernels::zeros(uint64_t bytes)
{
    return zeros_.emplace_back(bytes).data();
}

// Common path of images, volumes, sampled textures and targets. The handle goes into created_ so
// that submit() destroys it, and its state into textureStates_ so that later passes and readbacks
// name the right one.
uint32_t EffectKernels::createTexture(const KRXTextureDesc& desc, const void* texels, uint64_t bytes,
                                     uint64_t state)
{
    // initial is a local, so the chain pointer to it is good only for the create call below.
    InitialData initial{{0, nullptr}, texels ? texels : zeros(bytes), bytes, state};
    KRXTextureDesc withContents = desc;
    withContents.chain = &initial.header;
    uint32_t handle = 0;
    run_.contextOp<KRXResourceContextOps::CreateTexture>(8)(run_.state(), &withContents, &handle);
    created_.emplace_back(destroyTextureSlot, handle);
    textureStates_[handle] = state;
    return handle;
}

uint32_t EffectKernels::image(uint32_t width, uint32_t height, uint32_t format, uint32_t texelBytes,
                              const void* texels)
{
    // The cast widens before the multiplication: 32768 x 32768 x 4 is 2^32 and would be 0 in 32
    // bits.
    return createTexture({1, width, height, 1, 1, 1, 0, 1, format, 0x2, nullptr}, texels,
                         uint64_t(width) * height * texelBytes, stateCompute);
}

uint32_t EffectKernels::volume(uint32_t width, uint32_t height, uint32_t depth, uint32_t format, uint32_t texelBytes,
                               const void* texels)
{
    const uint32_t handle = createTexture({2, width, height, depth, 1, 1, 0, 1, format, 0x2, nullptr}, texels,
                                          uint64_t(width) * height * depth * texelBytes, stateCompute);
    // The handle alone does not show that it is a volume; dispatch() looks here to bind it through
    // a 3D view.
    volumes_.insert(handle);
    return handle;
}

uint32_t EffectKernels::texture(uint32_t width, uint32_t height, const float* texels)
{
    return createTexture({1, width, height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x1, nullptr}, texels,
                         16ull * width * height, stateFragmentRead);
}

// Starts zero-filled and in the fragment read state, the same state draw() leaves it in, so it can
// be sampled before or after a draw.
uint32_t EffectKernels::target(uint32_t width, uint32_t height)
{
    return createTexture({1, width, height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr}, nullptr,
                         16ull * width * height, stateFragmentRead);
}

// Buffer states are not tracked: dispatch() and readBuffer() rely on a buffer being in
// stateCompute from its creation on.
uint32_t EffectKernels::buffer(uint64_t bytes, const void* data)
{
    InitialData initial{{0, nullptr}, data ? data : zeros(bytes), bytes, stateCompute};
    const KRXBufferDesc desc{0x8, 0, bytes, &initial.header};
    uint32_t handle = 0;
    run_.contextOp<KRXResourceContextOps::CreateBuffer>(5)(run_.state(), &desc, &handle);
    created_.emplace_back(destroyBufferSlot, handle);
    return handle;
}

// Null for an unknown effect, with no context made that would need destroying. Otherwise the
// context works on the current frame's list, and the caller must end it through destroySlot before
// submit() gives that list up.
KRXStateContextRecord* EffectKernels::effectContext(const char* effect)
{
    KRXEffect* found = effects_->getEffect(effect);
    if (!found)
        return nullptr;
    KRXStateContextRecord* context = states_->createImmediate(run_.context(), run_.list());
    operation<void (*)(KRXStateContextRecord*, uint64_t)>(context, setEffectSlot)(context,
                                                                                 reinterpret_cast<uint64_t>(found));
    return context;
}

bool EffectKernels::dispatch(const char* effect, std::initializer_list<KernelBinding> bindings, uint32_t groupsX,
                             uint32_t groupsY, uint32_t groupsZ)
{
    KRXStateContextRecord* context = effectContext(effect);
    if (!context)
        return false;
    for (const KernelBinding& binding : bindings) {
        // A nonzero bufferBytes marks the handle as a buffer, so images and volumes must leave it
        // 0.
        if (binding.bufferBytes)
            operation<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t, uint64_t)>(
                context, bindBufferSlot)(context, 0, binding.binding, 0, binding.handle, 0, binding.bufferBytes);
        else if (volumes_.count(binding.handle)) {
            // The whole volume as a 3D view (view type 2, every mip and layer).
            const KRXTextureView view{{0, 2, 0, 0, ~0u, 0, ~0u}};
            operation<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, const KRXTextureView*)>(
                context, bindTextureViewSlot)(context, 0, binding.binding, 0, binding.handle, &view);
        } else
            operation<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t)>(
                context, bindTextureSlot)(context, 0, binding.binding, 0, binding.handle);
    }
    const uint32_t groups[3] = {groupsX, groupsY, groupsZ};
    operation<void (*)(KRXStateContextRecord*, uint64_t, const uint32_t*)>(context, dispatchSlot)(context, nextKey(),
                                                                                                 groups);
    operation<void (*)(KRXStateContextRecord*)>(context, destroySlot)(context);
    // A barrier from stateCompute to itself follows the dispatch, so that a second dispatch
    // reading what the first wrote sees the finished data. The states sit at bytes 24 and 32 of a
    // 40-byte payload.
    struct {
        uint8_t unread[24];
        uint64_t before, after;
    } barrier{{}, stateCompute, stateCompute};
    std::memcpy(run_.record(21, nextKey(), sizeof barrier), &barrier, sizeof barrier);
    return true;
}

bool EffectKernels::draw(const char* effect, uint32_t target, std::initializer_list<KernelBinding> textures,
                         const std::vector<std::vector<uint8_t>>& constantBlocks)
{
    KRXStateContextRecord* context = effectContext(effect);
    if (!context)
        return false;
    // The pass takes the target from its tracked state to fragment read and clears it to zero, so
    // what an earlier draw() left there is lost.
    RenderPassSlot slot{target, {0, 1, 0, 0, 1, 0, 1}, 0x1 | 0x4, {}, textureStates_[target], stateFragmentRead};
    run_.renderPass(nextKey(), slot);
    for (const KernelBinding& texture : textures)
        operation<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>(
            context, bindTextureSamplerSlot)(context, 0, texture.binding, 0, texture.handle, 0);
    // One draw for each block, inside the same pass and with the same textures: two blocks give
    // two draws with no clear between them, and an empty list leaves just the cleared target.
    for (const std::vector<uint8_t>& constants : constantBlocks) {
        operation<void (*)(KRXStateContextRecord*, uint64_t, uint64_t, const void*)>(context, setConstantsSlot)(
            context, 0, constants.size(), constants.data());
        operation<void (*)(KRXStateContextRecord*, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t)>(
            context, drawSlot)(context, nextKey(), 3, 1, 0, 0);
    }
    run_.record(24, nextKey(), 4); // the pass ends
    operation<void (*)(KRXStateContextRecord*)>(context, destroySlot)(context);
    // Must match the end state given to the pass, as the next draw() or readImage() takes the
    // target's state from here.
    textureStates_[target] = stateFragmentRead;
    return true;
}

// Gives the handle for bytes(). The image must have been made since the last submit(), which
// empties textureStates_; an unlisted handle would be looked up as state 0.
uint32_t EffectKernels::readImage(uint32_t image, uint32_t width, uint32_t height, uint32_t depth)
{
    struct {
        uint32_t texture, x, y, z, width, height, depth, layer, mip;
        uint64_t before, after;
        KRXReadbackCallback callback;
    } desc{image, 0, 0, 0, width, height, depth, 0, 0, textureStates_[image], textureStates_[image], {}};
    // Nine 32-bit fields end at byte 36, padding brings the states to 40, and the callback takes
    // the 16 bytes from 56.
    static_assert(sizeof desc == 72);
    return run_.listOp<KRXCommandReadbackFn>(37)(run_.recording(), nextKey(), &desc);
}

uint32_t EffectKernels::readBuffer(uint32_t buffer, uint64_t bytes)
{
    struct {
        uint32_t buffer;
        uint64_t offset, size, before, after;
        KRXReadbackCallback callback;
    } desc{buffer, 0, bytes, stateCompute, stateCompute, {}};
    // The lone 32-bit handle is padded to 8 bytes, the four 64-bit fields end at 40, and the
    // callback takes the last 16.
    static_assert(sizeof desc == 56);
    return run_.listOp<KRXCommandReadbackFn>(36)(run_.recording(), nextKey(), &desc);
}

// Ends the frame: resources made since the last call must not be used afterwards, while the
// frame's readback handles can now go to bytes().
void EffectKernels::submit()
{
    // Done while the frame's resource context is still current. The handles are destroyed here, so
    // run_.submit() gets an empty list.
    for (const auto& [slot, handle] : created_)
        run_.contextOp<KRXResourceContextOps::Destroy>(slot)(run_.state(), handle);
    created_.clear();
    textureStates_.clear();
    volumes_.clear();
    run_.submit({});
    zeros_ = {};
    run_.beginFrame();
}

// Call after submit(), and once per handle, since result() disposes a readback it has read. An
// empty vector means that nothing could be read.
std::vector<uint8_t> EffectKernels::bytes(uint32_t readback) const
{
    std::vector<uint8_t> out;
    if (!run_.result(readback, &out))
        out.clear();
    return out;
}

} // namespace KrxTools
