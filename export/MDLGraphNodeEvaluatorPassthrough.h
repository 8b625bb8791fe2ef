#pragma once
// The evaluator of dot nodes: the very value that arrives at their input.

#include "export/MDLGraphNodeEvaluatorBase.h"

namespace Dyx::MDLDataEvaluation {

// Evaluates a dot node: the very value object that arrives at its input "input".
class MDLGraphNodeEvaluatorPassthrough : public MDLGraphNodeEvaluatorBase
{
    Q_OBJECT

public:
    MDLGraphNodeEvaluatorPassthrough(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                                     const Zelk::Data::NodeInstancePath& nodePath);

    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    int getOutputTypeModifier(int outputIndex) const override;
    bool setParameterValue(const std::string& parameterName, const std::shared_ptr<Zelk::IRay::Data>& value,
                           Zelk::IRay::ArgumentRefusal* refusal) override;
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getParameterType(MDLDataControl::MDLGraphNodeController* controller,
                                                              const std::string& parameterName) const override;
    std::shared_ptr<Zelk::IRay::Data> getParameterValue(MDLDataControl::MDLGraphNodeController* controller,
                                                        const std::string& parameterName) const override;

private:
    std::shared_ptr<Zelk::IRay::Data> pullInputValue() const;

    std::shared_ptr<Zelk::IRay::Data> value;
};

} // namespace Dyx::MDLDataEvaluation
