/*
 * Answers what an MDL graph asks of a node whose outputs come from a rendered QLM graph. The state
 * sits in the data object, which requests renders and keeps one record per output connector; the
 * methods here read those records, and two slots turn its signals into reports of changed outputs.
 * New inputs lead to a new render, after which the signals tell users to evaluate again.
 * getFailure goes through the possible causes one by one and gives the first it finds.
 */
#include "export/MDLGraphNodeEvaluatorQLMGraphInstance.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/nodes/MDLGraphNodeControllerQLMGraphInstance.h"
#include "export/CookTimeInstanceValues.h"
#include "export/IRayFunction.h"
#include "export/MDLGraphNodeEvaluatorQLMGraphInstanceData.h"
#include "export/QLMGraphInstanceRenderInputs.h"
#include "export/QLMGraphNodeTextureParameters.h"
#include "export/QLMGraphOutputData.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"

#include <QObject>

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;
using MDLDataControl::MDLGraphNodeEvaluationContext;

MDLGraphNodeEvaluatorQLMGraphInstance::MDLGraphNodeEvaluatorQLMGraphInstance(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorBase(context_, nodePath)
{
    // The state's constructor already makes the first render request, while data is still empty:
    // code it runs must not call the methods here that read data. What it emits has no listener
    // yet either.
    data = std::make_unique<MDLGraphNodeEvaluatorQLMGraphInstanceData>(this);
    connect(data.get(), &MDLGraphNodeEvaluatorQLMGraphInstanceData::signalIRayTextureChanged, this,
            &MDLGraphNodeEvaluatorQLMGraphInstance::onIRayTextureChanged);
    connect(data.get(), &MDLGraphNodeEvaluatorQLMGraphInstanceData::signalOutputGammaChanged, this,
            &MDLGraphNodeEvaluatorQLMGraphInstance::onOutputGammaChanged);
    // Connected after the first request: a render is never delivered inside the constructor.
}

MDLGraphNodeEvaluatorQLMGraphInstance::~MDLGraphNodeEvaluatorQLMGraphInstance()
{
    // The state goes first: its watches must not call into a half-destroyed evaluator.
    data.reset();
}

std::string MDLGraphNodeEvaluatorQLMGraphInstance::getParameterName(const std::string& inputIdentifier) const
{
    return inputIdentifier == "$uvw" ? std::string("uvw") : inputIdentifier;
}

bool MDLGraphNodeEvaluatorQLMGraphInstance::isBusy() const
{
    return MDLGraphNodeEvaluatorBase::isBusy() || data->isBusy();
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorQLMGraphInstance::evaluate(int outputIndex)
{
    const auto& outputs = data->getOutputs();
    // With two records, 0 and 1 pass and 2 answers null, as does a position whose record is empty.
    if (outputIndex < 0 || std::size_t(outputIndex) >= outputs.size() || !outputs[std::size_t(outputIndex)])
        return nullptr;
    return outputs[std::size_t(outputIndex)]->getValue();
}

std::shared_ptr<Zelk::IRay::DefinitionInstance> MDLGraphNodeEvaluatorQLMGraphInstance::getDefinitionInstance(
    const std::string&) const
{
    // A copy: the records may be replaced while the instance is made.
    const std::vector<std::shared_ptr<QLMGraphOutputData>> outputs = data->getOutputs();
    for (const auto& output : outputs) {
        // Records without a function call are passed over; the first call from which an instance
        // can be made wins, whichever output was asked for.
        const std::shared_ptr<IRayFunction> function = output ? output->getFunction() : nullptr;
        if (!function || !function->getCall())
            continue;
        Zelk::IRay::Context* sdkContext = output->getContext();
        if (auto instance = Zelk::IRay::DefinitionInstance::fromFunctionCall(sdkContext, function->getCall()))
            return instance;
    }
    return nullptr;
}

bool MDLGraphNodeEvaluatorQLMGraphInstance::setParameterValue(const std::string&,
                                                              const std::shared_ptr<Zelk::IRay::Data>&,
                                                              Zelk::IRay::ArgumentRefusal*)
{
    // The value is not stored, and no render starts here: onInputsUpdated does that, and the
    // render collects its inputs from the evaluator.
    emitOutputValueChanged(0);
    return true;
}

void MDLGraphNodeEvaluatorQLMGraphInstance::onInputsUpdated(const QList<std::string>&)
{
    // Renders at once, without the delay used for bursts of changes. The identifiers are not
    // needed, as a render collects its inputs anew.
    data->renderOutputs();
}

// The first cause found is the answer, so the order decides what the user reads: an image over
// budget, then a failed or missing render, a cook-time value, an unusable image link and last the
// coordinate. Without a node there is nothing to describe. An out-of-memory exception from
// getFailureCause passes through.
std::optional<QString> MDLGraphNodeEvaluatorQLMGraphInstance::getFailure() const
{
    const MDLData::Content::MDLGraphNode* node = getNode().get();
    if (!node)
        return std::nullopt;
    if (const auto overBudget = findOverBudgetImageLink(*this))
        return MDLDataControl::describeNodeFailure(
            *node, QObject::tr("cannot take the image linked to its input '%1': %2")
                       .arg(QString::fromStdString(overBudget->first), QString::fromStdString(overBudget->second)));
    if (std::optional<QString> cause = data->getFailureCause())
        return MDLDataControl::describeNodeFailure(
            *node, QObject::tr("instances the QLM graph '%1', which has no rendered result: %2")
                       .arg(QString::fromStdString(data->getUrl()), *cause));
    const auto* controller =
        dynamic_cast<const MDLDataControl::MDLGraphNodeControllerQLMGraphInstance*>(getNodeController());
    // Reached once the render gave no cause, and done only with both a proxy and a controller of
    // the right kind, since the check takes both by reference.
    if (const DataRendering::QLMGraphProxy* proxy = data->getProxy(); proxy && controller)
        if (std::optional<QString> fixed = findCookTimeInstanceValue(*controller, *proxy))
            return MDLDataControl::describeNodeFailure(*node, *fixed);
    if (const std::optional<std::string> input = findUnusableImageLink(*this))
        return MDLDataControl::describeNodeFailure(
            *node, QObject::tr("cannot take the value linked to its input '%1': a QLM graph's image input takes only a "
                               "texture_2d of a readable package image")
                       .arg(QString::fromStdString(*input)));
    // A coordinate of another kind would leave every lookup on the default coordinate.
    std::shared_ptr<Zelk::IRay::Data> coordinate;
    if (getInputValue(QLMGraphNodeTextureParameters::coordinateInput, coordinate) && coordinate
        && !QLMGraphNodeTextureParameters::isTextureCoordinate(MDLDataControl::sdkContextOf(context), coordinate))
        return MDLDataControl::describeNodeFailure(
            *node, QObject::tr("cannot take the value linked to its input '%1': it takes only a "
                               "::base::texture_coordinate_info")
                       .arg(QLatin1String(QLMGraphNodeTextureParameters::coordinateInput)));
    return std::nullopt;
}

DataRendering::OutputValue MDLGraphNodeEvaluatorQLMGraphInstance::getOutputResult(int outputIndex) const
{
    const auto& outputs = data->getOutputs();
    if (outputIndex < 0 || std::size_t(outputIndex) >= outputs.size() || !outputs[std::size_t(outputIndex)])
        return {};
    return outputs[std::size_t(outputIndex)]->getModuleValue();
}

const std::vector<std::shared_ptr<QLMGraphOutputData>>& MDLGraphNodeEvaluatorQLMGraphInstance::getOutputs() const
{
    // The list itself, not a copy: the next delivered render refills it, so a caller that may
    // process events meanwhile needs its own copy.
    return data->getOutputs();
}

int MDLGraphNodeEvaluatorQLMGraphInstance::getDeliveredRenderCount() const
{
    return data->getDeliveredRenderCount();
}

void MDLGraphNodeEvaluatorQLMGraphInstance::onIRayTextureChanged()
{
    // Reported as output 0 whichever outputs the render brought; a gamma change names its own
    // output instead.
    emitOutputValueChanged(0);
}

void MDLGraphNodeEvaluatorQLMGraphInstance::onOutputGammaChanged(int outputIndex)
{
    emitOutputValueChanged(outputIndex);
}

} // namespace Dyx::MDLDataEvaluation
