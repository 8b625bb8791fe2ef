#include "mdl/wrapper/types/ModuleTypesFromMDL.h"

#include "mdl/wrapper/types/MDLType.h"
#include "module/CompoundDesc.h"

namespace Zelk::Module {

namespace {

using namespace Zelk::IRay;

template <typename T>
bool is(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
{
    return dynamic_cast<const T*>(type.get()) != nullptr;
}

std::int32_t modifierFromMDL(int bits)
{
    if (bits & Zelk::IRay::MDLTypeBase::Uniform)
        return ModifierUniform;
    if (bits & Zelk::IRay::MDLTypeBase::Varying)
        return ModifierVarying;
    return ModifierNone;
}

// Kinds of the vectors of 2 to 4 components: bool2, int2, float2 and double2 start each row.
std::int32_t vectorKind(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& element, std::uint64_t size)
{
    if (size < 2 || size > 4)
        return KindNone;
    const auto offset = std::int32_t(size) - 2;
    if (is<MDLTypeBoolean>(element))
        return KindBool2 + offset;
    if (is<MDLTypeInteger>(element))
        return KindInt2 + offset;
    if (is<MDLTypeFloat>(element))
        return KindFloat2 + offset;
    if (is<MDLTypeDouble>(element))
        return KindDouble2 + offset;
    return KindNone;
}

std::int32_t colorKind(std::uint64_t size)
{
    return size == 3 ? KindColorRGB : size == 4 ? KindColorRGBA : KindNone;
}

// The module type of the MDL type's class, without modifier; empty for the classes that
// have no module counterpart.
Module::Type typeOfClass(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
{
    if (is<MDLTypeBoolean>(type))
        return Module::Type(KindBool);
    if (is<MDLTypeInteger>(type))
        return Module::Type(KindInt);
    if (is<MDLTypeFloat>(type))
        return Module::Type(KindFloat);
    if (is<MDLTypeDouble>(type))
        return Module::Type(KindDouble);
    if (is<MDLTypeString>(type))
        return Module::Type(KindString);
    if (const auto color = std::dynamic_pointer_cast<MDLTypeColor>(type))
        return Module::Type(colorKind(color->getSize()));
    if (const auto enumType = std::dynamic_pointer_cast<MDLTypeEnum>(type))
        return Module::Type::fromEnumDesc(enumDescFromMDL(enumType));
    if (const auto matrix = std::dynamic_pointer_cast<MDLTypeMatrix>(type))
        return Module::Type::fromMatrixDesc(std::make_shared<MatrixDesc>(typeFromMDL(matrix->getMemberType(0)),
                                                                          matrix->getColumns(), matrix->getRows()));
    if (const auto structType = std::dynamic_pointer_cast<MDLTypeStruct>(type))
        return Module::Type::fromStructDesc(structDescFromMDL(structType));
    if (const auto vector = std::dynamic_pointer_cast<MDLTypeVector>(type))
        return Module::Type(vectorKind(vector->getMemberType(0), vector->getSize()));
    return {};
}

} // namespace

Type typeFromMDL(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
{
    if (!type)
        return {};
    Type result = typeOfClass(type);
    if (result.kind != KindNone)
        result.modifier = modifierFromMDL(type->getModifier());
    return result;
}

std::shared_ptr<EnumDesc> enumDescFromMDL(const std::shared_ptr<IRay::MDLTypeEnum>& type)
{
    if (!type)
        return nullptr;
    auto desc = std::make_shared<EnumDesc>(type->getName());
    for (const IRay::MDLTypeEnum::Enumerator& enumerator : type->getEnumerators())
        desc->addEntry(EnumDesc::Entry{enumerator.name, Value(int(enumerator.value)), enumerator.displayName, {}});
    return desc;
}

std::shared_ptr<StructDesc> structDescFromMDL(const std::shared_ptr<IRay::MDLTypeStruct>& type)
{
    if (!type)
        return nullptr;
    auto desc = std::make_shared<StructDesc>(type->getName());
    desc->reserveMembers(type->getFields().size());
    for (const IRay::MDLTypeStruct::Field& field : type->getFields())
        desc->addMember(std::make_shared<StructDesc::Member>(field.name, typeFromMDL(field.type), nullptr));
    return desc;
}

} // namespace Zelk::Module
