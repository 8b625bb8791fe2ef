/*
 * Converts between the SDK's types and values and the plain EvalValue the evaluator computes with.
 * evalDefault turns a type into a value of the right shape, and evalFromValue starts from that
 * shape and fills in the contents. evalToValue goes the other way, led by the declared type rather
 * than by the kind stored in the value. Vectors, colours and matrices are flattened into the
 * number array, while arrays and structs recurse into parts.
 */
#include "platform/mdl_runtime/src/evaluation/EvalValue.h"

namespace mdlrt {
namespace {

using mi::Size;

// Kinds other than bool, int and double fall to Float, so the result is a scalar kind whatever
// comes in.
EvalValue::Kind scalarKind(nl::IType::Kind kind)
{
    switch (kind) {
    case nl::IType::TK_BOOL: return EvalValue::Bool;
    case nl::IType::TK_INT: return EvalValue::Int;
    case nl::IType::TK_DOUBLE: return EvalValue::Double;
    default: return EvalValue::Float;
    }
}

TypeHandle componentType(const nl::IType_compound* type, Size index) { return TypeHandle(type->get_component_type(index)); }

} // namespace

// Text and parts are tested apart, and each is assigned when either side holds something: an empty
// source must still clear a filled target, and only the case of both empty is skipped.
void EvalValue::copyStorage(const EvalValue& other)
{
    if (!parts.empty() || !other.parts.empty())
        parts = other.parts;
    if (!text.empty() || !other.text.empty())
        text = other.text;
}

// A null type gives the plain EvalValue, a Float of zero, so callers get a usable value without a
// check of their own.
EvalValue evalDefault(const nl::IType* declared)
{
    const TypeHandle type = types::skipAliases(declared);
    EvalValue v;
    if (!type)
        return v;
    switch (type->get_kind()) {
    case nl::IType::TK_BOOL: v.kind = EvalValue::Bool; break;
    case nl::IType::TK_INT: v.kind = EvalValue::Int; break;
    case nl::IType::TK_ENUM: {
        v.kind = EvalValue::Enum;
        const auto* e = static_cast<const nl::IType_enum*>(type.get());
        // An enum starts at the code of its first value, which need not be zero: with codes 3 and
        // 7 the default is 3.
        v.n[0] = e->get_size() > 0 ? e->get_value_code(0) : 0;
        break;
    }
    case nl::IType::TK_FLOAT: v.kind = EvalValue::Float; break;
    case nl::IType::TK_DOUBLE: v.kind = EvalValue::Double; break;
    case nl::IType::TK_STRING: v.kind = EvalValue::String; break;
    case nl::IType::TK_VECTOR: {
        const auto* t = static_cast<const nl::IType_vector*>(type.get());
        v.kind = EvalValue::Vector;
        v.size = static_cast<std::uint8_t>(t->get_size());
        v.element = scalarKind(TypeHandle(t->get_element_type())->get_kind());
        break;
    }
    // The matrix type's elements are its columns, so the row count and the scalar kind both come
    // from the column vector. Four columns of three components give size 4, rows 3 and a count()
    // of 12.
    case nl::IType::TK_MATRIX: {
        const auto* t = static_cast<const nl::IType_matrix*>(type.get());
        const mi::base::Handle<const nl::IType_vector> column(t->get_element_type());
        v.kind = EvalValue::Matrix;
        v.size = static_cast<std::uint8_t>(t->get_size());
        v.rows = static_cast<std::uint8_t>(column->get_size());
        v.element = scalarKind(TypeHandle(column->get_element_type())->get_kind());
        break;
    }
    case nl::IType::TK_COLOR: v.kind = EvalValue::Color; v.size = 3; break;
    case nl::IType::TK_ARRAY:
    case nl::IType::TK_STRUCT: {
        const auto* t = static_cast<const nl::IType_compound*>(type.get());
        v.kind = type->get_kind() == nl::IType::TK_ARRAY ? EvalValue::Array : EvalValue::Struct;
        // The handle made in the argument lives until the recursive call has returned, so the raw
        // pointer stays valid throughout.
        for (Size i = 0; i < t->get_size(); ++i)
            v.parts.push_back(evalDefault(componentType(t, i).get()));
        break;
    }
    case nl::IType::TK_TEXTURE: v.kind = EvalValue::Texture; break;
    case nl::IType::TK_LIGHT_PROFILE:
    case nl::IType::TK_BSDF_MEASUREMENT: v.kind = EvalValue::Resource; break;
    default: v.kind = EvalValue::Df; break;
    }
    return v;
}

EvalValue evalFromValue(const nl::IValue* value, const std::function<int(const std::string&)>& textureIndex)
{
    const TypeHandle type(value->get_type());
    EvalValue v = evalDefault(type.get());
    switch (value->get_kind()) {
    case nl::IValue::VK_BOOL: v.n[0] = static_cast<const nl::IValue_bool*>(value)->get_value() ? 1 : 0; break;
    case nl::IValue::VK_INT: v.n[0] = static_cast<const nl::IValue_int*>(value)->get_value(); break;
    case nl::IValue::VK_ENUM: v.n[0] = static_cast<const nl::IValue_enum*>(value)->get_value(); break;
    case nl::IValue::VK_FLOAT: v.n[0] = static_cast<const nl::IValue_float*>(value)->get_value(); break;
    case nl::IValue::VK_DOUBLE: v.n[0] = static_cast<const nl::IValue_double*>(value)->get_value(); break;
    case nl::IValue::VK_STRING: {
        const char* text = static_cast<const nl::IValue_string*>(value)->get_value();
        v.text = text ? text : "";
        break;
    }
    case nl::IValue::VK_VECTOR:
    case nl::IValue::VK_COLOR:
    case nl::IValue::VK_MATRIX: {
        const auto* c = static_cast<const nl::IValue_compound*>(value);
        int k = 0;
        // Each component is converted by recursion and its numbers appended, which lays a matrix
        // out column by column: with columns of three, the second fills n[3] to n[5]. The bound on
        // k keeps the writes inside the 16 numbers.
        for (Size i = 0; i < c->get_size(); ++i) {
            const ConstValueHandle part(c->get_value(i));
            const EvalValue e = evalFromValue(part.get(), textureIndex);
            for (int j = 0; j < e.count() && k < 16; ++j)
                v.n[k++] = e.n[j];
        }
        break;
    }
    case nl::IValue::VK_ARRAY:
    case nl::IValue::VK_STRUCT: {
        const auto* c = static_cast<const nl::IValue_compound*>(value);
        // evalDefault has already filled parts with default elements; without clearing them, a
        // struct of 3 fields would end up with 6.
        v.parts.clear();
        for (Size i = 0; i < c->get_size(); ++i) {
            const ConstValueHandle part(c->get_value(i));
            v.parts.push_back(evalFromValue(part.get(), textureIndex));
        }
        break;
    }
    case nl::IValue::VK_TEXTURE: {
        const char* name = static_cast<const nl::IValue_texture*>(value)->get_value();
        // A texture without a name becomes -1 without a lookup, so a callback that reports unknown
        // names as errors is not asked about it.
        v.texture = name ? textureIndex(name) : -1;
        break;
    }
    case nl::IValue::VK_LIGHT_PROFILE:
    case nl::IValue::VK_BSDF_MEASUREMENT: {
        const char* name = static_cast<const nl::IValue_resource*>(value)->get_value();
        v.text = name ? name : "";
        break;
    }
    case nl::IValue::VK_INVALID_DF: break;
    }
    return v;
}

ValueHandle evalToValue(const EvalValue& v, const nl::IType* declared)
{
    const TypeHandle type = types::skipAliases(declared);
    if (!type)
        return {};
    switch (type->get_kind()) {
    case nl::IType::TK_BOOL: return values::makeBool(v.n[0] != 0);
    case nl::IType::TK_INT: return values::makeInt(static_cast<mi::Sint32>(v.n[0]));
    case nl::IType::TK_FLOAT: return values::makeFloat(static_cast<float>(v.n[0]));
    case nl::IType::TK_DOUBLE: return values::makeDouble(v.n[0]);
    case nl::IType::TK_STRING: return values::makeString(v.text);
    case nl::IType::TK_ENUM: {
        const auto* e = static_cast<const nl::IType_enum*>(type.get());
        // The number holds the enum's code, but makeEnum takes a position among the values. A code
        // the type does not have gives an empty handle.
        const mi::Sint32 index = e->find_value(static_cast<mi::Sint32>(v.n[0]));
        return index < 0 ? ValueHandle() : values::makeEnum(type.get(), static_cast<Size>(index));
    }
    case nl::IType::TK_VECTOR:
    case nl::IType::TK_COLOR:
    case nl::IType::TK_MATRIX: {
        const auto* t = static_cast<const nl::IType_compound*>(type.get());
        std::vector<ValueHandle> parts;
        int k = 0;
        // Undoes the flattening: k runs on across the components, so with columns of two the
        // second column takes n[2] and n[3]. The default value of the component type supplies the
        // kind and count the recursion needs.
        for (Size i = 0; i < t->get_size(); ++i) {
            const TypeHandle part = componentType(t, i);
            EvalValue e = evalDefault(part.get());
            for (int j = 0; j < e.count(); ++j)
                e.n[j] = v.n[k++];
            parts.push_back(evalToValue(e, part.get()));
        }
        return values::makeCompound(type.get(), std::move(parts));
    }
    case nl::IType::TK_ARRAY:
    case nl::IType::TK_STRUCT: {
        const auto* t = static_cast<const nl::IType_compound*>(type.get());
        // The element count must match the declared type exactly, and one element without a
        // runtime form, such as a texture field, makes the whole compound come back empty.
        if (t->get_size() != v.parts.size())
            return {};
        std::vector<ValueHandle> parts;
        for (Size i = 0; i < t->get_size(); ++i) {
            ValueHandle part = evalToValue(v.parts[i], componentType(t, i).get());
            if (!part)
                return {};
            parts.push_back(part);
        }
        return values::makeCompound(type.get(), std::move(parts));
    }
    default: return {};
    }
}

} // namespace mdlrt
