/*
 * Represents a function call or material instance stored in the SDK database, either wrapped as
 * found or created from a definition. Argument values are turned into SDK expressions and written
 * in transactions that stay marked for abort until the last step has succeeded. Textures take a
 * second path: attachTexture() builds the argument, records the attachment with its mapping slots
 * and then assigns it. The tiling and flip settings live in this object and are pushed through
 * those slots into other instances. Controllers made by the constructor read the element, and a
 * null `parameters` marks an instance without a usable element.
 */
#include "mdl/sdk/MaterialInstance.h"

#include "mdl/sdk/AnnotationsController.h"
#include "mdl/sdk/Context.h"
#include "mdl/sdk/Database.h"
#include "mdl/sdk/IRayContext.h"
#include "mdl/sdk/MDLData.h"
#include "mdl/sdk/MDLTypeFactory.h"
#include "mdl/sdk/MDLValuesToSDK.h"
#include "mdl/sdk/MaterialInstanceProxy.h"
#include "mdl/sdk/ParameterAttachment.h"
#include "mdl/sdk/ParametersController.h"
#include "mdl/sdk/Texture.h"
#include "mdl/sdk/TransactionGuard.h"
#include "mdl/sdk/TypeMgr.h"

#include <mi/MdlRuntime.h>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

// The element's definition, whatever kind of instance it is.
mi::base::Handle<const nl::IDefinition_base> definitionOf(nl::ITransaction* transaction, const std::string& name)
{
    // Reads through the common base, so function and material definitions both pass; callers
    // narrow the result with get_interface().
    return mi::base::Handle<const nl::IDefinition_base>(transaction->access<nl::IDefinition_base>(name.c_str()));
}

// Declared ahead because it and asArgument() call each other: a stored call's arguments may
// themselves be direct calls.
mi::base::Handle<const nl::IExpression> storeDefinitionCall(Context* context, nl::ITransaction* transaction,
                                                            nl::IExpression_factory* expressions,
                                                            const std::string& definitionName,
                                                            const nl::IExpression_list* arguments);

// An argument takes constants and calls of database elements, never a direct call: a direct
// call becomes a call of its definition stored in the database (its arguments treated the
// same way); anything else stays as it is.
mi::base::Handle<const nl::IExpression> asArgument(Context* context, nl::ITransaction* transaction,
                                                   nl::IExpression_factory* expressions, const nl::IExpression* expression)
{
    // The duplicate handle takes a reference of its own, as the caller keeps and releases its
    // handle separately. A null expression comes back as an empty handle.
    if (!expression || expression->get_kind() != nl::IExpression::EK_DIRECT_CALL)
        return mi::base::make_handle_dup(expression);
    const mi::base::Handle<const nl::IExpression_direct_call> call(expression->get_interface<nl::IExpression_direct_call>());
    const mi::base::Handle<const nl::IExpression_list> arguments(call ? call->get_arguments() : nullptr);
    return call && call->get_definition()
               ? storeDefinitionCall(context, transaction, expressions, call->get_definition(), arguments.get())
               : mi::base::Handle<const nl::IExpression>();
}

