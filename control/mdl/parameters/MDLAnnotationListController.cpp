/*
 * Mirrors an annotation list as one MDLAnnotationController per entry, in list order, and builds
 * typed reads and writes of well-known annotations on top. A lookup compares names without their
 * parameter lists in the data itself, then maps the annotation found to its controller by pointer.
 * Changes to the list run through DataModifierAsync, and value changes through the parameter
 * controllers. The list's messages come back to onListChanged, which rebuilds the controllers and
 * keeps soft and hard ranges in step. Functions that append an annotation and return its
 * controller depend on that rebuild having happened before they look it up.
 */
#include "control/mdl/parameters/MDLAnnotationListController.h"

#include "core/components/ComponentsTable.h"
#include "core/commands/Transaction.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "data/modification/ModificationItem.h"
#include "control/mdl/parameters/MDLAnnotationController.h"
#include "control/mdl/parameters/MDLAnnotationParamController.h"
#include "control/mdl/parameters/MDLOperandController.h"
#include "control/mdl/parameters/OperandBuilding.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/types/TypeMgr.h"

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
    // For "::anno::hard_range(float,float)" the part before the parenthesis, "::anno::hard_range",
    // is passed on, so overloads for different value types share one name. Without a parenthesis
    // find returns npos and substr keeps the whole text.
    return Zelk::IRay::toDBName(signature.substr(0, signature.find('(')));
}

std::shared_ptr<Zelk::IRay::Data> emptyString()
{
    return Zelk::IRay::MDLString::create(std::string());
}

std::shared_ptr<Zelk::IRay::Data> emptyStringArray()
{
    // The deferred size lets setKeywords resize the array to its number of words. Without a
    // current context or data factory the result is null, which callers have to expect.
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    return factory ? Zelk::IRay::MDLArray::create(
                         *factory, Zelk::IRay::MDLTypeArray::createDeferredSize(Zelk::IRay::MDLTypeString::create()))
                   : nullptr;
}

} // namespace

// The full signature is what a new annotation stores as its path. Lookups cut the parameter list
// off through nameOf, so the types in parentheses matter for creation but not for finding an
// existing annotation.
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
const std::string MDLAnnotationListController::authorSignature = Zelk::IRay::toDBName("::anno::author(string)");
const std::string MDLAnnotationListController::contributorSignature = Zelk::IRay::toDBName("::anno::contributor(string)");
const std::string MDLAnnotationListController::hiddenSignature = Zelk::IRay::toDBName("::anno::hidden()");
const std::string MDLAnnotationListController::samplerUsageSignature =
    Zelk::IRay::toDBName("zelk::base::annotations::sampler_usage(string,string)");
const std::string MDLAnnotationListController::visibleByDefaultSignature =
    Zelk::IRay::toDBName("zelk::base::annotations::visible_by_default(bool)");

MDLAnnotationListController::MDLAnnotationListController(const ListBox& list_)
    : list(list_)
{
    if (!list)
        return;
    controllers.reserve(list->size());
    for (Zelk::Data::BaseObject* child : *list)
        controllers.push_back(std::make_shared<MDLAnnotationController>(
            MDLAnnotationController::AnnotationBox(static_cast<MDLAnnotation*>(child))));
    // Connected once the controllers mirror the list, so the first message already finds a
    // complete set to compare against.
    bridge.connect(this, &MDLAnnotationListController::onListChanged);
    list->addListener(&bridge);
}

MDLAnnotationListController::~MDLAnnotationListController() = default;

void MDLAnnotationListController::onListChanged(const Zelk::Data::DataMessage& message)
{
    if (!list)
        return;
    // The type is a bit mask, so one message may report both a structural change and a child
    // change. The controllers are rebuilt first, and the range check then works on the list
    // itself.
    if (message.type & (Zelk::Data::Inserted | Zelk::Data::Removed | Zelk::Data::Moved))
        rebuildControllers();
    if (message.type & Zelk::Data::ChildModified)
        keepRangesConsistent(message);
}

