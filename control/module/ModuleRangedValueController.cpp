#include "control/module/ModuleRangedValueController.h"

#include "control/module/ModuleAnnotationListController.h"
#include "control/module/ModuleParameterController.h"

namespace Dyx::ModuleDataControl {

using namespace Zelk::Module;

std::optional<ValueRange> convertRange(const ValueRange& range, const Type& type,
                                       const ValueConverterBaseTypes& converter)
{
    if (type.kind == KindNone)
        return std::nullopt;
    Value min = converter.convert(range.min, type);
    Value max = converter.convert(range.max, type);
    if (!(min.getType() == type) || !(max.getType() == type))
        return std::nullopt;
    return ValueRange(std::move(min), std::move(max));
}

ModuleRangedValueController::ModuleRangedValueController(std::shared_ptr<ModuleParameterController> operand_,
                                                         std::shared_ptr<ModuleAnnotationListController> annotationList_)
    : operand(operand_)
    , annotationList(annotationList_)
{
    connectRange(true);
    connectRange(false);
    if (annotationList_)
        connect(annotationList_.get(), &ModuleAnnotationListController::signalRangeAdded, this,
                [this](bool isSoftRange) { connectRange(isSoftRange); });
    if (operand_)
        connect(operand_.get(), &ModuleOperandBaseController::signalValueChanged, this, [this] {
            if (updateDepth == 0)
                updateRanges(false, nullptr);
        });
}

ModuleRangedValueController::~ModuleRangedValueController() = default;

std::shared_ptr<ModuleRangeAnnotationController> ModuleRangedValueController::findRangeController(bool isSoftRange) const
{
    const auto parameter = operand.lock();
    const auto list = annotationList.lock();
    if (!parameter || !list || !list->hasRangeController(isSoftRange))
        return nullptr;
    return list->getRangeController(isSoftRange, parameter->getType());
}

void ModuleRangedValueController::connectRange(bool isSoftRange)
{
    const auto controller = findRangeController(isSoftRange);
    if (!controller)
        return;
    connect(controller.get(), &ModuleAnnotationController::signalValueChanged, this, [this, isSoftRange] {
        updateRanges(false, nullptr);
        emit signalRangeValueChanged(isSoftRange);
    });
}

bool ModuleRangedValueController::hasRange(bool isSoftRange) const
{
    const auto controller = findRangeController(isSoftRange);
    return controller && controller->hasAnnotation();
}

ValueRange ModuleRangedValueController::readRange(bool isSoftRange) const
{
    const auto controller = findRangeController(isSoftRange);
    return controller ? controller->getRange() : ValueRange();
}

void ModuleRangedValueController::writeRange(bool isSoftRange, ValueRange range)
{
    const auto controller = findRangeController(isSoftRange);
    if (controller && controller->hasAnnotation())
        controller->setRange(range);
}

RangeCheckReport ModuleRangedValueController::getRangeStatus()
{
    RangeCheckReport status = 0;
    updateRanges(true, &status);
    return status;
}

void ModuleRangedValueController::updateRanges(bool checkOnly, RangeCheckReport* status)
{
    const ValueRange hard = readRange(false);
    const auto parameter = operand.lock();
    const Value value = parameter ? parameter->getValue() : Value();
    const ValueRange soft = readRange(true);

    const Type valueType = value.getType();
    const Type hardType = hard.min.getType();
    const Type softType = soft.min.getType();
    const bool hardTypeOk = hardType.kind == KindNone || hardType == valueType;
    const bool softTypeOk = softType.kind == KindNone || softType == valueType;

    std::optional<ValueRange> convertedHard;
    std::optional<ValueRange> convertedSoft;
    if (!hardTypeOk || !softTypeOk) {
        if (!converter)
            converter = std::make_unique<ValueConverterBaseTypes>();
        if (!hardTypeOk) {
            convertedHard = convertRange(hard, valueType, *converter);
            if (!convertedHard)
                return;
        }
        if (!softTypeOk)
            convertedSoft = convertRange(soft, valueType, *converter);
    }
    const auto complete = [](const std::optional<ValueRange>& range) {
        return range && !range->min.isEmpty() && !range->max.isEmpty();
    };
    const ValueRange effectiveHard = complete(convertedHard) ? *convertedHard : hard;
    const ValueRange effectiveSoft = complete(convertedSoft) ? *convertedSoft : soft;

    if (checkOnly) {
        RangedValue ranged(hasRange(false) ? effectiveHard : ValueRange(), value,
                           hasRange(true) ? effectiveSoft : ValueRange());
        ranged.normalize(status);
        return;
    }

    RangedValue ranged(effectiveHard, value, effectiveSoft);
    ranged.normalize(status);
    // The counter also drops when a driven controller throws.
    struct DepthGuard
    {
        unsigned int& depth;
        explicit DepthGuard(unsigned int& depth_) : depth(depth_) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(updateDepth);

    // Writes a corrected range back in the annotation's own type; false when it cannot.
    const auto writeBack = [this](bool isSoft, const ValueRange& corrected, bool typeOk, const Type& storedType) {
        if (typeOk) {
            writeRange(isSoft, corrected);
            return true;
        }
        std::optional<ValueRange> back = convertRange(corrected, storedType, *converter);
        if (!back)
            return false;
        writeRange(isSoft, *back);
        return true;
    };
    if (ranged.hardRange != effectiveHard && !writeBack(false, ranged.hardRange, hardTypeOk, hardType))
        return;
    if (ranged.softRange != effectiveSoft && !writeBack(true, ranged.softRange, softTypeOk, softType))
        return;
    if (ranged.value != value) {
        // The clamped value is the operand's own, of its type and with its text form: it is taken.
        if (const auto current = operand.lock())
            (void)current->setValue(ranged.value, false);
    }
}

} // namespace Dyx::ModuleDataControl
