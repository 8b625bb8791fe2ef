#pragma once
// The evaluator of array constructor nodes: one call of the MDL array constructor.

#include "export/MDLGraphNodeEvaluatorBase.h"

#include <vector>

namespace Dyx::MDLDataEvaluation {

// Evaluates an array constructor node to one call of the MDL array constructor. Element i
// is the value delivered to input i, else the node's stored element i; positions with
// neither are left out, so the array has as many elements as values were found. The call
// is made again whenever the node's element or array type changes.
class MDLGraphNodeEvaluatorArrayConstructor : public MDLGraphNodeEvaluatorBase
{
    Q_OBJECT

public:
    MDLGraphNodeEvaluatorArrayConstructor(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                                          const Zelk::Data::NodeInstancePath& nodePath);
    ~MDLGraphNodeEvaluatorArrayConstructor() override;

    static bool canEvaluate(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                            MDLDataControl::MDLGraphNodeController* controller);

    // The call's argument at the input's position ("0", "1", ...); empty without call or
    // past its arguments.
    std::string getParameterName(const std::string& inputIdentifier) const override;
    // A call value naming the held call; empty without one.
    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    int getOutputTypeModifier(int outputIndex) const override;
    std::shared_ptr<Zelk::IRay::DefinitionInstance> getDefinitionInstance(const std::string& outputIdentifier) const override;
    // Written as it is: no conversion and no fall-back to a default.
    bool setInputValue(const std::string& inputIdentifier, const std::shared_ptr<Zelk::IRay::Data>& value) override;
    bool setParameterValue(const std::string& parameterName, const std::shared_ptr<Zelk::IRay::Data>& value) override;
    bool getParameterDefaultValue(std::shared_ptr<Zelk::IRay::Data>& value, const std::string& parameterName) const override;

    // Makes the call again from the current inputs and stored elements.
    void rebuildInstance();
    // Makes the call again when the refreshed inputs change the number of elements.
    void onInputsUpdated(const QList<std::string>& inputIdentifiers) override;

private slots:
    void onInputTypeChanged();
    void onOutputTypeChanged();

private:
    // Per position, the delivered input value, else the stored element; positions with
    // neither are left out.
    std::vector<std::shared_ptr<Zelk::IRay::Data>> gatherElements() const;

    std::shared_ptr<Zelk::IRay::DefinitionInstance> call;
};

} // namespace Dyx::MDLDataEvaluation
