/*
 * Reads definitions either in a transaction of its own or in the caller's.
 * DefinitionDetails::read() takes the traits itself and leaves annotations and parameters to
 * controllers. DefinitionReading takes traits and annotations at construction and then hands out
 * the parameters one by one, which readDefinitionDescription() gathers into a vector. Both ways
 * fill the traits through readTraits(), and a missing transaction or definition leaves them
 * unfilled. readModuleTypes() stands apart and converts the type list of a module.
 */
#include "mdl/wrapper/definitions/DefinitionDetails.h"

#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"
#include "mdl/wrapper/parameters/ElementParameter.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/values/MDLValuesFromSDK.h"

#include <mi/MdlRuntime.h>

#include <algorithm>
#include <cstring>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

void readTraits(const nl::IDefinition_base& definition, const MDLTypeFactory& types, DefinitionTraits& traits)
{
    // Set only once a definition was found, so it tells a definition that was read from one that
    // was missing.
    traits.valid = true;
    traits.exported = definition.is_exported();
    const mi::base::Handle<const nl::IFunction_definition> function(definition.get_interface<nl::IFunction_definition>());
    // A material has no function interface, so its two function flags keep the values they came
    // with.
    if (function) {
        traits.fieldAccess = function->get_semantic() == nl::IFunction_definition::DS_INTRINSIC_DAG_FIELD_ACCESS;
        traits.arrayConstructor = function->get_semantic() == nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_CONSTRUCTOR;
    }
    const mi::base::Handle<const nl::IType> returnType(definition.get_return_type());
    traits.returnType = types.fromSDKType(returnType.get());
}

// The index of a parameter's entry in a list of its definition's (its defaults, its
// annotations): the next one when the list keeps the parameters' order, as the runtime's lists
// do, else by name; -1 when there is none. By name alone, each look-up in a constructor's
// table of 100,000 names missed the cache.
template <class List>
mi::Sint32 entryIndex(const List& list, mi::Size& next, const char* name)
{
    // With parameters a, b, c and defaults for a and c only: a matches entry 0 and next becomes 1;
    // b differs from entry 1, is not found by name and gives -1 with next still 1; c then matches
    // entry 1.
    if (next < list.get_size())
        if (const char* listed = list.get_name(next); listed && std::strcmp(listed, name) == 0)
            return mi::Sint32(next++);
    const mi::Sint32 index = list.get_index(name);
    // A hit by name moves the cursor just past it, so the following parameters can match without a
    // search again.
    if (index >= 0)
        next = mi::Size(index) + 1;
    return index;
}

// Holds one parameter at a time and gives it away through take, which runs while the transaction
// is still open. The defaults and the annotations may leave parameters out, so each list has its
// own cursor beside the parameter index i.
void readEachParameter(Context* context, const nl::IDefinition_base& definition, const MDLTypeFactory& types,
                       const std::function<void(ParameterDetails&&)>& take)
{
    const mi::base::Handle<const nl::IType_list> parameterTypes(definition.get_parameter_types());
    const mi::base::Handle<const nl::IExpression_list> defaults(definition.get_defaults());
    const mi::base::Handle<const nl::IAnnotation_list> annotations(definition.get_parameter_annotations());
    const MDLValueFactory values(context);
    mi::Size nextDefault = 0;
    mi::Size nextAnnotations = 0;
    for (mi::Size i = 0; i < definition.get_parameter_count(); ++i) {
        const mi::base::Handle<const nl::IType> type(parameterTypes ? parameterTypes->get_type(i) : nullptr);
        ParameterDetails parameter;
        parameter.type = types.fromSDKType(type.get());
        // A parameter whose type does not convert is left out, so take may run fewer times than
        // the definition has parameters. Its list entries are not passed over either; the next
        // parameter then finds its own by name.
        if (!parameter.type)
            continue;
        const char* name = definition.get_parameter_name(i);
        parameter.name = name ? name : "";
        const mi::Sint32 defaultAt = defaults ? entryIndex(*defaults, nextDefault, parameter.name.c_str()) : -1;
        const mi::base::Handle<const nl::IExpression> value(defaultAt >= 0 ? defaults->get_expression(mi::Size(defaultAt)) : nullptr);
        parameter.defaultValue = expressionToData(values, value.get());
        const mi::Sint32 annotationsAt = annotations ? entryIndex(*annotations, nextAnnotations, parameter.name.c_str()) : -1;
        const mi::base::Handle<const nl::IAnnotation_block> block(
            annotationsAt >= 0 ? annotations->get_annotation_block(mi::Size(annotationsAt)) : nullptr);
        parameter.annotations = annotationsFromSDK(context, block.get());
        // As the parameter's annotations controller adds it; its hint lives in the program only.
        const auto annotated = [&parameter](const std::string& signature) {
            // The comparison is between database names, so the signature is converted first.
            const std::string name = toDBName(signature);
            return std::any_of(parameter.annotations.begin(), parameter.annotations.end(),
                               [&name](const AnnotationDesc& annotation) { return annotation.name == name; });
        };
        // Needs the annotations filled in above, since the check looks through them, and must come
        // before take moves the parameter away. The implied one goes to the front of the list.
        if (takesImpliedUsage(parameter.type.get(), annotated))
            parameter.annotations.push_front({toDBName(impliedUsageAnnotation), {}});
        take(std::move(parameter));
    }
}

} // namespace

