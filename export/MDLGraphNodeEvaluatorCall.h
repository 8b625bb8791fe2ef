#pragma once
// The base of evaluators that hold one MDL call: its value, its arguments, its defaults.

#include "export/MDLGraphNodeEvaluatorBase.h"

namespace Dyx::MDLDataEvaluation {

// Common base of the evaluators that hold one call (an instance of a definition, an array
// constructor): they evaluate to a value naming it, and values are written into its
// arguments as they are, without conversion and without falling back to a default.
class MDLGraphNodeEvaluatorCall : public MDLGraphNodeEvaluatorBase
{
    Q_OBJECT

public:
    using MDLGraphNodeEvaluatorBase::MDLGraphNodeEvaluatorBase;

    // A call value naming the held call; empty without one.
    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    std::shared_ptr<Zelk::IRay::DefinitionInstance>
    getDefinitionInstance(const std::string& outputIdentifier) const override;
    bool setInputValue(const std::string& inputIdentifier, const std::shared_ptr<Zelk::IRay::Data>& value) override;
    bool setParameterValue(const std::string& parameterName, const std::shared_ptr<Zelk::IRay::Data>& value,
                           Zelk::IRay::ArgumentRefusal* refusal) override;
    std::shared_ptr<Zelk::IRay::Data> getParameterDefaultValue(const std::string& parameterName) const override;

protected:
    std::shared_ptr<Zelk::IRay::DefinitionInstance> call;
};

} // namespace Dyx::MDLDataEvaluation
