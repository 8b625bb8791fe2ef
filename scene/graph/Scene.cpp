/*
 * Holds a tree of entities and nested scenes, announces changes through signals and lets callers
 * search, count, hash or visit the tree. Traversals take a scene's own entities first and then its
 * nested scenes in list order. Nested scenes' signals are connected to the parent's, so a listener
 * on the root hears changes at any depth. The lists of lights, cameras, environments and meshes
 * come from a cache object that the scene owns. Changes to the lists renew the generation number,
 * against which the stored entity count is checked.
 */
#include "scene/graph/Scene.h"

#include "scene/entities/CameraComponent.h"
#include "scene/entities/Hashing.h"
#include "scene/entities/SceneGraphVisitor.h"
#include "scene/graph/SceneCache.h"

#include <QMetaType>

#include <algorithm>
#include <atomic>

namespace Zelk::SceneGraph {

namespace {

// Shared by all scenes of the process and atomic, so scenes made on different threads draw
// different numbers. The first number drawn is 1.
std::atomic<std::uint64_t> sceneGenerationCounter{0};

const QString layerNameKey = QStringLiteral("layer_name");
const QString sceneNamePrefix = QStringLiteral("scene");

// The entity pointer's meta-type, under its declared name too, so the signals can queue.
void registerEntityPointerType()
{
    static const int id = qRegisterMetaType<Entity::SPtr>("Zelk::SceneGraph::Entity::SPtr");
    (void)id;
}

} // namespace

std::uint64_t drawSceneGeneration()
{
    return ++sceneGenerationCounter;
}

Scene::Scene(const SceneOptions& options, SceneCache* cache)
    : m_generation(drawSceneGeneration()), m_metadata(new Zelk::Core::MetadataDict), m_options(options)
{
    registerEntityPointerType();
    m_entities.reserve(100);
    installSceneCache(cache);
}

Scene::Scene(Entity::SPtr entity, const SceneOptions& options, SceneCache* cache) : Scene(options, cache)
{
    // Stored directly, so no entityAdded is emitted and the generation stays the one drawn by the
    // delegated constructor.
    if (entity)
        m_entities.push_back(std::move(entity));
}

Scene::Scene(std::vector<Entity::SPtr> entities, const SceneOptions& options, SceneCache* cache) : Scene(options, cache)
{
    // Entries must not be null, since hash and accept dereference them.
    m_entities = std::move(entities);
    // The move replaced the buffer reserved by the delegated constructor, so the room is requested
    // again.
    m_entities.reserve(100);
}

Scene::~Scene() = default;

void Scene::installSceneCache(SceneCache* cache)
{
    if (!cache)
        cache = new SceneCache;
    // Resetting to the pointer already held would delete the cache still in use, so that case only
    // ties it to this scene again.
    if (cache != m_sceneCache.get())
        m_sceneCache.reset(cache);
    m_sceneCache->setScene(this);
}

void Scene::setSceneCache(SceneCache* cache)
{
    installSceneCache(cache);
}

std::uint64_t Scene::getRevision() const
{
    // The generation is mixed before the change count goes in, so swapping the two numbers does
    // not simply cancel out as it would in a plain sum.
    const std::uint64_t r = hashMix(0x9e3779b9ULL + m_generation);
    return hashMix(r + 0x9e3779b9ULL + m_stageChangeCount);
}

std::uint64_t Scene::hash(unsigned int flags) const
{
    std::uint64_t seed = 0;
    forAllEntities(
        [&](const Entity::SPtr& entity) {
            // With HashWithoutCameras set, entities that have a camera component are left out, so
            // moving a camera does not alter the result. A tree without entities hashes to 0.
            if (!((flags & HashWithoutCameras) && entity->getCameraComponent()))
                hashCombineInto(seed, entity->hash());
            return true;
        },
        true);
    return seed;
}

QString Scene::getLayerName() const
{
    return m_metadata->value(layerNameKey).toString();
}

const std::vector<Entity::SPtr>& Scene::getLightEntities() { return m_sceneCache->getLightEntities(); }
const std::vector<Entity::SPtr>& Scene::getCameraEntities() { return m_sceneCache->getCameraEntities(); }
const std::vector<Entity::SPtr>& Scene::getEnvironmentEntities() { return m_sceneCache->getEnvironmentEntities(); }
const std::vector<Entity::SPtr>& Scene::getMeshEntities() { return m_sceneCache->getMeshEntities(); }

void Scene::addEntity(Entity::SPtr entity)
{
    if (!entity)
        return;
    // The list is updated before the signal, so slots already find the entity in it. Duplicates
    // are not filtered: an entity added twice is held and announced twice.
    m_entities.push_back(entity);
    renewGeneration();
    emit entityAdded(entity);
}

void Scene::addEntities(const std::vector<Entity::SPtr>& entities)
{
    for (const Entity::SPtr& entity : entities)
        addEntity(entity);
}

bool Scene::removeEntity(const Entity::SPtr& entity)
{
    auto it = std::find(m_entities.begin(), m_entities.end(), entity);
    // An entity not held here is looked for in the nested scenes, depth first, and the first one
    // holding it removes it. Its signals reach this scene through the connections made in
    // addScene.
    if (it == m_entities.end() || !entity) {
        for (const SPtr& scene : m_scenes)
            if (scene->removeEntity(entity))
                return true;
        return false;
    }
    const Entity::SPtr keep = entity; // the argument may be the list entry itself
    emit entityAboutToBeRemoved(keep);
    // Searched again because slots of the signal above may have changed the list and invalidated
    // the earlier iterator.
    m_entities.erase(std::find(m_entities.begin(), m_entities.end(), keep));
    renewGeneration();
    emit entityRemoved(keep);
    return true;
}

void Scene::removeEntities(const std::vector<Entity::SPtr>& entities)
{
    for (const Entity::SPtr& entity : entities)
        removeEntity(entity);
}

void Scene::removeEntityAt(std::size_t index)
{
    const Entity::SPtr entity = m_entities[index];
    emit entityAboutToBeRemoved(entity);
    // The last entry fills the gap, which avoids shifting but changes the order: removing index 1
    // from a, b, c, d leaves a, d, c. The index must be below the number of this scene's own
    // entities.
    m_entities[index] = std::move(m_entities.back());
    m_entities.pop_back();
    renewGeneration();
    emit entityRemoved(entity);
}

void Scene::clear()
{
    // Looping until empty, instead of over a fixed count, also removes entities that slots add
    // meanwhile.
    while (!m_entities.empty())
        removeEntityAt(m_entities.size() - 1);
    while (!m_scenes.empty())
        removeScene(SPtr(m_scenes.front()));
}

bool Scene::forAllEntities(const EntityVisitor& visitor, bool recursive) const
{
    // The visitor must not add or remove entities or scenes here, as that would invalidate the
    // running iterators. One false ends the whole walk, nested levels included.
    for (const Entity::SPtr& entity : m_entities)
        if (!visitor(entity))
            return false;
    if (recursive)
        for (const SPtr& scene : m_scenes)
            if (!scene->forAllEntities(visitor, true))
                return false;
    return true;
}

Entity::SPtr Scene::findEntityByName(const QString& name) const
{
    Entity::SPtr found;
    // Without this test an empty name would match the first unnamed entity.
    if (name.isEmpty())
        return found;
    forAllEntities(
        [&](const Entity::SPtr& entity) {
            if (entity->getName() != name)
                return true;
            found = entity;
            return false;
        },
        true);
    return found;
}

std::size_t Scene::getEntityCount()
{
    if (m_entityCountGeneration == m_generation)
        return m_entityCount;
    m_entityCountGeneration = m_generation;
    m_entityCount = m_entities.size();
    for (const SPtr& scene : m_scenes)
        m_entityCount += scene->getEntityCount();
    return m_entityCount;
}

const Entity::SPtr& Scene::getEntityAt(std::size_t index)
{
    if (index < m_entities.size())
        return m_entities[index];
    // From here the index is relative to the nested scenes. With 2 own entities and nested scenes
    // of 3 and 2, index 6 becomes 4, misses the first scene, becomes 1 and finds the last entity
    // of the second.
    index -= m_entities.size();
    for (const SPtr& scene : m_scenes) {
        const Entity::SPtr& entity = scene->getEntityAt(index);
        if (entity)
            return entity;
        // The minimum keeps the unsigned index from wrapping below zero.
        index -= std::min<std::size_t>(index, scene->getEntityCount());
    }
    return m_nullEntity;
}

void Scene::addScene(SPtr scene)
{
    if (!scene)
        return;
    // Connected before anything is announced, so later changes inside the nested scene are
    // forwarded. Entities it already holds were added earlier and are announced by hand below.
    connect(scene.get(), &Scene::entityAdded, this, &Scene::entityAdded);
    connect(scene.get(), &Scene::entityAboutToBeRemoved, this, &Scene::entityAboutToBeRemoved);
    connect(scene.get(), &Scene::entityRemoved, this, &Scene::entityRemoved);
    m_scenes.push_back(scene);
    renewGeneration();
    // Only an unnamed scene gets a name; with the counter at 2 it becomes "scene3".
    if (scene->getLayerName().isEmpty())
        scene->getMetadata()->setValue(layerNameKey, sceneNamePrefix + QString::number(++m_sceneNameCounter));
    scene->forAllEntities(
        [this](const Entity::SPtr& entity) {
            emit entityAdded(entity);
            return true;
        },
        true);
}

void Scene::removeScene(const SPtr& scene)
{
    auto it = std::find(m_scenes.begin(), m_scenes.end(), scene);
    if (!scene || it == m_scenes.end())
        return;
    const SPtr keep = scene; // the argument may be the list entry itself
    // Runs while the scene is still listed, so slots can still reach its entities through this
    // scene; the second pass follows once it is gone.
    keep->forAllEntities(
        [this](const Entity::SPtr& entity) {
            emit entityAboutToBeRemoved(entity);
            return true;
        },
        true);
    m_scenes.erase(std::find(m_scenes.begin(), m_scenes.end(), keep));
    renewGeneration();
    disconnect(keep.get(), &Scene::entityAdded, this, &Scene::entityAdded);
    disconnect(keep.get(), &Scene::entityAboutToBeRemoved, this, &Scene::entityAboutToBeRemoved);
    disconnect(keep.get(), &Scene::entityRemoved, this, &Scene::entityRemoved);
    keep->forAllEntities(
        [this](const Entity::SPtr& entity) {
            emit entityRemoved(entity);
            return true;
        },
        true);
}

bool Scene::forAllScenes(const SceneVisitor& visitor) const
{
    // Covers the direct children only; deeper levels are left to the visitor.
    for (const SPtr& scene : m_scenes)
        if (!visitor(scene))
            return false;
    return true;
}

bool Scene::accept(SceneGraphVisitor& visitor)
{
    if (!visitor.enterScene(*this))
        return false;
    for (const Entity::SPtr& entity : m_entities) {
        if (!visitor.enterEntity(*entity))
            continue;
        entity->accept(visitor);
        visitor.leaveEntity(*entity);
    }
    for (const SPtr& scene : m_scenes)
        scene->accept(visitor);
    return visitor.leaveScene(*this);
}

} // namespace Zelk::SceneGraph
