/*
 * Turns values and expressions of the MDL runtime into the wrapper's own Data objects.
 * expressionToData handles calls and parameter references itself and passes constants to
 * MDLValueFactory::fromSDKValue, which can also be called directly. That conversion is recursive:
 * compounds are rebuilt from their converted elements, and one MDLTypeFactory travels down the
 * whole walk. A kind of value or expression without a case becomes null, and the level above
 * decides whether a default takes its place. Interface pointers from the runtime go straight into
 * handles, because they arrive with a reference that has to be released.
 */
#include "mdl/wrapper/values/MDLValuesFromSDK.h"

#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"

#include <mi/MdlRuntime.h>

#include <cfloat>
#include <cmath>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

// Limits a number to the range from -largest to largest, so an infinite float is stored as plus or
// minus FLT_MAX and an infinite double as plus or minus DBL_MAX.
template <typename T>
T clampFinite(T value, T largest)
{
    // NaN has to leave first: fmin and fmax return the other operand when one is NaN, so
    // fmin(largest, NaN) would turn a NaN into the biggest finite number.
    if (std::isnan(value))
        return value;
    return std::fmax(-largest, std::fmin(largest, value));
}

// Null text becomes an empty string, since building a std::string from a null pointer is
// undefined.
std::string textOf(const char* text)
{
    return text ? text : "";
}

// The shape our texture wrapper uses for a runtime texture type; 2D for anything unknown.
std::int32_t textureShape(const nl::IType* type)
{
    // An alias does not offer the interface of the type it names, so aliases are skipped before
    // asking for the texture interface. A null type is carried through both handles and ends at
    // the test below.
    const mi::base::Handle<const nl::IType> plain(type ? type->skip_all_type_aliases() : nullptr);
    const mi::base::Handle<const nl::IType_texture> texture(plain ? plain->get_interface<nl::IType_texture>() : nullptr);
    if (!texture)
        return MDLTypeTextureReference::Shape2D;
    switch (texture->get_shape()) {
    case nl::IType_texture::TS_3D:
        return MDLTypeTextureReference::Shape3D;
    case nl::IType_texture::TS_CUBE:
        return MDLTypeTextureReference::ShapeCube;
    case nl::IType_texture::TS_PTEX:
        return MDLTypeTextureReference::ShapePtex;
    default:
        return MDLTypeTextureReference::Shape2D;
    }
}

// Builds the reference for a value that names nothing: the kind comes from the type alone and the
// text stays empty, which toSDKValue reads as the absence of a name. Null for a null type and for
// a kind without a case.
std::shared_ptr<Data> emptyReference(const nl::IType* type)
{
    const mi::base::Handle<const nl::IType> plain(type ? type->skip_all_type_aliases() : nullptr);
    if (!plain)
        return nullptr;
    switch (plain->get_kind()) {
    case nl::IType::TK_TEXTURE:
        return std::make_shared<MDLTextureReference>(MDLTypeTextureReference::create(textureShape(plain.get())), "");
    case nl::IType::TK_LIGHT_PROFILE:
        return std::make_shared<MDLLightProfileReference>(MDLTypeLightProfileReference::create(), "");
    case nl::IType::TK_BSDF_MEASUREMENT:
        return std::make_shared<MDLBSDFMeasurementReference>(MDLTypeBSDFMeasurementReference::create(), "");
    case nl::IType::TK_BSDF:
        return std::make_shared<MDLBSDF>(MDLTypeBSDF::create(), "");
    case nl::IType::TK_HAIR_BSDF:
        return std::make_shared<MDLHairBSDF>(MDLTypeHairBSDF::create(), "");
    case nl::IType::TK_EDF:
        return std::make_shared<MDLEDF>(MDLTypeEDF::create(), "");
    case nl::IType::TK_VDF:
        return std::make_shared<MDLVDF>(MDLTypeVDF::create(), "");
    default:
        return nullptr;
    }
}

// Needs a non-null value. The default branch stands for the BSDF measurement, which holds because
// fromSDKValue sends only textures, light profiles and BSDF measurements this way; a further kind
// would need its own case.
std::shared_ptr<MDLReference> resourceKind(const nl::IValue* value, const std::string& name)
{
    switch (value->get_kind()) {
    case nl::IValue::VK_TEXTURE: {
        const mi::base::Handle<const nl::IType> type(value->get_type());
        return std::make_shared<MDLTextureReference>(MDLTypeTextureReference::create(textureShape(type.get())), name);
    }
    case nl::IValue::VK_LIGHT_PROFILE:
        return std::make_shared<MDLLightProfileReference>(MDLTypeLightProfileReference::create(), name);
    default:
        return std::make_shared<MDLBSDFMeasurementReference>(MDLTypeBSDFMeasurementReference::create(), name);
    }
}

