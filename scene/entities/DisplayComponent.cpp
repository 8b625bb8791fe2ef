/*
 * Keeps an entity's visibility, announcing only real changes, and answers transform queries by
 * going through the owning entity to its location component.
 */
#include "scene/entities/DisplayComponent.h"

#include "scene/entities/Entity.h"
#include "scene/entities/LocationComponent.h"

namespace Zelk::SceneGraph {

void DisplayComponent::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit parameterChanged(IsVisible);
}

const std::vector<Eigen::Matrix4f>& DisplayComponent::getGlobalTransforms() const
{
    // The function returns a reference, so the empty fallback must outlive the call; a local
    // vector would dangle.
    static const std::vector<Eigen::Matrix4f> none;
    Entity* entity = getEntity();
    LocationComponent* location = entity ? entity->getLocationComponent() : nullptr;
    return location ? location->getGlobalTransforms(true) : none;
}

Eigen::Matrix4f DisplayComponent::getGlobalTransform() const
{
    Entity* entity = getEntity();
    LocationComponent* location = entity ? entity->getLocationComponent() : nullptr;
    return location ? location->getGlobalTransform(true) : Eigen::Matrix4f::Identity();
}

const char* DisplayComponent::getParameterName(ParameterId id)
{
    switch (id) {
    case All: return "all";
    case IsVisible: return "is_visible";
    }
    return "";
}

void DisplayComponent::copyFrom(const EntityComponent& other)
{
    const auto* display = dynamic_cast<const DisplayComponent*>(&other);
    // The cast yields null for other component kinds, which changes nothing. Going through
    // setVisible keeps the signal for a real change.
    if (display)
        setVisible(display->m_visible);
}

} // namespace Zelk::SceneGraph
