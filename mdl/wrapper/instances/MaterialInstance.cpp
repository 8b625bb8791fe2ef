/*
 * Manages one named instance element in the runtime's database: its parameters, its attached
 * textures and their mapping settings. The constructor wraps an existing element or creates one
 * from the definition, and then makes the parameters controller, without which values cannot be
 * read or set. Plain values go through setParameterValue, which first drops a texture attached to
 * that parameter. Textures go through attachTexture, which builds the argument, records the
 * attachment and assigns the value. Tiling and flip settings belong to the whole instance and are
 * pushed to the recorded attachments when they change.
 */
#include "mdl/wrapper/instances/MaterialInstance.h"

#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/parameters/ArgumentExpressions.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "mdl/wrapper/instances/MaterialInstanceProxy.h"
#include "mdl/wrapper/parameters/ParameterAttachment.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/resources/Texture.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/types/TypeMgr.h"

#include <mi/MdlRuntime.h>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

// The definition of an existing element: a material instance's through the material
// definition manager, a function call's through the function definition manager.
std::shared_ptr<Definition> lookUpDefinition(Context* context, const std::string& name)
{
    // The kind of element behind the name is not known beforehand. Typed access gives an invalid
    // handle for another kind, so the two interfaces are tried in turn; a name that is neither
    // gives null.
    const TransactionGuard transaction = context ? context->createTransaction() : TransactionGuard();
    if (!transaction)
        return nullptr;
    if (const mi::base::Handle<const nl::IMaterial_instance> material(transaction->access<nl::IMaterial_instance>(name.c_str()));
        material) {
        const auto definitions = context->getMaterialDefinitionMgr();
        const char* definition = material->get_material_definition();
        return definitions && definition ? definitions->getMaterialDefinition(toDBName(definition)) : nullptr;
    }
    if (const mi::base::Handle<const nl::IFunction_call> function(transaction->access<nl::IFunction_call>(name.c_str()));
        function) {
        const auto definitions = context->getFunctionDefinitionMgr();
        const char* definition = function->get_mdl_function_definition();
        return definitions && definition ? definitions->getFunctionDefinitionBySignature(toDBName(definition)) : nullptr;
    }
    return nullptr;
}

} // namespace

MaterialInstance::MaterialInstance(Context* owner, const std::string& elementName,
                                   const std::shared_ptr<Definition>& instanceDefinition,
                                   const std::vector<std::shared_ptr<Data>>& arguments)
    : context(owner), definition(instanceDefinition), element(owner, elementName)
{
    // A caller that only wants to wrap an existing element can leave the definition out. If the
    // lookup finds none either, an existing element is still wrapped, but a missing one cannot be
    // created.
    if (!definition)
        definition = lookUpDefinition(context, element.name);
    bool exists = false;
    {
        // This guard lives only for the block, so it is gone before create opens a transaction of
        // its own. Without a transaction the object is left without parameters controller.
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        if (!transaction)
            return;
        // Only the answer is kept: the handle is a temporary, released before the transaction
        // guard ends.
        exists = mi::base::Handle<const nl::IScene_element>(transaction->access<nl::IScene_element>(element.name.c_str()))
                     .is_valid_interface();
    }
    // The controllers read the element live: they are made once.
    if (exists || (definition && create(arguments)))
        parameters = std::make_shared<ElementParametersController>(context, element.name);
}

void MaterialInstance::makeAnnotationControllers() const
{
    // Made on the first request, and once even when several threads ask. A run that finds no
    // parameters uses up the flag as well, and both controllers then stay null.
    std::call_once(annotationsMade, [this] {
        if (!parameters)
            return;
        annotations = AnnotationsController::create(context, element.name);
        returnAnnotations = AnnotationsController::createReturnAnnotations(context, element.name);
    });
}

const std::shared_ptr<AnnotationsController>& MaterialInstance::getAnnotationsController() const
{
    makeAnnotationControllers();
    return annotations;
}

