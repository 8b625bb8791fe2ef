/*
 * Stores a light's type, colour and intensity, and emits parameterChanged when a setter sees a new
 * value. copyFrom goes through the same setters, so a copy announces only what differs.
 */
#include "scene/entities/LightingComponent.h"

#include "scene/entities/Hashing.h"

namespace Zelk::SceneGraph {

std::uint64_t hashColor(const Zelk::Module::ColorRGBA& color)
{
    std::uint64_t rgb = 0;
    hashCombineInto(rgb, hashFloat(color.r));
    hashCombineInto(rgb, hashFloat(color.g));
    hashCombineInto(rgb, hashFloat(color.b));
    std::uint64_t seed = 0;
    // The colour channels enter as one value and alpha as a second, so this differs from folding
    // four channels in a row.
    hashCombineInto(seed, rgb);
    hashCombineInto(seed, hashFloat(color.a));
    return seed;
}

void LightingComponent::setLightType(int type)
{
    if (storeIfChanged(m_lightType, type))
        emit parameterChanged(LightType);
}

void LightingComponent::setColor(const Zelk::Module::ColorRGBA& color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit parameterChanged(Color);
}

void LightingComponent::setIntensity(float intensity)
{
    if (storeIfChanged(m_intensity, intensity))
        emit parameterChanged(Intensity);
}

const char* LightingComponent::getParameterName(ParameterId id)
{
    switch (id) {
    case Color: return "color";
    case Intensity: return "intensity";
    case LightType: return "light_type";
    }
    // Reached for a value outside the enumeration, which the switch does not match.
    return "";
}

void LightingComponent::copyFrom(const EntityComponent& other)
{
    // A component of another kind gives null, and the copy then changes nothing and emits nothing.
    const auto* lighting = dynamic_cast<const LightingComponent*>(&other);
    if (!lighting)
        return;
    setLightType(lighting->m_lightType);
    setColor(lighting->m_color);
    setIntensity(lighting->m_intensity);
}

std::uint64_t LightingComponent::hash() const
{
    std::uint64_t seed = 0;
    // The type code enters sign-extended, so negative codes stay distinct too.
    hashCombineInto(seed, hashEnum(m_lightType));
    hashCombineInto(seed, hashColor(m_color));
    hashCombineInto(seed, hashFloat(m_intensity));
    return seed;
}

} // namespace Zelk::SceneGraph
