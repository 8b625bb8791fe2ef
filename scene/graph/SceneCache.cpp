#include "scene/graph/SceneCache.h"

#include "scene/entities/CameraComponent.h"
#include "scene/entities/EnvironmentDisplayComponent.h"
#include "scene/entities/LightingComponent.h"
#include "scene/entities/MeshDisplayComponent.h"
#include "scene/graph/Scene.h"

namespace Zelk::SceneGraph {

namespace {

bool hasLightingComponent(const Entity::SPtr& entity)
{
    return entity->getLightingComponent() != nullptr;
}

bool hasCameraComponent(const Entity::SPtr& entity)
{
    return entity->getCameraComponent() != nullptr;
}

bool hasEnvironmentDisplay(const Entity::SPtr& entity)
{
    return dynamic_cast<EnvironmentDisplayComponent*>(entity->getDisplayComponent()) != nullptr;
}

bool hasMeshDisplay(const Entity::SPtr& entity)
{
    return dynamic_cast<MeshDisplayComponent*>(entity->getDisplayComponent()) != nullptr;
}

} // namespace

SceneCache::EntityCacheList::EntityCacheList(Scene* scene, std::function<bool(const Entity::SPtr&)> filter)
    : m_scene(scene), m_filter(std::move(filter))
{
    m_entities.reserve(100);
}

const std::vector<Entity::SPtr>& SceneCache::EntityCacheList::getEntities()
{
    if (m_scene->getGeneration() != m_generation)
        updateEntities();
    return m_entities;
}

void SceneCache::EntityCacheList::updateEntities()
{
    m_generation = m_scene->getGeneration();
    m_entities.clear();
    m_scene->forAllEntities(
        [this](const Entity::SPtr& entity) {
            if (m_filter(entity))
                m_entities.push_back(entity);
            return true;
        },
        true);
}

SceneCache::~SceneCache() = default;

void SceneCache::setScene(Scene* scene)
{
    m_lists[0] = std::make_unique<EntityCacheList>(scene, hasLightingComponent);
    m_lists[1] = std::make_unique<EntityCacheList>(scene, hasCameraComponent);
    m_lists[2] = std::make_unique<EntityCacheList>(scene, hasEnvironmentDisplay);
    m_lists[3] = std::make_unique<EntityCacheList>(scene, hasMeshDisplay);
    onSceneSet(scene);
}

} // namespace Zelk::SceneGraph
