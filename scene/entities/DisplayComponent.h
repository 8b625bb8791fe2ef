#pragma once
// How an entity is shown: its visibility and the dispatch to the mesh or environment display.

#include "scene/entities/EntityComponent.h"

#include <Eigen/Core>

#include <vector>

namespace Zelk::SceneGraph {

class SceneGraphVisitor;

// How an entity is shown: its visibility, and the visitor dispatch to the concrete kind
// (mesh or environment display).
class DisplayComponent : public EntityComponent
{
    Q_OBJECT
public:
    enum ParameterId : int { All = 0, IsVisible = 1 };

    DisplayComponent() = default;

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    // Calls the visitor's operation for the concrete kind, when it has one.
    virtual void accept(SceneGraphVisitor& visitor) = 0;

    // The entity location's global transforms with the geometric transform; an empty list
    // (or the identity) without an entity or a location.
    const std::vector<Eigen::Matrix4f>& getGlobalTransforms() const;
    Eigen::Matrix4f getGlobalTransform() const;

    static const char* getParameterName(ParameterId id);

    // Takes over the visibility of any display component.
    void copyFrom(const EntityComponent& other) override;
    // 1 when visible, 0 when not.
    std::uint64_t hash() const override { return m_visible ? 1 : 0; }

signals:
    void parameterChanged(Zelk::SceneGraph::DisplayComponent::ParameterId);

private:
    bool m_visible = true;
};

} // namespace Zelk::SceneGraph
