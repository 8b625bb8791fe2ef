/*
 * Stores the values written into a resource node and turns each change into a rebuilt resource. A
 * write enters through setParameterValue, which updates the private map and then calls the leaf's
 * rebuildResource. A leaf can read the new value back only through evaluateConstant, which looks
 * in that same map first. getFailure checks the result later, by comparing the leaf's
 * getResourceUrl with its hasResource. The other helpers read paths and texts from parameters,
 * test which nodes a leaf accepts and make reference values.
 */
#include "export/MDLGraphNodeEvaluatorResource.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "control/mdl/resources/PackageResourceResolution.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"

#include <QObject>

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;

bool MDLGraphNodeEvaluatorResource::setParameterValue(const std::string& parameterName,
                                                      const std::shared_ptr<Zelk::IRay::Data>& value,
                                                      Zelk::IRay::ArgumentRefusal*)
{
    // The lookup creates an empty entry on a first write, so even a null value counts as written
    // from then on; evaluateConstant relies on that. Being a reference, it lets the assignment
    // below update the map directly.
    std::shared_ptr<Zelk::IRay::Data>& stored = parameterValues[parameterName];
    // Values are compared by their printed text, and only when both exist. A null on either side
    // therefore goes on to the rebuild.
    if (stored && value && stored->toString() == value->toString())
        return true;
    // The map must hold the new value before rebuildResource runs, or a leaf reading it through
    // evaluateConstant would build from the previous one.
    stored = value ? value->clone() : nullptr;
    // Accepted either way: an unchanged resource only has nothing to report (a refusal
    // would make the caller write the parameter's default instead).
    if (rebuildResource())
        emitOutputValueChanged(0);
    return true;
}

std::optional<QString> MDLGraphNodeEvaluatorResource::getFailure() const
{
    // The order decides which cause is shown: a later check is reached only when the earlier ones
    // found nothing.
    if (std::optional<QString> own = MDLGraphNodeEvaluatorBase::getFailure())
        return own;
    const MDLData::Content::MDLGraphNode* node = getNode().get();
    if (!node)
        return std::nullopt;
    static const std::string nameInput = "name";
    std::shared_ptr<Zelk::IRay::Data> name;
    // References pass as well as strings, matching the two kinds that getStringParameter can turn
    // into text.
    if (getInputValue(nameInput, name) && name && !dynamic_cast<const Zelk::IRay::MDLString*>(name.get())
        && !dynamic_cast<const Zelk::IRay::MDLReference*>(name.get()))
        return MDLDataControl::describeNodeFailure(
            *node, QObject::tr("cannot take the value linked to its input '%1': the name of a %2 must be a string known "
                               "when the material is written")
                       .arg(QString::fromStdString(nameInput), getResourceKind()));
    const std::string url = getResourceUrl();
    // An empty URL means no resource was chosen, which is no failure; only a URL that led to no
    // resource is reported.
    if (!url.empty() && !hasResource())
        return MDLDataControl::describeNodeFailure(
            *node, MDLDataControl::unresolvedResourceText(getResourceKind(), QString::fromStdString(url)));
    return std::nullopt;
}

std::string MDLGraphNodeEvaluatorResource::getTextureReferenceUrl() const
{
    MDLGraphNodeController* controller = getNodeController();
    const auto parameters = controller ? controller->getParametersController() : nullptr;
    if (!parameters)
        return {};
    for (const auto& parameter : parameters->getParameterControllers()) {
        if (!parameter || !std::dynamic_pointer_cast<Zelk::IRay::MDLTypeTextureReference>(parameter->getIRayType()))
            continue;
        // The first parameter of texture-reference type settles the result: if its value is no
        // texture reference the answer is empty, and later parameters are not tried.
        const auto stored = std::dynamic_pointer_cast<Zelk::IRay::MDLTextureReference>(parameter->createIRayData());
        return stored ? stored->getText() : std::string();
    }
    return {};
}

std::string MDLGraphNodeEvaluatorResource::getStringParameter(const std::string& name) const
{
    const auto value = getInputOrParameterValue(name);
    // The casts accept a null value and yield null, so a missing value falls through to the empty
    // string.
    if (const auto* text = dynamic_cast<const Zelk::IRay::MDLString*>(value.get()))
        return text->getText();
    if (const auto* reference = dynamic_cast<const Zelk::IRay::MDLReference*>(value.get()))
        return reference->getText();
    return {};
}

bool MDLGraphNodeEvaluatorResource::isConstantOf(MDLGraphNodeController* controller, const std::string& typeName)
{
    // A null controller, or one of another node kind, fails the cast and gives false through the
    // chain of checks.
    const auto* constant = dynamic_cast<MDLDataControl::MDLGraphNodeControllerConstant*>(controller);
    const auto parameter = constant ? constant->getConstantParameterController() : nullptr;
    const auto type = parameter ? parameter->getIRayType() : nullptr;
    return type && type->getName() == typeName;
}

bool MDLGraphNodeEvaluatorResource::isInstanceOf(MDLGraphNodeController* controller, const std::string& definitionName)
{
    const auto* instance = dynamic_cast<MDLDataControl::MDLGraphNodeControllerInstance*>(controller);
    return instance && instance->getDefinitionDBName() == definitionName;
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorResource::evaluateConstant() const
{
    MDLGraphNodeController* controller = getNodeController();
    const auto parameters = controller ? controller->getParametersController() : nullptr;
    if (!parameters || parameters->getParameterCount() == 0)
        return {};
    const std::string name = parameters->getParameterController(0)->getName();
    // A written null is returned as null; only a parameter that was never written falls back to
    // the input or stored value.
    if (const auto written = parameterValues.find(name); written != parameterValues.end())
        return written->second;
    return getInputOrParameterValue(name);
}

// Picks the reference class from the dynamic type of the type object; a null type or any other
// kind gives null, so callers must check the result.
std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorResource::createReference(
    const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type, const std::string& elementName)
{
    if (!type)
        return {};
    if (std::dynamic_pointer_cast<Zelk::IRay::MDLTypeTextureReference>(type))
        return std::make_shared<Zelk::IRay::MDLTextureReference>(type, elementName);
    if (std::dynamic_pointer_cast<Zelk::IRay::MDLTypeLightProfileReference>(type))
        return std::make_shared<Zelk::IRay::MDLLightProfileReference>(type, elementName);
    if (std::dynamic_pointer_cast<Zelk::IRay::MDLTypeBSDFMeasurementReference>(type))
        return std::make_shared<Zelk::IRay::MDLBSDFMeasurementReference>(type, elementName);
    return {};
}

} // namespace Dyx::MDLDataEvaluation
