#pragma once
// The evaluator of struct member selector nodes: a call of the member's getter.

#include "export/MDLGraphNodeEvaluatorBase.h"

namespace Dyx::MDLDataEvaluation {

// Evaluates a struct member selector node: a call of the member getter the runtime defines
// for the selected member ("<struct>.<member>"). The selection is resolved again at every
// evaluation and pushed value; a type that is no struct, a field the struct lacks (with the
// fields it has) or a field of another type is the node's failure.
class MDLGraphNodeEvaluatorStructureParameterSelector : public MDLGraphNodeEvaluatorBase
{
    Q_OBJECT

public:
    MDLGraphNodeEvaluatorStructureParameterSelector(
        const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
        const Zelk::Data::NodeInstancePath& nodePath);
    ~MDLGraphNodeEvaluatorStructureParameterSelector() override;

    std::optional<QString> getFailure() const override;
    std::string getParameterName(const std::string& inputIdentifier) const override;
    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    int getOutputTypeModifier(int outputIndex) const override;
    std::shared_ptr<Zelk::IRay::DefinitionInstance> getDefinitionInstance(const std::string& outputIdentifier) const override;
    bool setParameterValue(const std::string& parameterName, const std::shared_ptr<Zelk::IRay::Data>& value,
                           Zelk::IRay::ArgumentRefusal* refusal) override;
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getParameterType(MDLDataControl::MDLGraphNodeController* controller,
                                                              const std::string& parameterName) const override;
    std::shared_ptr<Zelk::IRay::Data> getParameterValue(MDLDataControl::MDLGraphNodeController* controller,
                                                        const std::string& parameterName) const override;

private:
    void rebuild();

    std::shared_ptr<Zelk::IRay::DefinitionInstance> definitionInstance;
    std::optional<QString> selectionFailure;
};

} // namespace Dyx::MDLDataEvaluation
