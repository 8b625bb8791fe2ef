#pragma once
// The buffer's native x86-64 code, called with its constant and parameter records.

#include "platform/quelm_engine/src/native/ExecutablePages.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"

#include <memory>

namespace Vornik::QuelmCpu {

// Native x86-64 code of the buffer's code piece, called with records A (built-in and
// generator constants) and B (pool and slot pointers, seed, outputs) in calling-convention
// mode 1 (System V) or 3 (Windows x64, through ms_abi pointers).
class NativeRuntime final : public FunctionRuntime {
public:
    // cpuHasSse41 is the processor's answer (cpuid); tests pass their own.
    static EngineError create(const LinkedGraph& graph, bool cpuHasSse41, std::unique_ptr<FunctionRuntime>& runtime);

    bool isFunction(FunctionRef function) const override;
    EngineError bind(FunctionRef function, FunctionPurpose purpose, const FunctionSamplers& samplers,
                     std::unique_ptr<BoundFunction>& bound) const override;

    // Record A: 32 free bytes, then the constants of quelm/QuelmBuiltinConstants.h.
    const uint8_t* recordA() const { return recordA_.get(); }
    const uint8_t* pool() const { return pool_.get(); }
    uint32_t callingMode() const { return callingMode_; }
    const uint8_t* entry(FunctionRef function) const { return pages_.code() + function.offset; }

private:
    struct FreeAligned {
        void operator()(uint8_t* p) const;
    };
    using AlignedBlock = std::unique_ptr<uint8_t[], FreeAligned>;
    static AlignedBlock allocateAligned(std::size_t bytes);

    explicit NativeRuntime(uint32_t parameterWords) : FunctionRuntime(parameterWords) {}

    ExecutablePages pages_;
    AlignedBlock recordA_;
    AlignedBlock pool_;
    uint32_t callingMode_ = 0;
};

// True when the processor runs SSE4.1 code (cpuid).
bool cpuSupportsSse41();

} // namespace Vornik::QuelmCpu
