/*
 * Translates values in both directions between module Value payloads and the MDL wrapper's Data
 * objects. toMDLValue chooses by the value's kind: enums and structs look up their MDL type
 * through the context, while the rest go through a compile-time list of payload types and the
 * toMDL overloads. fromMDLValue chooses by the dynamic class of the MDL object and builds a
 * payload that carries its module type. Struct members and matrix elements go back through these
 * two entry points, so nested values need no code of their own. Failure is a null result, and a
 * container keeps its initial value for a part that failed.
 */
#include "mdl/wrapper/values/ModuleValueConversion.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/ModuleTypesFromMDL.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/types/TypeMgr.h"
#include "module/CompoundValues.h"
#include "module/TypeMeta.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

namespace Zelk::Module {

namespace {

using IRay::MDLVector;
using MDLDataPtr = std::shared_ptr<IRay::Data>;

// ---- module to MDL -------------------------------------------------------------------

template <class S>
std::shared_ptr<MDLVector> makeMDLVector(std::uint64_t count)
{
    // A component type other than bool, int or float falls to the last branch and becomes a double
    // vector.
    if constexpr (std::is_same_v<S, bool>)
        return MDLVector::createBool(count);
    else if constexpr (std::is_same_v<S, int>)
        return MDLVector::createInt(count);
    else if constexpr (std::is_same_v<S, float>)
        return MDLVector::createFloat(count);
    else
        return MDLVector::createDouble(count);
}

// These overloads must stand above PlainKinds: for built-in types such as bool or float, a
// template finds only functions declared before its own definition. convertAs passes the payload
// by its exact type, so an int does not end up in the double overload.
MDLDataPtr toMDL(bool v) { return IRay::MDLBoolean::create(v); }
MDLDataPtr toMDL(int v) { return IRay::MDLInteger::create(v); }
MDLDataPtr toMDL(float v) { return IRay::MDLFloat::create(v); }
MDLDataPtr toMDL(double v) { return IRay::MDLDouble::create(v); }
MDLDataPtr toMDL(const std::string& v) { return IRay::MDLString::create(v); }
MDLDataPtr toMDL(const ColorRGB& c) { return IRay::MDLColor::create(c.r, c.g, c.b); }

// The alpha travels as a fourth channel of the colour.
MDLDataPtr toMDL(const ColorRGBA& c)
{
    return std::make_shared<IRay::MDLColor>(IRay::MDLTypeColor::create(), std::vector<float>{c.r, c.g, c.b, c.a});
}

template <class S, std::size_t N>
MDLDataPtr toMDL(const std::array<S, N>& components)
{
    auto vector = makeMDLVector<S>(N);
    return vector && vector->setValues(std::vector<S>(components.begin(), components.end())) ? vector : nullptr;
}

// The value types that convert by themselves, one per kind.
template <class... T>
struct PlainKinds
{
    static MDLDataPtr convert(const Value& value)
    {
        const std::int32_t kind = value.getType().kind;
        // The fold stops at the first listed type whose kind matches. The comma with true ends the
        // search even when convertAs gave null, so a matching kind without a payload yields null.
        // For an Int3 value the types up to Int2 are passed over, Int3 converts, and int4 onwards
        // is not tried.
        MDLDataPtr result;
        (void)((kind == fixedKindOf<T>() && (result = convertAs<T>(value), true)) || ...);
        return result;
    }

