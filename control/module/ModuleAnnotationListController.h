#pragma once
// The controllers of an annotation list: one per annotation name, and the range annotations'.

#include "module/Annotations.h"
#include "module/ValueRange.h"
#include "control/module/ModuleAnnotationController.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Dyx::ModuleDataControl {

// Controller of a "soft_range" or "hard_range" annotation: a two-component value (int2,
// float2 or double2) handed out and taken back as a range of two scalars.
class ModuleRangeAnnotationController : public ModuleAnnotationController
{
public:
    ModuleRangeAnnotationController(bool isSoftRange, const ListBox& annotationList, AnnotationInfo&& info);
    ~ModuleRangeAnnotationController() override;

    bool isSoft() const { return isSoftRange; }
    // The stored range, or the default range of the bound type while the annotation is absent.
    Zelk::Module::ValueRange getRange() const;
    // Writes the range; an incomplete range, or a controller of another type, removes it.
    void setRange(const Zelk::Module::ValueRange& range);
    // int, float or double for int2, float2 or double2; the empty type otherwise.
    Zelk::Module::Type getBoundType() const;

private:
    bool isSoftRange;
};

// Hands out one annotation controller per annotation name of a list, made on first request
// and kept for the life of the list controller.
class ModuleAnnotationListController : public QObject
{
    Q_OBJECT

public:
    using ListBox = ModuleAnnotationController::ListBox;
    using ControllerPtr = std::shared_ptr<ModuleAnnotationController>;

    // The list must be alive.
    explicit ModuleAnnotationListController(const ListBox& annotationList);
    ~ModuleAnnotationListController() override;

    static std::shared_ptr<ModuleAnnotationListController> create(const ListBox& annotationList);

    ControllerPtr findController(const std::string& name) const;
    ControllerPtr getOrCreateController(const std::string& name, const Zelk::Module::Type& type);
    std::shared_ptr<ModuleRangeAnnotationController> getRangeController(bool isSoftRange,
                                                                         const Zelk::Module::Type& type);
    bool hasRangeController(bool isSoftRange) const;
    static std::string getRangeAnnotationName(bool isSoftRange);
    static std::optional<bool> getRangeKind(const std::string& name);

    ControllerPtr author();
    ControllerPtr contributor();
    ControllerPtr copyrightNotice();
    ControllerPtr description();
    ControllerPtr displayName();
    ControllerPtr gammaType();
    ControllerPtr hidden();
    ControllerPtr inGroup();
    ControllerPtr keyWords();
    ControllerPtr samplerUsage();
    ControllerPtr visibleByDefault();
    ControllerPtr visibleIf();
    ControllerPtr getStringController(const std::string& name);

    QString getDescription();
    QString getDisplayName();
    std::vector<std::string> getGroupPath();
    // Copies description, display name, group and both ranges into a property's annotations.
    void fillPropertyAnnotations(Zelk::Module::Annotations& annotations) const;

    const ListBox& getAnnotationList() const { return annotationList; }

signals:
    void signalRangeAdded(bool isSoftRange);

private:
    ListBox annotationList;
    std::vector<ControllerPtr> controllers;
};

} // namespace Dyx::ModuleDataControl
