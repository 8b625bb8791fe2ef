/*
 * Keeps a material's shader input values in a hash table keyed by input name, and converts colours
 * and channel names between two channel orders. A lookup returns a reference into the table or to
 * one shared empty value, and the list of names is built on the same visitor that callers can use
 * to walk the entries.
 */
#include "scene/materials/ShaderInputValue.h"

#include "scene/usd/SceneTokens.h"

namespace Zelk::SceneGraph {

const ShaderInputValue& ShaderInputValues::getShaderInputValue(const std::string& name) const
{
    // Allocated once and never deleted, so the returned reference stays valid even while static
    // objects are destroyed at exit.
    static const ShaderInputValue* empty = new ShaderInputValue;
    const auto found = m_values.find(name);
    return found == m_values.end() ? *empty : found->second;
}

void ShaderInputValues::setShaderInputValue(std::string name, ShaderInputValue value)
{
    m_values.emplace(std::move(name), std::move(value));
}

std::vector<std::string> ShaderInputValues::getShaderInputNames() const
{
    std::vector<std::string> names;
    names.reserve(m_values.size());
    forAllShaderInputValues([&](const Entry& entry) {
        names.push_back(entry.first);
        return true;
    });
    return names;
}

void ShaderInputValues::forAllShaderInputValues(const std::function<bool(const Entry&)>& visitor) const
{
    for (const Entry& entry : m_values)
        if (!visitor(entry))
            return;
}

GfVec4f swapRedBlue(const GfVec4f& value, int fromOrder, int toOrder)
{
    if (fromOrder == toOrder)
        return value;
    return GfVec4f(value[2], value[1], value[0], value[3]);
}

TfToken swapRedBlueChannelName(const TfToken& name, int fromOrder, int toOrder)
{
    if (fromOrder == toOrder)
        return name;
    static const TfToken blue("b", TfToken::Immortal{});
    const SceneGraphTokensType& tokens = *SceneGraphTokens;
    const std::pair<TfToken, TfToken> pairs[] = {
        {tokens.r, blue}, {tokens.rgb, tokens.bgr}, {tokens.rgba, tokens.bgra}};
    // Each pair is tried in both directions, so one table serves either conversion: "rgb" gives
    // "bgr" and "bgr" gives "rgb".
    for (const auto& [a, b] : pairs) {
        if (name == a)
            return b;
        if (name == b)
            return a;
    }
    return name;
}

} // namespace Zelk::SceneGraph
