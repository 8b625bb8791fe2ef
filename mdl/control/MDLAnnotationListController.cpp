/*
 * Keeps one controller per annotation of a list, in list order, and finds, adds, removes and edits
 * annotations by signature. Edits are made on the data list; its messages come back through the
 * bridge to onListChanged, which rebuilds the controllers after structural changes and brings the
 * soft and hard ranges into line after value changes. Signatures are compared by name alone,
 * without the parameter list. findAnnotations and getAnnotationController search the controllers,
 * while findAnnotation and the methods built on it read the list itself.
 */
#include "mdl/control/MDLAnnotationListController.h"

#include "core/ComponentsTable.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "data/modification/ModificationItem.h"
#include "mdl/control/MDLAnnotationController.h"
#include "mdl/control/MDLOperandController.h"
#include "mdl/control/OperandBuilding.h"
#include "mdl/control/OperandData.h"
#include "mdl/sdk/Context.h"
#include "mdl/sdk/MDLData.h"
#include "mdl/sdk/QualifiedNames.h"
#include "mdl/sdk/TypeMgr.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// The signature without its parameter list, in database form: stored paths may lack the
// "mdl" prefix.
std::string nameOf(const std::string& signature)
{
    // "::anno::in_group(string,string,string)" is cut to "::anno::in_group" before the conversion.
    // Without a parenthesis find returns npos and substr keeps the whole text, so bare names work
    // too.
    return Zelk::IRay::toDBName(signature.substr(0, signature.find('(')));
}

std::shared_ptr<Zelk::IRay::Data> emptyString()
{
    return Zelk::IRay::MDLString::create(std::string());
}

std::shared_ptr<Zelk::IRay::Data> emptyStringArray()
{
    // The result is null without a context or data factory; getOrCreateAnnotation passes that on
    // to createOperand and adds an operand only if it gets one back.
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    return factory ? Zelk::IRay::MDLArray::create(
                         *factory, Zelk::IRay::MDLTypeArray::createDeferredSize(Zelk::IRay::MDLTypeString::create()))
                   : nullptr;
}

} // namespace

// These texts serve two purposes: getOrCreateAnnotation stores them unchanged as the path of a new
// annotation, and the lookups reduce them with nameOf.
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

// A null list leaves the controller empty and listening to nothing; the other methods test for
// that. The children are cast without a check, so the list must hold nothing but MDLAnnotation
// objects.
MDLAnnotationListController::MDLAnnotationListController(const ListBox& list_)
    : list(list_)
{
    if (!list)
        return;
    controllers.reserve(list->size());
    for (Zelk::Data::BaseObject* child : *list)
        controllers.push_back(std::make_shared<MDLAnnotationController>(
            MDLAnnotationController::AnnotationBox(static_cast<MDLAnnotation*>(child))));
    // The bridge gets its target before it is added to the list, so no message can arrive while it
    // leads nowhere.
    bridge.connect(this, &MDLAnnotationListController::onListChanged);
    list->addListener(&bridge);
}

MDLAnnotationListController::~MDLAnnotationListController() = default;

// The message type is a set of bits, so one message can trigger both steps. The controllers are
// rebuilt first and match the list again by the time range values are adjusted.
void MDLAnnotationListController::onListChanged(const Zelk::Data::DataMessage& message)
{
    if (!list)
        return;
    if (message.type & (Zelk::Data::Inserted | Zelk::Data::Removed | Zelk::Data::Moved))
        rebuildControllers();
    if (message.type & Zelk::Data::ChildModified)
        keepRangesConsistent(message);
}

// Controllers of annotations still in the list are reused, so whoever holds one keeps a valid
// match after an insertion or a move. The result has the order of the list, which removeAnnotation
// relies on when it uses a controller's position as a list index.
void MDLAnnotationListController::rebuildControllers()
{
    std::vector<AnnotationPtr> rebuilt;
    rebuilt.reserve(list->size());
    for (Zelk::Data::BaseObject* child : *list) {
        auto* annotation = static_cast<MDLAnnotation*>(child);
        // Searches the old controllers, so that member must stay untouched until the loop is done.
        AnnotationPtr kept = getAnnotationController(annotation);
        rebuilt.push_back(kept ? std::move(kept)
                               : std::make_shared<MDLAnnotationController>(MDLAnnotationController::AnnotationBox(annotation)));
    }
    // The old controllers go only after the signal: a listener may still look at them.
    std::vector<AnnotationPtr> old = std::exchange(controllers, std::move(rebuilt));
    emit signalListChanged();
}

namespace {

// The "min" and "max" value operands of a range annotation and their numbers (0 for a
// missing operand or a text that is no number).
struct Range
{
    MDLAnnotation* annotation = nullptr;
    MDLOperandValue* min = nullptr;
    MDLOperandValue* max = nullptr;
    double minValue = 0;
    double maxValue = 0;