    template <class U>
    static MDLDataPtr convertAs(const Value& value)
    {
        const U* payload = value.getPtr<U>();
        return payload ? toMDL(*payload) : nullptr;
    }
};

using namespace ValueTypes;
using ConvertiblePlainKinds = PlainKinds<bool, Bool2, Bool3, Bool4, int, Int2, Int3, Int4, float, Float2, Float3, Float4,
                                         double, Double2, Double3, Double4, ColorRGB, ColorRGBA, String>;

MDLDataPtr enumToMDL(IRay::Context* context, const Enum& value)
{
    if (!value.desc)
        return nullptr;
    // The enum crosses over by its integer code, not by entry name or index. A value without a
    // valid entry, or whose entry holds no int, is handed on as code 0.
    auto mdlEnum = IRay::MDLEnum::create(context, IRay::toDBName(value.desc->name));
    // A code the MDL type does not define leaves the enum at its initial value.
    if (mdlEnum)
        (void)mdlEnum->setValue(value.getIntValue().value_or(0));
    return mdlEnum;
}

MDLDataPtr structToMDL(IRay::Context* context, const Struct& value)
{
    const std::shared_ptr<IRay::TypeMgr> types = (context && value.desc) ? context->getTypeMgr() : nullptr;
    const std::shared_ptr<IRay::MDLTypeBase> type = types ? types->getType(IRay::toDBName(value.desc->name)) : nullptr;
    const auto mdlStruct = type ? IRay::MDLStruct::create(IRay::MDLValueFactory(context), type) : nullptr;
    if (!mdlStruct)
        return nullptr;
    const auto& fields = mdlStruct->getStructType()->getFields();
    // The MDL type decides which fields there are and in what order; members are matched by name.
    // With fields x, y and members y, z, field 0 keeps its initial value, field 1 takes y, and z
    // is dropped.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto member = value.getMember(fields[i].name);
        const MDLDataPtr field = (member && member->value) ? toMDLValue(context, *member->value) : nullptr;
        // A member of another type than the field would make the struct disagree with its
        // own type; such a field keeps its initial value like one without a member.
        if (field && fields[i].type && field->getType()->getName() == fields[i].type->getName())
            (void)mdlStruct->setComponent(i, field); // a field of the struct's own, and a member
    }
    return mdlStruct;
}

// ---- MDL to module -------------------------------------------------------------------

template <class S, std::size_t N>
std::unique_ptr<Value::Data> arrayData(const std::vector<S>& components)
{
    // copy_n does not check the size, so the caller must pass at least N components; vectorData
    // ensures this by choosing N from the size.
    std::array<S, N> value{};
    std::copy_n(components.begin(), N, value.begin());
    return makeDataT(value);
}

// Vectors of 2 to 4 components whose components all hold S.
template <class S>
std::unique_ptr<Value::Data> vectorData(const MDLVector& vector)
{
    const std::optional<std::vector<S>> read = vector.getValues<S>();
    if (!read)
        return nullptr;
    const std::vector<S>& components = *read;
    switch (components.size()) {
    case 2: return arrayData<S, 2>(components);
    case 3: return arrayData<S, 3>(components);
    case 4: return arrayData<S, 4>(components);
    default: return nullptr;
    }
}

std::unique_ptr<Value::Data> vectorFromMDL(const MDLVector& vector)
{
    // Member 0 stands for the whole vector. Without a vector type, element stays null, fails the
    // casts below and gives a null result.
    const std::shared_ptr<IRay::MDLTypeBase> element = vector.getVectorType() ? vector.getVectorType()->getMemberType(0) : nullptr;
    if (std::dynamic_pointer_cast<IRay::MDLTypeBoolean>(element))
        return vectorData<bool>(vector);
    if (std::dynamic_pointer_cast<IRay::MDLTypeInteger>(element))
        return vectorData<int>(vector);
    if (std::dynamic_pointer_cast<IRay::MDLTypeFloat>(element))
        return vectorData<float>(vector);
    if (std::dynamic_pointer_cast<IRay::MDLTypeDouble>(element))
        return vectorData<double>(vector);
    return nullptr;
}

// The component count alone chooses the payload; four is the layout that the ColorRGBA overload of
// toMDL writes.
std::unique_ptr<Value::Data> colorFromMDL(const IRay::MDLColor& color)
{
    const std::vector<float>& c = color.getComponents();
    if (c.size() == 3)
        return makeDataT(ColorRGB(c[0], c[1], c[2]));
    if (c.size() == 4)
        return makeDataT(ColorRGBA(c[0], c[1], c[2], c[3]));
    return nullptr;
}

std::unique_ptr<Value::Data> enumFromMDL(const IRay::MDLEnum& value)
{
    const std::shared_ptr<EnumDesc> desc = enumDescFromMDL(value.getEnumType());
    if (!desc)
        return nullptr;
    // A code the description does not know still gives a payload, because the Enum constructor
    // then leaves its index at -1. With codes 0 and 1, a value of 5 becomes an Enum with a
    // description but no current entry.
    return std::make_unique<Value::DataT<Enum>>(Type::fromEnumDesc(desc), Enum(desc, int(value.getValue())));
}

// Element (i, j) is read from position j + i * rows of the MDL matrix, column after column.
std::unique_ptr<Value::Data> matrixFromMDL(const IRay::MDLMatrix& value)
{
    const std::shared_ptr<MatrixDesc> desc = typeFromMDL(value.getMatrixType()).getMatrixDesc();
    if (!desc)
        return nullptr;
    Matrix matrix(desc);
    // Matrix::setValue uses the same offset, so elements keep their linear position. With size0 3
    // and size1 2, element (1, 0) is component 0 + 1 * 2 = 2. An element that converts to null
    // keeps the default from the Matrix constructor.
    for (std::uint64_t i = 0; i < desc->size0; ++i)
        for (std::uint64_t j = 0; j < desc->size1; ++j)
            if (const auto element = fromMDLValue(value.getComponent(std::size_t(j + i * desc->size1))))
                matrix.setValue(i, j, element.get());
    return std::make_unique<Value::DataT<Matrix>>(Type::fromMatrixDesc(desc), std::move(matrix));
}

// Members keep their defaults where the field converts to nothing or to another type.
std::unique_ptr<Value::Data> structFromMDL(const IRay::MDLStruct& value)
{
    const std::shared_ptr<StructDesc> desc = structDescFromMDL(value.getStructType());
    if (!desc)
        return nullptr;
    Struct result(desc);
    const auto& fields = value.getStructType()->getFields();
    // setMemberValue takes a value only if its kind, modifier and meta equal the member's
    // declaration; a refusal is ignored here and leaves the default. It also splits names at dots,
    // so a dotted field name would be read as a path.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (auto field = fromMDLValue(value.getComponent(i)))
            result.setMemberValue(fields[i].name, Value(std::move(field)));
    return std::make_unique<Value::DataT<Struct>>(Type::fromStructDesc(desc), std::move(result));
}

// Null means the object is not an M, which lets fromMDLValue try one class after another. T fixes
// the payload type, whatever getValue returns.
template <class M, class T>
std::unique_ptr<Value::Data> scalarFromMDL(const IRay::Data& value)
{
    const auto* scalar = dynamic_cast<const M*>(&value);
    return scalar ? makeDataT(T(scalar->getValue())) : nullptr;
}

} // namespace