void MDLAnnotationListController::rebuildControllers()
{
    std::vector<AnnotationPtr> rebuilt;
    rebuilt.reserve(list->size());
    for (Zelk::Data::BaseObject* child : *list) {
        auto* annotation = static_cast<MDLAnnotation*>(child);
        // An annotation that is still in the list keeps its controller object, so pointers and
        // signal connections held elsewhere survive inserts, removals and moves of its neighbours.
        // Just the new entries get a new controller.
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

    explicit Range(MDLAnnotation* annotation_)
        : annotation(annotation_)
    {
        if (!annotation)
            return;
        for (Zelk::Data::BaseObject* child : annotation->operands) {
            auto* operand = dynamic_cast<MDLOperandValue*>(child);
            // The first operand of each name wins; a second "min" or "max" fails the null test and
            // is ignored.
            if (operand && operand->name.value() == "min" && !min)
                min = operand;
            else if (operand && operand->name.value() == "max" && !max)
                max = operand;
        }
        // strtod converts the leading number and ignores what follows, so "1.5f" reads as 1.5.
        // These are copies made at construction: later writes to the operands don't change them.
        minValue = min ? std::strtod(min->value.value().c_str(), nullptr) : 0;
        maxValue = max ? std::strtod(max->value.value().c_str(), nullptr) : 0;
    }
};

// Copies the text of one bound into another; skipped when either is missing.
void copyBound(Zelk::Data::ModificationContext& context, const MDLOperandValue* from, MDLOperandValue* to)
{
    // The comparison is on text, not on numbers: "1" and "1.0" count as different and lead to a
    // write, while equal texts cause no modification.
    if (from && to && from->value.value() != to->value.value())
        to->value.setValue(context, from->value.value());
}

} // namespace

