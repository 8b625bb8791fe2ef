/*
 * Runs function programs in two stages: binding looks up a verified program by its buffer offset
 * and checks its needs against the samplers and the parameter block, and calling interprets it.
 * The lookup remembers both verified programs and refusal messages, in two maps that threads share
 * under one reader-writer lock. Bound functions refer to programs inside the first map, so the
 * runtime has to outlive them. Calls take no lock of the runtime, since each builds its own
 * environment and run result.
 */
#include "platform/quelm_engine/src/native/ProgramRuntime.h"

#include "platform/quelm_engine/src/image/TiledView.h"
#include "platform/quelm_engine/src/native/FloatEnvironment.h"
#include "platform/quelm_engine/src/native/ProgramReference.h"

#include <quelm/QuelmBuiltinConstants.h>

#include <algorithm>
#include <mutex>
#include <span>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

class BoundProgram final : public BoundFunction {
public:
    BoundProgram(const FunctionProgram& program, FunctionPurpose purpose, const FunctionSamplers& samplers,
                 uint32_t parameterWords)
        : BoundFunction(parameterWords), program_(program), purpose_(static_cast<uint32_t>(purpose))
    {
        // Sampler descriptions are fetched once here, in sampler order, so repeated calls do not
        // go back to the views.
        textures_.reserve(samplers.count);
        for (uint32_t i = 0; i < samplers.count; ++i)
            textures_.push_back(samplers.views[i]->texture());
    }

    EngineError call(uint32_t* parameterBlock, uint32_t seed, FunctionResult& result) const override
    {
        ProgramEnvironment environment;
        environment.slots = std::span<uint32_t>(parameterBlock, parameterWords());
        environment.samplers = textures_;
        environment.seed = seed;
        environment.purpose = purpose_;
        ProgramResult run;
        std::string error;
        {
            // The inner block ends the pinned environment as soon as the interpreter returns; a
            // failed run leaves result untouched.
            const PinnedFloatEnvironment pinned;
            if (!program_.run(environment, run, error))
                return engineError(QuelmStatus_Internal, error);
        }
        result.outputs.fill(0);
        result.outputs[3] = 0x3F800000u; // 1.0: an unwritten alpha lane reads opaque
        // The copy is bounded by both sizes: two values overwrite only words 0 and 1 and the
        // defaults stay in 2 and 3, while of twenty values the last four are dropped.
        const std::size_t n = std::min<std::size_t>(run.values.size(), FunctionResult::outputWords);
        std::copy_n(run.values.begin(), n, result.outputs.begin());
        result.seed = run.seed;
        return {};
    }

private:
    const FunctionProgram& program_;
    uint32_t purpose_;
    std::vector<SampledTexture> textures_;
};

} // namespace

const FunctionProgram* ProgramRuntime::program(FunctionRef function, std::string& error) const
{
    {
        const std::shared_lock lock(mutex_);
        if (const auto found = verified_.find(function.offset); found != verified_.end())
            return &found->second;
        if (const auto found = refused_.find(function.offset); found != refused_.end()) {
            error = found->second;
            return nullptr;
        }
    }
    // The lock was free for a moment, so another thread may have stored this offset meanwhile.
    // emplace then keeps the first entry and its address is returned. std::map does not move its
    // nodes on insertion and nothing is erased here, so pointers handed out earlier stay valid.
    const std::unique_lock lock(mutex_);
    std::optional<FunctionProgram> verified = programAt(graph_, function.offset, error);
    if (!verified) {
        refused_.emplace(function.offset, error);
        return nullptr;
    }
    return &verified_.emplace(function.offset, std::move(*verified)).first->second;
}

bool ProgramRuntime::isFunction(FunctionRef function) const
{
    std::string error;
    return program(function, error) != nullptr;
}

EngineError ProgramRuntime::bind(FunctionRef function, FunctionPurpose purpose, const FunctionSamplers& samplers,
                                 std::unique_ptr<BoundFunction>& bound) const
{
    std::string error;
    const FunctionProgram* verified = program(function, error);
    if (!verified)
        return engineError(QuelmStatus_InvalidLinkedBuffer, error, {function.offset});
    // A need of 3 with 2 given is refused and reported as input 2. The need is above an unsigned
    // count here, so subtracting 1 cannot wrap.
    if (verified->samplersNeeded() > samplers.count)
        return engineError(QuelmStatus_InvalidLinkedBuffer,
                           formatText("the function program at %u samples input %u of the %u the node gives",
                                      function.offset, verified->samplersNeeded() - 1, samplers.count),
                           {function.offset});
    if (verified->slotsNeeded() > graph_.parameterWords())
        return engineError(QuelmStatus_InvalidLinkedBuffer,
                           formatText("the function program at %u reads word %u of the %u-word parameter block",
                                      function.offset, verified->slotsNeeded() - 1, graph_.parameterWords()),
                           {function.offset});
    if (static_cast<uint32_t>(purpose) >= QUELM_GENERATOR_COUNT)
        return engineError(QuelmStatus_Internal,
                           formatText("function purpose %u has no random generator", static_cast<uint32_t>(purpose)));
    bound = std::make_unique<BoundProgram>(*verified, purpose, samplers, graph_.parameterWords());
    return {};
}

} // namespace Vornik::QuelmCpu
