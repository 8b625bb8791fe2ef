/*
 * Makes MDL types, values, expressions and annotations by forwarding to the helpers in types,
 * values and expressions, then turns their handles into raw pointers that carry one reference for
 * the caller to release. The three factories form a chain: the expression factory makes value
 * factories, and these make type factories, all sharing one transaction handle. That transaction
 * matters only for lookups by name, of declared structs and enums and of the element a call refers
 * to. Building modules is left to the callbacks MdlFactory was constructed with.
 */
#include "platform/mdl_runtime/src/types/Factories.h"
#include "platform/mdl_runtime/src/Helpers.h"

#include "platform/mdl_runtime/src/database/ElementDatabase.h"
#include "platform/mdl_runtime/src/ExecutionContext.h"
#include "platform/mdl_runtime/src/types/Expressions.h"

namespace mdlrt {
namespace {

using TransactionHandle = Handle<nl::ITransaction>;

// Converts a handle to the interface a factory method returns. get_interface adds a reference of
// its own, so the result outlives the temporary handle passed in; it gives null when the type is
// of another kind.
template <class T>
const T* typed(const TypeHandle& type)
{
    // An empty handle is how a failed lookup arrives here, so it becomes null instead of being
    // dereferenced.
    return type ? type->get_interface<T>() : nullptr;
}

// A declared struct or enum of that MDL symbol visible in the transaction.
TypeHandle declaredType(nl::ITransaction* transaction, const char* symbol)
{
    // Tested before the std::string is built, since constructing one from a null pointer is
    // undefined.
    if (!symbol)
        return {};
    const std::string name(symbol);
    // Predefined types come first and need no transaction, so they resolve even for a factory made
    // with a null one. A predefined symbol also wins over a module's declaration of the same name.
    if (TypeHandle predefined = types::predefinedBySymbol(name))
        return predefined;
    // The last "::" splits the module from the type's own name: in "::a::b::s" it is at position
    // 6, which leaves "::a::b" as the module.
    const std::size_t scopeEnd = name.rfind("::");
    // Only absolute names with a module part go on. "s" fails because it does not start with "::",
    // and "::s" fails because its only "::" is at 0, which would leave an empty module name.
    if (!transaction || name.rfind("::", 0) != 0 || scopeEnd == 0 || scopeEnd == std::string::npos)
        return {};
    const std::string moduleName = "mdl" + name.substr(0, scopeEnd);
    // The handle takes over the reference access() returns and keeps the element alive until
    // declaredType has been asked on it. The full symbol is passed there, not just the part after
    // the module.
    Handle<const mi::base::IInterface> module(transaction->access(moduleName.c_str()));
    const DbElement* element = asElement(module.get());
    return element ? element->declaredType(name) : TypeHandle();
}

// Types are handed out as const interfaces. Most methods need no transaction, so a factory without
// one still makes all but the module-declared structs and enums.
class TypeFactory final : public mi::base::Interface_implement<nl::IType_factory> {
public:
    explicit TypeFactory(TransactionHandle transaction) : m_transaction(std::move(transaction)) {}
    const nl::IType_alias* create_alias(const nl::IType* type, mi::Uint32 modifiers, const char* symbol) const override
    {
        // A null symbol is passed on as an empty string, so the helper gets no null pointer from
        // here.
        return typed<nl::IType_alias>(types::aliasType(type, modifiers, symbol ? symbol : ""));
    }
    const nl::IType_bool* create_bool() const override { return typed<nl::IType_bool>(types::boolType()); }
    const nl::IType_int* create_int() const override { return typed<nl::IType_int>(types::intType()); }
    const nl::IType_enum* create_enum(const char* symbol) const override
    {
        // The lookup does not tell structs from enums; typed does. A symbol that names a struct
        // therefore gives null here, just as an enum's symbol does in create_struct.
        return typed<nl::IType_enum>(declaredType(m_transaction.get(), symbol));
    }
    const nl::IType_float* create_float() const override { return typed<nl::IType_float>(types::floatType()); }
    const nl::IType_double* create_double() const override { return typed<nl::IType_double>(types::doubleType()); }
    const nl::IType_string* create_string() const override { return typed<nl::IType_string>(types::stringType()); }
    const nl::IType_vector* create_vector(const nl::IType_atomic* element, Size size) const override
    {
        return typed<nl::IType_vector>(types::vectorType(element, size));
    }
    const nl::IType_matrix* create_matrix(const nl::IType_vector* column, Size columns) const override
    {
        return typed<nl::IType_matrix>(types::matrixType(column, columns));
    }
    const nl::IType_color* create_color() const override { return typed<nl::IType_color>(types::colorType()); }
    const nl::IType_array* create_immediate_sized_array(const nl::IType* element, Size size) const override
    {
        return typed<nl::IType_array>(types::arrayType(element, size));
    }
    const nl::IType_array* create_deferred_sized_array(const nl::IType* element, const char* size) const override
    {
        return typed<nl::IType_array>(types::deferredArrayType(element, size ? size : ""));
    }
    const nl::IType_struct* create_struct(const char* symbol) const override
    {
        return typed<nl::IType_struct>(declaredType(m_transaction.get(), symbol));
    }
    const nl::IType_texture* create_texture(nl::IType_texture::Shape shape) const override
    {
        return typed<nl::IType_texture>(types::textureType(shape));
    }
    const nl::IType_light_profile* create_light_profile() const override
    {
        return typed<nl::IType_light_profile>(types::lightProfileType());
    }
    const nl::IType_bsdf_measurement* create_bsdf_measurement() const override
    {
        return typed<nl::IType_bsdf_measurement>(types::bsdfMeasurementType());
    }
    const nl::IType_bsdf* create_bsdf() const override { return typed<nl::IType_bsdf>(types::bsdfType()); }
    const nl::IType_hair_bsdf* create_hair_bsdf() const override { return typed<nl::IType_hair_bsdf>(types::hairBsdfType()); }
    const nl::IType_edf* create_edf() const override { return typed<nl::IType_edf>(types::edfType()); }
    const nl::IType_vdf* create_vdf() const override { return typed<nl::IType_vdf>(types::vdfType()); }
    // A list already has the interface to return, so extract() hands over the handle's own
    // reference without the query that typed makes.
    nl::IType_list* create_type_list() const override { return expressions::makeTypeList().extract(); }
    const nl::IType_enum* get_predefined_enum(nl::IType_enum::Predefined_id id) const override
    {
        return typed<nl::IType_enum>(types::predefinedEnum(id));
    }
    const nl::IType_struct* get_predefined_struct(nl::IType_struct::Predefined_id id) const override
    {
        return typed<nl::IType_struct>(types::predefinedStruct(id));
    }
    Sint32 compare(const nl::IType* lhs, const nl::IType* rhs) const override { return types::compare(lhs, rhs); }
    Sint32 compare(const nl::IType_list* lhs, const nl::IType_list* rhs) const override
    {
        return expressions::compare(lhs, rhs);
    }
    Sint32 is_compatible(const nl::IType* src, const nl::IType* dst) const override
    {
        return types::compatibility(src, dst);
    }

private:
    // Holds a reference for as long as the factory lives; may be empty. Read only by create_enum
    // and create_struct.
    TransactionHandle m_transaction;
};

// The counterpart of typed for values, which are returned as mutable interfaces. The handle is
// taken by value and drops its reference afterwards, leaving the caller with the one get_interface
// added.
template <class T>
T* typedValue(ValueHandle value)
{
    return value ? value->get_interface<T>() : nullptr;
}

class ValueFactory final : public mi::base::Interface_implement<nl::IValue_factory> {
public:
    explicit ValueFactory(TransactionHandle transaction) : m_transaction(std::move(transaction)) {}
    // Each call makes a new factory that the caller must release, so two calls give different
    // pointers, though both share this transaction.
    nl::IType_factory* get_type_factory() const override { return new TypeFactory(m_transaction); }
    nl::IValue_bool* create_bool(bool v) const override { return typedValue<nl::IValue_bool>(values::makeBool(v)); }
    nl::IValue_int* create_int(Sint32 v) const override { return typedValue<nl::IValue_int>(values::makeInt(v)); }
    nl::IValue_enum* create_enum(const nl::IType_enum* type, Size index) const override
    {
        return typedValue<nl::IValue_enum>(values::makeEnum(type, index));
    }
    nl::IValue_float* create_float(mi::Float32 v) const override { return typedValue<nl::IValue_float>(values::makeFloat(v)); }
    nl::IValue_double* create_double(mi::Float64 v) const override
    {
        return typedValue<nl::IValue_double>(values::makeDouble(v));
    }
    nl::IValue_string* create_string(const char* v) const override
    {
        // Null and "" stay distinct: null becomes an empty optional, while "" becomes an optional
        // that holds an empty string.
        return typedValue<nl::IValue_string>(values::makeString(v ? std::optional<std::string>(v) : std::nullopt));
    }
    nl::IValue_vector* create_vector(const nl::IType_vector* type) const override
    {
        // Compound values start from the type's default, and the caller sets the elements
        // afterwards. Vectors, matrices, arrays and structs share this path with the generic
        // create().
        return typedValue<nl::IValue_vector>(values::makeDefault(type));
    }
    nl::IValue_matrix* create_matrix(const nl::IType_matrix* type) const override
    {
        return typedValue<nl::IValue_matrix>(values::makeDefault(type));
    }
    nl::IValue_color* create_color(mi::Float32 r, mi::Float32 g, mi::Float32 b) const override
    {
        return typedValue<nl::IValue_color>(values::makeColor(r, g, b));
    }
    nl::IValue_array* create_array(const nl::IType_array* type) const override
    {
        return typedValue<nl::IValue_array>(values::makeDefault(type));
    }
    nl::IValue_struct* create_struct(const nl::IType_struct* type) const override
    {
        return typedValue<nl::IValue_struct>(values::makeDefault(type));
    }
    nl::IValue_texture* create_texture(const nl::IType_texture* type, const char* value) const override
    {
        // The caller supplies the type because textures differ by shape. Light profiles and BSDF
        // measurements have a single type each, so the methods below fetch it themselves.
        return typedValue<nl::IValue_texture>(values::makeResource(type, value ? value : ""));
    }
    nl::IValue_light_profile* create_light_profile(const char* value) const override
    {
        // The temporary type handle lives until the end of the full expression, so the raw pointer
        // from get() stays valid throughout makeResource.
        return typedValue<nl::IValue_light_profile>(values::makeResource(types::lightProfileType().get(), value ? value : ""));
    }
    nl::IValue_bsdf_measurement* create_bsdf_measurement(const char* value) const override
    {
        return typedValue<nl::IValue_bsdf_measurement>(
            values::makeResource(types::bsdfMeasurementType().get(), value ? value : ""));
    }
    nl::IValue_invalid_df* create_invalid_df(const nl::IType_reference* type) const override
    {
        return typedValue<nl::IValue_invalid_df>(values::makeInvalidDf(type));
    }
    nl::IValue* create(const nl::IType* type) const override { return values::makeDefault(type).extract(); }
    nl::IValue_list* create_value_list() const override { return expressions::makeValueList().extract(); }
    nl::IValue* clone(const nl::IValue* value) const override { return values::clone(value).extract(); }
    nl::IValue_list* clone(const nl::IValue_list* list) const override { return expressions::clone(list).extract(); }
    Sint32 compare(const nl::IValue* lhs, const nl::IValue* rhs) const override { return values::compare(lhs, rhs); }

private:
    // Not used for making values; it is kept only to be passed to the type factories.
    TransactionHandle m_transaction;
};

class ExpressionFactory final : public mi::base::Interface_implement<nl::IExpression_factory> {
public:
    explicit ExpressionFactory(TransactionHandle transaction) : m_transaction(std::move(transaction)) {}
    nl::IValue_factory* get_value_factory() const override { return new ValueFactory(m_transaction); }
    nl::IExpression_constant* create_constant(nl::IValue* value) const override
    {
        // make_handle_dup adds a reference for the handle to release. A plain handle would take
        // over the caller's reference and drop it at the end of this method, leaving the caller
        // with a pointer it no longer owns.
        ExpressionHandle e = expressions::makeConstant(make_handle_dup(value));
        return e ? e->get_interface<nl::IExpression_constant>() : nullptr;
    }
    nl::IExpression_call* create_call(const char* name) const override
    {
        // The result type comes from the database element, so without a name or a transaction
        // there is nothing to derive it from.
        if (!name || !m_transaction)
            return nullptr;
        Handle<const mi::base::IInterface> element(m_transaction->access(name));
        const DbElement* e = asElement(element.get());
        // A name that yields no element leaves the type empty, and makeCall is still asked; when
        // it returns an empty handle, the result is null.
        TypeHandle type = e ? e->callResultType() : TypeHandle();
        ExpressionHandle call = expressions::makeCall(type, name);
        return call ? call->get_interface<nl::IExpression_call>() : nullptr;
    }
    nl::IExpression_parameter* create_parameter(const nl::IType* type, Size index) const override
    {
        ExpressionHandle e = expressions::makeParameter(make_handle_dup(type), index);
        return e ? e->get_interface<nl::IExpression_parameter>() : nullptr;
    }
    nl::IExpression_direct_call* create_direct_call(const nl::IType* returnType, const char* definition,
                                                    nl::IExpression_list* arguments) const override
    {
        if (!definition)
            return nullptr;
        // Unlike create_call, this looks nothing up: the caller states the return type, and the
        // definition is passed on by name. The null check above is needed because makeDirectCall
        // takes a std::string.
        ExpressionHandle e = expressions::makeDirectCall(make_handle_dup(returnType), definition, make_handle_dup(arguments));
        return e ? e->get_interface<nl::IExpression_direct_call>() : nullptr;
    }
    nl::IExpression_temporary* create_temporary(const nl::IType* type, Size index) const override
    {
        ExpressionHandle e = expressions::makeTemporary(make_handle_dup(type), index);
        return e ? e->get_interface<nl::IExpression_temporary>() : nullptr;
    }
    nl::IExpression_list* create_expression_list() const override { return expressions::makeList().extract(); }
    nl::IAnnotation* create_annotation(const char* name, const nl::IExpression_list* arguments) const override
    {
        // Null comes back for a null name and also when an argument is not a constant, since
        // makeAnnotation then returns an empty handle and extract() passes on its null.
        return name ? expressions::makeAnnotation(name, arguments).extract() : nullptr;
    }
    nl::IAnnotation_block* create_annotation_block() const override { return expressions::makeAnnotationBlock().extract(); }
    nl::IAnnotation_list* create_annotation_list() const override { return expressions::makeAnnotationList().extract(); }
    // The argument's static type picks the overload in expressions for this and the following
    // clones. Each copy belongs to the caller.
    nl::IExpression* clone(const nl::IExpression* e) const override { return expressions::clone(e).extract(); }
    nl::IExpression_list* clone(const nl::IExpression_list* l) const override { return expressions::clone(l).extract(); }
    nl::IAnnotation* clone(const nl::IAnnotation* a) const override { return expressions::clone(a).extract(); }
    nl::IAnnotation_block* clone(const nl::IAnnotation_block* b) const override { return expressions::clone(b).extract(); }
    nl::IAnnotation_list* clone(const nl::IAnnotation_list* l) const override { return expressions::clone(l).extract(); }
    Sint32 compare(const nl::IExpression* lhs, const nl::IExpression* rhs) const override
    {
        return expressions::compare(lhs, rhs);
    }

private:
    // Used by create_call to find the called element, and passed on to the value factories.
    TransactionHandle m_transaction;
};

} // namespace

nl::IMdl_execution_context* MdlFactory::create_execution_context() { return new ExecutionContext(); }

nl::IType_factory* MdlFactory::create_type_factory(nl::ITransaction* transaction)
{
    // The factory takes its own reference, so the caller may release its transaction pointer
    // first. A null transaction is accepted and gives an empty handle.
    return new TypeFactory(make_handle_dup(transaction));
}

nl::IValue_factory* MdlFactory::create_value_factory(nl::ITransaction* transaction)
{
    return new ValueFactory(make_handle_dup(transaction));
}

nl::IExpression_factory* MdlFactory::create_expression_factory(nl::ITransaction* transaction)
{
    return new ExpressionFactory(make_handle_dup(transaction));
}

Sint32 MdlFactory::create_materials(nl::ITransaction* transaction, const char* moduleName, const mi::IArray* materialData,
                                    nl::IMdl_execution_context* context)
{
    // Materials and variants differ only in this flag; the arguments, the check for a builder and
    // the error code are common to both.
    return build(false, transaction, moduleName, materialData, context);
}

Sint32 MdlFactory::create_variants(nl::ITransaction* transaction, const char* moduleName, const mi::IArray* variantData,
                                   nl::IMdl_execution_context* context)
{
    return build(true, transaction, moduleName, variantData, context);
}

Sint32 MdlFactory::build(bool variants, nl::ITransaction* transaction, const char* moduleName, const mi::IArray* data,
                         nl::IMdl_execution_context* context)
{
    // A default-constructed ModuleBuilder has empty functions, and calling one would throw
    // std::bad_function_call. The same -8 goes into the context's message and the return value, so
    // callers can check either.
    if (!m_builder.build) {
        report(context, nl::IMessage::MSG_INTEGRATION, mi::base::MESSAGE_SEVERITY_ERROR, -8,
               "Modules cannot be built: the runtime has no MDL front end.");
        return -8;
    }
    return m_builder.build(variants, transaction, moduleName, data, context);
}

nl::IMdl_materials_draft* MdlFactory::create_materials_draft(const char* moduleName, const char* const* materialNames,
                                                             Size count)
{
    // A null name array is allowed only with a count of 0: (null, 0) reaches the builder, (null,
    // 2) gives null. A missing draft callback or module name also gives null, with no message
    // reported.
    return m_builder.draft && moduleName && (materialNames || count == 0) ? m_builder.draft(moduleName, materialNames, count)
                                                                          : nullptr;
}

} // namespace mdlrt
