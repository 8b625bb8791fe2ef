/*
 * Reads MDL types and values out of operand trees and resizes operand arrays, using the context of
 * the registered runtime. To read a value, the data factory makes a default one of the operand's
 * type, and OperationOnOperand::apply walks tree and value together, overwriting what the tree
 * describes. What happens at leaves and arrays is left to a subclass, here
 * CreateIrayDataFromOperand. Without a runtime the lookups return null and no value is made.
 */
#include "control/mdl/parameters/OperandData.h"

#include "core/components/ComponentsTable.h"
#include "data/modification/ModificationContext.h"
#include "control/mdl/parameters/OperandBuilding.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/types/TypeMgr.h"

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// The operation that copies from the operands into the MDL value: leaves parse their text, arrays
// first take the item count of the tree.
struct CreateIrayDataFromOperand : MDLOperandControllerImpl::OperationOnOperand
{
    bool onValue(MDLOperandValue& operand, const std::shared_ptr<Zelk::IRay::Data>& data) const override
    {
        return data->fromString(operand.value.value());
    }
    void onArray(MDLOperandArray&, const std::shared_ptr<Zelk::IRay::MDLArray>& array,
                 std::size_t itemCount) const override
    {
        // A fixed-size array keeps its size; the walk after this reads the items it has room for.
        (void)array->resize(itemCount);
    }
};

} // namespace

Zelk::IRay::Context* currentIRayContext()
{
    // Looked up on each call and not kept, so a runtime registered or removed later is noticed.
    const auto manager = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>();
    return manager ? manager->getContext() : nullptr;
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> getIRayTypeOfOperand(const MDLOperandBase& operand)
{
    Zelk::IRay::Context* context = currentIRayContext();
    const auto types = context ? context->getTypeMgr() : nullptr;
    // The stored name is converted with toDBName before the lookup, as the member comparison in
    // apply does with both its names.
    return types ? types->getType(Zelk::IRay::toDBName(operand.type.value())) : nullptr;
}

std::shared_ptr<Zelk::IRay::Data> createIRayDataFromOperand(MDLOperandBase& operand)
{
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    const auto type = getIRayTypeOfOperand(operand);
    if (!factory || !type)
        return nullptr;
    // Starts from a complete default value, so members missing from the tree still have one. If
    // the walk fails part way, the half-filled value is dropped and null is returned.
    std::shared_ptr<Zelk::IRay::Data> data = factory->createData(type);
    if (!data || !CreateIrayDataFromOperand().apply(operand, data))
        return nullptr;
    return data;
}

void resizeArrayItems(Zelk::Data::ModificationContext& context, MDLOperandArray& array, std::size_t count,
                      const std::shared_ptr<Zelk::IRay::MDLTypeBase>& elementType)
{
    const std::size_t current = array.items.size();
    // Shrinking from 5 items to 3 erases 2 items starting at index 3; the first ones keep their
    // operands.
    if (count < current) {
        array.items.eraseCount(context, count, current - count);
        return;
    }
    if (count == current)
        return;
    Zelk::IRay::Context* iray = currentIRayContext();
    const auto factory = iray ? iray->getDataFactory() : nullptr;
    // One default value serves as the pattern for all new items; createOperand builds a separate
    // operand from it each time. If the value is null, createOperand returns null and the array
    // keeps its size.
    const auto value = factory ? factory->createData(elementType) : nullptr;
    // Numbering goes on from the present size: growing from 2 to 4 makes items with the indices 2
    // and 3 in their names.
    for (std::size_t i = current; i < count; ++i)
        if (MDLOperandBase* item = createOperand(makeArrayItemName(unsigned(i)), value, false))
            array.items.pushBack(context, item);
}

namespace MDLOperandControllerImpl {

OperationOnOperand::~OperationOnOperand() = default;

// Recurses through members and items. The operand's class decides the branch, and the value must
// be of the matching kind; a false from any depth ends the whole walk.
bool OperationOnOperand::apply(MDLOperandBase& operand, const std::shared_ptr<Zelk::IRay::Data>& data) const
{
    if (auto* value = dynamic_cast<MDLOperandValue*>(&operand)) {
        // A text that does not parse keeps the default, as documented: the read check names
        // it before an export. Only the shapes are this walk's to answer.
        (void)onValue(*value, data);
        return true;
    }
    if (auto* structOperand = dynamic_cast<MDLOperandStruct*>(&operand)) {
        const auto structData = std::dynamic_pointer_cast<Zelk::IRay::MDLStruct>(data);
        if (!structData || !structData->getStructType())
            return false;
        const Zelk::IRay::MDLTypeStruct& type = *structData->getStructType();
        for (Zelk::Data::BaseObject* child : structOperand->members) {
            auto* member = static_cast<MDLOperandBase*>(child);
            // Looked up by name, so the order of the operands need not match the type. A member
            // the type does not know is skipped and does not fail the walk.
            const std::int32_t index = type.getFieldIndex(member->name.value());
            if (index < 0 || std::size_t(index) >= type.getFields().size())
                continue;
            const auto memberType = getIRayTypeOfOperand(*member);
            const auto& fieldType = type.getFields()[std::size_t(index)].type;
            // A member whose stored type differs from the field's, for example after the struct's
            // definition changed, is skipped and the field keeps its default. Without this test
            // its text would be parsed as the wrong type, or its shape would fail the walk.
            if (!memberType || !fieldType
                || Zelk::IRay::toDBName(memberType->getName()) != Zelk::IRay::toDBName(fieldType->getName()))
                continue;
            const auto memberValue = structData->getComponent(std::size_t(index));
            // The filled component is not stored back afterwards: the walk counts on getComponent
            // giving access to the struct's own member. The array branch relies on the same.
            if (memberValue && !apply(*member, memberValue))
                return false;
        }
        return true;
    }
    if (auto* arrayOperand = dynamic_cast<MDLOperandArray*>(&operand)) {
        const auto arrayData = std::dynamic_pointer_cast<Zelk::IRay::MDLArray>(data);
        if (!arrayData)
            return false;
        // Has to run before the items are visited, since the loop below takes its limit from the
        // array's count after the resize.
        onArray(*arrayOperand, arrayData, arrayOperand->items.size());
        std::size_t position = 0;
        for (Zelk::Data::BaseObject* child : arrayOperand->items) {
            // With 5 items and room for 3, the last 2 are ignored. With 2 items and 3 elements,
            // the third element is not touched.
            if (position >= arrayData->getCount())
                break;
            const auto element = arrayData->getComponent(position++);
            if (element && !apply(*static_cast<MDLOperandBase*>(child), element))
                return false;
        }
        return true;
    }
    return false;
}

} // namespace MDLOperandControllerImpl

} // namespace Dyx::MDLDataControl
