#pragma once
// The runtime context every evaluator of one MDL evaluation shares.

#include "control/module/ModuleNodeEvaluator.h"

#include <memory>

namespace Zelk::IRay {
class Context;
}

namespace Dyx::MDLDataControl {

// What every evaluator of one MDL evaluation shares: the runtime context in which they
// create their values, calls and instances. Always held by std::shared_ptr; the runtime
// context is not owned.
class MDLGraphNodeEvaluationContext : public ModuleDataControl::ModuleNodeEvaluationContext
{
public:
    explicit MDLGraphNodeEvaluationContext(Zelk::IRay::Context* sdkContext);
    ~MDLGraphNodeEvaluationContext() override;

    // Nothing is attached to an MDL evaluation: always empty.
    std::shared_ptr<void> getExtraData() const;

    Zelk::IRay::Context* sdkContext = nullptr;
};

// The runtime context of an evaluation; null without one.
inline Zelk::IRay::Context* sdkContextOf(const std::shared_ptr<MDLGraphNodeEvaluationContext>& context)
{
    return context ? context->sdkContext : nullptr;
}

} // namespace Dyx::MDLDataControl
