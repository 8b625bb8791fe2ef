/*
 * Builds runtime types, values and expressions out of the wrapper's Data objects. dataToExpression
 * is the outermost step: it makes calls and parameter references itself and hands constants to
 * toSDKValue, which recurses through compounds and gets the types it needs from toSDKType.
 * toSDKType and baseSDKType call each other, the second building the bare type and the first
 * adding uniform or varying. Raw interface pointers returned here carry a reference the caller
 * must release, so nested results are held in handles. Failures show as null, and some are also
 * logged through the Context, which may be null.
 */
#include "mdl/wrapper/values/MDLValuesToSDK.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/QualifiedNames.h"

#include <mi/MdlRuntime.h>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

// Type test and cast in one: the result is null when the value is of another class or is null
// itself.
template <typename T>
std::shared_ptr<T> as(const std::shared_ptr<Data>& value)
{
    return std::dynamic_pointer_cast<T>(value);
}

// The runtime's symbol of a declared type: "::m::s" of "mdl::m::s".
std::string sdkSymbol(const std::string& dbName)
{
    return stripMdlPrefix(dbName);
}

// Logs the result of a runtime set_value call and changes nothing else, so a conversion goes on
// after a failed element. Zero is success; a result other than 0, -1 and -2 is reported as a wrong
// type.
void reportSetter(Context* context, mi::Sint32 result)
{
    if (result == 0 || !context)
        return;
    const char* text = result == -1 ? "Invalid parameter(NULL pointer)." : result == -2 ? "index is out of bounds." : "Incorrect type of value.";
    context->log(text, 1);
}

// Builds the type without its own uniform or varying modifier, which toSDKType adds afterwards.
// Element types go back through toSDKType, so a failure inside an array or vector makes the outer
// type null as well.
const nl::IType* baseSDKType(nl::IType_factory* types, const std::shared_ptr<MDLTypeBase>& type)
{
    if (std::dynamic_pointer_cast<MDLTypeBoolean>(type))
        return types->create_bool();
    if (std::dynamic_pointer_cast<MDLTypeInteger>(type))
        return types->create_int();
    if (std::dynamic_pointer_cast<MDLTypeFloat>(type))
        return types->create_float();
    if (std::dynamic_pointer_cast<MDLTypeDouble>(type))
        return types->create_double();
    if (std::dynamic_pointer_cast<MDLTypeString>(type))
        return types->create_string();
    if (std::dynamic_pointer_cast<MDLTypeColor>(type))
        return types->create_color();
    if (const auto vector = std::dynamic_pointer_cast<MDLTypeVector>(type)) {
        const mi::base::Handle<const nl::IType> element(toSDKType(types, vector->getMemberType(0)));
        // A vector can only be made of an atomic type, so an element that does not offer that
        // interface ends in null.
        const mi::base::Handle<const nl::IType_atomic> atomic(element ? element->get_interface<nl::IType_atomic>() : nullptr);
        return atomic ? types->create_vector(atomic.get(), vector->getSize()) : nullptr;
    }
    if (const auto matrix = std::dynamic_pointer_cast<MDLTypeMatrix>(type)) {
        const mi::base::Handle<const nl::IType> element(toSDKType(types, matrix->getMemberType(0)));
        const mi::base::Handle<const nl::IType_atomic> atomic(element ? element->get_interface<nl::IType_atomic>() : nullptr);
        // The runtime describes a matrix as a number of column vectors, so the row count is the
        // length of the vector and the column count the size of the matrix. With 3 rows and 4
        // columns this is a vector of 3, taken 4 times.
        const mi::base::Handle<const nl::IType_vector> column(atomic ? types->create_vector(atomic.get(), matrix->getRows()) : nullptr);
        return column ? types->create_matrix(column.get(), matrix->getColumns()) : nullptr;
    }
    if (const auto array = std::dynamic_pointer_cast<MDLTypeArray>(type)) {
        const mi::base::Handle<const nl::IType> element(toSDKType(types, array->getElementType()));
        if (!element)
            return nullptr;
        // A deferred size has no number yet and is passed on by its symbol; only an immediate size
        // can be given as a count.
        if (array->isDeferredSize())
            return types->create_deferred_sized_array(element.get(), array->getSizeSymbol().c_str());
        return types->create_immediate_sized_array(element.get(), array->getSize());
    }
    if (std::dynamic_pointer_cast<MDLTypeStruct>(type) || std::dynamic_pointer_cast<MDLTypeEnum>(type)) {
        // Structs and enums are requested from the runtime by symbol alone; neither fields nor
        // enumerators are passed along.
        const std::string symbol = sdkSymbol(type->getName());
        if (std::dynamic_pointer_cast<MDLTypeEnum>(type))
            return types->create_enum(symbol.c_str());
        return types->create_struct(symbol.c_str());
    }
    if (const auto texture = std::dynamic_pointer_cast<MDLTypeTextureReference>(type)) {
        const std::int32_t shape = texture->getShape();
        // The number is cast unchanged, so the wrapper's shape constants have to agree with the
        // runtime's enumeration. A number outside 0 to 3, such as 4 or -1, becomes 2D instead of
        // an invalid enumerator.
        return types->create_texture(shape >= 0 && shape <= 3 ? nl::IType_texture::Shape(shape) : nl::IType_texture::TS_2D);
    }
    if (std::dynamic_pointer_cast<MDLTypeLightProfileReference>(type))
        return types->create_light_profile();
    if (std::dynamic_pointer_cast<MDLTypeBSDFMeasurementReference>(type))
        return types->create_bsdf_measurement();
    if (std::dynamic_pointer_cast<MDLTypeBSDF>(type))
        return types->create_bsdf();
    if (std::dynamic_pointer_cast<MDLTypeHairBSDF>(type))
        return types->create_hair_bsdf();
    if (std::dynamic_pointer_cast<MDLTypeEDF>(type))
        return types->create_edf();
    if (std::dynamic_pointer_cast<MDLTypeVDF>(type))
        return types->create_vdf();
    return nullptr;
}

