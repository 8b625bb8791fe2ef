#pragma once
// The lighting component of an entity: the kind of light, its colour and intensity.

#include "module/ValueRecords.h"
#include "scene/entities/EntityComponent.h"

namespace Zelk::SceneGraph {

// Makes an entity a light: the kind of light (0 point, 1 ambient; other codes are kept),
// its colour and its intensity. No value is refused.
class LightingComponent : public EntityComponent
{
    Q_OBJECT
public:
    enum ParameterId : int { Color = 0, Intensity = 1, LightType = 2 };

    LightingComponent() = default;

    int getLightType() const { return m_lightType; }
    const Zelk::Module::ColorRGBA& getColor() const { return m_color; }
    float getIntensity() const { return m_intensity; }

    void setLightType(int type);
    void setColor(const Zelk::Module::ColorRGBA& color);
    void setIntensity(float intensity);

    static const char* getParameterName(ParameterId id);

    void copyFrom(const EntityComponent& other) override;
    std::uint64_t hash() const override;

signals:
    void parameterChanged(Zelk::SceneGraph::LightingComponent::ParameterId);

private:
    int m_lightType = 0;
    Zelk::Module::ColorRGBA m_color{0.0f, 0.0f, 0.0f, 0.0f};
    float m_intensity = 1.0f;
};

// The RGB sub-hash, then the colour hash with alpha: the rule of every colour parameter.
std::uint64_t hashColor(const Zelk::Module::ColorRGBA& color);

} // namespace Zelk::SceneGraph
