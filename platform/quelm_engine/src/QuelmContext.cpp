/*
 * Keeps the program's callbacks and turns engine events into calls on them, and keeps the list of
 * live handles that share one memory allowance. Callbacks sit in atomic slots, so each use loads
 * its slot without a lock, while the handle list is guarded by a mutex. Memory for the program
 * comes from its Malloc callback or from the C library, and result pixels meant to be handed over
 * whole take the same path through ProgramPixels.
 */
#include "platform/quelm_engine/src/QuelmContext.h"

#include "platform/quelm_engine/src/QuelmHandle.h"
#include "platform/quelm_engine/src/image/PixelMemory.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"
#include "core/memory/HugePages.h"

#include <algorithm>

namespace Vornik::QuelmCpu {

// Gate for setCallback, which indexes the slot array with the type: a new callback type has to be
// listed here before it can be installed.
bool QuelmContext::isCallbackType(uint32_t type)
{
    switch (type) {
    case QuelmCallback_OutputCompleted:
    case QuelmCallback_OutOfMemory:
    case QuelmCallback_RowsRendered:
    case QuelmCallback_Malloc:
    case QuelmCallback_Free:
    case QuelmCallback_InputImageLock:
    case QuelmCallback_InputImageUnlock:
    case QuelmCallback_Cache:
    case QuelmCallback_Profiling:
    case QuelmCallback_Error:
    case QuelmCallback_OutputRows:
    case QuelmCallback_OutputRowsPlace:
        return true;
    default:
        return false;
    }
}

EngineError QuelmContext::setCallback(uint32_t type, QuelmCallbackFn callback)
{
    if (!isCallbackType(type))
        return engineError(QuelmStatus_InvalidArgument, formatText("unknown callback type %u", type), {type});
    // The release store pairs with the acquire load in callback(), so a thread that sees the new
    // pointer also sees what the installing thread wrote before it.
    callbacks_[type].store(callback, std::memory_order_release);
    return {};
}

void QuelmContext::reportError(QuelmHandle_* handle, const EngineError& error) noexcept
{
    // The word list and the message belong to the error, so the pointers hold only as long as it
    // does; an empty list goes out as count 0 with a null pointer.
    deliver<QuelmErrorFn>(QuelmCallback_Error, handle, asC(),
                          static_cast<uint64_t>(error.words.size()), error.words.empty() ? nullptr : error.words.data(),
                          error.message.c_str());
}

void QuelmContext::reportOutOfMemory() noexcept
{
    deliver<QuelmOutOfMemoryFn>(QuelmCallback_OutOfMemory, asC(), int32_t{0}); // 0: system memory
}

void* QuelmContext::allocate(uint64_t size, uint64_t alignment) const noexcept
{
    // An installed callback has the last word: its null is returned as it is, with no second try
    // in the C library. A throw becomes null too, since leaving this noexcept method would end the
    // process.
    if (const auto allocateFn = callback<QuelmMallocFn>(QuelmCallback_Malloc)) {
        try {
            return allocateFn(size, alignment);
        } catch (...) {
            return nullptr;
        }
    }
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
    // Size 0 rounds to 0 and is raised to one alignment unit.
    const uint64_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void QuelmContext::release(void* memory) const noexcept
{
    if (!memory)
        return;
    if (!deliver<QuelmFreeFn>(QuelmCallback_Free, memory))
        std::free(memory);
}

uint8_t* QuelmContext::ProgramPixels::allocate(std::size_t bytes) const
{
    // Huge pages as for the engine's own blocks, and as there, the blocks kept for reuse go
    // before fresh memory is taken: they would stay resident beside it (see PixelMemory.h).
    const uint64_t alignment = bytes >= hugePixelBlock ? hugePixelBlock : 64;
    if (bytes >= hugePixelBlock)
        releaseRecycledPixels();
    auto* pixels = static_cast<uint8_t*>(context_.allocate(bytes, alignment));
    if (pixels)
        Zelk::Core::adviseHugePages(pixels, bytes);
    return pixels;
}

void QuelmContext::handleCreated(QuelmHandle* handle)
{
    std::lock_guard lock(handlesMutex_);
    handles_.push_back(handle);
}

void QuelmContext::handleReleased(QuelmHandle* handle)
{
    std::lock_guard lock(handlesMutex_);
    // Removing a handle that is not in the list changes nothing.
    handles_.erase(std::remove(handles_.begin(), handles_.end(), handle), handles_.end());
}

uint32_t QuelmContext::handleCount() const
{
    std::lock_guard lock(handlesMutex_);
    return static_cast<uint32_t>(handles_.size());
}

void QuelmContext::trimResults(uint64_t bytes)
{
    std::lock_guard lock(handlesMutex_);
    // One allowance is spent along the list: with 100 MiB, a first handle still holding 60 leaves
    // 40 for the second. The subtraction stops at 0, so later handles are then asked to keep
    // nothing. A computing handle ignores the request, yet what it holds is still counted.
    for (QuelmHandle* handle : handles_) {
        handle->trimResults(bytes);
        bytes -= std::min(bytes, handle->results().residentBytes());
    }
    releaseRecycledPixels();
}

QuelmContext_* QuelmContext::asC()
{
    return static_cast<QuelmContext_*>(this);
}

} // namespace Vornik::QuelmCpu