    // The first operand of each name counts and later ones of the same name are ignored. Numbers
    // are read up to the first character that does not fit, so "0.5f" gives 0.5.
    explicit Range(MDLAnnotation* annotation_)
        : annotation(annotation_)
    {
        if (!annotation)
            return;
        for (Zelk::Data::BaseObject* child : annotation->operands) {
            auto* operand = dynamic_cast<MDLOperandValue*>(child);
            if (operand && operand->name.value() == "min" && !min)
                min = operand;
            else if (operand && operand->name.value() == "max" && !max)
                max = operand;
        }
        minValue = min ? std::strtod(min->value.value().c_str(), nullptr) : 0;
        maxValue = max ? std::strtod(max->value.value().c_str(), nullptr) : 0;
    }
};

// Copies the text of one bound into another; skipped when either is missing.
void copyBound(Zelk::Data::ModificationContext& context, const MDLOperandValue* from, MDLOperandValue* to)
{
    // Texts are compared, not numbers: "1" over "1.0" is still written, while an identical text
    // causes no modification.
    if (from && to && from->value.value() != to->value.value())
        to->value.setValue(context, from->value.value());
}

} // namespace

// Keeps min at or below max in the edited range, then makes the other range follow so that the
// soft range fits into the hard one. The range that was edited wins. Corrections are written into
// the modification context that came with the message.
void MDLAnnotationListController::keepRangesConsistent(const Zelk::Data::DataMessage& message)
{
    if (!message.context)
        return;
    static const std::string softName = nameOf("mdl::anno::soft_range()");
    static const std::string hardName = nameOf("mdl::anno::hard_range()");
    MDLAnnotation* soft = nullptr;
    MDLAnnotation* hard = nullptr;
    for (Zelk::Data::BaseObject* child : *list) {
        auto* annotation = static_cast<MDLAnnotation*>(child);
        // The loop runs to the end, so with several annotations of one name the last one is used.
        const std::string name = nameOf(annotation->mdlPath.value());
        if (name == softName)
            soft = annotation;
        else if (name == hardName)
            hard = annotation;
    }
    if (!soft && !hard)
        return;
    MDLOperandValue* changedSoft = nullptr;
    MDLOperandValue* changedHard = nullptr;
    MDLAnnotation* changed = nullptr;
    // An item may name something inside an operand, so the search climbs the parents to the
    // nearest value operand. If one message touches both ranges, both are collapsed below, but the
    // last matching item decides which range leads.
    for (const Zelk::Data::ModificationItem* item : message.items) {
        Zelk::Data::BaseObject* object = item->object;
        auto* value = dynamic_cast<MDLOperandValue*>(object);
        for (object = object ? object->parent() : nullptr; !value && object; object = object->parent())
            value = dynamic_cast<MDLOperandValue*>(object);
        // Only arguments of the annotation itself: value, operand list, annotation.
        Zelk::Data::BaseObject* owner = value && value->parent() ? value->parent()->parent() : nullptr;
        // A value nested deeper, such as an element of a compound operand, has a different
        // grandparent and is ignored.
        if (owner && owner == soft) {
            changedSoft = value;
            changed = soft;
        } else if (owner && owner == hard) {
            changedHard = value;
            changed = hard;
        }
    }
    if (!changed)
        return;
    Zelk::Data::ModificationContext& context = *message.context;
    Range softRange(soft);
    Range hardRange(hard);
    // Handles an edit that crosses the other bound by dragging that bound along: with a range of 0
    // to 3, raising min to 5 makes max 5 as well. The numbers are updated together with the texts
    // because the comparisons between the two ranges further down use them.
    const auto collapse = [&context](Range& range, const MDLOperandValue* edited) {
        if (range.maxValue >= range.minValue)
            return;
        if (edited == range.min) {
            copyBound(context, range.min, range.max);
            range.maxValue = range.minValue;
        } else if (edited == range.max) {
            copyBound(context, range.max, range.min);
            range.minValue = range.maxValue;
        }
    };
    if (changedSoft)
        collapse(softRange, changedSoft);
    if (changedHard)
        collapse(hardRange, changedHard);
    // The soft range leads, so the hard range is widened: with both at 0 to 1, a soft max of 2
    // makes the hard max 2.
    if (changed == soft && hard) {
        if (hardRange.minValue > softRange.minValue)
            copyBound(context, softRange.min, hardRange.min);
        if (softRange.maxValue > hardRange.maxValue)
            copyBound(context, softRange.max, hardRange.max);
    } else if (changed == hard && soft) {
        // The same tests with the copy reversed, since the hard range leads and the soft one gives
        // way: with both at 0 to 1, a hard max of 0.5 brings the soft max down to 0.5.
        if (hardRange.minValue > softRange.minValue)
            copyBound(context, hardRange.min, softRange.min);
        if (softRange.maxValue > hardRange.maxValue)
            copyBound(context, hardRange.max, softRange.max);
    }
}

