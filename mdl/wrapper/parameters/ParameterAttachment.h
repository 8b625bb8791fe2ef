#pragma once
// Textures attached to parameters of a material instance through helper calls and mapping slots.

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

namespace Zelk::IRay {

class Context;
class FunctionDefinition;
class Data;
class MaterialInstanceProxy;
class ParameterAttachmentTexture;
class Texture;
class MDLTypeBase;

// Where one mapping setting of a material instance goes: a parameter of a helper call.
struct MappingSlot
{
    // Empty when the attachment offers no place for the setting.
    std::shared_ptr<MaterialInstanceProxy> target;
    std::string parameterName;
};

// What attaching a texture to one parameter made: the mapping slots (0 tiling, 1 FlipU,
// 2 FlipV) and every helper call, kept alive as long as the record.
struct ParameterAttachmentData
{
    // Not "slots": Qt takes that word as a macro.
    std::array<MappingSlot, 3> mappingSlots;
    std::list<std::shared_ptr<MaterialInstanceProxy>> instances;
};

// How a parameter that cannot hold a texture is fed from one: the MDL function that samples
// the texture and yields the parameter's type.
class ParameterAttachment
{
public:
    explicit ParameterAttachment(const std::shared_ptr<FunctionDefinition>& definition) : definition(definition) {}
    virtual ~ParameterAttachment() = default;

    // The attachment turning a texture (the source type) into the parameter type; empty when
    // there is none.
    static std::shared_ptr<ParameterAttachment> findAttachment(Context* context, const std::shared_ptr<MDLTypeBase>& parameterType,
                                                               const std::shared_ptr<MDLTypeBase>& sourceType);
    // The argument that makes the parameter show the texture: a texture reference for a
    // texture parameter, else a call of the attachment's sampling chain, whose record goes to
    // data. Empty when no chain could be built; data is then untouched. Without an
    // attachment the one for the parameter type is chosen.
    static std::shared_ptr<Data> buildTextureArgument(Context* context, std::shared_ptr<ParameterAttachmentData>& data,
                                                      const std::shared_ptr<MDLTypeBase>& parameterType, int gammaCode,
                                                      const std::string& usage, const std::shared_ptr<Texture>& texture,
                                                      ParameterAttachmentTexture* attachment);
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
    // The gamma the attachment prescribes its texture, if it does.
    virtual std::optional<float> getTextureGamma() const;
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
    std::optional<float> getTextureGamma() const override;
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
