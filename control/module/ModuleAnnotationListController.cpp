#include "control/module/ModuleAnnotationListController.h"

#include "module/ScopedName.h"

#include <array>
#include <limits>

namespace Dyx::ModuleDataControl {

using namespace Zelk::Module;
using MDLData::Content::MDLAnnotation;
using MDLData::Content::MDLOperandValue;

namespace {

Type stringType()
{
    return Type(KindString);
}

// The type of the first value operand whose type text parses; kind 0 when none does.
Type annotationType(const MDLAnnotation& annotation)
{
    for (Zelk::Data::BaseObject* child : annotation.operands) {
        const auto* operand = dynamic_cast<const MDLOperandValue*>(child);
        if (!operand)
            continue;
        Type type = Type::fromString(operand->type.value());
        if (type.kind != KindNone)
            return type;
    }
    return Type();
}

QString stringValue(const std::shared_ptr<ModuleAnnotationController>& controller)
{
    const Value value = controller->getValue();
    const auto* text = value.getPtr<std::string>();
    return text ? QString::fromStdString(*text) : QString();
}

std::string stringValueOf(const std::shared_ptr<ModuleAnnotationController>& controller)
{
    return stringValue(controller).toStdString();
}

// The two components of a range value as values of the bound kind.
template<class T>
ValueRange rangeOf(const Value& value)
{
    const auto* pair = value.getPtr<std::array<T, 2>>();
    return ValueRange(Value(pair->at(0)), Value(pair->at(1)));
}

template<class T>
Value rangeValue(const ValueRange& range)
{
    return Value(std::array<T, 2>{range.min.get<T>(), range.max.get<T>()});
}

template<class T>
ValueRange defaultRangeOf(bool soft, T softMax)
{
    if (soft)
        return ValueRange(Value(T(0)), Value(softMax));
    return ValueRange(Value(std::numeric_limits<T>::lowest()), Value(std::numeric_limits<T>::max()));
}

} // namespace

ModuleRangeAnnotationController::ModuleRangeAnnotationController(bool isSoftRange_, const ListBox& annotationList,
                                                                 AnnotationInfo&& info)
    : ModuleAnnotationController(annotationList, std::move(info))
    , isSoftRange(isSoftRange_)
{
}

ModuleRangeAnnotationController::~ModuleRangeAnnotationController() = default;

Type ModuleRangeAnnotationController::getBoundType() const
{
    switch (getType().kind) {
    case KindInt2: return Type(KindInt);
    case KindFloat2: return Type(KindFloat);
    case KindDouble2: return Type(KindDouble);
    default: return Type();
    }
}

ValueRange ModuleRangeAnnotationController::getRange() const
{
    if (hasAnnotation()) {
        const Value value = getValue();
        switch (value.getType().kind) {
        case KindInt2: return rangeOf<int>(value);
        case KindFloat2: return rangeOf<float>(value);
        case KindDouble2: return rangeOf<double>(value);
        default: break;
        }
    }
    switch (getBoundType().kind) {
    case KindInt: return defaultRangeOf<int>(isSoftRange, 10);
    case KindFloat: return defaultRangeOf<float>(isSoftRange, 1.0f);
    case KindDouble: return defaultRangeOf<double>(isSoftRange, 1.0);
    default: return ValueRange();
    }
}

void ModuleRangeAnnotationController::setRange(const ValueRange& range)
{
    Value value;
    if (!range.min.isEmpty() && !range.max.isEmpty()) {
        switch (getType().kind) {
        case KindInt2: value = rangeValue<int>(range); break;
        case KindFloat2: value = rangeValue<float>(range); break;
        case KindDouble2: value = rangeValue<double>(range); break;
        default: break;
        }
    }
    setValue(value);
}

ModuleAnnotationListController::ModuleAnnotationListController(const ListBox& annotationList_)
    : annotationList(annotationList_)
{
    controllers.reserve(annotationList->size());
    for (Zelk::Data::BaseObject* child : *annotationList) {
        const auto* annotation = static_cast<const MDLAnnotation*>(child);
        const Type type = annotationType(*annotation);
        if (type.kind == KindNone)
            continue;
        if (const std::optional<bool> soft = getRangeKind(annotation->mdlPath.value()))
            getRangeController(*soft, type);
        else
            getOrCreateController(normalizeScopedName(annotation->mdlPath.value()), type);
    }
}

ModuleAnnotationListController::~ModuleAnnotationListController()
{
    controllers.clear();
}

std::shared_ptr<ModuleAnnotationListController> ModuleAnnotationListController::create(const ListBox& annotationList)
{
    return std::shared_ptr<ModuleAnnotationListController>(new ModuleAnnotationListController(annotationList));
}

ModuleAnnotationListController::ControllerPtr ModuleAnnotationListController::findController(
    const std::string& name) const
{
    for (const ControllerPtr& controller : controllers)
        if (controller->getName() == name)
            return controller;
    return nullptr;
}

ModuleAnnotationListController::ControllerPtr ModuleAnnotationListController::getOrCreateController(
    const std::string& name, const Type& type)
{
    if (ControllerPtr found = findController(name))
        return found;
    auto controller = std::make_shared<ModuleAnnotationController>(
        annotationList, ModuleAnnotationController::AnnotationInfo{name, type});
    controllers.push_back(controller);
    return controller;
}

std::shared_ptr<ModuleRangeAnnotationController> ModuleAnnotationListController::getRangeController(
    bool isSoftRange, const Type& type)
{
    const std::string& name = getRangeAnnotationName(isSoftRange);
    // The range names are reserved for range controllers: a plain one under that name is
    // not handed out as a range.
    if (ControllerPtr found = findController(name))
        return std::dynamic_pointer_cast<ModuleRangeAnnotationController>(found);
    auto controller = std::make_shared<ModuleRangeAnnotationController>(
        isSoftRange, annotationList, ModuleAnnotationController::AnnotationInfo{name, type});
    controllers.push_back(controller);
    emit signalRangeAdded(isSoftRange);
    return controller;
}

bool ModuleAnnotationListController::hasRangeController(bool isSoftRange) const
{
    return findController(getRangeAnnotationName(isSoftRange)) != nullptr;
}

std::string ModuleAnnotationListController::getRangeAnnotationName(bool isSoftRange)
{
    return isSoftRange ? AnnotationNames::softRange : AnnotationNames::hardRange;
}

std::optional<bool> ModuleAnnotationListController::getRangeKind(const std::string& name)
{
    if (name == AnnotationNames::softRange)
        return true;
    if (name == AnnotationNames::hardRange)
        return false;
    return std::nullopt;
}

#define NAMED_ANNOTATION(accessor, kind)                                                                               \
    ModuleAnnotationListController::ControllerPtr ModuleAnnotationListController::accessor()                           \
    {                                                                                                                  \
        return getOrCreateController(AnnotationNames::accessor, Type(kind));                                          \
    }

NAMED_ANNOTATION(author, KindString)
NAMED_ANNOTATION(contributor, KindString)
NAMED_ANNOTATION(copyrightNotice, KindString)
NAMED_ANNOTATION(description, KindString)
NAMED_ANNOTATION(displayName, KindString)
NAMED_ANNOTATION(gammaType, KindString)
NAMED_ANNOTATION(hidden, KindBool)
NAMED_ANNOTATION(inGroup, KindString)
NAMED_ANNOTATION(keyWords, KindString)
NAMED_ANNOTATION(samplerUsage, KindString)
NAMED_ANNOTATION(visibleByDefault, KindBool)
NAMED_ANNOTATION(visibleIf, KindString)

#undef NAMED_ANNOTATION

ModuleAnnotationListController::ControllerPtr ModuleAnnotationListController::getStringController(
    const std::string& name)
{
    return getOrCreateController(name, stringType());
}

QString ModuleAnnotationListController::getDescription()
{
    return stringValue(description());
}

QString ModuleAnnotationListController::getDisplayName()
{
    return stringValue(displayName());
}

std::vector<std::string> ModuleAnnotationListController::getGroupPath()
{
    std::vector<std::string> path;
    for (const QString& piece : stringValue(inGroup()).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        path.push_back(piece.toStdString());
    return path;
}

void ModuleAnnotationListController::fillPropertyAnnotations(Annotations& annotations) const
{
    if (ControllerPtr found = findController(AnnotationNames::description))
        setDescription(annotations.entries, stringValueOf(found));
    if (ControllerPtr found = findController(AnnotationNames::displayName))
        setDisplayName(annotations.entries, stringValueOf(found));
    if (ControllerPtr found = findController(AnnotationNames::inGroup))
        setGroup(annotations.entries, stringValueOf(found));
    const auto rangeOfController = [this](bool soft) {
        auto controller = std::dynamic_pointer_cast<ModuleRangeAnnotationController>(
            findController(getRangeAnnotationName(soft)));
        return controller ? controller->getRange() : ValueRange();
    };
    ValueRange hard = rangeOfController(false);
    ValueRange soft = rangeOfController(true);
    annotations.values = {std::move(hard.min), std::move(hard.max), std::move(soft.min), std::move(soft.max)};
}

} // namespace Dyx::ModuleDataControl