const std::shared_ptr<MetadataDict>& MaterialInstance::getMetadata() const
{
    // The dictionary starts empty and is made on first request; the reference returned is to the
    // member, so callers share one dictionary.
    std::call_once(metadataMade, [this] { metadata = std::make_shared<MetadataDict>(); });
    return metadata;
}

bool MaterialInstance::create(const std::vector<std::shared_ptr<Data>>& arguments)
{
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    TransactionGuard transaction = context->createTransaction();
    if (!sdkContext || !transaction)
        return false;
    // Set to abort from the start, so that each early return below discards what was done. Only
    // the end of the method, after a successful store, clears it.
    transaction.abort = true;
    const std::string& definitionDBName = definition->getDBName();
    const auto* functionDefinition = dynamic_cast<const FunctionDefinition*>(definition.get());
    // An array constructor takes as many arguments as it is given, so the count check is skipped
    // for it and its arguments are named by position: three arguments become "0", "1" and "2". An
    // empty entry is not skipped either, but goes to argumentExpression like the others.
    const bool arrayConstructor = functionDefinition && functionDefinition->isArrayConstructor();
    const nl::Definition_wrapper wrapper(transaction.get(), definitionDBName.c_str(), sdkContext->getMdlFactory());
    if (!wrapper.is_valid()) {
        context->log("Fail to create IRay material instance from definition: " + definitionDBName, 2);
        return false;
    }
    const std::string mdlName = wrapper.get_mdl_definition() ? wrapper.get_mdl_definition() : "";

    // Stays null when there are no arguments; create_instance then uses the definition's defaults.
    mi::base::Handle<nl::IExpression_list> list;
    if (!arguments.empty()) {
        // Parameters left at their default still need an entry. For a definition with four
        // parameters, a list of three is refused, while one value among three empty entries is
        // accepted.
        if (!arrayConstructor && arguments.size() != wrapper.get_parameter_count()) {
            context->log("[" + mdlName + "] Arguments count do not match: definition parameter count (" +
                             std::to_string(wrapper.get_parameter_count()) + ") vs  user-provided parameter count (" +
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
            const ExpressionHandle expression = argumentExpression(context, transaction.get(), expressions.get(), arguments[i]);
            if (!expression) {
                context->log("Could not convert data to expression, data: " + (arguments[i] ? arguments[i]->toString() : ""), 2);
                return false;
            }
            // The name can be null, and a std::string must not be built from a null pointer, so an
            // empty string stands in for it.
            const char* parameter = wrapper.get_parameter_name(i);
            const std::string parameterName = arrayConstructor ? std::to_string(i) : std::string(parameter ? parameter : "");
            if (const mi::Sint32 added = list->add_expression(parameterName.c_str(), expression.get()); added != 0) {
                const std::string reason = added == -2   ? "There is already an expression mapped to " + parameterName + " in the list"
                                           : added == -1 ? "Invalid parameter"
                                                         : "Unexpected failure";
                context->log("[" + mdlName + "] Impossible to assign expression to " + parameterName + " : " + reason, 2);
                return false;
            }
        }
    }

    mi::Sint32 errors = 0;
    const mi::base::Handle<nl::IScene_element> made(wrapper.create_instance(list.get(), &errors));
    // The error code and the handle are both tested before the element takes the instance. The
    // lambda only hands over the instance that was already made.
    if (errors != 0 || !made || !element.create(transaction.get(), [&made] { return made; })) {
        context->log("Fail to create IRay material instance from definition: " + definitionDBName, 2);
        return false;
    }
    if (!element.store(transaction.get())) {
        context->log("Fail to store IRay material instance " + element.name + " (from definition: " + definitionDBName + ")", 2);
        return false;
    }
    // Reached only with the element stored: from here on the guard lets the transaction through.
    transaction.abort = false;
    return true;
}

std::shared_ptr<MaterialInstance> MaterialInstance::clone(const std::string& name) const
{
    std::string cloneName = name;
    if (cloneName.empty()) {
        const auto database = context ? context->getDatabase() : nullptr;
        if (!database)
            return nullptr;
        // The base name gets "_clone" appended, and the database makes it unique.
        cloneName = database->generateUniqueName(element.name + "_clone");
    }
    // The constructor wraps an element that already has this name, so a clone under a name in use
    // writes its values into that element.
    auto copy = std::make_shared<MaterialInstance>(context, cloneName, definition);
    // Without parameters on either side there is nothing to transfer; the caller still gets a
    // non-null object, which may have no element behind it.
    if (!parameters || !copy->parameters)
        return copy;
    for (const auto& parameter : parameters->getParameterTable()) {
        if (!parameter)
            continue;
        // Only attached textures are copied as textures. A texture parameter without attachment
        // keeps its argument as a plain value: a fresh imageless texture in its place would lose it.
        if (parameter->getTexture()) {
            copy->attachCopyOf(parameter->getName(), *parameter->getTexture(), *this);
            continue;
        }
        // The copy is of the same definition: it takes the values this instance holds (no value,
        // for an argument that cannot be read, leaves the copy's default).
        (void)copy->setParameterValue(parameter->getName(), getParameterValue(parameter->getName()));
    }
    return copy;
}

void MaterialInstance::attachCopyOf(const std::string& parameter, const Texture& texture, const MaterialInstance& source)
{
    // The copy is a new Texture over the same image, or one without image if the source has none.
    // Its gamma is set before attaching, because the argument is built from the texture at that
    // point.
    const auto image = texture.getImage();
    const auto copy = image ? Texture::create(context, image) : Texture::create(context);
    const bool copied = copy && copy->setGamma(texture.getGamma());
    if (!copied || !attachTexture(parameters ? parameters->getParameterByName(parameter) : nullptr, copy, nullptr))
        context->log("Cannot attach the copy of the texture of '" + parameter + "' to '" + element.name + "'", 1);
    // These setters return at once when the value is already the same. For a clone with several
    // textures only the first attachment needs the push; later ones get the settings in
    // attachTexture.
    setFlipU(source.flipU);
    setFlipV(source.flipV);
    setTilingScale(source.tilingScale);
}

bool MaterialInstance::setParameterValue(const std::string& parameter, const std::shared_ptr<Data>& value,
                                         ArgumentRefusal* refusal)
{
    // The attachment goes first, so that later tiling or flip changes no longer write to the old
    // texture's mapping. It is gone even when the new value is then refused.
    clearAttachment(parameter);
    return assign(parameter, value, refusal);
}

// Sets a value without touching the attachments. attachTexture needs this, since setParameterValue
// would erase the attachment it has just recorded. After a refused value the parameter is reset to
// its default and does not keep its former value; a missing value changes nothing.
bool MaterialInstance::assign(const std::string& parameter, const std::shared_ptr<Data>& value,
                              ArgumentRefusal* refusal)
{
    // No value sets nothing: an evaluator's free input keeps the argument the call was made
    // with (an array constructor's stored element).
    if (!parameters || !value) {
        if (refusal)
            *refusal = {0, !value ? "no value was given" : "'" + element.name + "' has no parameters to set"};
        return false;
    }
    if (parameters->setParameterValue(parameter, value, refusal))
        return true;
    // The refusal is what is answered; the reset only puts the default back where it can.
    (void)parameters->resetParameterValue(parameter);
    return false;
}

bool MaterialInstance::resetParameterValue(const std::string& parameter)
{
    return parameters && parameters->resetParameterValue(parameter);
}

// Unlike resetParameterValue, this also removes the texture and the attachment recorded for the
// parameter.
bool MaterialInstance::resetParameter(const std::string& parameter)
{
    clearAttachment(parameter);
    return resetParameterValue(parameter);
}

bool MaterialInstance::resetParameterValues()
{
    const std::size_t count = parameters ? parameters->getParameterCount() : 0;
    bool allReset = true;
    // The reset stands left of the && so that it runs for every parameter; the other way round,
    // the first failure would stop the remaining resets. The result is true when there is nothing
    // to reset.
    for (std::size_t i = 0; i < count; ++i)
        if (const std::shared_ptr<ElementParameter> parameter = parameters->getParameter(i))
            allReset = resetParameterValue(parameter->getName()) && allReset;
    return allReset;
}

Definition::ReturnDesc MaterialInstance::getReturnDesc() const
{
    Definition::ReturnDesc description;
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
    if (!transaction)
        return description;
    // The editor tells which kind of element this is. A function call reports its own return type,
    // while for a material instance the type manager supplies the material type. Any other kind
    // leaves the description empty.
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
    // Has to come before the next line: until the controllers have been made, returnAnnotations is
    // null.
    makeAnnotationControllers();
    description.annotations = returnAnnotations;
    return description;
}

std::shared_ptr<Data> MaterialInstance::getParameterValue(const std::string& parameter) const
{
    return parameters ? parameters->getParameterValue(parameter) : nullptr;
}

bool MaterialInstance::setTexture(const std::string& parameter, const std::shared_ptr<Texture>& texture,
                                  ParameterAttachment* attachment)
{
    return attachTexture(parameters ? parameters->getParameterByName(parameter) : nullptr, texture, attachment);
}

bool MaterialInstance::setImage(const std::string& parameter, const std::shared_ptr<Image>& image,
                                ParameterAttachment* attachment)
{
    // One null check covers three cases: no image, no parameters controller and an unknown
    // parameter name.
    const auto entry = image && parameters ? parameters->getParameterByName(parameter) : nullptr;
    if (!entry)
        return false;
    // The texture already on the parameter is reused, so others that hold it see the new image
    // too. setImage answers with an optional that is empty on success. The texture is attached
    // again so that the argument is rebuilt with the new image.
    if (const auto texture = entry->getTexture())
        return !texture->setImage(image).has_value() && attachTexture(entry, texture, attachment);
    const auto texture = Texture::create(context, image);
    return texture && attachTexture(entry, texture, attachment);
}

std::shared_ptr<Texture> MaterialInstance::getTexture(const std::string& parameter) const
{
    const auto entry = parameters ? parameters->getParameterByName(parameter) : nullptr;
    return entry ? entry->getTexture() : nullptr;
}

bool MaterialInstance::holdsResources() const
{
    // Either record is enough: the attachments kept here or the textures noted by the parameters
    // controller.
    return !attachments.empty() || (parameters && parameters->holdsTextures());
}

void MaterialInstance::clearAttachment(const std::string& parameter)
{
    // Not through the table: a call whose values are only set never builds it.
    if (parameters)
        parameters->dropTexture(parameter);
    // Erasing a name that is not there does nothing, so this can run before every value that is
    // set.
    attachments.erase(parameter);
}

bool MaterialInstance::attachTexture(const std::shared_ptr<ElementParameter>& parameter, const std::shared_ptr<Texture>& texture,
                                     ParameterAttachment* attachment)
{
    if (!parameter || !texture)
        return false;
    // Copied: assigning re-reads the parameter table.
    const std::string name = parameter->getName();
    // The old attachment is dropped before the new one is built, so its mapping slots are no
    // longer updated, even if the new texture cannot be attached.
    attachments.erase(name);
    std::shared_ptr<ParameterAttachmentData> data;
    // A null attachment, or one that is not a ParameterAttachmentTexture, reaches the builder as
    // null. Data starts empty and is tested afterwards, as not every texture argument brings
    // mapping data.
    const auto value = ParameterAttachment::buildTextureArgument(
        context, data, parameter->getType(), parameter->getGammaType(), parameter->getUsage(), texture,
        dynamic_cast<ParameterAttachmentTexture*>(attachment));
    if (data) {
        // A new attachment takes on the tiling and flips the instance has now, before its value is
        // assigned. Without this it would keep its own until the next change of a setting.
        for (int index = 0; index < 3; ++index)
            applyMappingSlot(*data, index);
        attachments[name] = data;
    }
    if (!value || !assign(name, value))
        return false;
    // Looked up again, because assign re-reads the table and the entry passed in may no longer be
    // part of it. The controller needs no check here: assign succeeds only when there is one.
    if (const auto entry = parameters->getParameterByName(name))
        entry->setTexture(texture);
    return true;
}

void MaterialInstance::applyMappingSlot(const ParameterAttachmentData& data, int index) const
{
    // The same index selects the warning, the mapping slot and the setting: 0 is tiling, 1 is flip
    // U and 2 is flip V.
    static const char* const warnings[] = {"Unable to set the Tiling parameter value",
                                           "Unable to set the FlipU parameter value",
                                           "Unable to set the FlipV parameter value"};
    if (index < 0 || index > 2)
        return;
    const MappingSlot& slot = data.mappingSlots[static_cast<std::size_t>(index)];
    // An attachment need not have every slot, and a target's proxy may be empty; both are passed
    // over silently.
    const auto target = slot.target ? slot.target->getMaterialInstance() : nullptr;
    if (!target)
        return;
    std::shared_ptr<Data> value;
    // With scale 2 and per-axis tiling of 1, 3 and 0.5 the slot receives (2, 6, 1). With per-axis
    // tiling off it receives (2, 2, 2), whatever the axis values are.
    if (index == 0) {
        if (tilingPerAxis)
            value = MDLVector::createFloat3(tilingScale * tiling[0], tilingScale * tiling[1], tilingScale * tiling[2]);
        if (!value)
            value = MDLVector::createFloat3(tilingScale, tilingScale, tilingScale);
    } else {
        value = MDLBoolean::create(index == 1 ? flipU : flipV);
    }
    // The value is set on the target, which is another instance than this one. A refusal is only
    // logged, so the remaining slots and attachments are still updated.
    if (ArgumentRefusal refusal; !target->setParameterValue(slot.parameterName, value, &refusal))
        context->log(std::string(warnings[index]) + ": " + refusal.reason, 1);
}

void MaterialInstance::applyMappingSlotToAll(int index) const
{
    // The data needs no null check, since attachTexture records an entry only when there is data.
    for (const auto& [name, data] : attachments)
        applyMappingSlot(*data, index);
}

bool MaterialInstance::hasMappingSlot(int index) const
{
    if (index < 0 || index > 2)
        return false;
    // One attachment with a target in this slot is enough. The answer tells that a slot exists,
    // not that its proxy still holds an instance.
    for (const auto& [name, data] : attachments)
        if (data->mappingSlots[static_cast<std::size_t>(index)].target)
            return true;
    return false;
}

void MaterialInstance::setTilingScale(float scale)
{
    // An unchanged value writes nothing to the targets. A changed one is kept even when there is
    // no attachment yet, and attachTexture applies it later.
    if (scale == tilingScale)
        return;
    tilingScale = scale;
    applyMappingSlotToAll(0);
}

void MaterialInstance::setTiling(float x, float y, float z)
{
    // The axis values are stored even while per-axis tiling is off; they take effect once
    // setTilingPerAxis turns it on.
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
    // Tiling is computed again from the stored scale and axis values, so switching back and forth
    // loses neither.
    applyMappingSlotToAll(0);
}

void MaterialInstance::setFlipU(bool flip)
{
    if (flip == flipU)
        return;
    flipU = flip;
    applyMappingSlotToAll(1);
}

void MaterialInstance::setFlipV(bool flip)
{
    if (flip == flipV)
        return;
    flipV = flip;
    // Only the flip V slot is written; tiling and flip U stay as they are on the targets.
    applyMappingSlotToAll(2);
}

} // namespace Zelk::IRay
