#pragma once
// The registered evaluator service: the evaluator class per node, one evaluator per node and context.

#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"

#include <memory>

namespace Dyx::MDLDataEvaluation {

// The registered evaluator service: picks the evaluator class of a node from its
// controller, and keeps one evaluator per node and context while anybody holds it.
class MDLGraphNodeEvaluatorCache : public MDLDataControl::MDLGraphNodeEvaluatorComponent
{
    Q_OBJECT

public:
    MDLGraphNodeEvaluatorCache();
    ~MDLGraphNodeEvaluatorCache() override;

    std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluator> getEvaluator(
        const Zelk::Data::NodeInstancePath& nodePath,
        const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context) override;

    // The context used when a caller passes none; empty when there was no runtime context.
    const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& getDefaultContext() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Dyx::MDLDataEvaluation
