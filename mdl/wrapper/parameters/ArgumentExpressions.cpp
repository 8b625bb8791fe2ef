/*
 * Turns values and parameter defaults into expressions that can be set as arguments. Both entry
 * points end in the same pair of helpers: asArgument passes an expression through or hands a
 * direct call to storeDefinitionCall, which treats the call's own arguments with asArgument again.
 * Nested calls are thus stored from the inside out, all in the caller's transaction, and an empty
 * handle reports failure at every level.
 */
#include "mdl/wrapper/parameters/ArgumentExpressions.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/values/MDLValuesToSDK.h"

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

// Declared ahead because it and asArgument call each other.
ExpressionHandle storeDefinitionCall(Context* context, nl::ITransaction* transaction, nl::IExpression_factory* expressions,
                                     const std::string& definitionName, const nl::IExpression_list* arguments);

// An argument takes constants and calls of database elements, never a direct call: a direct
// call becomes a call of its definition stored in the database (its arguments treated the
// same way); anything else stays as it is.
ExpressionHandle asArgument(Context* context, nl::ITransaction* transaction, nl::IExpression_factory* expressions,
                            const nl::IExpression* expression)
{
    // The expression still belongs to the caller while a handle takes over the reference it is
    // given, so the duplicate adds one. An empty expression gives an empty handle.
    if (!expression || expression->get_kind() != nl::IExpression::EK_DIRECT_CALL)
        return mi::base::make_handle_dup(expression);
    const mi::base::Handle<const nl::IExpression_direct_call> call(expression->get_interface<nl::IExpression_direct_call>());
    const mi::base::Handle<const nl::IExpression_list> arguments(call ? call->get_arguments() : nullptr);
    return call && call->get_definition()
               ? storeDefinitionCall(context, transaction, expressions, call->get_definition(), arguments.get())
               : ExpressionHandle();
}

// A new call of the definition (an instance where it is a material's: a material passed as an
// argument is the material it is), stored under a unique name: the given arguments, else the
// definition's defaults. Empty when it cannot be made.
ExpressionHandle storeDefinitionCall(Context* context, nl::ITransaction* transaction, nl::IExpression_factory* expressions,
                                     const std::string& definitionName, const nl::IExpression_list* arguments)
{
    // The name must be that of a definition in the database; any other element, or none, leaves
    // the handle empty.
    const mi::base::Handle<const nl::IDefinition_base> definition(
        transaction->access<nl::IDefinition_base>(definitionName.c_str()));
    const auto database = context->getDatabase();
    if (!definition || !database)
        return {};
    const mi::base::Handle<const nl::IExpression_list> defaults(definition->get_defaults());
    const mi::base::Handle<nl::IExpression_list> list(expressions->create_expression_list());
    // The loop follows the definition's parameters, not the given list, so that each one missing
    // there can take its default.
    for (mi::Size i = 0; i < definition->get_parameter_count(); ++i) {
        const char* name = definition->get_parameter_name(i);
        ExpressionHandle given(arguments ? arguments->get_expression(name) : nullptr);
        if (!given)
            given = ExpressionHandle(defaults ? defaults->get_expression(name) : nullptr);
        // A parameter with neither argument nor default is left out of the list; creating the call
        // below then reports whether that is accepted.
        if (!given)
            continue;
        const ExpressionHandle argument = asArgument(context, transaction, expressions, given.get());
        // One argument that cannot be made gives up the whole call. Inner calls stored by then
        // stay in the transaction, so the caller has to abort it to be rid of them.
        if (!argument || list->add_expression(name, argument.get()) != 0)
            return {};
    }
    mi::Sint32 errors = 0;
    const mi::base::Handle<const nl::IMaterial_definition> material(
        definition->get_interface<nl::IMaterial_definition>());
    const mi::base::Handle<const nl::IFunction_definition> function(
        definition->get_interface<nl::IFunction_definition>());
    // The casts bring both results to their common base, which the conditional needs and which is
    // all that storing takes.
    const mi::base::Handle<nl::IScene_element> call(
        material   ? static_cast<nl::IScene_element*>(material->create_material_instance(list.get(), &errors))
        : function ? static_cast<nl::IScene_element*>(function->create_function_call(list.get(), &errors))
                   : nullptr);
    // For m(base: f()) the call of f is stored first under one name, then the one of m under
    // another, with an argument that calls the first.
    const std::string name = database->generateUniqueName("mdl::default_call");
    if (errors != 0 || !call || transaction->store(call.get(), name.c_str()) != 0)
        return {};
    // The expression refers to the stored element by name, so storing has to succeed first.
    return ExpressionHandle(expressions->create_call(name.c_str()));
}

} // namespace

// A call value is looked up as a definition first. Text that names no definition, such as that of
// a call already stored, falls through to the plain conversion, as does every other kind of value.
ExpressionHandle argumentExpression(Context* context, nl::ITransaction* transaction, nl::IExpression_factory* expressions,
                                    const std::shared_ptr<Data>& value)
{
    if (const auto* call = dynamic_cast<const MDLCall*>(value.get()); call && !call->getText().empty())
        if (const mi::base::Handle<const nl::IDefinition_base> definition(
                transaction->access<nl::IDefinition_base>(call->getText().c_str()));
            definition)
            return storeDefinitionCall(context, transaction, expressions, call->getText(), nullptr);
    // The handle takes over the reference that the conversion returns.
    return ExpressionHandle(dataToExpression(context, expressions, value));
}

// Finds the default by name, follows it if it is a parameter reference, and stores a call where
// the result is a direct one. Each use stores a new call, so two elements reset to the same
// default do not share it.
ExpressionHandle defaultArgument(Context* context, nl::ITransaction* transaction, nl::IExpression_factory* expressions,
                                 const nl::Argument_editor& editor, const nl::IExpression_list* defaults,
                                 const std::string& name)
{
    ExpressionHandle fallback(defaults ? defaults->get_expression(name.c_str()) : nullptr);
    if (fallback && fallback->get_kind() == nl::IExpression::EK_PARAMETER) {
        const mi::base::Handle<const nl::IExpression_parameter> reference(fallback->get_interface<nl::IExpression_parameter>());
        const mi::base::Handle<const nl::IExpression_list> arguments(editor.get_arguments());
        // The reference holds a position: index 0 takes the edited element's first argument as it
        // stands now, not the first parameter's default.
        fallback = ExpressionHandle(reference && arguments ? arguments->get_expression(reference->get_index()) : nullptr);
    }
    return asArgument(context, transaction, expressions, fallback.get());
}

} // namespace Zelk::IRay
