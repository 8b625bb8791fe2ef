#pragma once
// The values of a material's shader inputs: constants or texture files with their encodings.

#include "scene/materials/PredefinedUSDShader.h"
#include "scene/usdvalues/UsdValues.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Zelk::SceneGraph {

// The output of a texture node that feeds a shader input ("rgb" of type color3f, "r", ...).
struct TextureOutput
{
    TfToken name;
    SdfValueTypeName type;
};

// The texture node's own scale and bias: sample * scale + bias per channel.
struct TextureScaleBias
{
    GfVec4f scale;
    GfVec4f bias;
};

// One value of a shader input: a constant or a texture file, with the encoding, the channel
// order, the UV tiling scale, the texture output and the scale and bias of the texture. The
// shader input a value was read from belongs to a stage and is not kept here.
struct ShaderInputValue
{
    std::optional<VtValue> constantValue;
    std::optional<SdfAssetPath> texture;
    ShaderInputEncoding encoding;
    // The texture's channels are stored blue-green-red.
    bool swapRedBlue = false;
    std::optional<GfVec2f> uvScale;
    std::optional<TextureOutput> textureOutput;
    std::optional<TextureScaleBias> scaleBias;
};

// The values of one material by shader input name.
class ShaderInputValues
{
public:
    using Entry = std::pair<const std::string, ShaderInputValue>;

    // The stored value, or one shared empty value for a name that is not stored.
    const ShaderInputValue& getShaderInputValue(const std::string& name) const;
    bool hasShaderInputValue(const std::string& name) const { return m_values.count(name) != 0; }
    // A name that is already stored keeps its first value.
    void setShaderInputValue(std::string name, ShaderInputValue value);
    std::vector<std::string> getShaderInputNames() const;
    // In table order; stops at the first false.
    void forAllShaderInputValues(const std::function<bool(const Entry&)>& visitor) const;

private:
    std::unordered_map<std::string, ShaderInputValue> m_values;
};

// Channel orders: 0 red-green-blue, 1 blue-green-red. With two different orders the first
// and third components change places, and the output names "r"/"b", "rgb"/"bgr" and
// "rgba"/"bgra" map onto each other; other names stay.
GfVec4f swapRedBlue(const GfVec4f& value, int fromOrder, int toOrder);
TfToken swapRedBlueChannelName(const TfToken& name, int fromOrder, int toOrder);

} // namespace Zelk::SceneGraph