// A new call of the function definition, stored under a unique name: the given arguments,
// else the definition's defaults. Empty when it cannot be made.
mi::base::Handle<const nl::IExpression> storeDefinitionCall(Context* context, nl::ITransaction* transaction,
                                                            nl::IExpression_factory* expressions,
                                                            const std::string& definitionName,
                                                            const nl::IExpression_list* arguments)
{
    const mi::base::Handle<const nl::IFunction_definition> definition(
        transaction->access<nl::IFunction_definition>(definitionName.c_str()));
    const auto database = context->getDatabase();
    if (!definition || !database)
        return {};
    const mi::base::Handle<const nl::IExpression_list> defaults(definition->get_defaults());
    const mi::base::Handle<nl::IExpression_list> list(expressions->create_expression_list());
    // Walks the definition's parameters and looks arguments up by name, so the order of the given
    // list does not matter.
    for (mi::Size i = 0; i < definition->get_parameter_count(); ++i) {
        const char* name = definition->get_parameter_name(i);
        mi::base::Handle<const nl::IExpression> given(arguments ? arguments->get_expression(name) : nullptr);
        if (!given)
            given = mi::base::Handle<const nl::IExpression>(defaults ? defaults->get_expression(name) : nullptr);
        // A parameter with neither argument nor default is left out, and create_function_call()
        // decides whether the call can be made without it.
        if (!given)
            continue;
        // Inner calls are stored first: for f(g(1)), g(1) becomes a database element and f
        // receives a call of that element.
        const mi::base::Handle<const nl::IExpression> argument = asArgument(context, transaction, expressions, given.get());
        if (!argument || list->add_expression(name, argument.get()) != 0)
            return {};
    }
    mi::Sint32 errors = 0;
    const mi::base::Handle<nl::IFunction_call> call(definition->create_function_call(list.get(), &errors));
    const std::string name = database->generateUniqueName("mdl::default_call");
    if (errors != 0 || !call || transaction->store(call.get(), name.c_str()) != 0)
        return {};
    // The expression refers to the stored element by name, which is the form an argument accepts.
    return mi::base::Handle<const nl::IExpression>(expressions->create_call(name.c_str()));
}

// What an argument receives for the value: a call value naming a function definition (the
// form in which a default that is a call reads back) becomes a stored call of it.
mi::base::Handle<const nl::IExpression> argumentFor(Context* context, nl::ITransaction* transaction,
                                                    nl::IExpression_factory* expressions, const std::shared_ptr<Data>& value)
{
    // Text that does not name a function definition falls through to the general conversion below.
    if (const auto* call = dynamic_cast<const MDLCall*>(value.get()); call && !call->getText().empty())
        if (const mi::base::Handle<const nl::IFunction_definition> definition(
                transaction->access<nl::IFunction_definition>(call->getText().c_str()));
            definition)
            return storeDefinitionCall(context, transaction, expressions, call->getText(), nullptr);
    // An argument never refers to a parameter: a reference stands for the default.
    if (dynamic_cast<const MDLParameterReference*>(value.get()))
        return {};
    return mi::base::Handle<const nl::IExpression>(dataToExpression(context, expressions, value));
}

} // namespace

// An element that already exists is wrapped, and its own definition replaces the name passed in;
// the arguments are then ignored. Otherwise the element is created from the definition. If neither
// works, the controllers stay null and the object is still constructed, so callers have to check.
MaterialInstance::MaterialInstance(Context* owner, const std::string& elementName, const std::string& definition,
                                   const std::vector<std::shared_ptr<Data>>& arguments)
    : context(owner), definitionDBName(definition), element(owner, elementName)
{
    const std::string& name = element.name;
    bool exists = false;
    {
        // Limited to this block, so the read transaction has ended before create() opens its own.
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        if (!transaction)
            return;
        const mi::base::Handle<const nl::ICall_base> call(transaction->access<nl::ICall_base>(element.name.c_str()));
        exists = call.is_valid_interface();
        if (const mi::base::Handle<const nl::IFunction_call> function(transaction->access<nl::IFunction_call>(name.c_str()));
            function && function->get_function_definition())
            definitionDBName = function->get_function_definition();
        else if (const mi::base::Handle<const nl::IMaterial_instance> material(
                     transaction->access<nl::IMaterial_instance>(name.c_str()));
                 material && material->get_material_definition())
            definitionDBName = material->get_material_definition();
    }
    // The controller reads the element live: it is made once.
    if (exists || (!definitionDBName.empty() && create(arguments))) {
        // Made only once the element is in the database, because the controllers work on it by
        // name.
        parameters = std::make_shared<ParametersController>(context, element.name);
        annotations = AnnotationsController::create(context, element.name);
        returnAnnotations = AnnotationsController::createReturnAnnotations(context, element.name);
    }
}

