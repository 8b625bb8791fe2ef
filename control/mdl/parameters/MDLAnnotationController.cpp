/*
 * Wraps the operands of one annotation in parameter controllers, built once at construction, and
 * turns data messages from the annotation into parametersModified. Value access goes through the
 * first controller, so an annotation without operands reads as null and refuses writes.
 */
#include "control/mdl/parameters/MDLAnnotationController.h"

#include "control/mdl/parameters/MDLAnnotationParamController.h"
#include "mdl/wrapper/QualifiedNames.h"

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

MDLAnnotationController::MDLAnnotationController(const AnnotationBox& annotation_)
    : annotation(annotation_)
{
    // A null annotation leaves the controller without parameters or listener; the getters then
    // return null, empty or false.
    if (!annotation)
        return;
    parameters.reserve(annotation->operands.size());
    for (Zelk::Data::BaseObject* operand : annotation->operands)
        parameters.push_back(MDLAnnotationParamController::create(
            MDLAnnotationParamController::OperandBox(static_cast<MDLOperandBase*>(operand))));
    bridge.connect([this](const Zelk::Data::DataMessage&) { emit parametersModified(); });
    annotation->addListener(&bridge);
}

MDLAnnotationController::~MDLAnnotationController() = default;

MDLAnnotationController::ParameterPtr MDLAnnotationController::getParameterController(const std::string& name) const
{
    // A controller whose operand is gone is passed over before its name is asked for, so a later
    // one can still match.
    for (const ParameterPtr& parameter : parameters)
        if (parameter->getOperand() && parameter->getName() == name)
            return parameter;
    return nullptr;
}

std::string MDLAnnotationController::getSignature() const
{
    return annotation ? Zelk::IRay::toDBName(annotation->mdlPath.value()) : std::string();
}

std::shared_ptr<Zelk::IRay::Data> MDLAnnotationController::getValue() const
{
    return parameters.empty() ? nullptr : parameters.front()->createIRayData();
}

bool MDLAnnotationController::setValue(const std::shared_ptr<Zelk::IRay::Data>& value)
{
    return !parameters.empty() && parameters.front()->setValue(value, false);
}

} // namespace Dyx::MDLDataControl