std::shared_ptr<IRay::Data> toMDLValue(IRay::Context* context, const Value& value)
{
    switch (value.getType().kind) {
    case KindEnum: {
        const Enum* payload = value.getPtr<Enum>();
        return payload ? enumToMDL(context, *payload) : nullptr;
    }
    case KindStruct: {
        const Struct* payload = value.getPtr<Struct>();
        return payload ? structToMDL(context, *payload) : nullptr;
    }
    default:
        return ConvertiblePlainKinds::convert(value);
    }
}

std::unique_ptr<Value::Data> fromMDLValue(const std::shared_ptr<IRay::Data>& value)
{
    // This test comes before the casts because they look at the object's class, not at its type,
    // and could accept a value typed by an alias.
    if (!value || std::dynamic_pointer_cast<IRay::MDLTypeAlias>(value->getType()))
        return nullptr;
    const IRay::Data& data = *value;
    if (auto scalar = scalarFromMDL<IRay::MDLBoolean, bool>(data))
        return scalar;
    if (auto scalar = scalarFromMDL<IRay::MDLInteger, int>(data))
        return scalar;
    if (auto scalar = scalarFromMDL<IRay::MDLFloat, float>(data))
        return scalar;
    if (auto scalar = scalarFromMDL<IRay::MDLDouble, double>(data))
        return scalar;
    if (const auto* text = dynamic_cast<const IRay::MDLString*>(&data))
        return makeDataT(text->getText());
    if (const auto* color = dynamic_cast<const IRay::MDLColor*>(&data))
        return colorFromMDL(*color);
    if (const auto* enumValue = dynamic_cast<const IRay::MDLEnum*>(&data))
        return enumFromMDL(*enumValue);
    if (const auto* matrix = dynamic_cast<const IRay::MDLMatrix*>(&data))
        return matrixFromMDL(*matrix);
    if (const auto* structValue = dynamic_cast<const IRay::MDLStruct*>(&data))
        return structFromMDL(*structValue);
    if (const auto* vector = dynamic_cast<const MDLVector*>(&data))
        return vectorFromMDL(*vector);
    // Arrays, calls, parameter references and resource or distribution-function references
    // have no module counterpart.
    return nullptr;
}

} // namespace Zelk::Module