// Creates and stores the element. The arguments are positional and either absent altogether or one
// for each parameter, where an empty entry keeps the default; an array constructor takes any
// number.
bool MaterialInstance::create(const std::vector<std::shared_ptr<Data>>& arguments)
{
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    TransactionGuard transaction = context->createTransaction();
    if (!sdkContext || !transaction)
        return false;
    // Aborting is the preset, so each early return below also discards the helper calls that
    // argumentFor() has stored. Only the last step lifts it.
    transaction.abort = true;
    const auto definition = definitionOf(transaction.get(), definitionDBName);
    if (!definition) {
        context->log("Fail to create IRay material instance from definition: " + definitionDBName, 2);
        return false;
    }
    // Empty for a material definition, which is how the two kinds are told apart from here on.
    const mi::base::Handle<const nl::IFunction_definition> function(definition->get_interface<nl::IFunction_definition>());
    const bool arrayConstructor =
        function && function->get_semantic() == nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_CONSTRUCTOR;
    const char* mdlName = definition->get_mdl_name() ? definition->get_mdl_name() : "";

    // Stays a null handle when no arguments are given, which lets the SDK apply the definition's
    // defaults.
    mi::base::Handle<nl::IExpression_list> list;
    if (!arguments.empty()) {
        // With four parameters, zero or four arguments are accepted and three are refused, since a
        // shorter list could not be matched by position.
        if (!arrayConstructor && arguments.size() != definition->get_parameter_count()) {
            context->log("[" + std::string(mdlName) + "] Arguments count do not match: definition parameter count (" +
                             std::to_string(definition->get_parameter_count()) + ") vs  user-provided parameter count (" +
                             std::to_string(arguments.size()) + ").",
                         2);
            return false;
        }
        const auto expressions = sdkContext->createExpressionFactory(transaction.get());
        if (!expressions)
            return false;
        list = mi::base::Handle<nl::IExpression_list>(expressions->create_expression_list());
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            // An empty argument leaves the parameter at the definition's default.
            if (!arguments[i] && !arrayConstructor)
                continue;
            // An array element has no default behind it, so an empty one is not skipped above but
            // has to convert like the others.
            const mi::base::Handle<const nl::IExpression> expression =
                argumentFor(context, transaction.get(), expressions.get(), arguments[i]);
            if (!expression) {
                context->log("Could not convert data to expression, data: " + (arguments[i] ? arguments[i]->toString() : ""), 2);
                return false;
            }
            const char* parameter = definition->get_parameter_name(i);
            // The elements of an array constructor are named by position: three values become the
            // arguments "0", "1" and "2".
            const std::string parameterName = arrayConstructor ? std::to_string(i) : std::string(parameter ? parameter : "");
            if (const mi::Sint32 added = list->add_expression(parameterName.c_str(), expression.get()); added != 0) {
                const std::string reason = added == -2   ? "There is already an expression mapped to " + parameterName + " in the list"
                                           : added == -1 ? "Invalid parameter"
                                                         : "Unexpected failure";
                context->log("[" + std::string(mdlName) + "] Impossible to assign expression to " + parameterName + " : " + reason, 2);
                return false;
            }
        }
    }

    mi::Sint32 errors = 0;
    mi::base::Handle<nl::IScene_element> made;
    if (function)
        made = mi::base::Handle<nl::IScene_element>(function->create_function_call(list.get(), &errors));
    else if (const auto material = definition.get_interface<const nl::IMaterial_definition>())
        made = mi::base::Handle<nl::IScene_element>(material->create_material_instance(list.get(), &errors));
    // The error code and the handle are both tested before the new object is handed to the
    // element, which is stored in a separate step.
    if (errors != 0 || !made || !element.create(transaction.get(), [&made] { return made; })) {
        context->log("Fail to create IRay material instance from definition: " + definitionDBName, 2);
        return false;
    }
    if (!element.store(transaction.get())) {
        context->log("Fail to store IRay material instance " + element.name + " (from definition: " + definitionDBName + ")", 2);
        return false;
    }
    transaction.abort = false;
    return true;
}

