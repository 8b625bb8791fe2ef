#pragma once
// Instance compilation: a material instance becomes one expression over constants and
// direct calls (material definitions and lets inlined, arguments substituted, constants
// folded, shared sub-expressions as temporaries).

#include "platform/mdl_runtime/src/compilation/CompiledMaterialElement.h"

namespace mdlrt {

// Compiles the instance of `definition` with `arguments` in the transaction through which the
// calling thread accessed it. Null with messages in the context on failure (class
// compilation is refused).
nl::ICompiled_material* compileMaterialInstance(const std::shared_ptr<const DefinitionData>& definition,
                                                const nl::IExpression_list* arguments, mi::Uint32 flags,
                                                nl::IMdl_execution_context* context);

// Shares repeated direct calls of `body` (and of existing temporaries) as temporaries; the
// data's body and temporaries are replaced.
void shareSubExpressions(CompiledData& data);

} // namespace mdlrt