DefinitionDetails DefinitionDetails::read(Context* context, const std::string& dbName)
{
    DefinitionDetails details;
    {
        // Lives in a block of its own so that it has ended before the controllers below are made.
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        if (!transaction)
            return details;
        const mi::base::Handle<const nl::IDefinition_base> definition(
            transaction->access<nl::IDefinition_base>(dbName.c_str()));
        // Leaving here skips the controllers too, so callers look at valid before they use them.
        if (!definition)
            return details;
        readTraits(*definition, MDLTypeFactory(context), details);
    }
    // The controllers read the database in transactions of their own.
    details.annotations = AnnotationsController::create(context, dbName);
    details.parameters = std::make_shared<ElementParametersController>(context, dbName);
    return details;
}

// Does not keep the transaction, only the definition accessed in it: the caller must hold the
// transaction open until the last readParameters() call and the end of this object.
DefinitionReading::DefinitionReading(Context* sdkContext, nl::ITransaction* transaction, const std::string& dbName,
                                     ConvertedTypes* types)
    : context(sdkContext), typeFactory(sdkContext, types)
{
    if (transaction)
        definition = mi::base::Handle<const nl::IDefinition_base>(transaction->access<nl::IDefinition_base>(dbName.c_str()));
    if (!definition)
        return;
    readTraits(*definition, typeFactory, head);
    const mi::base::Handle<const nl::IAnnotation_block> annotations(definition->get_annotations());
    head.annotations = annotationsFromSDK(context, annotations.get());
}

void DefinitionReading::readParameters(const std::function<void(ParameterDetails&&)>& take) const
{
    // The cursors are local to the call, so each call starts again at the first parameter.
    if (definition)
        readEachParameter(context, *definition, typeFactory, take);
}

DefinitionDescription readDefinitionDescription(Context* context, nl::ITransaction* transaction, const std::string& dbName,
                                                ConvertedTypes* types)
{
    DefinitionReading reading(context, transaction, dbName, types);
    // Moving the description out does not disturb the calls to readParameters(), which work from
    // the definition handle.
    DefinitionDescription description = std::move(reading.description());
    // An upper bound: with five parameters of which one has no convertible type, room is made for
    // five and four are filled.
    if (reading.definitionRead())
        description.parameters.reserve(reading.parameterCount());
    reading.readParameters([&description](ParameterDetails&& parameter) { description.parameters.push_back(std::move(parameter)); });
    return description;
}

std::vector<std::shared_ptr<MDLTypeBase>> readModuleTypes(Context* context, const std::string& moduleDBName)
{
    std::vector<std::shared_ptr<MDLTypeBase>> types;
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
    if (!transaction)
        return types;
    const mi::base::Handle<const nl::IModule> module(transaction->access<nl::IModule>(moduleDBName.c_str()));
    const mi::base::Handle<const nl::IType_list> list(module ? module->get_types() : nullptr);
    const MDLTypeFactory factory(context);
    // A missing module or type list ends the loop before its first step and gives an empty vector.
    for (mi::Size i = 0; list && i < list->get_size(); ++i) {
        const mi::base::Handle<const nl::IType> type(list->get_type(i));
        // Added without a null check, so entry i belongs to type i of the module's list and an
        // unconverted type stays as a null entry.
        types.push_back(factory.fromSDKType(type.get()));
    }
    return types;
}

} // namespace Zelk::IRay
