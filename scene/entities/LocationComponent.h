#pragma once
// Where an entity is: local, geometric and instance transforms in a tree of locations.

#include "scene/entities/EntityComponent.h"

#include <Eigen/Core>

#include <functional>
#include <vector>

namespace Zelk::SceneGraph {

// Where an entity is: a local transform relative to a parent location, a geometric
// transform of the entity's own geometry, and instance transforms. Locations form a tree
// through intrusive child lists (newest child first). Global transforms are computed on
// demand and cached with and without the geometric transform; a change upstream drops the
// caches of the whole subtree. Matrices act on column vectors (A * B: B first).
class LocationComponent : public EntityComponent
{
    Q_OBJECT
public:
    enum ParameterId : int { All = 0, Parent = 1, LocalTransform = 2, GeometricTransform = 3 };

    LocationComponent();
    // The children become roots (each announces its new parent), then the location leaves
    // its own parent.
    ~LocationComponent() override;

    const Eigen::Matrix4f& getLocalTransform() const { return m_localTransform; }
    void setLocalTransform(const Eigen::Matrix4f& transform);
    const Eigen::Matrix4f& getGeometricTransform() const { return m_geometricTransform; }
    void setGeometricTransform(const Eigen::Matrix4f& transform);

    LocationComponent* getParentLocation() const { return m_parent; }
    // Null makes the location a root. A parent that is the location itself or one of its
    // descendants would make the tree a cycle: it is refused with a warning.
    void setParentLocation(LocationComponent* parent);

    const std::vector<Eigen::Matrix4f>& getInstanceTransforms() const { return m_instanceTransforms; }
    // Replaces the list silently (instance transforms have no parameter).
    void setInstanceTransforms(std::vector<Eigen::Matrix4f> transforms);

    void forEachChild(const std::function<bool(LocationComponent*)>& visitor) const;
    std::vector<LocationComponent*> getChildren() const;

    // max(1, instances) * parent entries matrices; the reference stays valid until the
    // cache is refilled.
    const std::vector<Eigen::Matrix4f>& getGlobalTransforms(bool withGeometricTransform);
    const Eigen::Matrix4f& getGlobalTransform(bool withGeometricTransform);

    static const char* getParameterName(ParameterId id);

    void copyFrom(const EntityComponent& other) override;
    std::uint64_t hash() const override;

signals:
    void parameterChanged(Zelk::SceneGraph::LocationComponent::ParameterId);

private:
    struct GlobalTransformCache {
        bool valid = false;
        std::vector<Eigen::Matrix4f> transforms;
    };

    void invalidateGlobalTransform();
    void attachChild(LocationComponent* child);
    void detachChild(LocationComponent* child);
    bool isSelfOrAncestorOf(const LocationComponent* location) const;

    Eigen::Matrix4f m_localTransform;
    Eigen::Matrix4f m_geometricTransform;
    LocationComponent* m_parent = nullptr;
    LocationComponent* m_previousSibling = nullptr;
    LocationComponent* m_nextSibling = nullptr;
    LocationComponent* m_firstChild = nullptr;
    std::vector<Eigen::Matrix4f> m_instanceTransforms;
    GlobalTransformCache m_withGeometric;
    GlobalTransformCache m_withoutGeometric;
};

} // namespace Zelk::SceneGraph
