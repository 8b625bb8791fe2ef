/*
 * Implements reference-counted value objects for MDL types and the functions that build, copy and
 * order them. The classes are private to this unit, so callers get them as interface handles from
 * the make functions, which strip aliases, check their input and answer a null handle on a
 * mismatch. makeDefault and makeCompound call each other to fill nested types, and clone rebuilds
 * a value through the same make functions, so a copy passes the same checks as a new value.
 * compare walks two values in step, with type and kind settled before any content is read.
 */
#include "platform/mdl_runtime/src/types/Values.h"
#include "platform/mdl_runtime/src/Helpers.h"

#include <utility>

namespace mdlrt {
namespace {

using mi::Sint32;
using mi::Size;
using mi::base::Handle;
using mi::base::make_handle_dup;

// Common base that fixes the interface and the kind at compile time and holds the type. No setter
// for the type exists, so a value keeps the type it was built with while its content changes.
template <class I, nl::IValue::Kind K>
class ValueBase : public mi::base::Interface_implement<I> {
public:
    explicit ValueBase(TypeHandle type) : m_type(std::move(type)) {}
    nl::IValue::Kind get_kind() const override { return K; }
    const nl::IType* get_type() const override { return retained(m_type.get()); }
    // A borrowed pointer for use inside the value classes: it is good only as long as this value
    // lives and must not be released. get_type is the call for outside users.
    const nl::IType* typePtr() const { return m_type.get(); }

private:
    TypeHandle m_type;
};

template <class I, nl::IValue::Kind K, class T>
class ScalarValue final : public ValueBase<I, K> {
public:
    ScalarValue(TypeHandle type, T value) : ValueBase<I, K>(std::move(type)), m_value(value) {}
    T get_value() const override { return m_value; }
    void set_value(T value) override { m_value = value; }

private:
    T m_value;
};

using BoolValue = ScalarValue<nl::IValue_bool, nl::IValue::VK_BOOL, bool>;
using IntValue = ScalarValue<nl::IValue_int, nl::IValue::VK_INT, Sint32>;
using FloatValue = ScalarValue<nl::IValue_float, nl::IValue::VK_FLOAT, mi::Float32>;
using DoubleValue = ScalarValue<nl::IValue_double, nl::IValue::VK_DOUBLE, mi::Float64>;

class StringValue final : public ValueBase<nl::IValue_string, nl::IValue::VK_STRING> {
public:
    // The type is not a parameter here, since every string value has the one string type.
    explicit StringValue(std::optional<std::string> value) : ValueBase(types::stringType()), m_value(std::move(value)) {}
    // The pointer leads into m_value, so it holds only until the next set_value or the end of this
    // object.
    const char* get_value() const override { return m_value ? m_value->c_str() : nullptr; }
    void set_value(const char* value) override
    {
        // The new text is built in full before the old one is replaced, so a pointer from this
        // object's own get_value may be passed in. Null makes the string unset, which differs from
        // setting "".
        m_value = value ? std::optional<std::string>(value) : std::nullopt;
    }

private:
    std::optional<std::string> m_value;
};

class EnumValue final : public ValueBase<nl::IValue_enum, nl::IValue::VK_ENUM> {
public:
    // The base is initialised before the members, so it takes its own reference from type.get()
    // before std::move empties the handle into m_enum. The base keeps the type in its general
    // form, m_enum the same object in its enum form.
    EnumValue(Handle<const nl::IType_enum> type, Size index)
        : ValueBase(TypeHandle(make_handle_dup<const nl::IType>(type.get()))), m_enum(std::move(type)), m_index(index) {}
    // Only the index is stored; code and name are looked up from it, so the three cannot drift
    // apart.
    Sint32 get_value() const override { return m_enum->get_value_code(m_index); }
    Size get_index() const override { return m_index; }
    const char* get_name() const override { return m_enum->get_value_name(m_index); }
    Sint32 set_value(Sint32 code) override { return setIndex(m_enum->find_value(code)); }
    Sint32 set_index(Size index) override
    {
        // The bound is checked on the unsigned Size before the cast, so a huge index is refused
        // and cannot turn into a small or negative Sint32. With 3 enumerators, 2 is taken and 3
        // gives -1.
        return index < m_enum->get_size() ? setIndex(static_cast<Sint32>(index)) : -1;
    }
    Sint32 set_name(const char* name) override { return setIndex(m_enum->find_value(name)); }

private:
    // Shared end of the three setters. A negative index, as a failed lookup gives, answers -1 and
    // leaves the present enumerator in place.
    Sint32 setIndex(Sint32 index)
    {
        if (index < 0)
            return -1;
        m_index = static_cast<Size>(index);
        return 0;
    }
    Handle<const nl::IType_enum> m_enum;
    Size m_index;
};

// Components of a vector, matrix, colour, array or struct.
template <class I, nl::IValue::Kind K>
class CompoundValue : public ValueBase<I, K> {
public:
    CompoundValue(TypeHandle type, std::vector<ValueHandle> components)
        : ValueBase<I, K>(std::move(type)), m_components(std::move(components)) {}
    Size get_size() const override { return m_components.size(); }
    const nl::IValue* get_value(Size index) const override
    {
        return index < m_components.size() ? retained<nl::IValue>(m_components[index].get()) : nullptr;
    }
    nl::IValue* get_value(Size index) override
    {
        // make_handle_dup adds a reference and extract hands it over without releasing it, so the
        // caller owns one reference and must release it. The object is the component itself, so a
        // change made through it shows in this compound.
        return index < m_components.size() ? make_handle_dup(m_components[index].get()).extract() : nullptr;
    }
    // The checks run in this order, so a null value answers -1 even when the index is bad too. A
    // refused call changes nothing.
    Sint32 set_value(Size index, nl::IValue* value) override
    {
        if (!value)
            return -1;
        if (index >= m_components.size())
            return -2;
        if (!fits(index, value))
            return -3;
        // Keeps the object passed in, with a reference of its own, and makes no copy. The caller
        // still has to release its own reference and can still change the component through it.
        m_components[index] = make_handle_dup(value);
        return 0;
    }

protected:
    // True when the value's type equals the component type behind any aliases. The index must be
    // in range already, which set_value checks first.
    bool fits(Size index, const nl::IValue* value) const
    {
        Handle<const nl::IType_compound> type(this->typePtr()->template get_interface<nl::IType_compound>());
        // A field may be declared with an alias while the values built here carry the plain type,
        // so without this step a matching value would be refused.
        TypeHandle expected = types::skipAliases(TypeHandle(type->get_component_type(index)).get());
        return types::compare(expected.get(), TypeHandle(value->get_type()).get()) == 0;
    }
    std::vector<ValueHandle> m_components;
};

using VectorValue = CompoundValue<nl::IValue_vector, nl::IValue::VK_VECTOR>;
using MatrixValue = CompoundValue<nl::IValue_matrix, nl::IValue::VK_MATRIX>;
using ColorValue = CompoundValue<nl::IValue_color, nl::IValue::VK_COLOR>;

class ArrayValue final : public CompoundValue<nl::IValue_array, nl::IValue::VK_ARRAY> {
public:
    using CompoundValue::CompoundValue;
    // Resizes a deferred-size array; one whose type fixes its size answers -1.
    Sint32 set_size(Size size) override
    {
        Handle<const nl::IType_array> type(typePtr()->get_interface<nl::IType_array>());
        if (type->is_immediate_sized())
            return -1;
        TypeHandle element(type->get_element_type());
        // Growth happens here, one fresh default per slot, because resize alone would add null
        // handles. From 2 to 4 the loop adds two elements and resize does nothing; from 4 to 1 the
        // loop is skipped and resize drops the last three.
        while (m_components.size() < size)
            m_components.push_back(values::makeDefault(element.get()));
        m_components.resize(size);
        return 0;
    }
};

class StructValue final : public CompoundValue<nl::IValue_struct, nl::IValue::VK_STRUCT> {
public:
    using CompoundValue::CompoundValue;
    const nl::IValue* get_field(const char* name) const override
    {
        const Sint32 index = fieldIndex(name);
        // In this const method the call picks the const get_value, in the one below the mutable
        // one. An unknown name gives null in both.
        return index < 0 ? nullptr : get_value(static_cast<Size>(index));
    }
    nl::IValue* get_field(const char* name) override
    {
        const Sint32 index = fieldIndex(name);
        return index < 0 ? nullptr : get_value(static_cast<Size>(index));
    }
    Sint32 set_field(const char* name, nl::IValue* value) override
    {
        if (!value)
            return -1;
        const Sint32 index = fieldIndex(name);
        // -2 stands for an unknown field name here. A known field goes through set_value, so a
        // value of the wrong type comes back as -3.
        return index < 0 ? -2 : set_value(static_cast<Size>(index), value);
    }

private:
    // Index of the named field as the struct type gives it, negative when there is none. It fits
    // m_components because makeCompound puts the components in the type's order.
    Sint32 fieldIndex(const char* name) const
    {
        Handle<const nl::IType_struct> type(typePtr()->get_interface<nl::IType_struct>());
        return type->find_field(name);
    }
};

class InvalidDfValue final : public ValueBase<nl::IValue_invalid_df, nl::IValue::VK_INVALID_DF> {
public:
    using ValueBase::ValueBase;
};

// Base of the values that refer to a resource by name. It keeps a gamma for all of them, but only
// TextureValue offers it through its interface.
template <class I, nl::IValue::Kind K>
class ResourceValue : public ValueBase<I, K> {
public:
    ResourceValue(TypeHandle type, std::string name, std::string filePath, mi::Float32 gamma)
        : ValueBase<I, K>(std::move(type)), m_name(std::move(name)), m_filePath(std::move(filePath)), m_gamma(gamma) {}
    // An empty name reads as null, and set_value turns null into an empty name, so a cleared
    // resource and one built without a name look the same.
    const char* get_value() const override { return m_name.empty() ? nullptr : m_name.c_str(); }
    void set_value(const char* name) override { m_name = name ? name : ""; }
    const char* get_file_path() const override { return m_filePath.empty() ? nullptr : m_filePath.c_str(); }
    mi::Float32 gamma() const { return m_gamma; }

private:
    std::string m_name;
    std::string m_filePath;
    mi::Float32 m_gamma;
};

class TextureValue final : public ResourceValue<nl::IValue_texture, nl::IValue::VK_TEXTURE> {
public:
    using ResourceValue::ResourceValue;
    mi::Float32 get_gamma() const override { return gamma(); }
};

using LightProfileValue = ResourceValue<nl::IValue_light_profile, nl::IValue::VK_LIGHT_PROFILE>;
using BsdfMeasurementValue = ResourceValue<nl::IValue_bsdf_measurement, nl::IValue::VK_BSDF_MEASUREMENT>;

// Reads a scalar through the interface that belongs to T. The value's kind must match T, since the
// interface handle is used without a null check; clone and compare make sure of this by switching
// on the kind first. A T other than bool, Sint32 or Float32 takes the double interface.
template <class T>
T valueOf(const nl::IValue* value)
{
    using Interface = std::conditional_t<std::is_same_v<T, bool>, nl::IValue_bool,
                      std::conditional_t<std::is_same_v<T, Sint32>, nl::IValue_int,
                      std::conditional_t<std::is_same_v<T, mi::Float32>, nl::IValue_float, nl::IValue_double>>>;
    Handle<const Interface> typed(value->get_interface<Interface>());
    return typed->get_value();
}

// Deep copies of all components, in order. It calls clone, which calls this again for nested
// compounds, so an array of structs is copied down to its scalars.
std::vector<ValueHandle> componentsOf(const nl::IValue* value)
{
    Handle<const nl::IValue_compound> compound(value->get_interface<nl::IValue_compound>());
    std::vector<ValueHandle> result;
    // The const handle takes over the reference that get_value gives and releases it once the copy
    // is made.
    for (Size i = 0; i < compound->get_size(); ++i)
        result.push_back(values::clone(ConstValueHandle(compound->get_value(i)).get()));
    return result;
}

} // namespace

namespace values {

// A new object starts with one reference, and the handle takes that one over without adding
// another. The other make functions rely on this too.
ValueHandle makeBool(bool value) { return ValueHandle(new BoolValue(types::boolType(), value)); }
ValueHandle makeInt(Sint32 value) { return ValueHandle(new IntValue(types::intType(), value)); }
ValueHandle makeFloat(mi::Float32 value) { return ValueHandle(new FloatValue(types::floatType(), value)); }
ValueHandle makeDouble(mi::Float64 value) { return ValueHandle(new DoubleValue(types::doubleType(), value)); }
ValueHandle makeString(std::optional<std::string> value) { return ValueHandle(new StringValue(std::move(value))); }

ValueHandle makeEnum(const nl::IType* type, Size index)
{
    TypeHandle plain = types::skipAliases(type);
    if (!plain || plain->get_kind() != nl::IType::TK_ENUM)
        return {};
    Handle<const nl::IType_enum> e(plain->get_interface<nl::IType_enum>());
    // The index comes from outside and EnumValue does not check it again, so it has to be in range
    // here. An enum type with no enumerators gives null for every index.
    if (index >= e->get_size())
        return {};
    return ValueHandle(new EnumValue(e, index));
}

// Works in steps: strip aliases, fill in defaults, check the count, check each component's type,
// then pick the class by kind. The value classes check nothing on construction, so whatever must
// hold for their components is settled here.
ValueHandle makeCompound(const nl::IType* type, std::vector<ValueHandle> components)
{
    TypeHandle plain = types::skipAliases(type);
    if (!plain)
        return {};
    Handle<const nl::IType_compound> compound(plain->get_interface<nl::IType_compound>());
    if (!compound)
        return {};
    // True only for an array type without a fixed size. Its type reports size 0, so the component
    // count comes from the vector; without this flag a deferred array of 3 elements would fail the
    // count check.
    const bool deferred = plain->get_kind() == nl::IType::TK_ARRAY && compound->get_size() == 0
                          && !Handle<const nl::IType_array>(plain->get_interface<nl::IType_array>())->is_immediate_sized();
    // For a deferred array an empty vector already is the default. For other types each slot gets
    // its default, so a vector of 3 floats becomes three times 0.0, and nested compounds come back
    // here through makeDefault.
    if (components.empty() && !deferred) {
        for (Size i = 0; i < compound->get_size(); ++i)
            components.push_back(makeDefault(TypeHandle(compound->get_component_type(i)).get()));
    }
    if (!deferred && components.size() != compound->get_size())
        return {};
    // A null component, such as a failed default, or one of another type rejects the whole
    // compound. Nothing is converted: an int in a vector of floats is refused.
    for (Size i = 0; i < components.size(); ++i) {
        TypeHandle expected = types::skipAliases(TypeHandle(compound->get_component_type(i)).get());
        if (!components[i] || types::compare(expected.get(), TypeHandle(components[i]->get_type()).get()) != 0)
            return {};
    }
    switch (plain->get_kind()) {
    case nl::IType::TK_VECTOR: return ValueHandle(new VectorValue(plain, std::move(components)));
    case nl::IType::TK_MATRIX: return ValueHandle(new MatrixValue(plain, std::move(components)));
    case nl::IType::TK_COLOR: return ValueHandle(new ColorValue(plain, std::move(components)));
    case nl::IType::TK_ARRAY: return ValueHandle(new ArrayValue(plain, std::move(components)));
    case nl::IType::TK_STRUCT: return ValueHandle(new StructValue(plain, std::move(components)));
    default: return {};
    }
}

ValueHandle makeColor(mi::Float32 r, mi::Float32 g, mi::Float32 b)
{
    return makeCompound(types::colorType().get(), {makeFloat(r), makeFloat(g), makeFloat(b)});
}

// gamma counts for textures only; the other two kinds get 0 whatever the caller passes.
ValueHandle makeResource(const nl::IType* type, const std::string& dbName, const std::string& filePath, mi::Float32 gamma)
{
    TypeHandle plain = types::skipAliases(type);
    if (!plain)
        return {};
    switch (plain->get_kind()) {
    case nl::IType::TK_TEXTURE: return ValueHandle(new TextureValue(plain, dbName, filePath, gamma));
    case nl::IType::TK_LIGHT_PROFILE: return ValueHandle(new LightProfileValue(plain, dbName, filePath, 0.0f));
    case nl::IType::TK_BSDF_MEASUREMENT: return ValueHandle(new BsdfMeasurementValue(plain, dbName, filePath, 0.0f));
    default: return {};
    }
}

// Accepts only the four distribution function kinds; such a value holds nothing but its type.
ValueHandle makeInvalidDf(const nl::IType* type)
{
    TypeHandle plain = types::skipAliases(type);
    if (!plain)
        return {};
    switch (plain->get_kind()) {
    case nl::IType::TK_BSDF:
    case nl::IType::TK_HAIR_BSDF:
    case nl::IType::TK_EDF:
    case nl::IType::TK_VDF:
        return ValueHandle(new InvalidDfValue(plain));
    default:
        return {};
    }
}

// Picks the make function by the kind of the alias-free type. The result can be null, as for a
// null type or an enum without enumerators, and makeCompound then rejects a compound that holds
// such a component.
ValueHandle makeDefault(const nl::IType* type)
{
    TypeHandle plain = types::skipAliases(type);
    if (!plain)
        return {};
    switch (plain->get_kind()) {
    case nl::IType::TK_BOOL: return makeBool(false);
    case nl::IType::TK_INT: return makeInt(0);
    case nl::IType::TK_FLOAT: return makeFloat(0.0f);
    case nl::IType::TK_DOUBLE: return makeDouble(0.0);
    // A set but empty string, not the unset one that get_value answers with null.
    case nl::IType::TK_STRING: return makeString(std::string());
    case nl::IType::TK_ENUM: return makeEnum(plain.get(), 0);
    case nl::IType::TK_VECTOR:
    case nl::IType::TK_MATRIX:
    case nl::IType::TK_COLOR:
    case nl::IType::TK_ARRAY:
    case nl::IType::TK_STRUCT:
        return makeCompound(plain.get());
    case nl::IType::TK_TEXTURE:
    case nl::IType::TK_LIGHT_PROFILE:
    case nl::IType::TK_BSDF_MEASUREMENT:
        return makeResource(plain.get(), {});
    case nl::IType::TK_BSDF:
    case nl::IType::TK_HAIR_BSDF:
    case nl::IType::TK_EDF:
    case nl::IType::TK_VDF:
        return makeInvalidDf(plain.get());
    // skipAliases has taken the aliases off above, so this kind is not expected here; it would end
    // in the null result.
    case nl::IType::TK_ALIAS:
        break;
    }
    return {};
}

// Copies by reading the content and building a new value from it, so the copy shares no component
// with the source and changing one leaves the other as it was.
ValueHandle clone(const nl::IValue* value)
{
    if (!value)
        return {};
    TypeHandle type(value->get_type());
    switch (value->get_kind()) {
    case nl::IValue::VK_BOOL: return makeBool(valueOf<bool>(value));
    case nl::IValue::VK_INT: return makeInt(valueOf<Sint32>(value));
    case nl::IValue::VK_FLOAT: return makeFloat(valueOf<mi::Float32>(value));
    case nl::IValue::VK_DOUBLE: return makeDouble(valueOf<mi::Float64>(value));
    case nl::IValue::VK_STRING: {
        Handle<const nl::IValue_string> s(value->get_interface<nl::IValue_string>());
        // Keeps an unset string unset; building a std::string from the null pointer would be
        // undefined behaviour.
        return makeString(s->get_value() ? std::optional<std::string>(s->get_value()) : std::nullopt);
    }
    case nl::IValue::VK_ENUM: {
        Handle<const nl::IValue_enum> e(value->get_interface<nl::IValue_enum>());
        return makeEnum(type.get(), e->get_index());
    }
    case nl::IValue::VK_VECTOR:
    case nl::IValue::VK_MATRIX:
    case nl::IValue::VK_COLOR:
    case nl::IValue::VK_ARRAY:
    case nl::IValue::VK_STRUCT:
        // A deferred array keeps its length because the copied components carry it: with three
        // elements the type still says 0, and makeCompound takes the count from the vector.
        return makeCompound(type.get(), componentsOf(value));
    case nl::IValue::VK_INVALID_DF: return makeInvalidDf(type.get());
    case nl::IValue::VK_TEXTURE:
    case nl::IValue::VK_LIGHT_PROFILE:
    case nl::IValue::VK_BSDF_MEASUREMENT: {
        Handle<const nl::IValue_resource> r(value->get_interface<nl::IValue_resource>());
        // Null for light profiles and BSDF measurements, which have no texture interface; the test
        // on t below then gives gamma 0.
        Handle<const nl::IValue_texture> t(value->get_interface<nl::IValue_texture>());
        return makeResource(type.get(), r->get_value() ? r->get_value() : "",
                            r->get_file_path() ? r->get_file_path() : "", t ? t->get_gamma() : 0.0f);
    }
    }
    return {};
}

// Settles the order step by step: same object, null, type, kind, content. The first difference
// decides.
Sint32 compare(const nl::IValue* lhs, const nl::IValue* rhs)
{
    if (lhs == rhs)
        return 0;
    // Exactly one side is null here, since two nulls were equal above. Null sorts before any
    // value.
    if (!lhs || !rhs)
        return lhs ? 1 : -1;
    // The type goes first, so an int 5 and a float 1.0 are ordered by type and their numbers are
    // never compared. Past the kind check below, both sides have the same kind, which lets each
    // case ask both for the same interface.
    if (int c = types::compare(TypeHandle(lhs->get_type()).get(), TypeHandle(rhs->get_type()).get()))
        return c;
    if (int c = compareValues(lhs->get_kind(), rhs->get_kind()))
        return c;
    switch (lhs->get_kind()) {
    case nl::IValue::VK_BOOL: return compareValues(valueOf<bool>(lhs), valueOf<bool>(rhs));
    case nl::IValue::VK_INT: return compareValues(valueOf<Sint32>(lhs), valueOf<Sint32>(rhs));
    case nl::IValue::VK_FLOAT: return compareValues(valueOf<mi::Float32>(lhs), valueOf<mi::Float32>(rhs));
    case nl::IValue::VK_DOUBLE: return compareValues(valueOf<mi::Float64>(lhs), valueOf<mi::Float64>(rhs));
    case nl::IValue::VK_ENUM:
        return compareValues(Handle<const nl::IValue_enum>(lhs->get_interface<nl::IValue_enum>())->get_index(),
                   Handle<const nl::IValue_enum>(rhs->get_interface<nl::IValue_enum>())->get_index());
    case nl::IValue::VK_STRING: {
        Handle<const nl::IValue_string> a(lhs->get_interface<nl::IValue_string>());
        Handle<const nl::IValue_string> b(rhs->get_interface<nl::IValue_string>());
        // With at least one string unset, only being set or not is compared: two unset strings are
        // equal, an unset one and "" are not. It also keeps null pointers out of the string_views
        // below.
        if (!a->get_value() || !b->get_value())
            return compareValues(a->get_value() != nullptr, b->get_value() != nullptr);
        return compareValues(std::string_view(a->get_value()), std::string_view(b->get_value()));
    }
    case nl::IValue::VK_VECTOR:
    case nl::IValue::VK_MATRIX:
    case nl::IValue::VK_COLOR:
    case nl::IValue::VK_ARRAY:
    case nl::IValue::VK_STRUCT: {
        Handle<const nl::IValue_compound> a(lhs->get_interface<nl::IValue_compound>());
        Handle<const nl::IValue_compound> b(rhs->get_interface<nl::IValue_compound>());
        // Two deferred arrays of one type can differ in length. Length decides before content, so
        // {9} and {1, 2} are ordered by 1 against 2, and the loop can use one index for both
        // sides.
        if (int c = compareValues(a->get_size(), b->get_size()))
            return c;
        for (Size i = 0; i < a->get_size(); ++i)
            if (int c = compare(ConstValueHandle(a->get_value(i)).get(), ConstValueHandle(b->get_value(i)).get()))
                return c;
        return 0;
    }
    // Types are equal by now and such a value has no other content.
    case nl::IValue::VK_INVALID_DF: return 0;
    case nl::IValue::VK_TEXTURE:
    case nl::IValue::VK_LIGHT_PROFILE:
    case nl::IValue::VK_BSDF_MEASUREMENT: {
        Handle<const nl::IValue_resource> a(lhs->get_interface<nl::IValue_resource>());
        Handle<const nl::IValue_resource> b(rhs->get_interface<nl::IValue_resource>());
        // Only the names count here, not file path or gamma. A null name is read as empty text,
        // since a string_view must not be built from null.
        return compareValues(std::string_view(a->get_value() ? a->get_value() : ""), std::string_view(b->get_value() ? b->get_value() : ""));
    }
    }
    return 0;
}

} // namespace values
} // namespace mdlrt
