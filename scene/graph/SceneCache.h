#pragma once
// The light, camera, environment and mesh entities of a scene tree, refilled on a new generation.

#include "scene/entities/Entity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Zelk::SceneGraph {

class Scene;

// The light, camera, environment and mesh entities of a scene tree, each list walked again
// only when the scene's generation has changed since it was filled. A change inside a
// sub-scene shows once the owning scene's own generation changes.
class SceneCache
{
public:
    class EntityCacheList
    {
    public:
        EntityCacheList(Scene* scene, std::function<bool(const Entity::SPtr&)> filter);
        // Refilled first when the scene's generation moved; the same vector object each time.
        const std::vector<Entity::SPtr>& getEntities();

    private:
        void updateEntities();

        Scene* m_scene;
        std::vector<Entity::SPtr> m_entities;
        std::uint64_t m_generation = 0; // generations start at 1: the first request fills
        std::function<bool(const Entity::SPtr&)> m_filter;
    };

    SceneCache() = default;
    virtual ~SceneCache();

    // New, unfilled lists for the scene, then onSceneSet.
    void setScene(Scene* scene);

    const std::vector<Entity::SPtr>& getLightEntities() { return m_lists[0]->getEntities(); }
    const std::vector<Entity::SPtr>& getCameraEntities() { return m_lists[1]->getEntities(); }
    const std::vector<Entity::SPtr>& getEnvironmentEntities() { return m_lists[2]->getEntities(); }
    const std::vector<Entity::SPtr>& getMeshEntities() { return m_lists[3]->getEntities(); }

protected:
    virtual void onSceneSet(Scene*) {}

private:
    std::unique_ptr<EntityCacheList> m_lists[4];
};

} // namespace Zelk::SceneGraph