std::shared_ptr<Data> resourceValue(const nl::IValue* value)
{
    const mi::base::Handle<const nl::IValue_resource> resource(value->get_interface<nl::IValue_resource>());
    const auto reference = resourceKind(value, resource ? textOf(resource->get_value()) : std::string());
    // The path is stored beside the name, not in place of it; a null path is stored as an empty
    // string.
    if (resource)
        reference->setFilePath(textOf(resource->get_file_path()));
    return reference;
}

} // namespace

std::shared_ptr<Data> MDLValueFactory::fromSDKValue(const nl::IValue* value) const
{
    // A struct nested n deep holds n struct types: each is converted once, not once per level.
    ConvertedTypes converted;
    // The set is handed over by address and lives until the recursion has returned, so converted
    // types are shared within one call and not between calls.
    return fromSDKValue(value, MDLTypeFactory(context, &converted));
}

// Elements, fields and matrix columns come back through this overload with the same types object;
// the one-argument overload would start with an empty set at each level. Null in gives null out,
// which lets the loops below pass on an element without testing it.
std::shared_ptr<Data> MDLValueFactory::fromSDKValue(const nl::IValue* value, const MDLTypeFactory& types) const
{
    if (!value)
        return nullptr;
    switch (value->get_kind()) {
    case nl::IValue::VK_BOOL: {
        const mi::base::Handle<const nl::IValue_bool> typed(value->get_interface<nl::IValue_bool>());
        return typed ? MDLBoolean::create(typed->get_value()) : nullptr;
    }
    case nl::IValue::VK_INT: {
        const mi::base::Handle<const nl::IValue_int> typed(value->get_interface<nl::IValue_int>());
        return typed ? MDLInteger::create(typed->get_value()) : nullptr;
    }
    case nl::IValue::VK_FLOAT: {
        const mi::base::Handle<const nl::IValue_float> typed(value->get_interface<nl::IValue_float>());
        return typed ? MDLFloat::create(clampFinite(typed->get_value(), FLT_MAX)) : nullptr;
    }
    case nl::IValue::VK_DOUBLE: {
        const mi::base::Handle<const nl::IValue_double> typed(value->get_interface<nl::IValue_double>());
        return typed ? MDLDouble::create(clampFinite(typed->get_value(), DBL_MAX)) : nullptr;
    }
    case nl::IValue::VK_STRING: {
        const mi::base::Handle<const nl::IValue_string> typed(value->get_interface<nl::IValue_string>());
        return typed ? MDLString::create(textOf(typed->get_value())) : nullptr;
    }
    case nl::IValue::VK_ENUM: {
        const mi::base::Handle<const nl::IValue_enum> typed(value->get_interface<nl::IValue_enum>());
        const mi::base::Handle<const nl::IType> sdkType(value->get_type());
        const auto data = std::dynamic_pointer_cast<MDLEnum>(createData(types.fromSDKType(sdkType.get())));
        // A number the enum refuses makes the whole value null, so the default enumerator is not
        // mistaken for one that was read.
        if (data && typed && !data->setValue(typed->get_value()))
            return nullptr;
        return data;
    }
    case nl::IValue::VK_COLOR: {
        const mi::base::Handle<const nl::IValue_compound> typed(value->get_interface<nl::IValue_compound>());
        std::vector<float> channels;
        // A value without the compound interface gives a colour with no channels. A channel that
        // is not a float counts as 0, which keeps the later channels in their positions.
        for (mi::Size i = 0; typed && i < typed->get_size(); ++i) {
            const mi::base::Handle<const nl::IValue_float> channel(typed->get_value<nl::IValue_float>(i));
            channels.push_back(channel ? channel->get_value() : 0.0f);
        }
        return std::make_shared<MDLColor>(MDLTypeColor::create(), channels);
    }
    case nl::IValue::VK_VECTOR:
    case nl::IValue::VK_ARRAY:
    case nl::IValue::VK_STRUCT: {
        const mi::base::Handle<const nl::IValue_compound> typed(value->get_interface<nl::IValue_compound>());
        const mi::base::Handle<const nl::IType> sdkType(value->get_type());
        const std::shared_ptr<MDLTypeBase> type = types.fromSDKType(sdkType.get());
        // A struct is made of its converted fields directly: made with its default fields first,
        // a struct nested n deep would build n levels below each level only to replace them.
        if (const auto structType = std::dynamic_pointer_cast<MDLTypeStruct>(type);
            structType && typed && typed->get_size() == structType->getFields().size()) {
            std::vector<std::shared_ptr<Data>> fields;
            fields.reserve(typed->get_size());
            for (mi::Size i = 0; i < typed->get_size(); ++i) {
                const mi::base::Handle<const nl::IValue> field(typed->get_value(i));
                std::shared_ptr<Data> converted = fromSDKValue(field.get(), types);
                // A field that converts to null gets default data of its declared type, so the
                // list keeps one entry per field and no later field moves up.
                fields.push_back(converted ? std::move(converted) : createData(structType->getFields()[i].type));
            }
            return std::make_shared<MDLStruct>(*this, structType, std::move(fields));
        }
        // Vectors and arrays are created with defaults and then overwritten. A struct comes this
        // way too when its field count differs from that of the value.
        const auto data = std::dynamic_pointer_cast<MDLCompoundData>(createData(type));
        if (!data || !typed)
            return data;
        // The array takes the value's length before elements are set, because the loop below stops
        // at getCount(): with a count of 0 and five elements, nothing would be copied.
        if (const auto array = std::dynamic_pointer_cast<MDLArray>(data); array && !array->resize(typed->get_size()))
            return nullptr;
        for (mi::Size i = 0; i < typed->get_size() && i < data->getCount(); ++i) {
            const mi::base::Handle<const nl::IValue> element(typed->get_value(i));
            // An element of no counterpart here keeps its type's default, as a value of one does.
            (void)data->setComponent(i, fromSDKValue(element.get(), types));
        }
        return data;
    }
    case nl::IValue::VK_MATRIX: {
        const mi::base::Handle<const nl::IValue_compound> typed(value->get_interface<nl::IValue_compound>());
        const mi::base::Handle<const nl::IType> sdkType(value->get_type());
        const auto data = std::dynamic_pointer_cast<MDLMatrix>(createData(types.fromSDKType(sdkType.get())));
        if (!data || !typed)
            return data;
        // The runtime hands out a matrix by columns, while the data is one flat list in column
        // order: row r of column c sits at c * rows + r. With 3 rows, row 2 of column 1 goes to 1
        // * 3 + 2 = 5.
        const std::uint64_t rows = data->getMatrixType()->getRows();
        for (mi::Size c = 0; c < typed->get_size(); ++c) {
            const mi::base::Handle<const nl::IValue> column(typed->get_value(c));
            const auto vector = std::dynamic_pointer_cast<MDLVector>(fromSDKValue(column.get(), types));
            // A column that did not convert to a vector is skipped and keeps its defaults. Without
            // r < rows a longer column would run into the next one: with 3 rows, r = 3 of column 0
            // is index 3, the start of column 1.
            for (std::size_t r = 0; vector && r < vector->getCount() && r < rows; ++r)
                (void)data->setComponent(c * rows + r, vector->getComponent(r)); // within the rows of a column read
        }
        return data;
    }
    // The value itself says only that the reference is empty, so its type has to supply the kind.
    case nl::IValue::VK_INVALID_DF: {
        const mi::base::Handle<const nl::IType> type(value->get_type());
        return emptyReference(type.get());
    }
    case nl::IValue::VK_TEXTURE:
    case nl::IValue::VK_LIGHT_PROFILE:
    case nl::IValue::VK_BSDF_MEASUREMENT:
        return resourceValue(value);
    }
    return nullptr;
}