// Builds a fresh instance of the same definition and carries the parameters over one by one. An
// empty name is replaced by a unique one. If an element of the given name exists, the constructor
// wraps it and its arguments are overwritten here.
std::shared_ptr<MaterialInstance> MaterialInstance::clone(const std::string& name) const
{
    std::string cloneName = name;
    if (cloneName.empty()) {
        const auto database = context ? context->getDatabase() : nullptr;
        if (!database)
            return nullptr;
        cloneName = database->generateUniqueName(element.name + "_clone");
    }
    auto copy = std::make_shared<MaterialInstance>(context, cloneName, definitionDBName);
    // The copy is returned even when its element could not be made; it then has no parameters.
    if (!parameters || !copy->parameters)
        return copy;
    // The loop walks this instance's table while the assignments go to the copy, so the table
    // being walked is not the one that is re-read.
    for (const auto& parameter : parameters->getParameterTable()) {
        if (!parameter)
            continue;
        // Only attached textures are copied as textures. A texture parameter without attachment
        // keeps its argument as a plain value: a fresh imageless texture in its place would lose it.
        if (parameter->getTexture()) {
            copy->attachCopyOf(parameter->getName(), *parameter->getTexture(), *this);
            continue;
        }
        std::shared_ptr<Data> value;
        // Cleared by hand because assign(), unlike setParameterValue(), leaves attachments alone.
        // A value that cannot be read or assigned gives way to the default.
        copy->clearAttachment(parameter->getName());
        if (!getParameterValue(parameter->getName(), value) || !copy->assign(parameter->getName(), value, nullptr))
            copy->resetParameterValue(parameter->getName());
    }
    return copy;
}

// Gives the parameter a texture object of its own on the same image and with the same gamma, so
// later changes to one texture object do not reach the other.
void MaterialInstance::attachCopyOf(const std::string& parameter, const Texture& texture, const MaterialInstance& source)
{
    const auto image = texture.getImage();
    const auto copy = image ? Texture::create(context, image) : Texture::create(context);
    if (copy)
        copy->setGamma(texture.getGamma());
    attachTexture(parameters ? parameters->getParameterByName(parameter) : nullptr, copy, nullptr);
    // The setters come after the attachment, so that a changed setting reaches its slots. With
    // flipU true in the source and false here, attaching pushes false and this call then pushes
    // true. For the next texture the settings already agree, and attaching alone pushes the right
    // values.
    setFlipU(source.flipU);
    setFlipV(source.flipV);
    setTilingScale(source.tilingScale);
}

