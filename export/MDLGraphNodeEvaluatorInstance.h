#pragma once
// The evaluator of nodes instancing an MDL function or material: one instance of the definition.

#include "export/MDLGraphNodeEvaluatorCall.h"

namespace Dyx::MDLDataEvaluation {

// Evaluates a node instancing an MDL function or material: it keeps one instance of the
// definition, writes the inputs into its arguments (input i feeds parameter i) and evaluates
// to a call naming the instance. Operators whose signature follows their arguments (cast,
// ternary, array constructor, index, length) are instantiated together with their arguments.
class MDLGraphNodeEvaluatorInstance : public MDLGraphNodeEvaluatorCall
{
    Q_OBJECT

public:
    MDLGraphNodeEvaluatorInstance(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                                  const Zelk::Data::NodeInstancePath& nodePath);

    std::string getParameterName(const std::string& inputIdentifier) const override;
    int getOutputTypeModifier(int outputIndex) const override;

    bool isTemplated() const { return isTemplatedDefinition; }

private slots:
    void onMDLNodeMDLPathChanged();
    void onOperandListChangedForTemplatedDefinition();

private:
    void rebuildInstance();

    bool isTemplatedDefinition = false;
};

} // namespace Dyx::MDLDataEvaluation
