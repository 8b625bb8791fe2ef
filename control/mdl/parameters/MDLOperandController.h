#pragma once
// An operand tree seen as one MDL value: its type, value and writing as one undo step.

#include "control/module/ModuleOperandBaseController.h"

#include <memory>

namespace Zelk::IRay {
class Data;
class MDLTypeBase;
} // namespace Zelk::IRay

namespace Dyx::MDLDataControl {

class MDLGraphNodeController;

// An operand tree seen as one MDL value: its MDL type, the value it holds, and the writing
// of an MDL value into the tree as one undo step. Shares the meta-object of its base.
class MDLOperandController : public ModuleDataControl::ModuleOperandBaseController
{
public:
    explicit MDLOperandController(const OperandBox& operand);
    ~MDLOperandController() override;

    // Empty when the runtime knows no type of the operand's type name.
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getIRayType() const;
    // Empty without a type.
    std::shared_ptr<Zelk::IRay::Data> createIRayData() const;
    // Inside the group "Change MDL node value": one "Change MDL node value" per value operand
    // whose value or type name changes (a stored text that reads back as the value stays), one "Resize MDL Array" per
    // resized array, then the default flag. False for an empty or untyped value, an operand without type, or a tree the
    // value does not fit. The value's type is not checked here (the node is not known).
    virtual bool setValue(const std::shared_ptr<Zelk::IRay::Data>& value, bool isDefault,
                          MDLGraphNodeController* nodeController = nullptr);
};

} // namespace Dyx::MDLDataControl
