/*
 * Holds the environment display settings and reports each change. The setters all go through
 * change, which stores a value and emits parameterChanged only when it differs from the current
 * one. reset and copyFrom reuse those setters, so listeners hear one signal for each parameter
 * that really changes and none for the rest. hash folds the base class hash and then the fields in
 * a fixed order, using the rules from Hashing.h.
 */
#include "scene/entities/EnvironmentDisplayComponent.h"

#include "scene/entities/Hashing.h"

namespace Zelk::SceneGraph {

namespace {

// Folds the components in index order into a sub-hash of their own, so (1, 0, 0) and (0, 1, 0)
// give different inputs to the caller's fold.
std::uint64_t hashVector(const EnvironmentDisplayComponent::Vector3& v)
{
    std::uint64_t seed = 0;
    for (float component : v)
        hashCombineInto(seed, hashFloat(component));
    return seed;
}

} // namespace

// Vectors compare component by component (std::array equality): a NaN component differs.
template<class T>
void EnvironmentDisplayComponent::change(T& field, const T& value, ParameterId id)
{
    // -0.0 equals 0.0 here, so the old value stays and nothing is emitted; hashFloat treats the
    // two zeros alike as well. Setting a NaN emits every time, even when the field already holds
    // one.
    if (field != value) {
        // The store comes before the signal so that a directly connected slot reads the new value
        // from the getter.
        field = value;
        emit parameterChanged(id);
    }
}

void EnvironmentDisplayComponent::setIntensity(float value) { change(m_intensity, value, Intensity); }
void EnvironmentDisplayComponent::setPanoramaTextureName(const QString& name)
{
    change(m_panoramaTextureName, name, PanoramaTextureName);
}
void EnvironmentDisplayComponent::setEnvironmentTextureName(const QString& name)
{
    change(m_environmentTextureName, name, EnvironmentTextureName);
}
void EnvironmentDisplayComponent::setEnvironmentColorspace(const QString& colorspace)
{
    change(m_environmentColorspace, colorspace, EnvironmentColorspace);
}
void EnvironmentDisplayComponent::setDomeMode(const int& mode) { change(m_domeMode, mode, DomeMode); }
void EnvironmentDisplayComponent::setDomePosition(const Vector3& position)
{
    change(m_domePosition, position, DomePosition);
}
void EnvironmentDisplayComponent::setDomeRadius(float value) { change(m_domeRadius, value, DomeRadius); }
void EnvironmentDisplayComponent::setDomeWidth(float value) { change(m_domeWidth, value, DomeWidth); }
void EnvironmentDisplayComponent::setDomeHeight(float value) { change(m_domeHeight, value, DomeHeight); }
void EnvironmentDisplayComponent::setDomeDepth(float value) { change(m_domeDepth, value, DomeDepth); }
void EnvironmentDisplayComponent::setDomeRotationAxis(const Vector3& axis)
{
    change(m_domeRotationAxis, axis, DomeRotationAxis);
}
void EnvironmentDisplayComponent::setDomeRotationAngle(float value)
{
    change(m_domeRotationAngle, value, DomeRotationAngle);
}
void EnvironmentDisplayComponent::setDomeVisualize(bool visualize) { change(m_domeVisualize, visualize, DomeVisualize); }

// The setters emit one by one, so a slot called midway sees earlier parameters at their defaults
// and later ones still at their old values.
void EnvironmentDisplayComponent::reset()
{
    // A fresh object supplies the defaults from the member initialisers in the header, so they are
    // written down in one place only.
    const EnvironmentDisplayComponent defaults;
    setIntensity(defaults.m_intensity);
    setPanoramaTextureName(defaults.m_panoramaTextureName);
    setEnvironmentTextureName(defaults.m_environmentTextureName);
    setDomeMode(defaults.m_domeMode);
    setDomePosition(defaults.m_domePosition);
    setDomeRadius(defaults.m_domeRadius);
    setDomeWidth(defaults.m_domeWidth);
    setDomeHeight(defaults.m_domeHeight);
    setDomeDepth(defaults.m_domeDepth);
    setDomeRotationAxis(defaults.m_domeRotationAxis);
    setDomeRotationAngle(defaults.m_domeRotationAngle);
    setDomeVisualize(defaults.m_domeVisualize);
}

const char* EnvironmentDisplayComponent::getParameterName(ParameterId id)
{
    // The position in the table is the ParameterId: DomeMode is 4 and names[4] is "dome_mode". A
    // new id needs its name at the same index.
    static const char* const names[] = {"intensity",   "panorama_texture_name", "environment_texture_name",
                                        "environment_colorspace", "dome_mode", "dome_position",
                                        "dome_radius", "dome_width", "dome_height", "dome_depth",
                                        "dome_rotation_axis", "dome_rotation_angle", "dome_visualize"};
    // The enumeration can carry any int, so both ends are checked before indexing; 13 or -1 gives
    // an empty string, never null.
    return id >= 0 && id < int(std::size(names)) ? names[id] : "";
}

void EnvironmentDisplayComponent::copyFrom(const EntityComponent& other)
{
    // Runs before the type check, so the base class gets to copy even when other is a different
    // kind of component.
    DisplayComponent::copyFrom(other);
    // The pointer form of the cast gives null for another kind, and this class's own fields then
    // stay untouched.
    const auto* e = dynamic_cast<const EnvironmentDisplayComponent*>(&other);
    if (!e)
        return;
    setIntensity(e->m_intensity);
    setPanoramaTextureName(e->m_panoramaTextureName);
    setEnvironmentTextureName(e->m_environmentTextureName);
    // Copying includes the colour space, which reset leaves alone.
    setEnvironmentColorspace(e->m_environmentColorspace);
    setDomeMode(e->m_domeMode);
    setDomePosition(e->m_domePosition);
    setDomeRadius(e->m_domeRadius);
    setDomeWidth(e->m_domeWidth);
    setDomeHeight(e->m_domeHeight);
    setDomeDepth(e->m_domeDepth);
    setDomeRotationAxis(e->m_domeRotationAxis);
    setDomeRotationAngle(e->m_domeRotationAngle);
    setDomeVisualize(e->m_domeVisualize);
}

std::uint64_t EnvironmentDisplayComponent::hash() const
{
    std::uint64_t seed = 0;
    // The base hash enters as a single value. Each fold depends on the seed before it, so moving a
    // line here changes the resulting hashes.
    hashCombineInto(seed, DisplayComponent::hash());
    hashCombineInto(seed, hashFloat(m_intensity));
    hashCombineInto(seed, hashText(m_panoramaTextureName));
    hashCombineInto(seed, hashText(m_environmentTextureName));
    hashCombineInto(seed, hashText(m_environmentColorspace));
    hashCombineInto(seed, hashEnum(m_domeMode));
    hashCombineInto(seed, hashVector(m_domePosition));
    hashCombineInto(seed, hashFloat(m_domeRadius));
    hashCombineInto(seed, hashFloat(m_domeWidth));
    hashCombineInto(seed, hashFloat(m_domeHeight));
    hashCombineInto(seed, hashFloat(m_domeDepth));
    hashCombineInto(seed, hashVector(m_domeRotationAxis));
    hashCombineInto(seed, hashFloat(m_domeRotationAngle));
    hashCombineInto(seed, hashBool(m_domeVisualize));
    return seed;
}

void EnvironmentDisplayComponent::accept(SceneGraphVisitor&) {}

} // namespace Zelk::SceneGraph
