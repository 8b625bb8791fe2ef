#pragma once
// The controller of one parameter operand of a module node.

#include "module/PropertyDesc.h"
#include "control/module/ModuleOperandController.h"

#include <memory>

namespace Dyx::ModuleDataControl {

// Controller of one parameter operand of a module node; a class of its own so that
// qobject_cast tells it apart.
class ModuleParameterController : public ModuleOperandController
{
    Q_OBJECT

public:
    using ModuleOperandController::ModuleOperandController;
    ~ModuleParameterController() override;

    static std::shared_ptr<ModuleParameterController> create(const OperandBox& operand);

    // The property description that the node's controller lists under the operand's name;
    // empty when the operand, its node or the node's controller is gone.
    std::shared_ptr<Zelk::Module::PropertyDesc> getPropertyDesc() const;
};

// Controller of the value operand of one annotation.
class ModuleAnnotationParamController : public ModuleOperandController
{
    Q_OBJECT

public:
    using ModuleOperandController::ModuleOperandController;
    ~ModuleAnnotationParamController() override;

    static std::shared_ptr<ModuleAnnotationParamController> create(const OperandBox& operand);
};

} // namespace Dyx::ModuleDataControl
