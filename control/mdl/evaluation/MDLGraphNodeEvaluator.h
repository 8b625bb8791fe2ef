#pragma once
// What the control side sees of an MDL node evaluator: output values, the instance, new inputs.

#include "control/mdl/evaluation/HeldRuntimeObjects.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluationContext.h"
#include "control/module/ModuleNodeEvaluator.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::IRay {
class Data;
class DefinitionInstance;
} // namespace Zelk::IRay

namespace Dyx::MDLDataControl {

class MDLGraphNodeController;

// What the control side sees of an MDL node evaluator: the value of each output, the
// instance the node evaluates to, and the push of a new input value. The evaluators
// themselves live in export and are handed out by MDLGraphNodeEvaluatorComponent.
class MDLGraphNodeEvaluator : public ModuleDataControl::ModuleNodeEvaluator
{
    Q_OBJECT

public:
    using SPtr = std::shared_ptr<MDLGraphNodeEvaluator>;

    MDLGraphNodeEvaluator(const std::shared_ptr<MDLGraphNodeEvaluationContext>& context,
                          const Zelk::Data::NodeInstancePath& nodePath);
    ~MDLGraphNodeEvaluator() override;

    std::shared_ptr<void> getExtraData() const override;

    // The value of an output; empty when there is none.
    virtual std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) = 0;
    // The MDL modifier of an output's value: 0 none, 2 uniform, 4 varying.
    virtual int getOutputTypeModifier(int outputIndex) const = 0;
    // The material instance or function call the node evaluates to; empty when none.
    // The exporters pass an empty identifier.
    virtual std::shared_ptr<Zelk::IRay::DefinitionInstance> getDefinitionInstance(const std::string& outputIdentifier) const = 0;
    // Whether the value was applied to the input.
    virtual bool setInputValue(const std::string& inputIdentifier, const std::shared_ptr<Zelk::IRay::Data>& value) = 0;
    // Once the evaluation has settled: the one error line telling why the node has no result
    // that its users need (a missing rendered output, say); none when nothing is missing.
    // The exporters check it after the wait and fail instead of writing an incomplete material.
    [[nodiscard]] virtual std::optional<QString> getFailure() const { return std::nullopt; }
    // For an instance of another MDL graph, the evaluator of that graph's root in the
    // instance's own evaluation (its context is where the instance's copies of the referenced
    // nodes live); empty for every other node.
    virtual SPtr getReferencedRootEvaluator() const { return {}; }
    // For an export that lets the evaluators go before it makes its module: appends what the
    // node's value refers to in the runtime (its call or instance, the resources it resolved),
    // which must outlive the evaluator. False when the evaluator holds more than it can hand
    // over (renders, evaluations of other graphs, resource elements): the evaluators stay.
    virtual bool collectHeldObjects(HeldRuntimeObjects& held) const;

    // The controller of the evaluated node; null when the node is not an MDL graph node or is gone.
    MDLGraphNodeController* getNodeController() const;

    const std::shared_ptr<MDLGraphNodeEvaluationContext> context;

private:
    // Asked for many times per evaluator: a node's controller is deleted as soon as its
    // graph controller lets the node go, which empties this pointer.
    mutable QPointer<MDLGraphNodeController> nodeController;
};

} // namespace Dyx::MDLDataControl
