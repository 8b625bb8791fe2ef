#pragma once
// The controller that edits one annotation of a list as one typed value.

#include "data/listener/Listener.h"
#include "package/mdl/MDLOperand.h"
#include "module/Value.h"
#include "control/module/ModuleParameterController.h"

#include <QObject>

#include <memory>
#include <string>

namespace Dyx::ModuleDataControl {

// The first annotation of the list with that path.
MDLData::Content::MDLAnnotation* findAnnotationByName(const MDLData::Content::MDLAnnotationList& list,
                                                      const std::string& name);

// Edits one annotation of a list as one typed value, its first argument. An absent
// annotation stands for the default value of its type: setting the default removes it,
// setting another value edits or creates it.
class ModuleAnnotationController : public QObject
{
    Q_OBJECT

public:
    using ListBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLAnnotationList>;

    struct AnnotationInfo
    {
        std::string name;
        Zelk::Module::Type type;
    };

    ModuleAnnotationController(const ListBox& annotationList, AnnotationInfo&& info);
    ~ModuleAnnotationController() override;

    Zelk::Module::Value getValue() const;
    const Zelk::Module::Type& getType() const { return info.type; }
    const std::string& getName() const { return info.name; }
    bool hasAnnotation() const { return parameterController != nullptr; }
    // Inside the command group "Edit Module annotation"; "Create new anno" adds a missing
    // annotation. The default value removes the annotation instead.
    bool setValue(const Zelk::Module::Value& value);
    // "Remove Module annotation".
    void clear();
    void refresh();
    MDLData::Content::MDLAnnotation* findAnnotation() const;

signals:
    void signalValueChanged();

private:
    void watchOperand(MDLData::Content::MDLOperandBase* operand);
    bool removeAnnotation();

    ListBox annotationList;
    std::shared_ptr<ModuleAnnotationParamController> parameterController;
    AnnotationInfo info;
    Zelk::Data::ListenerBridge<7, 1> operandListener;
    Zelk::Data::ListenerBridge<5, 24> listListener;
};

} // namespace Dyx::ModuleDataControl
