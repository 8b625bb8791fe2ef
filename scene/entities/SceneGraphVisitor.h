#pragma once
// Walks a scene tree: scenes, their entities and the mesh displays of the entities.

namespace Zelk::SceneGraph {

class Entity;
class MeshDisplayComponent;
class Scene;

// Walks a scene tree through Scene::accept: scenes, their entities and, through the
// entities' display components, the mesh displays.
class SceneGraphVisitor
{
public:
    virtual ~SceneGraphVisitor() = default;
    // True to visit the entity's display component and then leave it.
    virtual bool enterEntity(Entity& entity) = 0;
    // False skips the scene and its whole tree.
    virtual bool enterScene(Scene& scene) = 0;
    virtual void leaveEntity(Entity& entity) = 0;
    // The result of Scene::accept for that scene.
    virtual bool leaveScene(Scene& scene) = 0;
    virtual void visitMeshDisplayComponent(MeshDisplayComponent& component) = 0;
};

} // namespace Zelk::SceneGraph
