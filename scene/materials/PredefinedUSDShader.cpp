/*
 * Holds the input descriptions of one shader and answers lookups on them by name, by channel code
 * or by linked input. The free functions fill a description list first; the constructor then takes
 * it over and derives its channel table and two link maps once, after which the const methods just
 * read. Lookups return references and fall back to an empty object on a miss, so callers need no
 * null check, but references into a shader's members last only as long as that shader.
 */
#include "scene/materials/PredefinedUSDShader.h"

#include "scene/usd/SceneTokens.h"

namespace Zelk::SceneGraph {

// Leaves propertyDesc null, which is what makes hasPropertyDesc() false for a real shader input;
// the linked inputs stay empty.
PredefinedUSDShader::ShaderInputDesc::ShaderInputDesc(std::int32_t channel_, GroupPair group, std::string label_,
                                                      std::string description_,
                                                      std::shared_ptr<ValueSpaceListDesc> valueSpaceList_,
                                                      std::string valueSpaceProperty_, ShaderInputEncoding encoding_,
                                                      std::shared_ptr<Zelk::Module::WidgetDesc> widgetDesc_)
    : channel(channel_), groupId(std::move(group.first)), groupLabel(std::move(group.second)),
      label(std::move(label_)), description(std::move(description_)), valueSpaceList(std::move(valueSpaceList_)),
      valueSpaceProperty(std::move(valueSpaceProperty_)), encoding(std::move(encoding_)),
      widgetDesc(std::move(widgetDesc_))
{
}

// The pointer must not be null, as its annotations are read here. Members are initialised in their
// declaration order, so label and description are read before propertyDesc takes the pointer over;
// declaring propertyDesc ahead of them would make them read a moved-from pointer. The channel
// stays 0.
PredefinedUSDShader::ShaderInputDesc::ShaderInputDesc(std::shared_ptr<Zelk::Module::PropertyDesc> propertyDesc_,
                                                      GroupPair group, TfToken linkedInput_, TfToken linkedInput2_,
                                                      std::int32_t linkKind_)
    : groupId(std::move(group.first)), groupLabel(std::move(group.second)),
      label(Zelk::Module::getAnnotation(propertyDesc_->annotations.entries, "displayName")),
      description(Zelk::Module::getAnnotation(propertyDesc_->annotations.entries, "description")),
      propertyDesc(std::move(propertyDesc_)), linkedInput(linkedInput_), linkedInput2(linkedInput2_),
      linkKind(linkKind_)
{
}

PredefinedUSDShader::PredefinedUSDShader(int materialModel, ShaderInputDescList&& inputDescs,
                                         Zelk::Module::Annotations&& annotations)
    : m_materialModel(materialModel), m_inputDescs(std::move(inputDescs)), m_annotations(std::move(annotations))
{
    // Walks the member, since the parameter has been moved from. The map has no fixed order, so a
    // nonzero channel code should belong to one input: with two, either name could remain. The
    // linked lists likewise don't follow the display order.
    for (const auto& [name, desc] : m_inputDescs.descs) {
        // Codes outside 0 to 49 would index past the array; such an input gets no channel entry
        // but can still be found by name.
        if (desc.channel >= 0 && desc.channel < channelCount)
            m_channelInputNames[std::size_t(desc.channel)] = name;
        if (desc.propertyDesc) {
            // A property with no linked input is filed under the empty token. Both maps share the
            // same PropertyDesc object, so a change made through one is seen through the other.
            m_linkedPropertyDescs[desc.linkedInput].push_back(desc.propertyDesc);
            m_linkedPropertyDescs2[desc.linkedInput2].push_back(desc.propertyDesc);
        }
    }
    // Channel 0 marks extra properties and names no input.
    m_channelInputNames[0] = TfToken();
}

void PredefinedUSDShader::forAllShaderInputDescs(
    const std::function<bool(const TfToken&, const ShaderInputDesc&)>& visitor) const
{
    // A name added twice stands in the order twice, so it is visited twice, both times with its
    // first description.
    for (const TfToken& name : m_inputDescs.order)
        if (!visitor(name, getShaderInputDesc(name)))
            return;
}

const PredefinedUSDShader::ShaderInputDesc& PredefinedUSDShader::getShaderInputDesc(const TfToken& name) const
{
    auto it = m_inputDescs.descs.find(name);
    return it == m_inputDescs.descs.end() ? m_emptyInputDesc : it->second;
}

const TfToken& PredefinedUSDShader::getShaderInputName(int channel) const
{
    // Static, so that the returned reference outlives the call.
    static const TfToken none;
    return channel >= 0 && channel < channelCount ? m_channelInputNames[std::size_t(channel)] : none;
}

bool PredefinedUSDShader::hasShaderInputPropertyDesc(const TfToken& name) const
{
    // An unknown name gives false, because the default description has no property.
    return getShaderInputDesc(name).hasPropertyDesc();
}

const PredefinedUSDShader::PropertyDescs& PredefinedUSDShader::getLinkedPropertyDescs(const TfToken& name) const
{
    auto it = m_linkedPropertyDescs.find(name);
    return it == m_linkedPropertyDescs.end() ? m_emptyPropertyDescs : it->second;
}

const PredefinedUSDShader::PropertyDescs& PredefinedUSDShader::getLinkedPropertyDescs2(const TfToken& name) const
{
    // Keyed by the second link alone: a property linked to "a" and then "b" is found here under
    // "b" and in the other map under "a".
    auto it = m_linkedPropertyDescs2.find(name);
    return it == m_linkedPropertyDescs2.end() ? m_emptyPropertyDescs : it->second;
}

void addShaderInputDesc(PredefinedUSDShader::ShaderInputDescList& list, const std::string& name,
                        PredefinedUSDShader::ShaderInputDesc desc)
{
    const TfToken token(name);
    list.descs.emplace(token, std::move(desc));
    list.order.push_back(token);
}

std::shared_ptr<Zelk::Module::PropertyDesc> makeBoolPropertyDesc(const std::string& name, std::string displayName)
{
    auto property = std::make_shared<Zelk::Module::PropertyDesc>(name, Zelk::Module::Type(Zelk::Module::KindBool),
                                                                 Zelk::Module::makeDataT(true));
    Zelk::Module::setDisplayName(property->annotations.entries, std::move(displayName));
    return property;
}

const TfToken& getShaderIdOfMaterialModel(int materialModel)
{
    static const TfToken previewSurface("UsdPreviewSurface", TfToken::Immortal{});
    static const TfToken none;
    if (materialModel == 1)
        return previewSurface;
    if (materialModel == 2)
        return SceneGraphTokens->OstrellStandardMaterial_4_0;
    return none;
}

const std::vector<int>& getMaterialModelPreferenceOrder()
{
    static const std::vector<int> order{2, 1};
    return order;
}

const PredefinedUSDShader& getPredefinedUSDShaderOfMaterialModel(const PredefinedUSDShader* table, int materialModel)
{
    // The table needs at least three entries, and the result refers into it. Codes such as 0, 3 or
    // -1 are never used as an index and give entry 0.
    return materialModel == 1 || materialModel == 2 ? table[materialModel] : table[0];
}

} // namespace Zelk::SceneGraph
