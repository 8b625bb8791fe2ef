#pragma once
// Compute kernels of the effect library on a device run: storage images and buffers with
// contents, dispatches of effects named in the effect database through an immediate state
// context, and readbacks. Every command of one frame is recorded in order into the run's list;
// a global barrier follows each dispatch, so a kernel reads what the ones before it wrote.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tools/krx-common/DeviceRun.h"

struct IKRXEffectDB;
struct IKRXStateContext;

namespace KrxTools {

// A resource at one binding point of set 0: an image (storage image) or a whole buffer.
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
    // A storage buffer of `bytes` holding `data`, or zeros when null.
    uint32_t buffer(uint64_t bytes, const void* data = nullptr);
    // Records the effect's compute pass over the bindings with the given group counts; false
    // when the database has no such effect (it has logged why).
    bool dispatch(const char* effect, std::initializer_list<KernelBinding> bindings, uint32_t groupsX,
                  uint32_t groupsY = 1, uint32_t groupsZ = 1);
    // Readbacks of a whole image or buffer, answered by `bytes` after `submit`.
    uint32_t readImage(uint32_t image, uint32_t width, uint32_t height);
    uint32_t readBuffer(uint32_t buffer, uint64_t bytes);
    // Submits the frame, waits for the GPU and destroys the images and buffers made so far.
    void submit();
    // The bytes of a finished readback; empty when it delivered nothing.
    std::vector<uint8_t> bytes(uint32_t readback) const;

private:
    uint64_t nextKey() { return ++key_; }
    // Zero bytes that stay valid until the submission has read them.
    const void* zeros(uint64_t bytes);

    DeviceRun& run_;
    IKRXEffectDB* effects_ = nullptr;
    IKRXStateContext* states_ = nullptr;
    uint64_t key_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> created_; // (destroy slot, handle)
    std::vector<std::vector<uint8_t>> zeros_;
};

} // namespace KrxTools
