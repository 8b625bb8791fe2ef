#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Zelk::IRay {

class Context;
class FunctionDefinition;
class MaterialInstanceProxy;
class Type;

// How a parameter that cannot hold a texture is fed from one: the MDL function that samples
// the texture and yields the parameter's type.
class ParameterAttachment
{
public:
    explicit ParameterAttachment(const std::shared_ptr<FunctionDefinition>& definition) : definition(definition) {}
    virtual ~ParameterAttachment() = default;

    // The attachment turning a texture (the source type) into the parameter type; empty when
    // there is none.
    static std::shared_ptr<ParameterAttachment> findAttachment(Context* context, const std::shared_ptr<Type>& parameterType,
                                                               const std::shared_ptr<Type>& sourceType);
    // A new call of the definition under a process-wide numbered name; empty without one.
    static std::shared_ptr<MaterialInstanceProxy> createTextureSamplerMaterial(
        Context* context, const std::shared_ptr<FunctionDefinition>& definition);

    // Empty when the sampling function is not known to the runtime.
    const std::shared_ptr<FunctionDefinition> definition;
};

class ParameterAttachmentTexture : public ParameterAttachment
{
public:
    using ParameterAttachment::ParameterAttachment;

    virtual std::string getTextureParameterName() const = 0;
    virtual std::string getCoordinateParameterName() const = 0;
    // True when the attachment prescribes its texture's gamma.
    virtual bool getTextureGamma(float& gamma) const;
};

class ParameterAttachmentFileTexture : public ParameterAttachmentTexture
{
public:
    explicit ParameterAttachmentFileTexture(Context* context);

    std::string getTextureParameterName() const override { return "texture"; }
    std::string getCoordinateParameterName() const override { return "uvw"; }
};

class ParameterAttachmentTangentSpaceNormalTexture : public ParameterAttachmentTexture
{
public:
    ParameterAttachmentTangentSpaceNormalTexture(Context* context, const std::string& name);

    std::string getTextureParameterName() const override { return "texture"; }
    std::string getCoordinateParameterName() const override { return "uvw"; }
    // Normal maps are linear.
    bool getTextureGamma(float& gamma) const override;
};

class ParameterAttachmentNVIDIATangentSpaceNormalTexture : public ParameterAttachmentTangentSpaceNormalTexture
{
public:
    explicit ParameterAttachmentNVIDIATangentSpaceNormalTexture(Context* context);
};

class ParameterAttachmentZelkTangentSpacePluginNormalTexture : public ParameterAttachmentTangentSpaceNormalTexture
{
public:
    explicit ParameterAttachmentZelkTangentSpacePluginNormalTexture(Context* context);

    // 1 Mikk, 2 Unreal, 3 Unity, anything else None.
    std::int32_t tangentSpaceMode = 0;
    bool forceComputeTangentSpace = false;
};

// The texture gamma mode (0 default, 1 sRGB, 2 linear) for a gamma code; code 3 decides
// from the parameter's usage: colour-like usages are sRGB, the rest linear.
int textureGammaMode(int gammaCode, const std::string& usage);

} // namespace Zelk::IRay
