/*
 * Turns a texture into the argument of an element's parameter. A texture parameter takes a plain
 * reference; for other types a small graph of stored calls is built, in which scaling feeds the
 * coordinate transform, the transform feeds the sampler, and a field getter follows when the
 * sampler yields a struct. The calls are linked by database name, while the proxies that hold them
 * are gathered in a record handed to the caller on success. The attachment classes choose the
 * sampling function and, through their dynamic type, the extra arguments it needs.
 */
#include "mdl/wrapper/parameters/ParameterAttachment.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/instances/FunctionCall.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/MDLNames.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/instances/MaterialInstanceMgr.h"
#include "mdl/wrapper/instances/MaterialInstanceProxy.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/resources/Texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cctype>

namespace Zelk::IRay {

namespace {

// A missing context, manager or definition gives an empty pointer, not an error; it travels on
// through the attachment or createTextureSamplerMaterial, which turns it into an empty result.
std::shared_ptr<FunctionDefinition> lookUp(Context* context, const std::string& name)
{
    const auto manager = context ? context->getFunctionDefinitionMgr() : nullptr;
    return manager ? manager->getFunctionDefinition(toDBName(name)) : nullptr;
}

// An empty type counts as no texture type, since dynamic_cast of a null pointer yields null.
bool isTextureType(const std::shared_ptr<MDLTypeBase>& type)
{
    return dynamic_cast<const MDLTypeTextureReference*>(type.get()) != nullptr;
}

// The proxy must not be empty: nothing is checked here, so callers test the result of
// createTextureSamplerMaterial first.
MaterialInstance& instanceOf(const std::shared_ptr<MaterialInstanceProxy>& proxy)
{
    return *proxy->getMaterialInstance();
}

// Data flows from the last argument to the first: the result of "from" becomes the argument of
// "to". Only the database name of "from" is passed, so its proxy has to be kept elsewhere.
bool connect(const std::shared_ptr<MaterialInstanceProxy>& to, const std::string& parameter,
             const std::shared_ptr<MaterialInstanceProxy>& from)
{
    return instanceOf(to).setParameterValue(parameter, MDLCall::create(instanceOf(from).getDBName()));
}

// The result goes to setValueByName, so the spellings must match the enum's value names exactly; a
// name it refuses ends the whole build. Mode 0 and unknown numbers both become "None".
std::string tangentSpaceModeName(std::int32_t mode)
{
    switch (mode) {
    case 1: return "Mikk";
    case 2: return "Unreal";
    case 3: return "Unity";
    default: return "None";
    }
}

// The struct field getter of the definition's module that takes the struct and yields a
// value of the wanted type; empty without one.
std::shared_ptr<FunctionDefinition> fieldGetter(Context* context, const FunctionDefinition& definition,
                                                const std::string& structName, const std::string& wantedName)
{
    const MDLModule::SPtr module = moduleOf(definition);
    if (!module)
        return nullptr;
    // Types are compared by name and the first match wins, so of two fields with the same type the
    // one the module lists first is used. For a struct with a color and a float field, a float
    // parameter gets the getter of the float field.
    for (const auto& candidate : module->getFunctionDefinitions()) {
        const DefinitionDetails details = DefinitionDetails::read(context, candidate->getDBName());
        if (!details.fieldAccess || !details.parameters || !details.returnType)
            continue;
        const ParameterTable& parameters = details.parameters->getParameterTable();
        if (parameters.size() == 1 && parameters[0]->getType() && parameters[0]->getType()->getName() == structName &&
            details.returnType->getName() == wantedName)
            return candidate;
    }
    return nullptr;
}

} // namespace

std::optional<float> ParameterAttachmentTexture::getTextureGamma() const
{
    return std::nullopt;
}

ParameterAttachmentFileTexture::ParameterAttachmentFileTexture(Context* context)
    : ParameterAttachmentTexture(lookUp(context, MDLNames::fileTexture))
{
}

ParameterAttachmentTangentSpaceNormalTexture::ParameterAttachmentTangentSpaceNormalTexture(Context* context,
                                                                                           const std::string& name)
    : ParameterAttachmentTexture(lookUp(context, name))
{
}

std::optional<float> ParameterAttachmentTangentSpaceNormalTexture::getTextureGamma() const
{
    // Normal maps store directions, not colours, so their texels are read linearly.
    return 1.0f;
}

ParameterAttachmentNVIDIATangentSpaceNormalTexture::ParameterAttachmentNVIDIATangentSpaceNormalTexture(Context* context)
    : ParameterAttachmentTangentSpaceNormalTexture(context, MDLNames::tangentSpaceNormalTexture)
{
}

ParameterAttachmentZelkTangentSpacePluginNormalTexture::ParameterAttachmentZelkTangentSpacePluginNormalTexture(
    Context* context)
    : ParameterAttachmentTangentSpaceNormalTexture(context, MDLNames::pluginNormalTexture)
{
}

// Chooses by the parameter's type for a texture source: color, a single float and texture types
// get the file texture, a vector of three floats the normal texture; a float2, for example, gets
// nothing. The plugin variant is never chosen here, so a caller who wants it passes it to
// buildTextureArgument. The attachment returned may still have an empty definition.
std::shared_ptr<ParameterAttachment> ParameterAttachment::findAttachment(Context* context,
                                                                         const std::shared_ptr<MDLTypeBase>& parameterType,
                                                                         const std::shared_ptr<MDLTypeBase>& sourceType)
{
    if (!isTextureType(sourceType) || !parameterType)
        return nullptr;
    const MDLTypeBase* type = parameterType.get();
    if (dynamic_cast<const MDLTypeColor*>(type) || dynamic_cast<const MDLTypeFloat*>(type) || isTextureType(parameterType))
        return std::make_shared<ParameterAttachmentFileTexture>(context);
    if (const auto* vector = dynamic_cast<const MDLTypeVector*>(type);
        vector && vector->getSize() == 3 && dynamic_cast<const MDLTypeFloat*>(vector->getMemberType(0).get()))
        return std::make_shared<ParameterAttachmentNVIDIATangentSpaceNormalTexture>(context);
    return nullptr;
}

std::shared_ptr<Data> ParameterAttachment::buildTextureArgument(Context* context,
                                                                std::shared_ptr<ParameterAttachmentData>& data,
                                                                const std::shared_ptr<MDLTypeBase>& parameterType, int gammaCode,
                                                                const std::string& usage,
                                                                const std::shared_ptr<Texture>& texture,
                                                                ParameterAttachmentTexture* attachment)
{
    if (!texture || !parameterType)
        return nullptr;
    // A texture that already has a gamma keeps it.
    if (std::abs(texture->getGamma()) < 0.0001f && !texture->setGammaMode(textureGammaMode(gammaCode, usage)))
        return nullptr;
    // No calls are needed here, so the caller's data stays as it was.
    if (isTextureType(parameterType))
        return std::make_shared<MDLTextureReference>(MDLTypeTextureReference::create(0, 0), texture->getDBName());

    // Keeps an attachment chosen here alive to the end of the function, because the code below
    // works with the raw pointer. An attachment given by the caller takes precedence.
    std::shared_ptr<ParameterAttachment> found;
    if (!attachment) {
        found = findAttachment(context, parameterType, MDLTypeTextureReference::create(0, 0));
        attachment = dynamic_cast<ParameterAttachmentTexture*>(found.get());
    }
    if (!attachment || !attachment->definition)
        return nullptr;

    // Every call made here is released with this list unless the record takes it.
    std::list<std::shared_ptr<MaterialInstanceProxy>> made;
    const auto sampler = createTextureSamplerMaterial(context, attachment->definition);
    if (!sampler)
        return nullptr;
    made.push_back(sampler);
    if (!instanceOf(sampler).setTexture(attachment->getTextureParameterName(), texture))
        return nullptr;

    if (dynamic_cast<const ParameterAttachmentFileTexture*>(attachment)) {
        // Without the enum type the sampler keeps its own mono_source; once the enum exists,
        // failing to set it ends the build.
        if (const auto mono = MDLEnum::create(context, MDLNames::monoMode)) {
            if (!mono->setValueByName("mono_average") || !instanceOf(sampler).setParameterValue("mono_source", mono))
                return nullptr;
        }
    }
    if (const auto* plugin = dynamic_cast<const ParameterAttachmentZelkTangentSpacePluginNormalTexture*>(attachment)) {
        const auto controller = instanceOf(sampler).getParametersController();
        // The index is -1 when there is no such parameter; 0 is refused too, so "mode" must come
        // after the first parameter.
        if (!controller || controller->getParameterIndex("mode") <= 0)
            return nullptr;
        if (const auto mode = MDLEnum::create(context, MDLNames::pluginNormalMode)) {
            if (!mode->setValueByName(tangentSpaceModeName(plugin->tangentSpaceMode)) ||
                !instanceOf(sampler).setParameterValue("mode", mode))
                return nullptr;
        }
        if (!instanceOf(sampler).setParameterValue("force_compute_tangent_space",
                                                   MDLBoolean::create(plugin->forceComputeTangentSpace)))
            return nullptr;
    }

    auto record = std::make_shared<ParameterAttachmentData>();
    const auto scaling = createTextureSamplerMaterial(context, lookUp(context, MDLNames::rotationTranslationScale));
    // The slot and the list take the scaling call even when it could not be made, so either may
    // hold an empty proxy.
    record->mappingSlots[0] = {scaling, "scaling"};
    made.push_back(scaling);
    if (scaling) {
        const auto transform = createTextureSamplerMaterial(context, lookUp(context, MDLNames::transformCoordinate));
        made.push_back(transform);
        if (transform) {
            // The mapping is optional: a failed link is logged and the build goes on. The context
            // cannot be null here, as the sampler could not have been made without one.
            if (!connect(transform, "transform", scaling))
                context->log("Unable to set the Tiling parameter value", 1);
            if (!connect(sampler, attachment->getCoordinateParameterName(), transform))
                context->log("Unable to set the Tiling parameter value", 1);
        }
    }
    if (dynamic_cast<const ParameterAttachmentTangentSpaceNormalTexture*>(attachment)) {
        // Both flips are parameters of the sampler itself, unlike the scaling in slot 0, which has
        // a call of its own.
        record->mappingSlots[1] = {sampler, "flip_tangent_u"};
        record->mappingSlots[2] = {sampler, "flip_tangent_v"};
    }

    // The call whose result reaches the parameter: the sampler itself, or the getter when the
    // sampler yields a struct. No matching getter means no argument at all, since the struct does
    // not fit the parameter.
    std::shared_ptr<MaterialInstanceProxy> outgoing = sampler;
    const DefinitionDetails details = DefinitionDetails::read(context, attachment->definition->getDBName());
    if (details.returnType && dynamic_cast<const MDLTypeStruct*>(details.returnType.get())) {
        const auto getter =
            fieldGetter(context, *attachment->definition, details.returnType->getName(), parameterType->getName());
        outgoing = createTextureSamplerMaterial(context, getter);
        if (!outgoing)
            return nullptr;
        made.push_back(outgoing);
        if (!connect(outgoing, "s", sampler))
            return nullptr;
    }

    // Reached only when every required step succeeded, so a failure above leaves the caller's data
    // unchanged. The returned value is made from a name alone; the record is what keeps the calls.
    record->instances = std::move(made);
    data = record;
    return MDLCall::create(instanceOf(outgoing).getDBName());
}

std::shared_ptr<MaterialInstanceProxy> ParameterAttachment::createTextureSamplerMaterial(
    Context* context, const std::shared_ptr<FunctionDefinition>& definition)
{
    // Shared by all contexts and atomic, so calls made from the same definition, even on different
    // threads, get different names.
    static std::atomic<std::int32_t> counter{0};
    const auto manager = context ? context->getMaterialInstanceMgr() : nullptr;
    if (!definition || !manager)
        return nullptr;
    const std::int32_t number = counter++;
    const std::string& dbName = definition->getDBName();
    // Cuts the signature off: "mdl::m::f(color,float)" becomes "mdl::m::f". Without a parenthesis
    // rfind gives npos, and the minimum keeps the whole name.
    const std::string function = dbName.substr(0, std::min(dbName.rfind('('), dbName.size()));
    return manager->createMaterialInstance(
        "texture_sampler_material_" + toDBName(function) + "_" + std::to_string(number), definition,
        argumentsWithoutGaps(context, *definition));
}

// Code 3 leaves the choice to the usage; other codes pass through unchanged. "BaseColor" gives 1
// because it contains "color" in lower case, while "roughness" and an empty usage give 2.
int textureGammaMode(int gammaCode, const std::string& usage)
{
    if (gammaCode != 3)
        return gammaCode;
    std::string lower = usage;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Only "color" matches as a part of the usage; the other words must be the whole of it, so
    // "specular" gives 1 but "specular_level" gives 2.
    const bool colourLike = lower.find("color") != std::string::npos || lower == "diffuse" || lower == "emissive" ||
                            lower == "specular";
    return colourLike ? 1 : 2;
}

} // namespace Zelk::IRay
