#include "mdl/control/MDLAnnotationListController.h"

#include "core/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "mdl/control/MDLOperandController.h"
#include "mdl/control/OperandBuilding.h"
#include "mdl/control/OperandData.h"
#include "mdl/sdk/Context.h"
#include "mdl/sdk/MDLData.h"
#include "mdl/sdk/QualifiedNames.h"
#include "mdl/sdk/TypeMgr.h"

#include <QCoreApplication>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

std::string nameOf(const std::string& signature)
{
    return signature.substr(0, signature.find('('));
}

std::shared_ptr<Zelk::IRay::Data> emptyString()
{
    return Zelk::IRay::MDLString::create(std::string());
}

std::shared_ptr<Zelk::IRay::Data> emptyStringArray()
{
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    return factory ? Zelk::IRay::MDLArray::create(
                         *factory, Zelk::IRay::MDLTypeArray::createDeferredSize(Zelk::IRay::MDLTypeString::create()))
                   : nullptr;
}

} // namespace

const std::string MDLAnnotationListController::copyrightNoticeSignature =
    Zelk::IRay::toDBName("::anno::copyright_notice(string)");
const std::string MDLAnnotationListController::descriptionSignature = Zelk::IRay::toDBName("::anno::description(string)");
const std::string MDLAnnotationListController::displayNameSignature = Zelk::IRay::toDBName("::anno::display_name(string)");
const std::string MDLAnnotationListController::inGroupSignature =
    Zelk::IRay::toDBName("::anno::in_group(string,string,string)");
const std::string MDLAnnotationListController::keyWordsSignature = Zelk::IRay::toDBName("::anno::key_words(string[])");
const std::string MDLAnnotationListController::usageSignature = Zelk::IRay::toDBName("::anno::usage(string)");
const std::string MDLAnnotationListController::gammaTypeSignature =
    Zelk::IRay::toDBName("zelk::base::annotations::gamma_type(mdl::tex::gamma_mode)");

MDLAnnotationListController::MDLAnnotationListController(const ListBox& list_)
    : list(list_)
{
}

MDLAnnotation* MDLAnnotationListController::findAnnotation(const std::string& signature) const
{
    if (!list)
        return nullptr;
    const std::string name = nameOf(signature);
    for (Zelk::Data::BaseObject* child : *list) {
        auto* annotation = static_cast<MDLAnnotation*>(child);
        if (nameOf(annotation->mdlPath.value()) == name)
            return annotation;
    }
    return nullptr;
}

MDLAnnotation* MDLAnnotationListController::getOrCreateAnnotation(const std::string& signature,
                                                                  const std::vector<Parameter>& parameters)
{
    if (MDLAnnotation* found = findAnnotation(signature))
        return found;
    if (!list)
        return nullptr;
    auto* annotation = new MDLAnnotation();
    annotation->mdlPath.setValueWithoutHistory(signature);
    for (const auto& [name, value] : parameters)
        if (MDLOperandBase* operand = createOperand(name, value, false))
            annotation->operands.pushBackWithoutHistory(operand);
    MDLAnnotationList* annotations = list.get();
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [annotations, annotation](Zelk::Data::ModificationContext& context) {
            return annotations->pushBack(context, annotation);
        },
        QCoreApplication::translate("Dyx::MDLDataControl::MDLAnnotationListController", "Add new MDL annotation"),
        QString());
    if (annotation->parent())
        return annotation;
    delete annotation;
    return nullptr;
}

std::string MDLAnnotationListController::getText(const std::string& signature) const
{
    MDLAnnotation* annotation = findAnnotation(signature);
    if (!annotation || annotation->operands.empty())
        return std::string();
    const auto value = createIRayDataFromOperand(*annotation->operands.itemAt(0));
    return value ? value->toString() : std::string();
}

bool MDLAnnotationListController::setText(const std::string& signature, const std::string& parameterName,
                                          const std::string& text)
{
    MDLAnnotation* annotation = getOrCreateAnnotation(signature, {{parameterName, emptyString()}});
    if (!annotation || annotation->operands.empty())
        return false;
    MDLOperandController parameter(MDLOperandController::OperandBox(annotation->operands.itemAt(0)));
    return parameter.setValue(Zelk::IRay::MDLString::create(text), false);
}

void MDLAnnotationListController::addStandardGraphAnnotations()
{
    getOrCreateAnnotation(descriptionSignature, {{"description", emptyString()}});
    getOrCreateAnnotation(inGroupSignature,
                          {{"group", emptyString()}, {"subgroup", emptyString()}, {"subsubgroup", emptyString()}});
    getOrCreateAnnotation(displayNameSignature, {{"name", emptyString()}});
    getOrCreateAnnotation(keyWordsSignature, {{"words", emptyStringArray()}});
    getOrCreateAnnotation(copyrightNoticeSignature, {{"copyright", emptyString()}});
}

void MDLAnnotationListController::addStandardParameterAnnotations(const std::shared_ptr<Zelk::IRay::Type>& parameterType)
{
    getOrCreateAnnotation(descriptionSignature, {{"description", emptyString()}});
    getOrCreateAnnotation(displayNameSignature, {{"name", emptyString()}});
    getOrCreateAnnotation(inGroupSignature,
                          {{"group", emptyString()}, {"subgroup", emptyString()}, {"subsubgroup", emptyString()}});
    const std::string typeName = parameterType ? parameterType->getName() : std::string();
    const bool sampled = std::dynamic_pointer_cast<Zelk::IRay::MDLTypeTextureReference>(parameterType)
                         || typeName == Zelk::IRay::toDBName("color") || typeName == Zelk::IRay::toDBName("float")
                         || typeName == Zelk::IRay::toDBName("float3");
    if (!sampled)
        return;
    getOrCreateAnnotation(usageSignature, {{"hint", emptyString()}});
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    const auto types = context ? context->getTypeMgr() : nullptr;
    const auto gammaMode = types ? types->getType(Zelk::IRay::toDBName("::tex::gamma_mode")) : nullptr;
    getOrCreateAnnotation(gammaTypeSignature, {{"type", factory ? factory->createData(gammaMode) : nullptr}});
}

} // namespace Dyx::MDLDataControl
