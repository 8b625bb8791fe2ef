#pragma once
// The evaluator of constant nodes: the value last pushed in, else the node's stored value.

#include "export/MDLGraphNodeEvaluatorBase.h"

namespace Dyx::MDLDataEvaluation {

// Evaluates a constant node: the value last pushed into it, else the node's stored value.
// An exposed constant's type and value carry the modifier the node was given.
class MDLGraphNodeEvaluatorConstant : public MDLGraphNodeEvaluatorBase
{
    Q_OBJECT

public:
    using MDLGraphNodeEvaluatorBase::MDLGraphNodeEvaluatorBase;

    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    // Keeps a clone; a value printing like the current one is dropped without signal.
    bool setParameterValue(const std::string& parameterName, const std::shared_ptr<Zelk::IRay::Data>& value,
                           Zelk::IRay::ArgumentRefusal* refusal) override;
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getParameterType(MDLDataControl::MDLGraphNodeController* controller,
                                                              const std::string& parameterName) const override;
    std::shared_ptr<Zelk::IRay::Data> getParameterValue(MDLDataControl::MDLGraphNodeController* controller,
                                                        const std::string& parameterName) const override;

private:
    std::shared_ptr<Zelk::IRay::Data> value;
};

} // namespace Dyx::MDLDataEvaluation
