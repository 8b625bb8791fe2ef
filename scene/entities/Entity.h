#pragma once
// One item of a scene: a named object with up to four components and a metadata dictionary.

#include "core/MetadataDict.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace Zelk::SceneGraph {

class CameraComponent;
class DisplayComponent;
class LightingComponent;
class LocationComponent;
class SceneGraphVisitor;

// One item of a scene: a named object owning up to four components (location, display,
// lighting, camera) and a metadata dictionary. Entities are told apart by the components
// they hold and by their metadata keys ("usd_prim_path", ...).
class Entity : public QObject
{
    Q_OBJECT
public:
    using SPtr = std::shared_ptr<Entity>;
    enum ParameterId : int { All = 0, IsEnabled = 1 };

    // Adopts every non-null component (setting its entity) and the dictionary, or makes an
    // empty dictionary; the dictionary's changes are re-emitted as metaDataChanged.
    explicit Entity(QString name, LocationComponent* location = nullptr, DisplayComponent* display = nullptr,
                    LightingComponent* lighting = nullptr, CameraComponent* camera = nullptr,
                    Zelk::Core::MetadataDict* metadata = nullptr);
    // Deletes the dictionary, then the camera, lighting, display and location components.
    ~Entity() override;

    const QString& getName() const { return m_name; }
    // The label; when set, it is what the entity shows.
    const QString& getLabel() const { return m_displayName; }
    void setLabel(const QString& label) { m_displayName = label; }
    // The label, or the translated name of an entity with a camera, light, mesh or
    // environment display or location ("Entity" when that is empty).
    QString getDisplayName() const;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    LocationComponent* getLocationComponent() const { return m_location.get(); }
    DisplayComponent* getDisplayComponent() const { return m_display.get(); }
    LightingComponent* getLightingComponent() const { return m_lighting.get(); }
    CameraComponent* getCameraComponent() const { return m_camera.get(); }
    Zelk::Core::MetadataDict* getMetadata() const { return m_metadata.get(); }

    const Eigen::AlignedBox3f& getBBox() const { return m_bbox; }
    const Eigen::Matrix4f& getMatrix() const { return m_matrix; }

    // Copies component values role by role (camera, display, lighting, location) where both
    // entities have the role, then the enabled flag.
    void copyFrom(const Entity& other);
    // Enabled flag, name, label, then the hashes of the present components.
    std::uint64_t hash() const;
    // The display component, when there is one, accepts the visitor.
    void accept(SceneGraphVisitor& visitor);

    static const char* getParameterName(ParameterId id);

signals:
    void parameterChanged(Zelk::SceneGraph::Entity::ParameterId);
    void metaDataChanged(QString key);

private:
    std::unique_ptr<LocationComponent> m_location;
    std::unique_ptr<DisplayComponent> m_display;
    std::unique_ptr<LightingComponent> m_lighting;
    std::unique_ptr<CameraComponent> m_camera;
    std::unique_ptr<Zelk::Core::MetadataDict> m_metadata;
    bool m_enabled = true;
    QString m_name;
    QString m_displayName;
    Eigen::AlignedBox3f m_bbox;
    Eigen::Matrix4f m_matrix;
};

} // namespace Zelk::SceneGraph

Q_DECLARE_METATYPE(Zelk::SceneGraph::Entity::SPtr)
