#pragma once
// Typed access to a module operand: its type, its value and the value change as one undoable step.

#include "module/Value.h"
#include "control/module/ModuleOperandBaseController.h"

namespace Dyx::ModuleDataControl {

// Typed access to an operand: its module type and value, and the value change as one
// undoable step. Shares the meta-object of its base.
class ModuleOperandController : public ModuleOperandBaseController
{
public:
    explicit ModuleOperandController(const OperandBox& operand);
    ~ModuleOperandController() override;

    Zelk::Module::Type getType() const;
    Zelk::Module::Value getValue() const;
    // Inside the command group "Change node value": the value text ("Change Module node
    // value", only when the text changes), then the default flag. False for an empty value,
    // a value of another type than the operand's, a value without text form, and for struct
    // and array operands, which hold no value text.
    bool setValue(const Zelk::Module::Value& value, bool isDefaultValue);
};

} // namespace Dyx::ModuleDataControl
