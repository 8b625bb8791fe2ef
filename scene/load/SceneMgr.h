#pragma once
// The scene registry: scenes by identifier, built by their handlers and cached weakly.

#include "scene/graph/SceneOptions.h"
#include "scene/load/SceneHandlerProvider.h"

#include <QMap>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSharedPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class QThread;

namespace Zelk::SceneLoad {

// The identifier of a registered scene, compared byte by byte; the empty text is none.
using SceneId = std::string;

// A cache key: looked up by the identifier alone; the options are those of the moment the
// entry was made.
struct SceneCacheKey {
    SceneId sceneId;
    Zelk::SceneGraph::SceneOptions options;
    bool operator<(const SceneCacheKey& other) const { return sceneId < other.sceneId; }
};

// Fresh when loadedVersion >= invalidatedVersion and the scene is still alive.
struct SceneCacheEntry {
    std::weak_ptr<Zelk::SceneGraph::Scene> scene;
    std::uint64_t loadedVersion = 0;
    std::uint64_t invalidatedVersion = 0;
};

class SceneMgr;

// Keeps an identifier registered (and its handler alive) for as long as the client holds it.
class SceneRegistrationToken
{
public:
    SceneRegistrationToken(QPointer<SceneMgr> manager, SceneId sceneId, std::shared_ptr<SceneHandler> handler);
    ~SceneRegistrationToken();
    SceneRegistrationToken(const SceneRegistrationToken&) = delete;
    SceneRegistrationToken& operator=(const SceneRegistrationToken&) = delete;

    // Unregisters now, when the registry still exists; destruction then does nothing more.
    void unregister();
    const SceneId& getSceneId() const { return m_sceneId; }

private:
    QPointer<SceneMgr> m_manager;
    SceneId m_sceneId;
    std::shared_ptr<SceneHandler> m_handler;
};

// The scene registry: scenes under identifiers, each built on request through its handler
// and remembered weakly, rebuilt when stale (invalidated, died, or never built). Every
// operation is callable from any thread; builds run outside the lock, and a build asked for
// on a thread that is already building gives no scene. The program registers no registry.
class SceneMgr : public QObject
{
    Q_OBJECT
public:
    explicit SceneMgr(QSharedPointer<SceneLoaderMgr> loaderMgr);
    ~SceneMgr() override;

    // Empty for an empty identifier; the living token when the identifier has one.
    std::shared_ptr<SceneRegistrationToken> registerScene(SceneId sceneId, std::shared_ptr<SceneHandler> handler);
    // Registers or replaces the handler; the identifier's entry is made or marked stale.
    void registerSceneHandler(const SceneId& sceneId, const std::shared_ptr<SceneHandler>& handler);
    void unregisterScene(const SceneId& sceneId);
    // Unregisters the identifiers that have a cache entry.
    void unregisterAllScenes();

    std::shared_ptr<Zelk::SceneGraph::Scene>
    getScene(const SceneId& sceneId, const QSharedPointer<Zelk::Core::AbstractProgressManager>& progress);
    // The fresh cached scene; never builds.
    std::shared_ptr<Zelk::SceneGraph::Scene> getLoadedScene(const SceneId& sceneId);
    // Whether the cache holds an entry, fresh or stale.
    bool isSceneLoaded(const SceneId& sceneId);
    bool isSceneLoaded(const SceneCacheKey& key);
    void invalidateScene(const SceneId& sceneId);
    void invalidateScene(const SceneCacheKey& key);
    bool unloadScene(const SceneId& sceneId);
    bool unloadScene(const SceneCacheKey& key);
    std::uint32_t getSceneContentHash(const SceneId& sceneId);
    bool isSceneValid(const SceneId& sceneId);
    std::shared_ptr<SceneHandler> getSceneHandler(const SceneId& sceneId);
    Zelk::SceneGraph::SceneOptions getLoadOptions();
    void setLoadOptions(const Zelk::SceneGraph::SceneOptions& options);
    SceneCacheKey makeCacheKey(const SceneId& sceneId);

    // The provider manager's operations (under its own lock).
    std::shared_ptr<SceneHandler> createSceneHandler(const std::string& url);
    void forEachSceneHandlerProvider(
        const std::function<bool(const std::shared_ptr<SceneHandlerProvider>&)>& visitor);
    void addSceneHandlerProvider(std::shared_ptr<SceneHandlerProvider> provider);
    void removeSceneHandlerProvider(const std::shared_ptr<SceneHandlerProvider>& provider);

signals:
    void sceneInvalidated(Zelk::SceneLoad::SceneId sceneId);
    void sceneIsLoadedChanged(Zelk::SceneLoad::SceneId sceneId, bool isLoaded);

private slots:
    void onNewSceneVersionAvailable();

private:
    using Lock = QMutexLocker<QRecursiveMutex>;

    std::shared_ptr<Zelk::SceneGraph::Scene>
    loadAndStoreScene(const SceneCacheKey& key, const std::shared_ptr<SceneHandler>& handler,
                      const QSharedPointer<Zelk::Core::AbstractProgressManager>& progress,
                      const std::optional<std::uint64_t>& expectedVersion);
    void storeScene(const SceneCacheKey& key, const std::shared_ptr<Zelk::SceneGraph::Scene>& scene,
                    const std::optional<std::uint64_t>& loadedVersion);
    std::shared_ptr<SceneHandler> findSceneHandler(const Lock&, const SceneId& sceneId) const;
    std::optional<SceneCacheEntry> findCacheEntry(const Lock&, const SceneCacheKey& key) const;
    std::shared_ptr<Zelk::SceneGraph::Scene> findLoadedScene(const Lock&, const SceneCacheKey& key) const;

    QMap<SceneId, std::shared_ptr<SceneHandler>> m_handlers;
    QMap<SceneCacheKey, SceneCacheEntry> m_sceneCache;
    std::uint64_t m_versionCounter = 0;
    Zelk::SceneGraph::SceneOptions m_loadOptions;
    QRecursiveMutex m_mutex;
    std::unordered_map<QThread*, bool> m_loadingThreads;
    std::shared_ptr<SceneHandlerProviderMgr> m_providerMgr;
    QSharedPointer<SceneLoaderMgr> m_loaderMgr;
    QMap<SceneId, std::weak_ptr<SceneRegistrationToken>> m_tokens;
};

// Restores the registry's options when it goes out of scope.
class SceneOptionsGuard
{
public:
    explicit SceneOptionsGuard(const QSharedPointer<SceneMgr>& registry);
    ~SceneOptionsGuard();
    SceneOptionsGuard(const SceneOptionsGuard&) = delete;
    SceneOptionsGuard& operator=(const SceneOptionsGuard&) = delete;

private:
    QSharedPointer<SceneMgr> m_registry;
    Zelk::SceneGraph::SceneOptions m_savedOptions;
};

} // namespace Zelk::SceneLoad
