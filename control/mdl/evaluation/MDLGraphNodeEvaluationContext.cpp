/*
 * Keeps the runtime context pointer as given, null included, so its owner must keep it valid while
 * evaluators use it.
 */
#include "control/mdl/evaluation/MDLGraphNodeEvaluationContext.h"

namespace Dyx::MDLDataControl {

MDLGraphNodeEvaluationContext::MDLGraphNodeEvaluationContext(Zelk::IRay::Context* sdkContext_)
    : sdkContext(sdkContext_)
{
}

MDLGraphNodeEvaluationContext::~MDLGraphNodeEvaluationContext() = default;

std::shared_ptr<void> MDLGraphNodeEvaluationContext::getExtraData() const
{
    return {};
}

} // namespace Dyx::MDLDataControl
