#pragma once

#include "platform/quelm_engine/src/EngineError.h"

#include <array>
#include <atomic>

namespace Vornik::QuelmCpu {

// An engine context: the callbacks the program installed and the count of its live handles.
class Context {
public:
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    static bool isCallbackType(uint32_t type);
    // A null callback removes the installed one.
    EngineError setCallback(uint32_t type, QuelmCallbackFn callback);

    template <class Callback>
    Callback callback(QuelmCallbackType type) const
    {
        return reinterpret_cast<Callback>(callbacks_[type].load(std::memory_order_acquire));
    }

    // Deliver a failure to the Error callback; a callback that throws is contained here.
    void reportError(QuelmHandle_* handle, const EngineError& error) noexcept;
    void reportOutOfMemory() noexcept;

    void handleCreated() { ++handles_; }
    void handleReleased() { --handles_; }
    uint32_t handleCount() const { return handles_.load(); }

    QuelmContext_* asC();

protected:
    Context() = default; // made only as a QuelmContext_

private:
    std::array<std::atomic<QuelmCallbackFn>, QUELM_CALLBACK_TYPE_LIMIT> callbacks_{};
    std::atomic<uint32_t> handles_{0};
};

} // namespace Vornik::QuelmCpu

// The C interface's opaque context is the engine's context.
struct QuelmContext_ final : Vornik::QuelmCpu::Context {
};
