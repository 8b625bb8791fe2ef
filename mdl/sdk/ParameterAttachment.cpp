/*
 * Chooses the MDL function that lets a texture drive a parameter, and creates numbered calls of
 * such functions through the material instance manager. Each attachment resolves its function by
 * name once, at construction, and keeps the result for life.
 */
#include "mdl/sdk/ParameterAttachment.h"

#include "mdl/sdk/Context.h"
#include "mdl/sdk/Definition.h"
#include "mdl/sdk/FunctionDefinitionMgr.h"
#include "mdl/sdk/MDLType.h"
#include "mdl/sdk/MaterialInstanceMgr.h"
#include "mdl/sdk/QualifiedNames.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace Zelk::IRay {

namespace {

std::shared_ptr<FunctionDefinition> lookUp(Context* context, const std::string& name)
{
    const auto manager = context ? context->getFunctionDefinitionMgr() : nullptr;
    // Null when the context or manager is missing, so an attachment can exist with an empty
    // definition; check that before using it.
    return manager ? manager->getFunctionDefinition(toDBName(name)) : nullptr;
}

bool isTextureType(const std::shared_ptr<Type>& type)
{
    // A null type gives false, since a dynamic_cast of a null pointer is null.
    return dynamic_cast<const MDLTypeTextureReference*>(type.get()) != nullptr;
}

} // namespace

bool ParameterAttachmentTexture::getTextureGamma(float&) const
{
    // The argument is left untouched, so callers must go by the return value.
    return false;
}

ParameterAttachmentFileTexture::ParameterAttachmentFileTexture(Context* context)
    : ParameterAttachmentTexture(lookUp(context, "mdl::base::file_texture"))
{
}

ParameterAttachmentTangentSpaceNormalTexture::ParameterAttachmentTangentSpaceNormalTexture(Context* context,
                                                                                           const std::string& name)
    : ParameterAttachmentTexture(lookUp(context, name))
{
}

bool ParameterAttachmentTangentSpaceNormalTexture::getTextureGamma(float& gamma) const
{
    gamma = 1.0f;
    return true;
}

ParameterAttachmentNVIDIATangentSpaceNormalTexture::ParameterAttachmentNVIDIATangentSpaceNormalTexture(Context* context)
    : ParameterAttachmentTangentSpaceNormalTexture(context, "mdl::base::tangent_space_normal_texture")
{
}

ParameterAttachmentZelkTangentSpacePluginNormalTexture::ParameterAttachmentZelkTangentSpacePluginNormalTexture(
    Context* context)
    : ParameterAttachmentTangentSpaceNormalTexture(context, "mdl::zelk::base::core::tangent_space_plugin_normal_texture")
{
}

// Works on types alone and does not check that the sampling function was found. The plugin normal
// texture attachment is never returned from here.
std::shared_ptr<ParameterAttachment> ParameterAttachment::findAttachment(Context* context,
                                                                         const std::shared_ptr<Type>& parameterType,
                                                                         const std::shared_ptr<Type>& sourceType)
{
    if (!isTextureType(sourceType) || !parameterType)
        return nullptr;
    const Type* type = parameterType.get();
    // Texture parameters take this route as well, alongside colors and single floats.
    if (dynamic_cast<const MDLTypeColor*>(type) || dynamic_cast<const MDLTypeFloat*>(type) || isTextureType(parameterType))
        return std::make_shared<ParameterAttachmentFileTexture>(context);
    // Only three-component float vectors are treated as normals; a float vector of size 2 or an
    // integer one of size 3 ends up with null.
    if (const auto* vector = dynamic_cast<const MDLTypeVector*>(type);
        vector && vector->getSize() == 3 && dynamic_cast<const MDLTypeFloat*>(vector->getMemberType(0).get()))
        return std::make_shared<ParameterAttachmentNVIDIATangentSpaceNormalTexture>(context);
    return nullptr;
}

std::shared_ptr<MaterialInstanceProxy> ParameterAttachment::createTextureSamplerMaterial(
    Context* context, const std::shared_ptr<FunctionDefinition>& definition)
{
    static std::atomic<std::int32_t> counter{0};
    const auto manager = context ? context->getMaterialInstanceMgr() : nullptr;
    if (!definition || !manager)
        return nullptr;
    // Taken after the checks, so a refused call uses up no number. The atomic counter is shared by
    // all contexts, and a fresh number keeps the manager from finding an earlier sampler under the
    // same name and reusing it.
    const std::int32_t number = counter++;
    const std::string& dbName = definition->getDBName();
    // Cuts the parameter list off: "mdl::f(float)" becomes "mdl::f". Without a parenthesis rfind
    // gives npos, which min turns into the full length.
    const std::string function = dbName.substr(0, std::min(dbName.rfind('('), dbName.size()));
    return manager->createMaterialInstance(
        "texture_sampler_material_" + toDBName(function) + "_" + std::to_string(number), definition);
}

int textureGammaMode(int gammaCode, const std::string& usage)
{
    // Every other code passes through unchanged, with no range check.
    if (gammaCode != 3)
        return gammaCode;
    std::string lower = usage;
    // The unsigned char parameter matters: tolower is undefined for negative values, which plain
    // char can hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "color" may appear anywhere, the other words must match whole: "Base_Color" gives 1,
    // "diffuse_roughness" gives 2.
    const bool colourLike = lower.find("color") != std::string::npos || lower == "diffuse" || lower == "emissive" ||
                            lower == "specular";
    return colourLike ? 1 : 2;
}

} // namespace Zelk::IRay
