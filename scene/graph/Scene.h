#pragma once
// A scene without a stage: its entities, sub-scenes, metadata and scene cache.

#include "core/MetadataDict.h"
#include "scene/entities/Entity.h"
#include "scene/graph/SceneOptions.h"

#include <QObject>
#include <QSharedPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Zelk::SceneGraph {

class SceneCache;
class SceneGraphVisitor;

// The process-wide generation counter of scenes and scene caches: each draw gives a new
// value, the first being 1.
std::uint64_t drawSceneGeneration();

// A scene of the scene graph without a stage: its entities, its sub-scenes, a metadata
// dictionary ("layer_name" holds its name) and a scene cache. A parent re-emits the entity
// signals of its sub-scenes, and walks, counts and indexes entities depth first (own
// entities, then each sub-scene's tree). Single-threaded.
class Scene : public QObject
{
    Q_OBJECT
public:
    using SPtr = std::shared_ptr<Scene>;
    using EntityVisitor = std::function<bool(const Entity::SPtr&)>;
    using SceneVisitor = std::function<bool(const SPtr&)>;
    // Value 0 stands for the stage's metres per unit; with no stage nothing emits it.
    enum ParameterID : int { MetersPerUnit = 0 };
    // The flag of hash that passes over camera entities.
    static constexpr unsigned int HashWithoutCameras = 1;

    // The scene owns the cache, or makes a plain one.
    explicit Scene(const SceneOptions& options = SceneOptions(), SceneCache* cache = nullptr);
    Scene(Entity::SPtr entity, const SceneOptions& options, SceneCache* cache = nullptr);
    Scene(std::vector<Entity::SPtr> entities, const SceneOptions& options, SceneCache* cache = nullptr);
    ~Scene() override;

    const SceneOptions& getOptions() const { return m_options; }
    const std::uint64_t& getGeneration() const { return m_generation; }
    // Changes with the entity or sub-scene lists (a stage would add its change count).
    std::uint64_t getRevision() const;
    // Folds the entity hashes of the tree, depth first; 0 for a scene without entities.
    std::uint64_t hash(unsigned int flags) const;

    // Zelk::Core::MetadataDict of the scene; never null.
    Zelk::Core::MetadataDict* getMetadata() const { return m_metadata.data(); }
    // The "layer_name" value as text; empty when unset.
    QString getLayerName() const;

    // Whether the scene's meshes are laid out in UDIM tiles; false when the scene is made.
    bool isUdim() const { return m_isUdim; }
    void setIsUdim(bool udim) { m_isUdim = udim; }

    void setSceneCache(SceneCache* cache);
    const std::vector<Entity::SPtr>& getLightEntities();
    const std::vector<Entity::SPtr>& getCameraEntities();
    const std::vector<Entity::SPtr>& getEnvironmentEntities();
    const std::vector<Entity::SPtr>& getMeshEntities();

    // Entities.
    void addEntity(Entity::SPtr entity);
    void addEntities(const std::vector<Entity::SPtr>& entities);
    // Removes it from this scene or the first sub-scene (depth first) holding it.
    bool removeEntity(const Entity::SPtr& entity);
    void removeEntities(const std::vector<Entity::SPtr>& entities);
    // Moves the last entity into the index; the index must be within the own list.
    void removeEntityAt(std::size_t index);
    void clear();
    bool forAllEntities(const EntityVisitor& visitor, bool recursive) const;
    Entity::SPtr findEntityByName(const QString& name) const;
    std::size_t getEntityCount();
    // The entity at a flat depth-first index, or an empty pointer beyond the tree.
    const Entity::SPtr& getEntityAt(std::size_t index);
    const std::vector<Entity::SPtr>& getOwnEntities() const { return m_entities; }

    // Sub-scenes.
    void addScene(SPtr scene);
    void removeScene(const SPtr& scene);
    bool forAllScenes(const SceneVisitor& visitor) const;

    bool accept(SceneGraphVisitor& visitor);

signals:
    void entityAdded(Zelk::SceneGraph::Entity::SPtr);
    void entityAboutToBeRemoved(Zelk::SceneGraph::Entity::SPtr);
    void entityRemoved(Zelk::SceneGraph::Entity::SPtr);
    void parameterChanged(Zelk::SceneGraph::Scene::ParameterID);

private:
    void installSceneCache(SceneCache* cache);
    void renewGeneration() { m_generation = drawSceneGeneration(); }

    std::vector<Entity::SPtr> m_entities;
    std::vector<SPtr> m_scenes;
    const Entity::SPtr m_nullEntity;
    std::unique_ptr<SceneCache> m_sceneCache;
    std::uint64_t m_entityCount = 0;
    std::uint64_t m_entityCountGeneration = 0;
    std::uint64_t m_generation = 0;
    std::uint64_t m_sceneNameCounter = 0;
    // Without a stage the stage's change count stays 0.
    std::uint64_t m_stageChangeCount = 0;
    QSharedPointer<Zelk::Core::MetadataDict> m_metadata;
    SceneOptions m_options;
    bool m_isUdim = false;
};

} // namespace Zelk::SceneGraph
