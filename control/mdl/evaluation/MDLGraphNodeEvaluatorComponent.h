#pragma once
// The registered service that hands out MDL node evaluators.

#include "control/mdl/evaluation/MDLGraphNodeEvaluator.h"

#include <QObject>

#include <memory>

namespace Dyx::MDLDataControl {

// The service that hands out node evaluators; the evaluation side registers its
// implementation in the component registry.
class MDLGraphNodeEvaluatorComponent : public QObject
{
    Q_OBJECT

public:
    MDLGraphNodeEvaluatorComponent();
    ~MDLGraphNodeEvaluatorComponent() override;

    // The evaluator of the node in the context (an empty context means the component's
    // default); empty when the node cannot be evaluated.
    virtual std::shared_ptr<MDLGraphNodeEvaluator> getEvaluator(
        const Zelk::Data::NodeInstancePath& nodePath,
        const std::shared_ptr<MDLGraphNodeEvaluationContext>& context) = 0;

    // getEvaluator of the first registered live component, called outside the registry's
    // lock; empty when none is registered.
    static std::shared_ptr<MDLGraphNodeEvaluator> sGetEvaluator(
        const Zelk::Data::NodeInstancePath& nodePath,
        const std::shared_ptr<MDLGraphNodeEvaluationContext>& context);
};

} // namespace Dyx::MDLDataControl
