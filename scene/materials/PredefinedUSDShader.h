#pragma once
// The built-in USD shader descriptions: inputs, their display data, texture encodings and roles.

#include "module/Annotations.h"
#include "module/PropertyDesc.h"
#include "module/WidgetDesc.h"
#include "scene/usdvalues/UsdValues.h"
#include "scene/values/TextureColorSpaces.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Zelk::SceneGraph {

// The normal-map encoding of a value: range 0 spans [0, 1], 1 spans [-1, 1]; yAxis gives the
// orientation of Y (the built-in descriptions expect 1, OpenGL).
struct NormalEncoding {
    std::int32_t range = 0;
    std::int32_t yAxis = 0;
};

// The encoding an input expects of a bound texture. Its colour-space code is 0 auto, 1 raw,
// 2 sRGB: another code than the texture colour-space code (0 raw, 1 sRGB, 2 auto).
struct ShaderInputEncoding {
    std::int32_t colorSpace = 0;
    std::optional<NormalEncoding> normalEncoding;
};

// The description of a known USD surface shader (a material model): its inputs in display
// order with the interface data USD does not give (group, label, help text, widget), the
// encoding a texture bound to each must have, a channel code naming each input's role
// across models (0 for extra properties), and extra properties that are no shader inputs.
class PredefinedUSDShader
{
public:
    static constexpr int channelCount = 50;
    using GroupPair = std::pair<std::string, std::string>; // identifier, translated label
    using PropertyDescs = std::vector<std::shared_ptr<Zelk::Module::PropertyDesc>>;

    struct ShaderInputDesc {
        ShaderInputDesc() = default;
        // A shader input.
        ShaderInputDesc(std::int32_t channel_, GroupPair group, std::string label_, std::string description_,
                        std::shared_ptr<ValueSpaceListDesc> valueSpaceList_, std::string valueSpaceProperty_,
                        ShaderInputEncoding encoding_, std::shared_ptr<Zelk::Module::WidgetDesc> widgetDesc_);
        // An extra property: label and help text from its "displayName" and "description".
        ShaderInputDesc(std::shared_ptr<Zelk::Module::PropertyDesc> propertyDesc_, GroupPair group,
                        TfToken linkedInput_, TfToken linkedInput2_, std::int32_t linkKind_);

        bool hasPropertyDesc() const { return propertyDesc != nullptr; }

        std::int32_t channel = 0;
        std::string groupId;
        std::string groupLabel;
        std::string label;
        std::string description;
        std::shared_ptr<ValueSpaceListDesc> valueSpaceList;
        std::string valueSpaceProperty;
        ShaderInputEncoding encoding;
        std::shared_ptr<Zelk::Module::PropertyDesc> propertyDesc;
        TfToken linkedInput;
        TfToken linkedInput2;
        std::int32_t linkKind = 0;
        std::shared_ptr<Zelk::Module::WidgetDesc> widgetDesc;
    };

    struct ShaderInputDescList {
        std::unordered_map<TfToken, ShaderInputDesc, TfToken::HashFunctor> descs;
        std::vector<TfToken> order;
    };

    PredefinedUSDShader(int materialModel, ShaderInputDescList&& inputDescs, Zelk::Module::Annotations&& annotations);

    int getMaterialModel() const { return m_materialModel; }
    const Zelk::Module::Annotations& getAnnotations() const { return m_annotations; }
    // Each name of the display order with its description, until the visitor returns false.
    void forAllShaderInputDescs(const std::function<bool(const TfToken&, const ShaderInputDesc&)>& visitor) const;
    // The stored description, or a default one.
    const ShaderInputDesc& getShaderInputDesc(const TfToken& name) const;
    // The input carrying the channel code (0 to 49); the empty token when none does.
    const TfToken& getShaderInputName(int channel) const;
    bool hasShaderInputPropertyDesc(const TfToken& name) const;
    const PropertyDescs& getLinkedPropertyDescs(const TfToken& name) const;
    const PropertyDescs& getLinkedPropertyDescs2(const TfToken& name) const;

private:
    int m_materialModel;
    ShaderInputDescList m_inputDescs;
    std::array<TfToken, channelCount> m_channelInputNames;
    ShaderInputDesc m_emptyInputDesc;
    Zelk::Module::Annotations m_annotations;
    std::unordered_map<TfToken, PropertyDescs, TfToken::HashFunctor> m_linkedPropertyDescs;
    std::unordered_map<TfToken, PropertyDescs, TfToken::HashFunctor> m_linkedPropertyDescs2;
    PropertyDescs m_emptyPropertyDescs;
};

// Adds the description under the name (a name already there keeps its first description)
// and appends the name to the display order in any case.
void addShaderInputDesc(PredefinedUSDShader::ShaderInputDescList& list, const std::string& name,
                        PredefinedUSDShader::ShaderInputDesc desc);
// A bool property defaulting to true, with its display name.
std::shared_ptr<Zelk::Module::PropertyDesc> makeBoolPropertyDesc(const std::string& name, std::string displayName);

// Material models: 1 UsdPreviewSurface, 2 the standard material; any other code none.
const TfToken& getShaderIdOfMaterialModel(int materialModel);
// The standard material first, then UsdPreviewSurface.
const std::vector<int>& getMaterialModelPreferenceOrder();

// The table of the generic description (entry 0) and the two known shaders (entries 1 and
// 2), built on first use with the translations installed then.
const PredefinedUSDShader* getPredefinedUSDShaders();
// Entry 1 for code 1, entry 2 for code 2, the generic entry for any other code.
const PredefinedUSDShader& getPredefinedUSDShaderOfMaterialModel(const PredefinedUSDShader* table, int materialModel);

} // namespace Zelk::SceneGraph
