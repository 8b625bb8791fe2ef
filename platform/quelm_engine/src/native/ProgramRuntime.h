#pragma once
// The function programs of a buffer linked without native code, each verified once, then run.

#include "platform/quelm_engine/program/FunctionProgram.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"

#include <map>
#include <shared_mutex>

namespace Vornik::QuelmCpu {

// Function programs of a buffer linked without native code, run by the interpreter. Each
// referenced program is verified once, when a parser first checks its reference; calls
// run only verified programs.
class ProgramRuntime final : public FunctionRuntime {
public:
    explicit ProgramRuntime(const LinkedGraph& graph) : FunctionRuntime(graph.parameterWords()), graph_(graph) {}

    bool isFunction(FunctionRef function) const override;
    EngineError bind(FunctionRef function, FunctionPurpose purpose, const FunctionSamplers& samplers,
                     std::unique_ptr<BoundFunction>& bound) const override;

private:
    // The verified program at the offset, verifying it on first sight; null and the reason
    // when the words there are not a sound program.
    const FunctionProgram* program(FunctionRef function, std::string& error) const;

    const LinkedGraph& graph_;
    mutable std::shared_mutex mutex_;
    mutable std::map<uint32_t, FunctionProgram> verified_;
    mutable std::map<uint32_t, std::string> refused_;
};

} // namespace Vornik::QuelmCpu
