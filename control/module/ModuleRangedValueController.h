#pragma once
// Keeps a node parameter's value consistent with its "hard_range" and "soft_range" annotations.

#include "module/ValueConverter.h"
#include "module/ValueRange.h"

#include <QObject>

#include <memory>
#include <optional>

namespace Dyx::ModuleDataControl {

class ModuleAnnotationListController;
class ModuleParameterController;
class ModuleRangeAnnotationController;

// The range converted to the type; nothing for the empty type or when either end does not
// convert to exactly that type.
std::optional<Zelk::Module::ValueRange> convertRange(const Zelk::Module::ValueRange& range,
                                                     const Zelk::Module::Type& type,
                                                     const Zelk::Module::ValueConverterBaseTypes& converter);

// Keeps a node parameter's value consistent with its "hard_range" and "soft_range"
// annotations: every change of the value or of a range runs the ranged value repair and
// writes back what it corrected (hard range, soft range, then the value) through the
// controllers' own undoable edits. Range annotations are never created here.
class ModuleRangedValueController : public QObject
{
    Q_OBJECT

public:
    ModuleRangedValueController(std::shared_ptr<ModuleParameterController> operand,
                                std::shared_ptr<ModuleAnnotationListController> annotationList);
    ~ModuleRangedValueController() override;

    // What a repair would report now; changes nothing.
    Zelk::Module::RangeCheckReport getRangeStatus();
    void updateRanges(bool checkOnly, Zelk::Module::RangeCheckReport* status);

    bool hasRange(bool isSoftRange) const;
    Zelk::Module::ValueRange readRange(bool isSoftRange) const;
    void writeRange(bool isSoftRange, Zelk::Module::ValueRange range);

signals:
    void signalRangeValueChanged(bool isSoftRange);

private:
    void connectRange(bool isSoftRange);
    std::shared_ptr<ModuleRangeAnnotationController> findRangeController(bool isSoftRange) const;

    std::weak_ptr<ModuleParameterController> operand;
    std::weak_ptr<ModuleAnnotationListController> annotationList;
    std::unique_ptr<Zelk::Module::ValueConverterBaseTypes> converter;
    unsigned int updateDepth = 0;
};

} // namespace Dyx::ModuleDataControl