// Returns every match in list order, whatever its parameter list, and skips controllers that no
// longer have an annotation.
std::vector<MDLAnnotationListController::AnnotationPtr>
MDLAnnotationListController::findAnnotations(const std::string& signature) const
{
    const std::string name = nameOf(signature);
    std::vector<AnnotationPtr> found;
    for (const AnnotationPtr& controller : controllers)
        if (controller->getAnnotation() && nameOf(controller->getSignature()) == name)
            found.push_back(controller);
    return found;
}

MDLAnnotationListController::AnnotationPtr
MDLAnnotationListController::getAnnotationController(const MDLAnnotation* annotation) const
{
    // A null argument gives null; without that test it would match a controller whose annotation
    // is gone.
    for (const AnnotationPtr& controller : controllers)
        if (annotation && controller->getAnnotation().get() == annotation)
            return controller;
    return nullptr;
}

// Does nothing for a null or unknown controller or without a list. The controllers are not changed
// here: onListChanged rebuilds them when the list reports the removal.
void MDLAnnotationListController::removeAnnotation(const AnnotationPtr& controller)
{
    const auto found = std::find(controllers.begin(), controllers.end(), controller);
    if (!controller || found == controllers.end() || !list)
        return;
    const std::size_t index = std::size_t(found - controllers.begin());
    // Guards against a list that has become shorter than the controllers.
    if (index >= list->size())
        return;
    MDLAnnotationList* annotations = list.get();
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [annotations, index](Zelk::Data::ModificationContext& context) {
            annotations->eraseCount(context, index, 1);
            return true;
        },
        QCoreApplication::translate("Dyx::MDLDataControl::MDLAnnotationListController", "Remove MDL annotation"),
        QString());
}

// Returns the first match in the list, or null. The pointer still belongs to the list.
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

// The parameters matter only for a new annotation; one that already exists is returned as it is,
// without gaining operands it lacks. Null means there is no list or the insertion did not take
// place.
MDLAnnotation* MDLAnnotationListController::getOrCreateAnnotation(const std::string& signature,
                                                                  const std::vector<Parameter>& parameters)
{
    if (MDLAnnotation* found = findAnnotation(signature))
        return found;
    if (!list)
        return nullptr;
    auto* annotation = new MDLAnnotation();
    // The annotation is filled while it is still outside the list, without history, so adding it
    // is the only step made through the modifier.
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
    // A parent shows that the list has taken the annotation over. Without one it still belongs to
    // this method and has to be deleted. The test relies on modify having run the lambda by the
    // time it returns.
    if (annotation->parent())
        return annotation;
    delete annotation;
    return nullptr;
}

// Reads the first operand, whatever its name. An empty result can mean a missing annotation, one
// without operands, a value that cannot be converted, or a text that really is empty.
std::string MDLAnnotationListController::getText(const std::string& signature) const
{
    MDLAnnotation* annotation = findAnnotation(signature);
    if (!annotation || annotation->operands.empty())
        return std::string();
    const auto value = createIRayDataFromOperand(*annotation->operands.itemAt(0));
    return value ? value->toString() : std::string();
}

// Writes to the first operand; parameterName is used only when the annotation has to be created.
// In that case there are two steps: the annotation is added with an empty text, then the text is
// set.
bool MDLAnnotationListController::setText(const std::string& signature, const std::string& parameterName,
                                          const std::string& text)
{
    MDLAnnotation* annotation = getOrCreateAnnotation(signature, {{parameterName, emptyString()}});
    if (!annotation || annotation->operands.empty())
        return false;
    MDLOperandController parameter(MDLOperandController::OperandBox(annotation->operands.itemAt(0)));
    return parameter.setValue(Zelk::IRay::MDLString::create(text), false);
}

// Annotations already present keep their values, so repeated calls add only what is missing. New
// ones go to the end of the list in the order of these calls, each through a modification of its
// own.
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
    // Texture references, color, float and float3 also get the usage and gamma annotations; a
    // parameter of another type, such as bool, stops after the first three.
    const bool sampled = std::dynamic_pointer_cast<Zelk::IRay::MDLTypeTextureReference>(parameterType)
                         || typeName == Zelk::IRay::toDBName("color") || typeName == Zelk::IRay::toDBName("float")
                         || typeName == Zelk::IRay::toDBName("float3");
    if (!sampled)
        return;
    getOrCreateAnnotation(usageSignature, {{"hint", emptyString()}});
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    const auto types = context ? context->getTypeMgr() : nullptr;
    // The gamma mode is an enumeration type that has to be looked up by name, so its initial value
    // comes from the data factory and not from a literal. Without a context each of these pointers
    // is null and a null value is passed on.
    const auto gammaMode = types ? types->getType(Zelk::IRay::toDBName("::tex::gamma_mode")) : nullptr;
    getOrCreateAnnotation(gammaTypeSignature, {{"type", factory ? factory->createData(gammaMode) : nullptr}});
}

} // namespace Dyx::MDLDataControl
