#include "control/module/ModuleAnnotationController.h"

#include "core/components/ComponentsTable.h"
#include "core/commands/Transaction.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "control/module/OperandValues.h"

namespace Dyx::ModuleDataControl {

using namespace MDLData::Content;

MDLAnnotation* findAnnotationByName(const MDLAnnotationList& list, const std::string& name)
{
    for (Zelk::Data::BaseObject* child : list) {
        auto* annotation = static_cast<MDLAnnotation*>(child);
        if (annotation->mdlPath.value() == name)
            return annotation;
    }
    return nullptr;
}

namespace {

// Equal by the given value's own test; an empty value equals only an empty one.
bool sameValue(const Zelk::Module::Value& given, const Zelk::Module::Value& other)
{
    if (given.isEmpty() || other.isEmpty())
        return given.isEmpty() && other.isEmpty();
    return given.data()->equals(*other.data());
}

} // namespace

ModuleAnnotationController::ModuleAnnotationController(const ListBox& annotationList_, AnnotationInfo&& info_)
    : annotationList(annotationList_)
    , info(info_)
{
    refresh();
    annotationList->addListener(&listListener);
    operandListener.connect([this](const Zelk::Data::DataMessage&) { emit signalValueChanged(); });
    listListener.connect([this](const Zelk::Data::DataMessage&) { refresh(); });
}

ModuleAnnotationController::~ModuleAnnotationController() = default;

MDLAnnotation* ModuleAnnotationController::findAnnotation() const
{
    if (!annotationList || !annotationList->isInDataTree())
        return nullptr;
    return findAnnotationByName(*annotationList, info.name);
}

void ModuleAnnotationController::watchOperand(MDLOperandBase* operand)
{
    parameterController = ModuleAnnotationParamController::create(ModuleOperandBaseController::OperandBox(operand));
    operand->addListener(&operandListener);
}

void ModuleAnnotationController::refresh()
{
    if (MDLAnnotation* annotation = findAnnotation()) {
        if (parameterController || annotation->operands.empty())
            return;
        watchOperand(annotation->operands.itemAt(0));
    } else {
        if (!parameterController)
            return;
        parameterController.reset();
    }
    emit signalValueChanged();
}

Zelk::Module::Value ModuleAnnotationController::getValue() const
{
    return parameterController ? parameterController->getValue() : Zelk::Module::Value::makeDefault(info.type);
}

bool ModuleAnnotationController::setValue(const Zelk::Module::Value& value)
{
    if (sameValue(value, getValue()))
        return true;
    if (sameValue(value, Zelk::Module::Value::makeDefault(info.type))) {
        if (parameterController)
            clear();
        return true;
    }
    // An empty value can make no argument, an entry without operands has no controller to
    // edit, and an annotation is not created with a value of another type than its own.
    if (value.isEmpty() || (!parameterController && findAnnotation()) || !(value.getType() == info.type))
        return false;
    Zelk::Core::ScopedTransaction transaction(tr("Edit Module annotation"));
    bool done = false;
    if (parameterController) {
        done = parameterController->setValue(value, false);
    } else {
        Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
            [this, value](Zelk::Data::ModificationContext& context) {
                auto* annotation = new MDLAnnotation();
                annotation->mdlPath.setValueWithoutHistory(info.name);
                MDLOperandValue* argument = makeOperandValueIfSet(std::string(), value, false, false);
                annotation->operands.pushBackWithoutHistory(argument);
                watchOperand(argument);
                annotationList->pushBack(context, annotation);
                return true;
            },
            QStringLiteral("Create new anno"), QString());
        done = parameterController != nullptr;
    }
    if (done)
        emit signalValueChanged();
    return done;
}

bool ModuleAnnotationController::removeAnnotation()
{
    bool removed = false;
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [this, &removed](Zelk::Data::ModificationContext& context) {
            if (!annotationList)
                return false;
            for (auto it = annotationList->begin(); it != annotationList->end(); ++it) {
                if (static_cast<MDLAnnotation*>(*it)->mdlPath.value() != info.name)
                    continue;
                parameterController.reset();
                annotationList->eraseAt(context, it);
                removed = true;
                return true;
            }
            return false;
        },
        tr("Remove Module annotation"), QString());
    return removed;
}

void ModuleAnnotationController::clear()
{
    if (removeAnnotation())
        emit signalValueChanged();
}

} // namespace Dyx::ModuleDataControl
