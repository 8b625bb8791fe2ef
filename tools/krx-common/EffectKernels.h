#pragma once
// Kernels of the effect library on a device run: storage images, sampled textures, render
// targets and buffers with contents; compute dispatches and full-screen draws of effects named in
// the effect database, through an immediate state context; readbacks. Every command of one frame
// is recorded in order into the run's list; a global barrier follows each dispatch, so a kernel
// reads what the ones before it wrote.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "tools/krx-common/DeviceRun.h"

struct IKRXEffectDB;
struct IKRXStateContext;
struct KRXStateContextRecord;

namespace KrxTools {

// A resource at one binding point of set 0: an image (a storage image for dispatches, a texture
// with the default sampler for draws) or a whole buffer.
struct KernelBinding {
    uint32_t binding;
    uint32_t handle;
    uint64_t bufferBytes; // 0 for an image
};

class EffectKernels {
public:
    EffectKernels(const IKRXComponentManager* manager, DeviceRun& run);
    ~EffectKernels();
    EffectKernels(const EffectKernels&) = delete;
    EffectKernels& operator=(const EffectKernels&) = delete;

    // A W x H storage image of `format` holding `texels` (tightly packed rows, top row first), or
    // zeros when null; `texelBytes` is the size of one texel. Contents are read at `submit`: they
    // must stay valid until then.
    uint32_t image(uint32_t width, uint32_t height, uint32_t format, uint32_t texelBytes, const void* texels = nullptr);
    // A W x H x D storage image (3D), slices front to back, as `image`.
    uint32_t volume(uint32_t width, uint32_t height, uint32_t depth, uint32_t format, uint32_t texelBytes,
                    const void* texels = nullptr);
    // A W x H RGBA float texture holding `texels`, sampled by draws.
    uint32_t texture(uint32_t width, uint32_t height, const float* texels);
    // A W x H RGBA float render target; a draw's output can be sampled by later draws.
    uint32_t target(uint32_t width, uint32_t height);
    // A storage buffer of `bytes` holding `data`, or zeros when null.
    uint32_t buffer(uint64_t bytes, const void* data = nullptr);
    // Records the effect's compute pass over the bindings with the given group counts; false
    // when the database has no such effect (it has logged why).
    bool dispatch(const char* effect, std::initializer_list<KernelBinding> bindings, uint32_t groupsX,
                  uint32_t groupsY = 1, uint32_t groupsZ = 1);
    // Records one render pass over `target` (cleared to 0) with one full-screen triangle of the
    // effect's pass per block of push constants, the textures bound with the default sampler;
    // false when the database has no such effect.
    bool draw(const char* effect, uint32_t target, std::initializer_list<KernelBinding> textures,
              const std::vector<std::vector<uint8_t>>& constantBlocks);
    // Readbacks of a whole image, texture, target or buffer, answered by `bytes` after `submit`.
    uint32_t readImage(uint32_t image, uint32_t width, uint32_t height, uint32_t depth = 1);
    uint32_t readBuffer(uint32_t buffer, uint64_t bytes);
    // Submits the frame, waits for the GPU and destroys the images and buffers made so far.
    void submit();
    // The bytes of a finished readback; empty when it delivered nothing.
    std::vector<uint8_t> bytes(uint32_t readback) const;

private:
    uint64_t nextKey() { return ++key_; }
    uint32_t createTexture(const KRXTextureDesc& desc, const void* texels, uint64_t bytes, uint64_t state);
    KRXStateContextRecord* effectContext(const char* effect);
    // Zero bytes that stay valid until the submission has read them.
    const void* zeros(uint64_t bytes);

    DeviceRun& run_;
    IKRXEffectDB* effects_ = nullptr;
    IKRXStateContext* states_ = nullptr;
    uint64_t key_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> created_; // (destroy slot, handle)
    std::vector<std::vector<uint8_t>> zeros_;
    std::map<uint32_t, uint64_t> textureStates_; // the state each texture is left in
    std::set<uint32_t> volumes_;                 // the 3D images, bound with a 3D view
};

} // namespace KrxTools
