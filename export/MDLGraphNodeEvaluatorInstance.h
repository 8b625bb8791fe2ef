#pragma once
// The evaluator of nodes instancing an MDL function or material: one instance of the definition.

#include "export/MDLGraphNodeEvaluatorBase.h"

namespace Dyx::MDLDataEvaluation {

// Evaluates a node instancing an MDL function or material: it keeps one instance of the
// definition, writes the inputs into its arguments (input i feeds parameter i) and evaluates
// to a call naming the instance. Operators whose signature follows their arguments (cast,
// ternary, array constructor, index, length) are instantiated together with their arguments.
class MDLGraphNodeEvaluatorInstance : public MDLGraphNodeEvaluatorBase
{
    Q_OBJECT

public:
    MDLGraphNodeEvaluatorInstance(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                                  const Zelk::Data::NodeInstancePath& nodePath);
    ~MDLGraphNodeEvaluatorInstance() override;

    static bool canEvaluate(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                            MDLDataControl::MDLGraphNodeController* controller);

    std::string getParameterName(const std::string& inputIdentifier) const override;
    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    int getOutputTypeModifier(int outputIndex) const override;
    std::shared_ptr<Zelk::IRay::DefinitionInstance> getDefinitionInstance(const std::string& outputIdentifier) const override;
    bool setInputValue(const std::string& inputIdentifier, const std::shared_ptr<Zelk::IRay::Data>& value) override;
    bool setParameterValue(const std::string& parameterName, const std::shared_ptr<Zelk::IRay::Data>& value) override;
    bool getParameterDefaultValue(std::shared_ptr<Zelk::IRay::Data>& value, const std::string& parameterName) const override;

    bool isTemplated() const { return isTemplatedDefinition; }

private slots:
    void onMDLNodeMDLPathChanged();
    void onOperandListChangedForTemplatedDefinition();

private:
    void rebuildInstance();

    bool isTemplatedDefinition = false;
    std::shared_ptr<Zelk::IRay::DefinitionInstance> definitionInstance;
};

} // namespace Dyx::MDLDataEvaluation
