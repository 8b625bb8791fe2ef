#pragma once
// What the post-effect passes share: the graph states and attachment flags they use, the
// operations of the immediate state context a pass records through, and the resource-context
// operations with which the backend makes, updates and destroys its resources.
#include <cstdint>

#include "krx/resources/Bindless.h"
#include "krx/resources/ResourceContext.h"
#include "krx/states/StateContext.h"

struct KRXPassContext;

namespace Zelk::KRX::PostFX {

constexpr uint64_t kFragmentShaderRead = 0x4100;
constexpr uint64_t kComputeRead = 0x4200;
constexpr uint64_t kComputeWrite = 0x8200;
constexpr uint64_t kComputeReadWrite = 0xC200;
constexpr uint32_t kBufferUpdate = 0x2100; // a constant buffer the shaders read
// Attachment flags: bit 0 clears, bit 1 loads, bit 2 stores.
constexpr uint32_t kOverwrite = 0x4;
constexpr uint32_t kClearOverwrite = 0x5;
constexpr uint32_t kKeep = 0x6;

// The immediate state context's operations, by slot.
class PassCommands {
public:
    explicit PassCommands(KRXStateContextRecord* context) : context_(context) {}
    KRXStateContextRecord* record() const { return context_; }
    void setEffect(void* effect) const { op<void (*)(Self, uint64_t)>(0)(context_, reinterpret_cast<uint64_t>(effect)); }
    void bindBuffer(uint32_t set, uint32_t binding, uint32_t buffer, uint64_t offset, uint64_t size) const
    {
        op<void (*)(Self, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t, uint64_t)>(11)(context_, set, binding, 0,
                                                                                      buffer, offset, size);
    }
    void bindTexture(uint32_t set, uint32_t binding, uint32_t texture) const
    {
        op<void (*)(Self, uint32_t, uint32_t, uint32_t, uint32_t)>(12)(context_, set, binding, 0, texture);
    }
    void bindTextureView(uint32_t set, uint32_t binding, uint32_t texture, const KRXTextureView& view) const
    {
        op<void (*)(Self, uint32_t, uint32_t, uint32_t, uint32_t, const KRXTextureView*)>(13)(context_, set, binding, 0,
                                                                                         texture, &view);
    }
    void bindSampler(uint32_t set, uint32_t binding, uint32_t sampler) const
    {
        op<void (*)(Self, uint32_t, uint32_t, uint32_t, uint32_t)>(14)(context_, set, binding, 0, sampler);
    }
    // A compute grid of work groups, then the context is destroyed.
    void dispatchAndEnd(uint64_t sortKey, uint32_t x, uint32_t y, uint32_t z) const
    {
        const uint32_t groups[3] = {x, y, z};
        op<void (*)(Self, uint64_t, const uint32_t*)>(27)(context_, sortKey, groups);
        op<void (*)(Self)>(28)(context_);
    }
    // One full-screen triangle, then the context is destroyed.
    void drawTriangleAndEnd(uint64_t sortKey) const
    {
        op<void (*)(Self, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t)>(25)(context_, sortKey, 3, 1, 0, 0);
        op<void (*)(Self)>(28)(context_);
    }

private:
    using Self = KRXStateContextRecord*;
    template <typename Fn>
    Fn op(uint32_t slot) const
    {
        return reinterpret_cast<Fn>(context_->operations[slot]);
    }
    KRXStateContextRecord* context_;
};

// A pass's recording: its immediate state context with the named built-in effect set.
PassCommands beginPassCommands(KRXPassContext* pass, const char* effect);
// The device texture behind a graph texture handle, inside a pass.
uint32_t passTexture(KRXPassContext* pass, uint32_t handle);

inline KRXResourceContextState* resourceStateOf(KRXResourceContext* context)
{
    return static_cast<KRXResourceContextState*>(context->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
}

template <typename Fn>
Fn resourceOp(KRXResourceContext* context, uint32_t slot)
{
    return reinterpret_cast<Fn>(context->operations[slot]);
}

// A whole texture as a 2D array view, every mip and layer.
constexpr KRXTextureView kArrayView{{0, 5, 0, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF}};

// Where to write `size` bytes that replace the start of a constant buffer; null when no upload
// memory was left.
inline void* updateBuffer(KRXResourceContext* context, uint32_t buffer, uint64_t size, uint32_t flags = kBufferUpdate)
{
    const KRXBufferDataRecord update{buffer, flags, 0, size, {0, 0}, 0, 0};
    return resourceOp<KRXResourceContextOps::UploadBufferData>(context, 30)(resourceStateOf(context), &update);
}

} // namespace Zelk::KRX::PostFX
