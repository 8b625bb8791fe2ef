#pragma once
// An engine context: the program's callbacks, its live handles and the workers they compute on.

#include "platform/quelm_engine/src/EngineError.h"
#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/schedule/WorkerPool.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace Vornik::QuelmCpu {

class QuelmHandle;

// An engine context: the callbacks the program installed, the count of its live handles and
// the worker threads its handles compute on.
class QuelmContext {
public:
    QuelmContext(const QuelmContext&) = delete;
    QuelmContext& operator=(const QuelmContext&) = delete;

    static bool isCallbackType(uint32_t type);
    // A null callback removes the installed one.
    EngineError setCallback(uint32_t type, QuelmCallbackFn callback);

    template <class Callback>
    Callback callback(QuelmCallbackType type) const
    {
        return reinterpret_cast<Callback>(callbacks_[type].load(std::memory_order_acquire));
    }

    // Calls the installed callback of that type, if any; a callback that throws is
    // contained here. False when none is installed.
    template <class Callback, class... Arguments>
    bool deliver(QuelmCallbackType type, Arguments... arguments) const noexcept
    {
        const auto installed = callback<Callback>(type);
        if (!installed)
            return false;
        try {
            installed(arguments...);
        } catch (...) {
            // The program's callback failed; the engine carries on as if it had returned.
        }
        return true;
    }

    // Deliver a failure to the Error callback.
    void reportError(QuelmHandle_* handle, const EngineError& error) noexcept;
    void reportOutOfMemory() noexcept;

    // Memory handed to the program (output pixels): through the allocation callbacks when
    // installed, else the C library's aligned allocation (released with free).
    void* allocate(uint64_t size, uint64_t alignment) const noexcept;
    void release(void* memory) const noexcept;
    // The same memory for result images that are handed to the program whole when they are
    // delivered (instead of copied into memory of its own).
    const PixelAllocator& programPixels() const { return programPixels_; }

    WorkerPool& workers() { return workers_; }

    void handleCreated(QuelmHandle* handle);
    void handleReleased(QuelmHandle* handle);
    uint32_t handleCount() const;
    // Idle handles give up cached results in memory until at most `bytes` remain in all.
    void trimResults(uint64_t bytes);

    QuelmContext_* asC();

protected:
    QuelmContext() = default; // made only as a QuelmContext_

private:
    class ProgramPixels final : public PixelAllocator {
    public:
        explicit ProgramPixels(const QuelmContext& context) : context_(context) {}
        uint8_t* allocate(std::size_t bytes) const override;
        void release(void* pixels) const override { context_.release(pixels); }

    private:
        const QuelmContext& context_;
    };

    std::array<std::atomic<QuelmCallbackFn>, QUELM_CALLBACK_TYPE_LIMIT> callbacks_{};
    ProgramPixels programPixels_{*this};
    mutable std::mutex handlesMutex_;
    std::vector<QuelmHandle*> handles_;
    WorkerPool workers_;
};

} // namespace Vornik::QuelmCpu

// The C interface's opaque context is the engine's context.
struct QuelmContext_ final : Vornik::QuelmCpu::QuelmContext {
};
