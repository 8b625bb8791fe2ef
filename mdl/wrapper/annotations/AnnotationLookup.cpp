/*
 * Finds the annotations of a definition starting from a database name that may also belong to a
 * call or an instance. Both getters first resolve the name through definitionOf, then pick the
 * block or list by kind; the block getter reaches parameter blocks through the list getter. Each
 * failure on the way ends in null. Results are raw pointers carrying one reference, so callers
 * should put them straight into a handle.
 */
#include "mdl/wrapper/annotations/AnnotationLookup.h"

#include "mdl/wrapper/context/IRayContext.h"

#include <mi/MdlElements.h>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

// The definition behind the element of the name: a call or instance leads to its definition.
mi::base::Handle<const nl::IDefinition_base> definitionOf(nl::ITransaction* transaction, const std::string& dbName)
{
    using Definition = mi::base::Handle<const nl::IDefinition_base>;
    if (!transaction)
        return {};
    // The element type decides which interface to open. Calls and instances store the database
    // name of their definition, which is then opened in the same transaction, so one hop is
    // enough.
    switch (transaction->get_element_type(dbName.c_str())) {
    case nl::ELEMENT_TYPE_FUNCTION_CALL: {
        const mi::base::Handle<const nl::IFunction_call> call(transaction->access<nl::IFunction_call>(dbName.c_str()));
        return call ? Definition(transaction->access<nl::IDefinition_base>(call->get_function_definition())) : Definition();
    }
    case nl::ELEMENT_TYPE_MATERIAL_INSTANCE: {
        const mi::base::Handle<const nl::IMaterial_instance> instance(
            transaction->access<nl::IMaterial_instance>(dbName.c_str()));
        return instance ? Definition(transaction->access<nl::IDefinition_base>(instance->get_material_definition()))
                        : Definition();
    }
    case nl::ELEMENT_TYPE_FUNCTION_DEFINITION:
    case nl::ELEMENT_TYPE_MATERIAL_DEFINITION:
        return Definition(transaction->access<nl::IDefinition_base>(dbName.c_str()));
    // Elements of other types, such as modules, end here with an empty handle, which both getters
    // turn into null.
    default:
        return {};
    }
}

} // namespace

// The parameter name is read for the parameter kind only; the other kinds ignore it.
const nl::IAnnotation_block* getAnnotationBlock(nl::ITransaction* transaction, int kind, const std::string& dbName,
                                                const std::string& parameterName)
{
    const auto definition = definitionOf(transaction, dbName);
    if (!definition)
        return nullptr;
    switch (kind) {
    case DefinitionAnnotations:
        return definition->get_annotations();
    case ParameterAnnotations: {
        // The list is needed only for this lookup and is released by its handle on return, while
        // the block goes out with a reference of its own.
        const mi::base::Handle<const nl::IAnnotation_list> list(getParameterAnnotationList(transaction, kind, dbName));
        return list ? list->get_annotation_block(parameterName.c_str()) : nullptr;
    }
    case ReturnAnnotations: {
        // A material's return value carries no annotations.
        const mi::base::Handle<const nl::IFunction_definition> function(
            definition->get_interface<nl::IFunction_definition>());
        return function ? function->get_return_annotations() : nullptr;
    }
    default:
        return nullptr;
    }
}

const nl::IAnnotation_list* getParameterAnnotationList(nl::ITransaction* transaction, int kind, const std::string& dbName)
{
    // Other kinds leave before the database is touched.
    if (kind != ParameterAnnotations)
        return nullptr;
    const auto definition = definitionOf(transaction, dbName);
    return definition ? definition->get_parameter_annotations() : nullptr;
}

nl::IAnnotation_block* copyAnnotationBlock(Context* context, nl::ITransaction* transaction, const nl::IAnnotation_block* block)
{
    // Expression factories come from IRayContext, so another kind of context gives null. A null
    // context does too, since dynamic_cast of a null pointer is null.
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if (!block || !sdkContext)
        return nullptr;
    const auto factory = sdkContext->createExpressionFactory(transaction);
    // The clone is not const, unlike the block of a definition, so the caller can add annotations
    // to it without changing the original.
    return factory ? factory->clone(block) : nullptr;
}

} // namespace Zelk::IRay