// Writes one argument, taken from the first source that yields an expression: the value, then the
// definition's default, then, only when no value was given, the default of the parameter's type. A
// null value is thus a request to reset. `error` receives the SDK's code only if set_argument() is
// reached; earlier failures leave it untouched.
bool MaterialInstance::setArgument(const std::string& parameter, const std::shared_ptr<Data>& value, int* error)
{
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    TransactionGuard transaction = context->createTransaction();
    if (!sdkContext || !transaction)
        return false;
    // Keeps early returns from committing helper calls that were stored on the way.
    transaction.abort = true;
    const auto expressions = sdkContext->createExpressionFactory(transaction.get());
    if (!expressions)
        return false;
    mi::base::Handle<const nl::IExpression> expression = argumentFor(context, transaction.get(), expressions.get(), value);
    // Reached for a reset, and also for a value with no expression of its own, such as a parameter
    // reference.
    if (!expression) {
        const auto definition = definitionOf(transaction.get(), definitionDBName);
        const mi::base::Handle<const nl::IExpression_list> defaults(definition ? definition->get_defaults() : nullptr);
        if (!defaults)
            return false;
        mi::base::Handle<const nl::IExpression> fallback(defaults->get_expression(parameter.c_str()));
        // A default that names an earlier parameter ("roughness_v = roughness_u") takes that
        // parameter's argument: an argument itself never refers to a parameter.
        if (fallback && fallback->get_kind() == nl::IExpression::EK_PARAMETER) {
            const mi::base::Handle<const nl::IExpression_parameter> reference(
                fallback->get_interface<nl::IExpression_parameter>());
            // The reference holds only an index, which the element turns into a name. If index 0
            // is "roughness_u" and its argument is 0.3, "roughness_v" is reset to 0.3. It is the
            // current argument that is taken over, so later changes to "roughness_u" do not
            // follow.
            const mi::base::Handle<const nl::ICall_base> current(transaction->access<nl::ICall_base>(element.name.c_str()));
            const char* referenced = reference && current ? current->get_parameter_name(reference->get_index()) : nullptr;
            const mi::base::Handle<const nl::IExpression_list> arguments(current ? current->get_arguments() : nullptr);
            fallback = mi::base::Handle<const nl::IExpression>(
                referenced && arguments ? arguments->get_expression(referenced) : nullptr);
        }
        // The default may be a direct call, which has to be stored as an element before it can
        // serve as an argument.
        expression = asArgument(context, transaction.get(), expressions.get(), fallback.get());
    }
    // Limited to resets, so a given value that could not be converted is not quietly replaced by
    // the type's default.
    if (!expression && !value) {
        // No default: the type's own default value.
        const mi::base::Handle<const nl::ICall_base> call(transaction->access<nl::ICall_base>(element.name.c_str()));
        const mi::base::Handle<const nl::IType_list> types(call ? call->get_parameter_types() : nullptr);
        const mi::base::Handle<const nl::IType> type(types ? types->get_type(parameter.c_str()) : nullptr);
        const mi::base::Handle<nl::IValue_factory> values(expressions ? expressions->get_value_factory() : nullptr);
        const mi::base::Handle<nl::IValue> constant(values && type ? values->create(type.get()) : nullptr);
        if (!constant)
            return false;
        expression = mi::base::Handle<const nl::IExpression>(expressions->create_constant(constant.get()));
    }
    // Opened for editing only when the new argument is settled, so the failures above never touch
    // the element.
    const mi::base::Handle<nl::ICall_base> call(transaction->edit<nl::ICall_base>(element.name.c_str()));
    if (!call)
        return false;
    const mi::Sint32 result = call->set_argument(parameter.c_str(), expression.get());
    if (error)
        *error = result;
    if (result != 0) {
        context->log(setArgumentResultText(result), 1);
        return false;
    }
    transaction.abort = false;
    return true;
}

// A plain value takes the place of a texture, so the attachment goes first. attachTexture() calls
// assign() instead, because this method would drop the attachment it has just recorded.
bool MaterialInstance::setParameterValue(const std::string& parameter, const std::shared_ptr<Data>& value, int* error)
{
    clearAttachment(parameter);
    return assign(parameter, value, error);
}

// Sets the value without touching attachments. If that fails, the parameter goes back to its
// default and the result is still false. The caller's `error` keeps the code of the first attempt,
// as the fallback is given no place to report. An empty value is refused here; resetting has its
// own methods.
bool MaterialInstance::assign(const std::string& parameter, const std::shared_ptr<Data>& value, int* error)
{
    if (!parameters || parameter.empty() || !value)
        return false;
    const bool set = setArgument(parameter, value, error);
    if (!set)
        setArgument(parameter, nullptr, nullptr);
    return set;
}

// Resets the argument alone. An attached texture stays recorded, which is the difference from
// resetParameter().
bool MaterialInstance::resetParameterValue(const std::string& parameter)
{
    if (!parameters)
        return false;
    return setArgument(parameter, nullptr, nullptr);
}

bool MaterialInstance::resetParameter(const std::string& parameter)
{
    clearAttachment(parameter);
    resetParameterValue(parameter);
    // True even when the reset of the value failed; resetParameterValue() is the one that reports
    // it.
    return true;
}

// Resets the arguments one after another, each in its own transaction, so a failure does not undo
// the others. Attachments are kept.
void MaterialInstance::resetParameterValues()
{
    const std::size_t count = parameters ? parameters->getParameterCount() : 0;
    // Each parameter is fetched by index just before use, since writing an argument makes the
    // table be read again.
    for (std::size_t i = 0; i < count; ++i)
        if (const std::shared_ptr<Parameter> parameter = parameters->getParameter(i))
            resetParameterValue(parameter->getName());
}

