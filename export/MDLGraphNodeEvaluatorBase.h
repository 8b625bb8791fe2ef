#pragma once
// The base of every MDL node evaluator: upstream lookup, change watches, parameter writes.

#include "control/mdl/evaluation/MDLGraphNodeEvaluator.h"

#include <QList>

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {
struct ArgumentRefusal;
class Data;
class DefinitionInstance;
class MDLTypeBase;
} // namespace Zelk::IRay

namespace Dyx::MDLDataControl {
class MDLGraphNodeController;
}

namespace Dyx::MDLDataEvaluation {

class MDLGraphNodeEvaluatorData;

// Common base of the MDL node evaluators. It finds the evaluator upstream of each input,
// watches the node, its connectors, links and parameters, and writes changed values into
// the subclass's MDL object through setParameterValue (converted first, the parameter's
// default when the write is refused). Parameter edits apply at once; link and upstream
// changes wait for one coarse 1 ms timer, during which the evaluator is busy.
class MDLGraphNodeEvaluatorBase : public MDLDataControl::MDLGraphNodeEvaluator
{
    Q_OBJECT

public:
    MDLGraphNodeEvaluatorBase(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                              const Zelk::Data::NodeInstancePath& nodePath);
    ~MDLGraphNodeEvaluatorBase() override;

    // The input's identifier unchanged.
    std::string getParameterName(const std::string& inputIdentifier) const override;
    // The evaluators of the inputs, empty entries included (an input whose link is gone).
    std::vector<ModuleDataControl::ModuleNodeEvaluator::SPtr> getInputEvaluators() const override;
    bool isEvaluationPending() const override { return isBusy(); }
    // A linked input whose delivered value the MDL object refused, as an export failure line.
    std::optional<QString> getFailure() const override;
    // True while a deferred refresh is waiting for its timer.
    virtual bool isBusy() const;

    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    int getOutputTypeModifier(int outputIndex) const override;
    std::shared_ptr<Zelk::IRay::DefinitionInstance> getDefinitionInstance(const std::string& outputIdentifier) const override;
    // The instance and what the parameter converters resolved.
    bool collectHeldObjects(MDLDataControl::HeldRuntimeObjects& held) const override;
    // Converts and writes the value; falls back to the parameter's default when refused.
    bool setInputValue(const std::string& inputIdentifier, const std::shared_ptr<Zelk::IRay::Data>& value) override;

    // Writes one value into the subclass's MDL object; false when it is refused, with the
    // reason in refusal where the caller asks for it.
    virtual bool setParameterValue(const std::string& parameterName, const std::shared_ptr<Zelk::IRay::Data>& value,
                                   Zelk::IRay::ArgumentRefusal* refusal) = 0;
    // The default the subclass's MDL object gives the parameter; empty when it has none.
    virtual std::shared_ptr<Zelk::IRay::Data> getParameterDefaultValue(const std::string& parameterName) const;
    // The MDL type of the named operand of the node; empty without one.
    virtual std::shared_ptr<Zelk::IRay::MDLTypeBase> getParameterType(MDLDataControl::MDLGraphNodeController* controller,
                                                                      const std::string& parameterName) const;
    // A new value of the named operand's stored value; empty without one.
    virtual std::shared_ptr<Zelk::IRay::Data> getParameterValue(MDLDataControl::MDLGraphNodeController* controller,
                                                                const std::string& parameterName) const;
    // Called after each deferred refresh with the inputs it refreshed.
    virtual void onInputsUpdated(const QList<std::string>& inputIdentifiers);

    // The value the upstream evaluator delivers for the input; false when the input has no
    // upstream evaluator (value then empty), true even when the delivered value is empty.
    bool getInputValue(const std::string& inputIdentifier, std::shared_ptr<Zelk::IRay::Data>& value) const;
    // The upstream value, else the node's stored value of the input's parameter.
    std::shared_ptr<Zelk::IRay::Data> getInputOrParameterValue(const std::string& inputIdentifier) const;

protected:
    // Pushes every input's current value into the subclass's MDL object; subclasses call it
    // once that object exists.
    void connectInputEvaluators();
    void emitOutputValueChanged(int outputIndex);
    // A new change-tracking state for the node (after its MDL path changed); refreshes
    // pending in the old state are dropped.
    void resetData();

private:
    friend class MDLGraphNodeEvaluatorData;
    std::unique_ptr<MDLGraphNodeEvaluatorData> d;
};

} // namespace Dyx::MDLDataEvaluation
