#pragma once
// The evaluator of nodes instancing another MDL graph, through an evaluation of that graph's root.

#include "export/MDLGraphNodeEvaluatorBase.h"

#include <memory>
#include <string>

namespace Dyx::MDLDataEvaluation {

// Evaluates a node instancing another MDL graph by evaluating that graph: an evaluator of
// the referenced graph's root node in a context of its own (one per instance node), the
// instance's input values pushed into the referenced graph's constants of the same names,
// and the root's answers as the instance's. A change inside the referenced graph comes back
// as a changed output 0. A graph instancing itself, directly or through others, gets no
// referenced evaluation where the chain closes.
class MDLGraphNodeEvaluatorMDLGraphInstance : public MDLGraphNodeEvaluatorBase
{
    Q_OBJECT

public:
    MDLGraphNodeEvaluatorMDLGraphInstance(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                                          const Zelk::Data::NodeInstancePath& nodePath);
    ~MDLGraphNodeEvaluatorMDLGraphInstance() override;

    // The evaluator of the referenced graph's root node in this instance's own context, made
    // on first need; empty without a referenced graph, without root, or where a chain of
    // graphs instancing themselves closes.
    MDLDataControl::MDLGraphNodeEvaluator::SPtr getReferencedRootEvaluator() const override;

    // Waits (processing events) until the referenced graph has settled, then answers false;
    // true only while the base has work pending.
    bool isBusy() const override;
    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    int getOutputTypeModifier(int outputIndex) const override;
    // The referenced root's instance.
    std::shared_ptr<Zelk::IRay::DefinitionInstance> getDefinitionInstance(const std::string& outputIdentifier) const override;
    // Pushes the value into the referenced constant of that name; warns and refuses when
    // there is none.
    bool setParameterValue(const std::string& parameterName, const std::shared_ptr<Zelk::IRay::Data>& value,
                           Zelk::IRay::ArgumentRefusal* refusal) override;
    // The value delivered to the referenced constant of that name, else the stored one.
    std::shared_ptr<Zelk::IRay::Data> getParameterValue(MDLDataControl::MDLGraphNodeController* controller,
                                                        const std::string& parameterName) const override;
    // The failure found in this instance's evaluation of the referenced graph.
    std::optional<QString> getFailure() const override;
    // What it holds goes with it: its evaluators stay for the export.
    bool collectHeldObjects(MDLDataControl::HeldRuntimeObjects&) const override { return false; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Dyx::MDLDataEvaluation
