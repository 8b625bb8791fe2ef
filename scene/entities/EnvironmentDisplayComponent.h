/*
 * Declares thirteen display parameters, each with an id, a getter, a setter and a field that
 * carries its default. The signal sends only the id, so a listener calls the matching getter for
 * the value.
 */
#pragma once
// The display of the scene's environment light: intensity, panorama and environment textures, dome.

#include "scene/entities/DisplayComponent.h"

#include <QString>

#include <array>

namespace Zelk::SceneGraph {

// The display of the scene's environment light: intensity, panorama and environment
// textures, and the dome it is projected on. Nothing is refused; the visitor is not called.
class EnvironmentDisplayComponent : public DisplayComponent
{
    Q_OBJECT
public:
    // The values index the name table in getParameterName, so they must run from 0 without gaps.
    enum ParameterId : int {
        Intensity = 0,
        PanoramaTextureName = 1,
        EnvironmentTextureName = 2,
        EnvironmentColorspace = 3,
        DomeMode = 4,
        DomePosition = 5,
        DomeRadius = 6,
        DomeWidth = 7,
        DomeHeight = 8,
        DomeDepth = 9,
        DomeRotationAxis = 10,
        DomeRotationAngle = 11,
        DomeVisualize = 12,
    };
    using Vector3 = std::array<float, 3>;

    EnvironmentDisplayComponent() = default;

    float getIntensity() const { return m_intensity; }
    // The texture, colour space and vector getters return references to the members: they show
    // later changes and must not outlive the component. Copy the value to keep an old state.
    const QString& getPanoramaTextureName() const { return m_panoramaTextureName; }
    const QString& getEnvironmentTextureName() const { return m_environmentTextureName; }
    const QString& getEnvironmentColorspace() const { return m_environmentColorspace; }
    int getDomeMode() const { return m_domeMode; }
    const Vector3& getDomePosition() const { return m_domePosition; }
    float getDomeRadius() const { return m_domeRadius; }
    float getDomeWidth() const { return m_domeWidth; }
    float getDomeHeight() const { return m_domeHeight; }
    float getDomeDepth() const { return m_domeDepth; }
    const Vector3& getDomeRotationAxis() const { return m_domeRotationAxis; }
    float getDomeRotationAngle() const { return m_domeRotationAngle; }
    bool isDomeVisualized() const { return m_domeVisualize; }

    void setIntensity(float value);
    void setPanoramaTextureName(const QString& name);
    void setEnvironmentTextureName(const QString& name);
    void setEnvironmentColorspace(const QString& colorspace);
    void setDomeMode(const int& mode);
    void setDomePosition(const Vector3& position);
    void setDomeRadius(float value);
    void setDomeWidth(float value);
    void setDomeHeight(float value);
    void setDomeDepth(float value);
    void setDomeRotationAxis(const Vector3& axis);
    void setDomeRotationAngle(float value);
    void setDomeVisualize(bool visualize);

    // Every parameter but the environment colour space back to its default.
    void reset();

    // Returns a string literal that the caller must not free.
    static const char* getParameterName(ParameterId id);

    void copyFrom(const EntityComponent& other) override;
    std::uint64_t hash() const override;
    void accept(SceneGraphVisitor& visitor) override;

signals:
    // The argument type is written with its full scope because moc records it as text, and
    // string-based connections match on that text.
    void parameterChanged(Zelk::SceneGraph::EnvironmentDisplayComponent::ParameterId);

private:
    // T is deduced from both the field and the value, so their types must match exactly. The body
    // is in the .cpp file, which is enough because the setters that use it are there too.
    template<class T>
    void change(T& field, const T& value, ParameterId id);

    // These initialisers are also what reset reads, so changing one changes both new components
    // and the result of a reset.
    float m_intensity = 0.0f;
    QString m_panoramaTextureName;
    QString m_environmentTextureName;
    QString m_environmentColorspace;
    int m_domeMode = 0;
    Vector3 m_domePosition{0.0f, 0.0f, 0.0f};
    float m_domeRadius = 5000.0f;
    float m_domeWidth = 1000.0f;
    float m_domeHeight = 1000.0f;
    float m_domeDepth = 1000.0f;
    // The setter does not normalise the axis: (0, 2, 0) is stored as given and counts as a change
    // from (0, 1, 0).
    Vector3 m_domeRotationAxis{0.0f, 1.0f, 0.0f};
    float m_domeRotationAngle = 0.0f;
    bool m_domeVisualize = false;
};

} // namespace Zelk::SceneGraph
