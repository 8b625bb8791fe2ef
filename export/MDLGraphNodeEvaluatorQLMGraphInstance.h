#pragma once
// The evaluator of QLM graph instance nodes: the graph rendered by the engine, its outputs as textures.

#include "export/MDLGraphNodeEvaluatorBase.h"
#include "rendering/EngineEvents.h"

#include <memory>
#include <string>
#include <vector>

namespace Dyx::MDLDataEvaluation {

class MDLGraphNodeEvaluatorQLMGraphInstanceData;
class QLMGraphOutputData;

// Evaluates a node instancing a QLM (compositing) graph: the graph is cooked and linked by
// the proxy shared by every instance of its URL, the outputs that the node's links use are
// rendered by the engine on its render thread, and each rendered output becomes a texture
// call (colour, grey, tangent-space normal) or an MDL value. Busy from the proxy's first
// generation until the render is delivered; a render that cannot be made or fails leaves the
// node without those outputs, and getFailure tells why.
class MDLGraphNodeEvaluatorQLMGraphInstance : public MDLGraphNodeEvaluatorBase
{
    Q_OBJECT

public:
    MDLGraphNodeEvaluatorQLMGraphInstance(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                                          const Zelk::Data::NodeInstancePath& nodePath);
    ~MDLGraphNodeEvaluatorQLMGraphInstance() override;

    // "$uvw" feeds the coordinate "uvw"; other identifiers unchanged.
    std::string getParameterName(const std::string& inputIdentifier) const override;
    bool isBusy() const override;
    // The rendered output's texture call or value; empty outside the outputs or when that
    // output has no record.
    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    // The texture function of the first rendered image output, as an instance; the name is
    // not used.
    std::shared_ptr<Zelk::IRay::DefinitionInstance> getDefinitionInstance(const std::string& outputIdentifier) const override;
    // Input values reach the graph through the next render, not through an MDL object:
    // reports output 0 changed and accepts.
    bool setParameterValue(const std::string& parameterName, const std::shared_ptr<Zelk::IRay::Data>& value,
                           Zelk::IRay::ArgumentRefusal* refusal) override;
    // Renders again with the refreshed inputs.
    void onInputsUpdated(const QList<std::string>& inputIdentifiers) override;
    // "MDL Graph '<path>': node <uid> instances the QLM graph '<url>', which has no rendered
    // result: <cause>" when an output the node's links use has no record; else "... node <uid>
    // cannot take the value linked to its input '<id>': ..." when a linked image input brings
    // no image the render can take (findUnusableImageLink).
    std::optional<QString> getFailure() const override;
    // What it holds goes with it: its evaluators stay for the export.
    bool collectHeldObjects(MDLDataControl::HeldRuntimeObjects&) const override { return false; }

    // The engine's value of a rendered output (module value or surface); nothing outside the
    // outputs or when that output has no record.
    DataRendering::OutputValue getOutputResult(int outputIndex) const;
    // One entry per output connector of the node at the last render, the graph output its
    // bridging names; empty entries were not rendered.
    const std::vector<std::shared_ptr<QLMGraphOutputData>>& getOutputs() const;
    // Renders taken in so far (superseded and failed renders aside).
    int getDeliveredRenderCount() const;

private slots:
    void onIRayTextureChanged();
    void onOutputGammaChanged(int outputIndex);

private:
    std::unique_ptr<MDLGraphNodeEvaluatorQLMGraphInstanceData> data;
};

} // namespace Dyx::MDLDataEvaluation