// For a function call the type comes from the element itself, for a material instance from the
// type manager. Any other element, or a missing transaction, gives a description with neither type
// nor annotations.
Definition::ReturnDesc MaterialInstance::getReturnDesc() const
{
    Definition::ReturnDesc description;
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
    if (!transaction)
        return description;
    const nl::Argument_editor editor(transaction.get(), element.name.c_str(), nullptr);
    if (editor.get_element_type() == nl::ELEMENT_TYPE_FUNCTION_CALL) {
        const mi::base::Handle<const nl::IType> type(editor.get_return_type());
        description.type = MDLTypeFactory(context).fromSDKType(type.get());
    } else if (editor.get_element_type() == nl::ELEMENT_TYPE_MATERIAL_INSTANCE) {
        const std::shared_ptr<TypeMgr> types = context->getTypeMgr();
        description.type = types ? types->getMaterialType() : nullptr;
    } else {
        return description;
    }
    description.annotations = returnAnnotations;
    return description;
}

bool MaterialInstance::getParameterValue(const std::string& parameter, std::shared_ptr<Data>& out) const
{
    return parameters && parameters->getParameterValue(parameter, out);
}

bool MaterialInstance::setTexture(const std::string& parameter, const std::shared_ptr<Texture>& texture,
                                  ParameterAttachment* attachment)
{
    return attachTexture(parameters ? parameters->getParameterByName(parameter) : nullptr, texture, attachment);
}

// Needs a non-null image and a known parameter. A texture already attached is reused with the new
// image, so holders of that texture object see the change too; otherwise a new one is created.
bool MaterialInstance::setImage(const std::string& parameter, const std::shared_ptr<Image>& image,
                                ParameterAttachment* attachment)
{
    const auto entry = image && parameters ? parameters->getParameterByName(parameter) : nullptr;
    if (!entry)
        return false;
    if (const auto texture = entry->getTexture()) {
        texture->setImage(image);
        // Attached again although the object is the same, because the argument and the mapping
        // slots are built from the texture's current state.
        return attachTexture(entry, texture, attachment);
    }
    const auto texture = Texture::create(context, image);
    return texture && attachTexture(entry, texture, attachment);
}

std::shared_ptr<Texture> MaterialInstance::getTexture(const std::string& parameter) const
{
    const auto entry = parameters ? parameters->getParameterByName(parameter) : nullptr;
    return entry ? entry->getTexture() : nullptr;
}

// Forgets the texture and its mapping slots but leaves the argument in the element as it is, so
// callers follow up with a new value or a reset. True even when nothing was attached.
bool MaterialInstance::clearAttachment(const std::string& parameter)
{
    if (const auto entry = parameters ? parameters->getParameterByName(parameter) : nullptr)
        entry->setTexture(nullptr);
    attachments.erase(parameter);
    return true;
}

// Runs in a fixed order: drop the old attachment, build the argument, fill and record the mapping
// slots, assign the argument, then note the texture on the parameter.
bool MaterialInstance::attachTexture(const std::shared_ptr<Parameter>& parameter, const std::shared_ptr<Texture>& texture,
                                     ParameterAttachment* attachment)
{
    if (!parameter || !texture)
        return false;
    // Copied: assigning re-reads the parameter table.
    const std::string name = parameter->getName();
    // Erased first, so that the old slots receive no further tiling or flip values, even if the
    // new texture brings no attachment data.
    attachments.erase(name);
    std::shared_ptr<ParameterAttachmentData> data;
    const auto value = ParameterAttachment::buildTextureArgument(
        context, data, parameter->getType(), parameter->getGammaType(), parameter->getUsage(), texture,
        dynamic_cast<ParameterAttachmentTexture*>(attachment));
    // Attachment data is optional. Without it the texture has no mapping slots, and the tiling and
    // flip settings do not reach it.
    if (data) {
        // A new attachment starts with the instance's current settings: slot 0 takes the tiling, 1
        // the U flip and 2 the V flip.
        for (int index = 0; index < 3; ++index)
            applyMappingSlot(*data, index);
        attachments[name] = data;
    }
    if (!value || !assign(name, value, nullptr))
        return false;
    // Looked up anew by name, because the assignment has re-read the table and the entry passed in
    // may no longer belong to it.
    if (const auto entry = parameters->getParameterByName(name))
        entry->setTexture(texture);
    return true;
}