void MDLAnnotationListController::keepRangesConsistent(const Zelk::Data::DataMessage& message)
{
    // The follow-up writes use the context of the modification being reported, so they can't be
    // made without one.
    if (!message.context)
        return;
    // Computed once and free of value types, so a range of float and a range of int are recognised
    // alike.
    static const std::string softName = nameOf("mdl::anno::soft_range()");
    static const std::string hardName = nameOf("mdl::anno::hard_range()");
    MDLAnnotation* soft = nullptr;
    MDLAnnotation* hard = nullptr;
    // If the list holds several annotations of the same name, the last one is used here.
    for (Zelk::Data::BaseObject* child : *list) {
        auto* annotation = static_cast<MDLAnnotation*>(child);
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
    for (const Zelk::Data::ModificationItem* item : message.items) {
        // The modified object can lie below the operand, so the parents are climbed until an
        // MDLOperandValue turns up. When the object is such an operand itself, the loop doesn't
        // run.
        Zelk::Data::BaseObject* object = item->object;
        auto* value = dynamic_cast<MDLOperandValue*>(object);
        for (object = object ? object->parent() : nullptr; !value && object; object = object->parent())
            value = dynamic_cast<MDLOperandValue*>(object);
        // Only arguments of the annotation itself: value, operand list, annotation.
        Zelk::Data::BaseObject* owner = value && value->parent() ? value->parent()->parent() : nullptr;
        // The owner is tested for null first because soft or hard may be null too, and two nulls
        // would compare equal. When one message touches both ranges, both edited operands are
        // remembered, but the last matching item decides which range leads.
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
    // Closes an inverted range onto the bound that was edited: with 0 to 1 and min set to 5, max
    // also becomes 5. The number is updated next to the operand because the comparisons further
    // down read the numbers, not the text. An edited operand that is neither bound changes
    // nothing.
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
    // Soft was edited, so hard gives way. A missing bound counts as 0 in these comparisons, but
    // copyBound then lacks its source or target and writes nothing.
    if (changed == soft && hard) {
        if (hardRange.minValue > softRange.minValue)
            copyBound(context, softRange.min, hardRange.min);
        if (softRange.maxValue > hardRange.maxValue)
            copyBound(context, softRange.max, hardRange.max);
    } else if (changed == hard && soft) {
        if (hardRange.minValue > softRange.minValue)
            copyBound(context, hardRange.min, softRange.min);
        if (softRange.maxValue > hardRange.maxValue)
            copyBound(context, hardRange.max, softRange.max);
    }
}

std::vector<MDLAnnotationListController::AnnotationPtr>
MDLAnnotationListController::findAnnotations(const std::string& signature) const
{
    // Searches the controllers rather than the list, because callers such as setTexts need the
    // controllers of several annotations with the same name. The result keeps the list order and
    // leaves out controllers whose annotation is gone.
    const std::string name = nameOf(signature);
    std::vector<AnnotationPtr> found;
    for (const AnnotationPtr& controller : controllers)
        if (controller->getAnnotation() && nameOf(controller->getSignature()) == name)
            found.push_back(controller);
    return found;
}

// Matches by identity, not by name, so two author annotations stay distinct. A null argument gives
// null, which lets callers pass in the result of findAnnotation or appendAnnotation without a
// check of their own.
MDLAnnotationListController::AnnotationPtr
MDLAnnotationListController::getAnnotationController(const MDLAnnotation* annotation) const
{
    for (const AnnotationPtr& controller : controllers)
        if (annotation && controller->getAnnotation().get() == annotation)
            return controller;
    return nullptr;
}

void MDLAnnotationListController::removeAnnotation(const AnnotationPtr& controller)
{
    const auto found = std::find(controllers.begin(), controllers.end(), controller);
    if (!controller || found == controllers.end() || !list)
        return;
    // The position among the controllers serves as the position in the list, which holds because
    // both are kept in the same order. It is computed anew on each call, so several removals in a
    // row rely on the rebuild after each one.
    const std::size_t index = std::size_t(found - controllers.begin());
    // Guards the erase in case the list is shorter than the set of controllers.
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

// Returns the first match in list order. It reads the data directly and therefore doesn't depend
// on the controllers being up to date.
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
    // An existing annotation is returned untouched; the parameters serve as starting values for a
    // new one. Since the match ignores parameter types, its operands may differ from those asked
    // for.
    if (MDLAnnotation* found = findAnnotation(signature))
        return found;
    return appendAnnotation(signature, parameters);
}

MDLAnnotation* MDLAnnotationListController::appendAnnotation(const std::string& signature,
                                                             const std::vector<Parameter>& parameters)
{
    if (!list)
        return nullptr;
    // Filled completely before it joins the list, with the calls that bypass history, so the
    // pushBack below is the one modification made through a context.
    auto* annotation = new MDLAnnotation();
    annotation->mdlPath.setValueWithoutHistory(signature);
    // A parameter for which createOperand returns null is left out, so the annotation can end up
    // with fewer operands than requested. Later code therefore checks for an empty operand list.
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
    // The parent shows whether the list took the annotation. If it did, the list holds it and it
    // must not be deleted here; if not, it still belongs to this function. This requires the
    // modification to have run by the time modify returns.
    if (annotation->parent())
        return annotation;
    delete annotation;
    return nullptr;
}

std::string MDLAnnotationListController::getText(const std::string& signature) const
{
    // Reads the first operand straight from the data without a controller. A missing annotation,
    // an empty operand list and an unreadable value give the same empty string.
    MDLAnnotation* annotation = findAnnotation(signature);
    if (!annotation || annotation->operands.empty())
        return std::string();
    const auto value = createIRayDataFromOperand(*annotation->operands.itemAt(0));
    return value ? value->toString() : std::string();
}

bool MDLAnnotationListController::setText(const std::string& signature, const std::string& parameterName,
                                          const std::string& text)
{
    // The parameter name matters just when the annotation has to be created. In an existing one
    // the first operand is written, whatever its name, through a controller that lives for this
    // call.
    MDLAnnotation* annotation = getOrCreateAnnotation(signature, {{parameterName, emptyString()}});
    if (!annotation || annotation->operands.empty())
        return false;
    MDLOperandController parameter(MDLOperandController::OperandBox(annotation->operands.itemAt(0)));
    return parameter.setValue(Zelk::IRay::MDLString::create(text), false);
}

void MDLAnnotationListController::addStandardGraphAnnotations()
{
    // Annotations already present keep their values, so repeating the call doesn't duplicate them.
    // No transaction is opened here: a caller that wants the additions grouped has to open one.
    getOrCreateAnnotation(descriptionSignature, {{"description", emptyString()}});
    getOrCreateAnnotation(inGroupSignature,
                          {{"group", emptyString()}, {"subgroup", emptyString()}, {"subsubgroup", emptyString()}});
    getOrCreateAnnotation(displayNameSignature, {{"name", emptyString()}});
    getOrCreateAnnotation(keyWordsSignature, {{"words", emptyStringArray()}});
    getOrCreateAnnotation(copyrightNoticeSignature, {{"copyright", emptyString()}});
}

void MDLAnnotationListController::addStandardParameterAnnotations(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& parameterType)
{
    getOrCreateAnnotation(descriptionSignature, {{"description", emptyString()}});
    getOrCreateAnnotation(displayNameSignature, {{"name", emptyString()}});
    getOrCreateAnnotation(inGroupSignature,
                          {{"group", emptyString()}, {"subgroup", emptyString()}, {"subsubgroup", emptyString()}});
    const std::string typeName = parameterType ? parameterType->getName() : std::string();
    // Usage and gamma type are added for texture references and for color, float and float3. The
    // names are compared in database form, as they come from getName. A null type gives an empty
    // name, matches none of these and stops after the three general annotations.
    const bool sampled = std::dynamic_pointer_cast<Zelk::IRay::MDLTypeTextureReference>(parameterType)
                         || typeName == Zelk::IRay::toDBName("color") || typeName == Zelk::IRay::toDBName("float")
                         || typeName == Zelk::IRay::toDBName("float3");
    if (!sampled)
        return;
    getOrCreateAnnotation(usageSignature, {{"hint", emptyString()}});
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    // The type manager and the factory both hang on the current context; without a factory the
    // gamma parameter is passed on with a null value.
    const auto types = context ? context->getTypeMgr() : nullptr;
    const auto gammaMode = types ? types->getType(Zelk::IRay::toDBName("::tex::gamma_mode")) : nullptr;
    getOrCreateAnnotation(gammaTypeSignature, {{"type", factory ? factory->createData(gammaMode) : nullptr}});
}

namespace {

// A string as itself, any other value in its text form.
std::string textOf(const std::shared_ptr<Zelk::IRay::Data>& value)
{
    if (const auto* string = dynamic_cast<const Zelk::IRay::MDLString*>(value.get()))
        return string->getText();
    return value ? value->toString() : std::string();
}

std::shared_ptr<Zelk::IRay::Data> stringOf(const std::string& text)
{
    return Zelk::IRay::MDLString::create(text);
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> gammaModeType()
{
    Zelk::IRay::Context* context = currentIRayContext();
    const auto types = context ? context->getTypeMgr() : nullptr;
    return types ? types->getType(Zelk::IRay::toDBName("::tex::gamma_mode")) : nullptr;
}

std::shared_ptr<Zelk::IRay::Data> defaultOf(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
{
    // Null when the context, the factory or the type is missing, so the callers hand a null value
    // to createOperand in that case.
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    return factory && type ? factory->createData(type) : nullptr;
}

// Both bounds have the same type: a simple name of float yields "::anno::hard_range(float,float)",
// which is then put in database form.
std::string rangeSignature(bool hard, const std::string& valueType)
{
    const std::string simple = Zelk::IRay::getSimpleName(valueType);
    return Zelk::IRay::toDBName(std::string(hard ? "::anno::hard_range(" : "::anno::soft_range(") + simple + "," + simple + ")");
}

std::shared_ptr<Zelk::IRay::Data> parameterValue(const MDLAnnotationListController::AnnotationPtr& annotation,
                                                 const std::string& name)
{
    // Accepts a null annotation, so the range getters can pass on a failed lookup directly. A
    // missing annotation and a missing parameter both read as null.
    const auto parameter = annotation ? annotation->getParameterController(name) : nullptr;
    return parameter ? parameter->createIRayData() : nullptr;
}

} // namespace

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getAnnotation(const std::string& signature) const
{
    // Two steps, name to annotation and annotation to controller; null from the first passes
    // through the second.
    return getAnnotationController(findAnnotation(signature));
}

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getOrCreateAnnotation(const std::string& signature,
                                                                                              const std::string& parameterName)
{
    return getAnnotationController(getOrCreateAnnotation(signature, std::vector<Parameter>{{parameterName, emptyString()}}));
}

// Usage takes precedence, and sampler_usage is consulted when there is none. Readers and writers
// of the usage text share this choice, so they work on the same annotation.
MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getUsageAnnotation() const
{
    if (AnnotationPtr usage = getAnnotation(usageSignature))
        return usage;
    return getAnnotation(samplerUsageSignature);
}

QList<std::string> MDLAnnotationListController::getAuthors() const
{
    // Texts follow the order of the annotations. One without a readable value still adds an empty
    // string, so the list has an entry per annotation.
    QList<std::string> texts;
    for (const AnnotationPtr& annotation : getAuthorAnnotations())
        texts.append(textOf(annotation->getValue()));
    return texts;
}

QList<std::string> MDLAnnotationListController::getContributors() const
{
    QList<std::string> texts;
    for (const AnnotationPtr& annotation : getContributorAnnotations())
        texts.append(textOf(annotation->getValue()));
    return texts;
}

std::string MDLAnnotationListController::getCopyrightNotice() const
{
    const AnnotationPtr annotation = getCopyrightNoticeAnnotation();
    return annotation ? textOf(annotation->getValue()) : std::string();
}

QString MDLAnnotationListController::getDescription() const
{
    const AnnotationPtr annotation = getDescriptionAnnotation();
    return annotation ? QString::fromStdString(textOf(annotation->getValue())) : QString();
}

QString MDLAnnotationListController::getDisplayName() const
{
    const AnnotationPtr annotation = getDisplayNameAnnotation();
    return annotation ? QString::fromStdString(textOf(annotation->getValue())) : QString();
}

int MDLAnnotationListController::getGammaType() const
{
    const AnnotationPtr annotation = getGammaTypeAnnotation();
    // A missing annotation or a value that isn't an enum gives 0, which a caller can't tell from a
    // stored 0.
    const auto value = annotation ? std::dynamic_pointer_cast<Zelk::IRay::MDLEnum>(annotation->getValue()) : nullptr;
    return value ? value->getValue() : 0;
}

QList<std::string> MDLAnnotationListController::getInGroup() const
{
    // Empty levels are dropped, so positions aren't preserved: "A", "" and "C" come back as "A"
    // and "C".
    QList<std::string> groups;
    if (const AnnotationPtr annotation = getInGroupAnnotation())
        for (const auto& parameter : annotation->getParameterControllers())
            if (std::string text = textOf(parameter->createIRayData()); !text.empty())
                groups.append(std::move(text));
    return groups;
}

QList<std::string> MDLAnnotationListController::getKeywords() const
{
    QList<std::string> words;
    const AnnotationPtr annotation = getKeywordsAnnotation();
    const auto array = annotation ? std::dynamic_pointer_cast<Zelk::IRay::MDLArray>(annotation->getValue()) : nullptr;
    // The null test on the array sits in the loop condition, so a missing annotation or another
    // value type simply gives an empty list. Elements that aren't strings are skipped.
    for (std::size_t i = 0; array && i < array->getCount(); ++i)
        if (const auto* word = dynamic_cast<const Zelk::IRay::MDLString*>(array->getComponent(i).get()))
            words.append(word->getText());
    return words;
}

std::string MDLAnnotationListController::getUsage() const
{
    const AnnotationPtr annotation = getUsageAnnotation();
    return annotation ? textOf(annotation->getValue()) : std::string();
}

bool MDLAnnotationListController::isVisibleByDefault() const
{
    const AnnotationPtr annotation = getVisibleByDefaultAnnotation();
    // Without the annotation, or with a value that isn't boolean, the answer is false.
    const auto value = annotation ? std::dynamic_pointer_cast<Zelk::IRay::MDLBoolean>(annotation->getValue()) : nullptr;
    return value && value->getValue();
}

// Appends without looking for an existing annotation, because authors and contributors may occur
// several times. Null comes back if the append fails.
MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::createAuthorAnnotation()
{
    return getAnnotationController(appendAnnotation(authorSignature, {{"name", emptyString()}}));
}

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::createContributorAnnotation()
{
    return getAnnotationController(appendAnnotation(contributorSignature, {{"name", emptyString()}}));
}

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getOrCreateCopyrightNoticeAnnotation()
{
    return getOrCreateAnnotation(copyrightNoticeSignature, std::string("copyright"));
}

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getOrCreateDescriptionAnnotation()
{
    return getOrCreateAnnotation(descriptionSignature, std::string("description"));
}

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getOrCreateDisplayNameAnnotation()
{
    return getOrCreateAnnotation(displayNameSignature, std::string("name"));
}

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getOrCreateGammaTypeAnnotation()
{
    return getAnnotationController(getOrCreateAnnotation(gammaTypeSignature, {{"type", defaultOf(gammaModeType())}}));
}

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getOrCreateHiddenAnnotation()
{
    // The annotation has no arguments; its presence is the value. The empty parameter list names
    // its type because a bare {} would fit the string overload as well.
    return getAnnotationController(getOrCreateAnnotation(hiddenSignature, std::vector<Parameter>()));
}

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getOrCreateInGroupAnnotation()
{
    return getAnnotationController(getOrCreateAnnotation(
        inGroupSignature, {{"group", emptyString()}, {"subgroup", emptyString()}, {"subsubgroup", emptyString()}}));
}

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getOrCreateKeywordsAnnotation()
{
    return getAnnotationController(getOrCreateAnnotation(keyWordsSignature, {{"words", emptyStringArray()}}));
}

// An existing sampler_usage annotation is returned too, so no usage annotation is added beside it.
MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getOrCreateUsageAnnotation()
{
    if (AnnotationPtr usage = getUsageAnnotation())
        return usage;
    return getOrCreateAnnotation(usageSignature, std::string("hint"));
}

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getOrCreateVisibleByDefaultAnnotation()
{
    return getAnnotationController(getOrCreateAnnotation(
        visibleByDefaultSignature, {{"visible", defaultOf(Zelk::IRay::MDLTypeBoolean::create())}}));
}

// Makes the annotations of one signature match the texts by position, reusing what exists. With
// three annotations and two texts, the third annotation is removed and the first two are
// rewritten; with one annotation and three texts, two are appended first. An empty list removes
// them all.
void MDLAnnotationListController::setTexts(const QString& command, const std::string& signature,
                                           const QList<std::string>& texts)
{
    Zelk::Core::ScopedTransaction group(command);
    std::vector<AnnotationPtr> existing = findAnnotations(signature);
    // Missing annotations are added before anything is removed or written, so a failed append
    // leaves the old texts and annotations in place.
    while (existing.size() < std::size_t(texts.size())) {
        AnnotationPtr added = getAnnotationController(appendAnnotation(signature, {{"name", emptyString()}}));
        if (!added)
            return;
        existing.push_back(std::move(added));
    }
    // The local vector isn't shortened, but its shared pointers keep the controllers alive while
    // the list changes. The writes below stay under texts.size() and so don't reach the removed
    // ones.
    for (std::size_t i = std::size_t(texts.size()); i < existing.size(); ++i)
        removeAnnotation(existing[i]);
    for (qsizetype i = 0; i < texts.size(); ++i)
        existing[std::size_t(i)]->setValue(stringOf(texts[i]));
}

void MDLAnnotationListController::setAuthors(const QList<std::string>& authors)
{
    setTexts(tr("Set Author"), authorSignature, authors);
}

void MDLAnnotationListController::setContributors(const QList<std::string>& contributors)
{
    setTexts(tr("Set Contributors"), contributorSignature, contributors);
}

void MDLAnnotationListController::setCopyrightNotice(const std::string& text)
{
    // Opened before the annotation is fetched, so that creating it and writing its text belong to
    // one transaction. The description and display name setters follow the same order.
    Zelk::Core::ScopedTransaction group(tr("Set Copyright Notice"));
    if (const AnnotationPtr annotation = getOrCreateCopyrightNoticeAnnotation())
        annotation->setValue(stringOf(text));
}

void MDLAnnotationListController::setDescription(const QString& text)
{
    Zelk::Core::ScopedTransaction group(tr("Set Description"));
    if (const AnnotationPtr annotation = getOrCreateDescriptionAnnotation())
        annotation->setValue(stringOf(text.toStdString()));
}

void MDLAnnotationListController::setDisplayName(const QString& text)
{
    Zelk::Core::ScopedTransaction group(tr("Set Display Name"));
    if (const AnnotationPtr annotation = getOrCreateDisplayNameAnnotation())
        annotation->setValue(stringOf(text.toStdString()));
}

bool MDLAnnotationListController::setGammaType(int gammaType)
{
    const auto type = std::dynamic_pointer_cast<Zelk::IRay::MDLTypeEnum>(gammaModeType());
    // The number is checked against the enum type, and the value is built, before the transaction
    // opens. An unknown number or a missing type therefore returns false with nothing changed.
    if (!type || !type->findValue(gammaType))
        return false;
    const auto value = Zelk::IRay::MDLEnum::create(type);
    if (!value || !value->setValue(gammaType))
        return false;
    Zelk::Core::ScopedTransaction group(tr("Set Gamma Type"));
    if (const AnnotationPtr annotation = getOrCreateGammaTypeAnnotation())
        annotation->setValue(value);
    // True tells that the number was accepted as a gamma mode; it doesn't report the result of the
    // write.
    return true;
}

void MDLAnnotationListController::setHidden(bool hidden)
{
    Zelk::Core::ScopedTransaction group(tr("Set Hidden"));
    // Hiding adds the annotation if it is absent, showing removes the one found. Repeating either
    // state changes nothing.
    if (hidden)
        getOrCreateHiddenAnnotation();
    else if (const AnnotationPtr annotation = getHiddenAnnotation())
        removeAnnotation(annotation);
}

void MDLAnnotationListController::setInGroup(const QList<std::string>& groups)
{
    const AnnotationPtr annotation = getOrCreateInGroupAnnotation();
    Zelk::Core::ScopedTransaction group(tr("Set In Group"));
    if (!annotation)
        return;
    const auto& parameters = annotation->getParameterControllers();
    // The smallest of the given groups, three levels and the existing parameters, which keeps both
    // index accesses in range. With two groups and three parameters the first two are written and
    // the third keeps its text.
    const std::size_t count = std::min({std::size_t(groups.size()), std::size_t(3), parameters.size()});
    for (std::size_t i = 0; i < count; ++i)
        parameters[i]->setValue(stringOf(groups[qsizetype(i)]), false);
}

void MDLAnnotationListController::setKeywords(const QList<std::string>& words)
{
    Zelk::Core::ScopedTransaction group(tr("Set Keywords"));
    // The array is completed before the annotation is looked up or created, so a failed resize or
    // element write leaves the list untouched. No words give an array of size 0 that replaces the
    // old keywords.
    const auto value = std::dynamic_pointer_cast<Zelk::IRay::MDLArray>(emptyStringArray());
    if (!value || !value->resize(std::uint64_t(words.size())))
        return;
    for (qsizetype i = 0; i < words.size(); ++i)
        if (!value->setComponent(std::size_t(i), stringOf(words[i])))
            return;
    if (const AnnotationPtr annotation = getOrCreateKeywordsAnnotation())
        annotation->setValue(value);
}

void MDLAnnotationListController::setSamplerUsage(const std::string& usage)
{
    Zelk::Core::ScopedTransaction group(tr("Set Sampler Usage"));
    // The text goes into the first argument of whichever annotation is found, usage or
    // sampler_usage.
    if (const AnnotationPtr annotation = getOrCreateUsageAnnotation())
        annotation->setValue(stringOf(usage));
}

void MDLAnnotationListController::setVisibleByDefault(bool visible)
{
    Zelk::Core::ScopedTransaction group(tr("Set Visible By Default Usage"));
    // False is stored as a value in the annotation; unlike setHidden, this doesn't remove it.
    if (const AnnotationPtr annotation = getOrCreateVisibleByDefaultAnnotation())
        annotation->setValue(Zelk::IRay::MDLBoolean::create(visible));
}

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getRangeAnnotation(bool hard) const
{
    // The empty parentheses are cut off by nameOf, so the lookup finds a range of whatever value
    // type.
    return getAnnotation(hard ? "mdl::anno::hard_range()" : "mdl::anno::soft_range()");
}

std::shared_ptr<Zelk::IRay::Data> MDLAnnotationListController::getRangeMin(bool hard) const
{
    return parameterValue(getRangeAnnotation(hard), "min");
}

std::shared_ptr<Zelk::IRay::Data> MDLAnnotationListController::getRangeMax(bool hard) const
{
    return parameterValue(getRangeAnnotation(hard), "max");
}

void MDLAnnotationListController::getRange(bool hard, std::shared_ptr<Zelk::IRay::Data>& min,
                                           std::shared_ptr<Zelk::IRay::Data>& max) const
{
    // One lookup serves both bounds, so they come from the same annotation. Each output is
    // overwritten, with null if its bound is missing.
    const AnnotationPtr range = getRangeAnnotation(hard);
    min = parameterValue(range, "min");
    max = parameterValue(range, "max");
}

MDLAnnotationListController::AnnotationPtr MDLAnnotationListController::getOrCreateRangeAnnotation(
    bool hard, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
{
    // An existing range is returned whatever its value type; the type given here shapes a new one.
    // Without a type nothing is created.
    if (AnnotationPtr range = getRangeAnnotation(hard))
        return range;
    if (!type)
        return nullptr;
    // Both bounds start from the same default, so a new range begins with min equal to max until
    // the callers write their values.
    const auto initial = defaultOf(type);
    return getAnnotationController(appendAnnotation(rangeSignature(hard, type->getName()), {{"min", initial}, {"max", initial}}));
}

namespace {

bool writeBound(const MDLAnnotationListController::AnnotationPtr& range, const std::string& name,
                const std::shared_ptr<Zelk::IRay::Data>& value)
{
    // Reports false for a missing range or parameter as well as for a refused write.
    const auto parameter = range ? range->getParameterController(name) : nullptr;
    return parameter && parameter->setValue(value, false);
}

} // namespace

bool MDLAnnotationListController::setRangeMin(bool hard, const std::shared_ptr<Zelk::IRay::Data>& value)
{
    // The value is tested first, so null returns false without creating a range, and its type
    // decides the signature of a new one. Once the list reports the change, keepRangesConsistent
    // may move further bounds: a min above the current max takes the max with it.
    return value && writeBound(getOrCreateRangeAnnotation(hard, value->getType()), "min", value);
}

bool MDLAnnotationListController::setRangeMax(bool hard, const std::shared_ptr<Zelk::IRay::Data>& value)
{
    return value && writeBound(getOrCreateRangeAnnotation(hard, value->getType()), "max", value);
}

bool MDLAnnotationListController::setRange(bool hard, const std::shared_ptr<Zelk::IRay::Data>& min,
                                           const std::shared_ptr<Zelk::IRay::Data>& max)
{
    if (!min || !max)
        return false;
    // The type of min alone picks the signature of a new range.
    return setRangeValues(getOrCreateRangeAnnotation(hard, min->getType()), min, max);
}

bool MDLAnnotationListController::setRangeValues(const AnnotationPtr& range, const std::shared_ptr<Zelk::IRay::Data>& min,
                                                 const std::shared_ptr<Zelk::IRay::Data>& max)
{
    if (!range || !min || !max)
        return false;
    // Min goes first: changing 0 to 1 into 5 to 10 may briefly pull max to 5, and the second write
    // then sets it to 10. The write stands before the && so that max is still written when min
    // failed. A bound the annotation lacks is skipped and doesn't count as a failure.
    bool written = true;
    if (range->getParameterController("min"))
        written = writeBound(range, "min", min) && written;
    if (range->getParameterController("max"))
        written = writeBound(range, "max", max) && written;
    return written;
}

} // namespace Dyx::MDLDataControl