// Gives the runtime type of a value as the specific interface a create function asks for. Null
// when the type cannot be built or is of another kind; value and values themselves must not be
// null.
template <typename SdkType>
mi::base::Handle<const SdkType> sdkTypeOf(nl::IValue_factory* values, const std::shared_ptr<Data>& value)
{
    const mi::base::Handle<nl::IType_factory> types(values->get_type_factory());
    const mi::base::Handle<const nl::IType> type(toSDKType(types.get(), value->getType()));
    // toSDKType wraps a uniform or varying type in an alias, which does not offer the enum, struct
    // or array interface, so the alias is removed before the request.
    const mi::base::Handle<const nl::IType> plain(type ? type->skip_all_type_aliases() : nullptr);
    return mi::base::Handle<const SdkType>(plain ? plain->get_interface<SdkType>() : nullptr);
}

// The counterpart of textOf: an empty name goes to the runtime as a null pointer. The result
// points into text and must not outlive it.
const char* nullIfEmpty(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

// The caller owns one reference to the result. Null for a null argument and for a type that
// baseSDKType cannot build.
const nl::IType* toSDKType(nl::IType_factory* types, const std::shared_ptr<MDLTypeBase>& type)
{
    if (!types || !type)
        return nullptr;
    const mi::base::Handle<const nl::IType> base(baseSDKType(types, type));
    // Just these two bits are carried over; other modifier bits are dropped. An alias without a
    // symbol then serves purely to hold them.
    const int modifier = type->getModifier() & (MDLTypeBase::Uniform | MDLTypeBase::Varying);
    if (!base)
        return nullptr;
    if (modifier != 0)
        return types->create_alias(base.get(), mi::Uint32(modifier), nullptr);
    // The handle releases its reference when the function returns, so the caller needs one of its
    // own; without it the returned pointer could already be destroyed.
    base->retain();
    return base.get();
}

// Looks at the value itself and not at its components. Null is not a constant.
bool isConstant(const std::shared_ptr<Data>& value)
{
    return value && !as<MDLCall>(value) && !as<MDLParameterReference>(value);
}

// Tries the classes one after another and returns a new value that the caller must release.
// Elements of compounds recurse into this function, and each is released by its handle once it has
// been set.
nl::IValue* toSDKValue(Context* context, nl::IValue_factory* values, const std::shared_ptr<Data>& value)
{
    if (!values || !value)
        return nullptr;
    if (const auto typed = as<MDLBoolean>(value))
        return values->create_bool(typed->getValue());
    if (const auto typed = as<MDLInteger>(value))
        return values->create_int(typed->getValue());
    if (const auto typed = as<MDLFloat>(value))
        return values->create_float(typed->getValue());
    if (const auto typed = as<MDLDouble>(value))
        return values->create_double(typed->getValue());
    if (const auto typed = as<MDLColor>(value)) {
        const std::vector<float>& c = typed->getComponents();
        // Channels that are not there count as 0, so a colour holding just 0.5 is created as 0.5,
        // 0, 0 and the vector is not read past its end.
        const auto channel = [&c](std::size_t i) { return i < c.size() ? c[i] : 0.0f; };
        return values->create_color(channel(0), channel(1), channel(2));
    }
    if (const auto typed = as<MDLString>(value))
        return values->create_string(typed->getText().c_str());
    if (const auto typed = as<MDLEnum>(value)) {
        const auto type = sdkTypeOf<nl::IType_enum>(values, value);
        // create_enum expects the index of an enumerator, not its number: if the number 20 belongs
        // to the enumerator with index 1, then 1 is passed. A number that is not found falls back
        // to index 0.
        const MDLTypeEnum::Enumerator* current = typed->getEnumType() ? typed->getEnumType()->findValue(typed->getValue()) : nullptr;
        return type ? values->create_enum(type.get(), current ? mi::Size(current->index) : 0) : nullptr;
    }
    if (const auto typed = as<MDLMatrix>(value)) {
        const auto type = sdkTypeOf<nl::IType_matrix>(values, value);
        nl::IValue_matrix* matrix = type ? values->create_matrix(type.get()) : nullptr;
        const std::uint64_t rows = typed->getMatrixType()->getRows();
        for (mi::Size c = 0; matrix && c < matrix->get_size(); ++c) {
            // The column is the matrix's own element, so filling it changes the matrix and it need
            // not be set back. The index c * rows + r is the same column order that fromSDKValue
            // writes.
            const mi::base::Handle<nl::IValue_compound> column(matrix->get_value<nl::IValue_compound>(c));
            for (mi::Size r = 0; column && r < column->get_size(); ++r) {
                const mi::base::Handle<nl::IValue> element(toSDKValue(context, values, typed->getComponent(c * rows + r)));
                column->set_value(r, element.get());
            }
        }
        return matrix;
    }
    if (const auto typed = as<MDLVector>(value)) {
        const auto type = sdkTypeOf<nl::IType_vector>(values, value);
        nl::IValue_vector* vector = type ? values->create_vector(type.get()) : nullptr;
        for (mi::Size i = 0; vector && i < vector->get_size(); ++i) {
            const mi::base::Handle<nl::IValue> element(toSDKValue(context, values, typed->getComponent(i)));
            reportSetter(context, vector->set_value(i, element.get()));
        }
        return vector;
    }
    if (const auto typed = as<MDLStruct>(value)) {
        const auto type = sdkTypeOf<nl::IType_struct>(values, value);
        nl::IValue_struct* structure = type ? values->create_struct(type.get()) : nullptr;
        for (mi::Size i = 0; structure && i < structure->get_size(); ++i) {
            const mi::base::Handle<nl::IValue> member(toSDKValue(context, values, typed->getComponent(i)));
            // A member that could not be converted is logged and left as create_struct made it, so
            // one bad field does not lose the whole struct.
            if (member)
                reportSetter(context, structure->set_value(i, member.get()));
            else if (context)
                context->log("Fail to convert Data to IValue", 1);
        }
        return structure;
    }
    if (const auto typed = as<MDLArray>(value)) {
        const auto type = sdkTypeOf<nl::IType_array>(values, value);
        nl::IValue_array* array = type ? values->create_array(type.get()) : nullptr;
        if (!array)
            return nullptr;
        // A new deferred-size array has to get its length before the loop, or the indices below
        // would be out of bounds. An immediate size is part of the type and is left alone.
        if (typed->getArrayType()->isDeferredSize() && array->set_size(typed->getCount()) == -1 && context)
            context->log("The array is a static array", 1);
        // Runs over the data's count, not the runtime array's; an index beyond a fixed size is
        // refused by set_value and logged.
        for (mi::Size i = 0; i < typed->getCount(); ++i) {
            const mi::base::Handle<nl::IValue> element(toSDKValue(context, values, typed->getComponent(i)));
            reportSetter(context, array->set_value(i, element.get()));
        }
        return array;
    }
    // Light profiles, BSDF measurements and textures are MDLReference classes too, so they must be
    // tested before the general case below, which would reject their names and turn empty ones
    // into an invalid distribution function.
    if (const auto typed = as<MDLLightProfileReference>(value))
        return values->create_light_profile(nullIfEmpty(typed->getText()));
    if (const auto typed = as<MDLBSDFMeasurementReference>(value))
        return values->create_bsdf_measurement(nullIfEmpty(typed->getText()));
    if (const auto typed = as<MDLTextureReference>(value)) {
        const auto type = sdkTypeOf<nl::IType_texture>(values, value);
        return type ? values->create_texture(type.get(), nullIfEmpty(typed->getText())) : nullptr;
    }
    if (const auto typed = as<MDLReference>(value)) {
        // What remains is a reference such as a BSDF or EDF, which has a constant form only when
        // it is empty; one with text gives null.
        if (!typed->getText().empty())
            return nullptr;
        const auto type = sdkTypeOf<nl::IType_reference>(values, value);
        return type ? values->create_invalid_df(type.get()) : nullptr;
    }
    return nullptr;
}

// Calls and parameter references are sorted out first, as they have no form as a value. The caller
// must release the returned expression.
nl::IExpression* dataToExpression(Context* context, nl::IExpression_factory* expressions, const std::shared_ptr<Data>& value)
{
    if (!expressions || !value)
        return nullptr;
    if (const auto call = as<MDLCall>(value)) {
        // An empty name gives null without a log entry; the message below is for a name the
        // runtime refused.
        if (call->getText().empty())
            return nullptr;
        nl::IExpression* expression = expressions->create_call(call->getText().c_str());
        if (!expression && context)
            context->log(call->getText() + " appears to be invalid whereas it was expected to a be a mdl::call", 1);
        return expression;
    }
    const mi::base::Handle<nl::IValue_factory> values(expressions->get_value_factory());
    if (const auto reference = as<MDLParameterReference>(value)) {
        const mi::base::Handle<nl::IType_factory> types(values ? values->get_type_factory() : nullptr);
        // The parameter's type keeps its uniform or varying alias here, unlike the types that
        // sdkTypeOf supplies for values.
        const mi::base::Handle<const nl::IType> type(types ? toSDKType(types.get(), reference->getParameterType()) : nullptr);
        return type ? expressions->create_parameter(type.get(), mi::Size(reference->getIndex())) : nullptr;
    }
    if (!isConstant(value))
        return nullptr;
    // A null value factory needs no test of its own, because toSDKValue returns null for it.
    const mi::base::Handle<nl::IValue> constant(toSDKValue(context, values.get(), value));
    return constant ? expressions->create_constant(constant.get()) : nullptr;
}

} // namespace Zelk::IRay