// Writes one setting into the instance that the slot points to. This object is not changed, which
// is why the method can be const.
void MaterialInstance::applyMappingSlot(const ParameterAttachmentData& data, int index) const
{
    // Indexed by slot number, so the order of the texts has to match the slots.
    static const char* const warnings[] = {"Unable to set the Tiling parameter value",
                                           "Unable to set the FlipU parameter value",
                                           "Unable to set the FlipV parameter value"};
    if (index < 0 || index > 2)
        return;
    const MappingSlot& slot = data.mappingSlots[static_cast<std::size_t>(index)];
    // A slot without a target instance is normal, not an error: that attachment has no input for
    // this setting.
    const auto target = slot.target ? slot.target->getMaterialInstance() : nullptr;
    if (!target)
        return;
    std::shared_ptr<Data> value;
    if (index == 0) {
        // With a scale of 2 and a tiling of (1, 0.5, 1) the target gets (2, 1, 2); without tiling
        // per axis it gets (2, 2, 2).
        if (tilingPerAxis)
            value = MDLVector::createFloat3(tilingScale * tiling[0], tilingScale * tiling[1], tilingScale * tiling[2]);
        // Also steps in when the vector per axis could not be made.
        if (!value)
            value = MDLVector::createFloat3(tilingScale, tilingScale, tilingScale);
    } else {
        value = MDLBoolean::create(index == 1 ? flipU : flipV);
    }
    // A failure is only logged, so the remaining slots and attachments still get their values.
    if (!target->setParameterValue(slot.parameterName, value))
        context->log(warnings[index], 1);
}

void MaterialInstance::applyMappingSlotToAll(int index) const
{
    for (const auto& [name, data] : attachments)
        applyMappingSlot(*data, index);
}

// True as soon as one attachment has a target for the slot. An index outside 0 to 2 answers false
// before it can reach the array.
bool MaterialInstance::hasMappingSlot(int index) const
{
    if (index < 0 || index > 2)
        return false;
    for (const auto& [name, data] : attachments)
        if (data->mappingSlots[static_cast<std::size_t>(index)].target)
            return true;
    return false;
}

void MaterialInstance::setTilingScale(float scale)
{
    // An unchanged value is not pushed again, which saves a transaction for each attachment that
    // has the slot. The other setters do the same.
    if (scale == tilingScale)
        return;
    tilingScale = scale;
    applyMappingSlotToAll(0);
}

// The three factors are remembered even while tiling per axis is off. They have no effect then,
// and setTilingPerAxis(true) brings them in later.
void MaterialInstance::setTiling(float x, float y, float z)
{
    if (x == tiling[0] && y == tiling[1] && z == tiling[2])
        return;
    tiling[0] = x;
    tiling[1] = y;
    tiling[2] = z;
    applyMappingSlotToAll(0);
}

void MaterialInstance::getTiling(float& x, float& y, float& z) const
{
    x = tiling[0];
    y = tiling[1];
    z = tiling[2];
}

void MaterialInstance::setTilingPerAxis(bool perAxis)
{
    if (perAxis == tilingPerAxis)
        return;
    tilingPerAxis = perAxis;
    // Both modes share slot 0, so a switch has to push the tiling again: scale 2 with tiling (1,
    // 0.5, 1) changes from (2, 2, 2) to (2, 1, 2).
    applyMappingSlotToAll(0);
}

void MaterialInstance::setFlipU(bool flip)
{
    if (flip == flipU)
        return;
    // Stored before the push, because applyMappingSlot() reads the member and not the argument.
    flipU = flip;
    applyMappingSlotToAll(1);
}

void MaterialInstance::setFlipV(bool flip)
{
    if (flip == flipV)
        return;
    flipV = flip;
    applyMappingSlotToAll(2);
}

} // namespace Zelk::IRay
