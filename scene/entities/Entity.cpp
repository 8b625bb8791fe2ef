/*
 * Ties the components of one scene item together: the constructor takes ownership of them and
 * points each back at the entity, which is how a component reaches its siblings. Copying, hashing
 * and visiting are then delegated to whichever components are present.
 */
#include "scene/entities/Entity.h"

#include "scene/entities/CameraComponent.h"
#include "scene/entities/EnvironmentDisplayComponent.h"
#include "scene/entities/Hashing.h"
#include "scene/entities/LightingComponent.h"
#include "scene/entities/LocationComponent.h"
#include "scene/entities/MeshDisplayComponent.h"

#include <QCoreApplication>

namespace Zelk::SceneGraph {

Entity::Entity(QString name, LocationComponent* location, DisplayComponent* display, LightingComponent* lighting,
               CameraComponent* camera, Zelk::Core::MetadataDict* metadata)
    : m_location(location), m_display(display), m_lighting(lighting), m_camera(camera),
      m_metadata(metadata ? metadata : new Zelk::Core::MetadataDict), m_name(std::move(name)),
      m_matrix(Eigen::Matrix4f::Identity())
{
    m_bbox.setEmpty();
    // The casts give the four unrelated pointer types one common type, which the braced list
    // needs. Null entries are roles the entity lacks.
    for (EntityComponent* component : {static_cast<EntityComponent*>(location), static_cast<EntityComponent*>(display),
                                       static_cast<EntityComponent*>(lighting), static_cast<EntityComponent*>(camera)})
        if (component)
            component->setEntity(this);
    connect(m_metadata.get(), &Zelk::Core::MetadataDict::metaDataChanged, this, &Entity::metaDataChanged);
}

Entity::~Entity()
{
    // The header only forward-declares the component types, so their deletion has to be compiled
    // here, where they are complete. The resets run while the entity's other members still exist.
    m_metadata.reset();
    m_camera.reset();
    m_lighting.reset();
    m_display.reset();
    m_location.reset();
}

QString Entity::getDisplayName() const
{
    // A label is returned as it stands, without translation.
    if (!m_displayName.isEmpty())
        return m_displayName;
    QString text;
    const bool namedDisplay = dynamic_cast<EnvironmentDisplayComponent*>(m_display.get()) ||
                              dynamic_cast<MeshDisplayComponent*>(m_display.get());
    if (m_camera || m_lighting || namedDisplay || m_location)
        text = m_name;
    if (text.isEmpty())
        text = QStringLiteral("Entity");
    // The name is the lookup key, so translate returns it unchanged when no translation is
    // installed for it; -1 means no plural count.
    return QCoreApplication::translate("Zelk::Gui3D::Widget", text.toUtf8().constData(), nullptr, -1);
}

void Entity::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit parameterChanged(IsEnabled);
}

void Entity::copyFrom(const Entity& other)
{
    // A role missing on either side is skipped, never created or removed. Name, label and metadata
    // stay as they were.
    if (m_camera && other.m_camera)
        m_camera->copyFrom(*other.m_camera);
    if (m_display && other.m_display)
        m_display->copyFrom(*other.m_display);
    if (m_lighting && other.m_lighting)
        m_lighting->copyFrom(*other.m_lighting);
    if (m_location && other.m_location)
        m_location->copyFrom(*other.m_location);
    setEnabled(other.m_enabled);
}

std::uint64_t Entity::hash() const
{
    // Metadata, bounding box and matrix are not folded in, so changing them leaves the hash as it
    // was. An absent component adds nothing.
    std::uint64_t h = 0;
    hashCombineInto(h, hashBool(m_enabled));
    hashCombineInto(h, hashText(m_name));
    hashCombineInto(h, hashText(m_displayName));
    if (m_location)
        hashCombineInto(h, m_location->hash());
    if (m_display)
        hashCombineInto(h, m_display->hash());
    if (m_lighting)
        hashCombineInto(h, m_lighting->hash());
    if (m_camera)
        hashCombineInto(h, m_camera->hash());
    return h;
}

void Entity::accept(SceneGraphVisitor& visitor)
{
    if (m_display)
        m_display->accept(visitor);
}

const char* Entity::getParameterName(ParameterId id)
{
    switch (id) {
    case All: return "all";
    case IsEnabled: return "is_enabled";
    }
    return "";
}

} // namespace Zelk::SceneGraph
