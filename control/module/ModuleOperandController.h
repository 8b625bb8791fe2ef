#pragma once
// Typed access to a module operand: its type, its value and the value change as one undoable step.

#include "module/Value.h"
#include "control/module/ModuleOperandBaseController.h"

#include <QString>

#include <optional>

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
    // value", only when the text changes), then the default flag. False, nothing changed and
    // failure() saying why, for a value valueRefusal() refuses, and for struct and array
    // operands, which hold no value text.
    [[nodiscard]] bool setValue(const Zelk::Module::Value& value, bool isDefaultValue);
    // Why the last setValue refused its value.
    const QString& failure() const { return failure_; }

private:
    QString failure_;
};

// Why an operand of type `operandType` cannot take `value`: an empty value, a value of another
// type, a value without text form; none when it can.
std::optional<QString> valueRefusal(const Zelk::Module::Value& value, const Zelk::Module::Type& operandType);

} // namespace Dyx::ModuleDataControl
