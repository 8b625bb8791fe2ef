/*
 * Rewrites resource references in place so that they name runtime elements, and empties references
 * without a path. The three resource converters share convertReference() and differ in the
 * reference class, the kept element and the function that creates it. canConvert() tests the
 * parameter's type, while convert() tests the value itself, so a matching type does not guarantee
 * a conversion.
 */
#include "export/MDLNodeParameterConverter.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluationContext.h"
#include "control/mdl/parameters/MDLOperandController.h"
#include "control/mdl/resources/PackageResourceResolution.h"
#include "mdl/wrapper/resources/BSDFMeasurement.h"
#include "mdl/wrapper/resources/LightProfile.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/resources/Texture.h"
#include "mdl/wrapper/types/MDLType.h"

#include <QString>

namespace Dyx::MDLDataEvaluation {

namespace {

// Also true for types derived from TypeClass; a null type gives false.
template <class TypeClass>
bool isOfType(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
{
    return std::dynamic_pointer_cast<TypeClass>(type) != nullptr;
}

// The shared steps of the reference converters: resolve the path, rename the reference to
// the element's database name and keep the element.
template <class ReferenceClass, class Element, class Resolver>
bool convertReference(std::shared_ptr<Zelk::IRay::Data>& value, std::shared_ptr<Element>& kept,
                      Zelk::IRay::Context* context, const MDLDataControl::MDLGraphNodeController* node, Resolver resolve)
{
    // A null value and a value of another class both fail this cast. The kept element is then
    // cleared, so that getResolved() does not report the one of an earlier call.
    auto* reference = dynamic_cast<ReferenceClass*>(value.get());
    if (!reference) {
        kept.reset();
        return false;
    }
    // A relative path is the node's package's.
    std::shared_ptr<Element> element = resolve(
        context, MDLDataControl::resolveAgainstPackage(QString::fromStdString(reference->getText()),
                                                       node ? node->getMDLGraphNode().get() : nullptr));
    // After a failed resolve the text stays as it was. Otherwise the reference now carries the
    // database name, and a text that already equals it is not written again.
    if (element && element->getDBName() != reference->getText())
        reference->setText(element->getDBName());
    // The reference holds just a name, so this pointer is the converter's hold on the element. A
    // null result replaces the former element as well.
    kept = std::move(element);
    return kept != nullptr;
}

} // namespace

// Context and operand are shared, but the controller is a plain pointer: it has to outlive the
// converter's use, and null is accepted by convertReference().
MDLNodeParameterConverter::MDLNodeParameterConverter(
    const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context_,
    MDLDataControl::MDLGraphNodeController* controller_,
    const std::shared_ptr<MDLDataControl::MDLOperandController>& operand_)
    : context(context_)
    , controller(controller_)
    , operand(operand_)
{
}

MDLNodeParameterConverter::~MDLNodeParameterConverter() = default;

bool MDLNodeParameterConverterTextureReference::canConvert(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
{
    return isOfType<Zelk::IRay::MDLTypeTextureReference>(type);
}

bool MDLNodeParameterConverterTextureReference::convert(std::shared_ptr<Zelk::IRay::Data>& value)
{
    return convertReference<Zelk::IRay::MDLTextureReference>(value, texture, sdkContextOf(context), controller,
                                                             MDLDataControl::createTextureFromUrl);
}

bool MDLNodeParameterConverterLightProfileReference::canConvert(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
{
    return isOfType<Zelk::IRay::MDLTypeLightProfileReference>(type);
}

bool MDLNodeParameterConverterLightProfileReference::convert(std::shared_ptr<Zelk::IRay::Data>& value)
{
    return convertReference<Zelk::IRay::MDLLightProfileReference>(value, lightProfile, sdkContextOf(context), controller,
                                                                  MDLDataControl::createLightProfileFromUrl);
}

bool MDLNodeParameterConverterBSDFMeasurementReference::canConvert(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
{
    return isOfType<Zelk::IRay::MDLTypeBSDFMeasurementReference>(type);
}

bool MDLNodeParameterConverterBSDFMeasurementReference::convert(std::shared_ptr<Zelk::IRay::Data>& value)
{
    return convertReference<Zelk::IRay::MDLBSDFMeasurementReference>(value, measurement, sdkContextOf(context), controller,
                                                                     MDLDataControl::createBSDFMeasurementFromUrl);
}

bool MDLNodeParameterConverterSetDefaultValue::canConvert(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
{
    return isOfType<Zelk::IRay::MDLTypeReference>(type);
}

bool MDLNodeParameterConverterSetDefaultValue::convert(std::shared_ptr<Zelk::IRay::Data>& value)
{
    const auto* reference = dynamic_cast<const Zelk::IRay::MDLReference*>(value.get());
    // A reference with the text "a.png" is left alone and gives false; one with an empty text is
    // dropped.
    if (!reference || !reference->getText().empty())
        return false;
    // True comes back with a null value here, so a caller has to look at the value and not just at
    // the result before writing it.
    value.reset();
    return true;
}

} // namespace Dyx::MDLDataEvaluation
