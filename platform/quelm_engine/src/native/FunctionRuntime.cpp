/*
 * Picks one of two function backends for a linked buffer by its target's code flag, and offers a
 * one-shot call that binds a function, runs it once and drops the binding.
 */
#include "platform/quelm_engine/src/native/FunctionRuntime.h"

#include "platform/quelm_engine/src/native/NativeRuntime.h"
#include "platform/quelm_engine/src/native/ProgramRuntime.h"

namespace Vornik::QuelmCpu {

EngineError FunctionRuntime::create(const LinkedGraph& graph, std::unique_ptr<FunctionRuntime>& runtime)
{
    if (graph.target.codeGenEnabled)
        return NativeRuntime::create(graph, cpuSupportsSse41(), runtime);
    runtime = std::make_unique<ProgramRuntime>(graph);
    return {};
}

EngineError FunctionRuntime::call(FunctionRef function, FunctionPurpose purpose, uint32_t* parameterBlock,
                                  const FunctionSamplers& samplers, uint32_t seed, FunctionResult& result) const
{
    std::unique_ptr<BoundFunction> bound;
    EngineError error = bind(function, purpose, samplers, bound);
    // When binding fails nothing has run, and result is left as the caller passed it.
    if (!error.ok())
        return error;
    return bound->call(parameterBlock, seed, result);
}

} // namespace Vornik::QuelmCpu
