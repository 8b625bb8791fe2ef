#pragma once
// The CPU baker: evaluates one sub-expression of a compiled material to a constant or over
// the texture space into a canvas, rows spread over a bounded pool of threads. Every texel is
// computed on its own, so the result does not depend on the number of threads.

#include "platform/mdl_runtime/src/evaluation/Interpreter.h"
#include "platform/mdl_runtime/src/evaluation/SharedTexels.h"
#include "platform/mdl_runtime/src/RuntimeLog.h"

#include <memory>

namespace mdlrt {

// Null (with `error`) when the result type cannot be baked (distribution functions, ...).
// `shared`: the values of the material's temporaries its bakes share (null: none).
mi::base::Handle<const nl::IBaker> makeBaker(std::shared_ptr<const EvalProgram> program,
                                             std::shared_ptr<const RuntimeLog> log, std::string& error,
                                             std::shared_ptr<SharedTexels> shared = nullptr);
// Whether the baker's texels are evaluated by the compiled program (RowProgram), not interpreted.
bool bakesCompiled(const nl::IBaker& baker);
// IBaker::bake_texture with a given number of threads (0: the usable CPUs), at most one a row.
mi::Sint32 bakeTexture(const nl::IBaker& baker, nl::ICanvas* canvas, mi::Uint32 samples, unsigned threads);

} // namespace mdlrt