std::shared_ptr<Data> expressionToData(const MDLValueFactory& factory, const nl::IExpression* expression)
{
    if (!expression)
        return nullptr;
    switch (expression->get_kind()) {
    case nl::IExpression::EK_CONSTANT: {
        const mi::base::Handle<const nl::IExpression_constant> constant(expression->get_interface<nl::IExpression_constant>());
        // A missing constant travels on as a null value, which fromSDKValue answers with null.
        const mi::base::Handle<const nl::IValue> value(constant ? constant->get_value() : nullptr);
        return factory.fromSDKValue(value.get());
    }
    case nl::IExpression::EK_CALL: {
        const mi::base::Handle<const nl::IExpression_call> call(expression->get_interface<nl::IExpression_call>());
        return call ? MDLCall::create(textOf(call->get_call())) : nullptr;
    }
    case nl::IExpression::EK_DIRECT_CALL: {
        const mi::base::Handle<const nl::IExpression_direct_call> call(
            expression->get_interface<nl::IExpression_direct_call>());
        // Only the text is handed to MDLCall, as in the case above, so nothing passed on tells a
        // direct call from a call.
        return call ? MDLCall::create(textOf(call->get_definition())) : nullptr;
    }
    case nl::IExpression::EK_PARAMETER: {
        const mi::base::Handle<const nl::IExpression_parameter> parameter(
            expression->get_interface<nl::IExpression_parameter>());
        // The type comes from the expression, while the parameter interface supplies the index.
        // The type factory is a new one with no shared set, as just one type is converted here.
        const mi::base::Handle<const nl::IType> type(expression->get_type());
        return parameter ? MDLParameterReference::create(MDLTypeFactory(factory.getContext()).fromSDKType(type.get()),
                                                         parameter->get_index())
                         : nullptr;
    }
    default:
        return nullptr;
    }
}

} // namespace Zelk::IRay
