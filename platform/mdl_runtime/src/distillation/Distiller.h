#pragma once
// The distiller component: reduces a compiled material to the "diffuse", "diffuse_glossy"
// or "ue4" target model (rules in the README) and makes CPU bakers of compiled materials.

#include "platform/mdl_runtime/src/compilation/CompiledMaterialElement.h"
#include "platform/mdl_runtime/src/RuntimeLog.h"

#include <functional>
#include <memory>

namespace mdlrt {

// `transaction` opens a transaction on the runtime's database with "::df" loaded (the
// distiller builds calls of its functions), null when it cannot.
using DistillerTransactions = std::function<mi::base::Handle<nl::ITransaction>()>;

nl::IMdl_distiller_api* createDistillerApi(DistillerTransactions transactions, std::shared_ptr<const RuntimeLog> log);

} // namespace mdlrt
