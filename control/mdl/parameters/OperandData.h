#pragma once
// MDL types and values read from operand trees, and array resizes, through the registered runtime.

#include "package/mdl/MDLOperand.h"

#include <cstddef>
#include <memory>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::IRay {
class Context;
class Data;
class MDLArray;
class MDLTypeBase;
} // namespace Zelk::IRay

namespace Dyx::MDLDataControl {

// The context of the MDL runtime registered in the component registry; null when none is.
Zelk::IRay::Context* currentIRayContext();

// The MDL type that the operand's type name names; empty when the runtime knows none.
std::shared_ptr<Zelk::IRay::MDLTypeBase> getIRayTypeOfOperand(const MDLData::Content::MDLOperandBase& operand);
// A default value of the operand's type filled from the operand tree; parts the tree does
// not describe, or whose text does not parse, keep their default. Empty without a type, and
// when the tree's shape does not fit the type's (a struct operand of a float type), which
// the read check (findReadFailure) refuses before an export.
std::shared_ptr<Zelk::IRay::Data> createIRayDataFromOperand(MDLData::Content::MDLOperandBase& operand);

// Inside a modification: drops surplus items from the end or appends default items of the
// element type under fresh names.
void resizeArrayItems(Zelk::Data::ModificationContext& context, MDLData::Content::MDLOperandArray& array,
                      std::size_t count, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& elementType);

namespace MDLOperandControllerImpl {

// Walks an operand tree and an MDL value side by side: leaves go to onValue, arrays to
// onArray before their items. Struct members are matched by name and type.
struct OperationOnOperand
{
    virtual ~OperationOnOperand();
    virtual bool onValue(MDLData::Content::MDLOperandValue& operand,
                         const std::shared_ptr<Zelk::IRay::Data>& data) const = 0;
    virtual void onArray(MDLData::Content::MDLOperandArray& operand,
                         const std::shared_ptr<Zelk::IRay::MDLArray>& array, std::size_t itemCount) const = 0;

    // False when the shapes of the two trees do not fit.
    [[nodiscard]] bool apply(MDLData::Content::MDLOperandBase& operand,
                             const std::shared_ptr<Zelk::IRay::Data>& data) const;
};

} // namespace MDLOperandControllerImpl

} // namespace Dyx::MDLDataControl
