/*
 * Stores the program's callbacks in a table of atomics indexed by type and delivers failures
 * through them. setCallback admits only known types, which keeps its index inside the table, and
 * the two report methods do nothing when no callback is installed.
 */
#include "platform/quelm_engine/src/Context.h"

namespace Vornik::QuelmCpu {

bool Context::isCallbackType(uint32_t type)
{
    switch (type) {
    case QuelmCallback_OutputCompleted:
    case QuelmCallback_OutOfMemory:
    case QuelmCallback_Malloc:
    case QuelmCallback_Free:
    case QuelmCallback_InputImageLock:
    case QuelmCallback_InputImageUnlock:
    case QuelmCallback_Cache:
    case QuelmCallback_Profiling:
    case QuelmCallback_Error:
        return true;
    default:
        return false;
    }
}

EngineError Context::setCallback(uint32_t type, QuelmCallbackFn callback)
{
    if (!isCallbackType(type))
        return engineError(QuelmStatus_InvalidArgument, formatText("unknown callback type %u", type), {type});
    // Pairs with the acquire load in callback(): a thread that sees the new pointer also sees what
    // the installing thread wrote before it.
    callbacks_[type].store(callback, std::memory_order_release);
    return {};
}

void Context::reportError(QuelmHandle_* handle, const EngineError& error) noexcept
{
    // Loaded once into a local, so removing the callback from another thread cannot turn it null
    // between the test and the call.
    const auto report = callback<QuelmErrorFn>(QuelmCallback_Error);
    if (!report)
        return;
    try {
        report(handle, asC(), error.words.size(), error.words.empty() ? nullptr : error.words.data(),
               error.message.c_str());
    } catch (...) {
        // The program's callback failed; the failure it was told about is reported by status.
    }
}

void Context::reportOutOfMemory() noexcept
{
    const auto report = callback<QuelmOutOfMemoryFn>(QuelmCallback_OutOfMemory);
    if (!report)
        return;
    try {
        report(asC(), 0);
    } catch (...) {
    }
}

QuelmContext_* Context::asC()
{
    return static_cast<QuelmContext_*>(this);
}

} // namespace Vornik::QuelmCpu
