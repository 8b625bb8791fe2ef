/*
 * Keeps scenes under identifiers, builds them through their handlers on request and remembers them
 * only weakly, so clients decide how long a scene lives. Registering stores a handler and an entry
 * without a scene; getScene returns the cached scene, or builds one and stores it; a change
 * signalled by a handler marks the entry stale, and the next request builds again. Whether an
 * entry is current follows from two version numbers drawn from one counter. One recursive mutex
 * guards handlers, cache, tokens, options and counter, and getScene lets go of it while it builds.
 */
#include "scene/load/SceneMgr.h"

#include "scene/graph/Scene.h"

#include <QMetaType>
#include <QThread>
#include <QtDebug>

#include <mutex>
#include <vector>

namespace Zelk::SceneLoad {

namespace {

const char* const emptyIdMessage = "Can't register a scene with an id null or empty !";

// A newly registered entry may have loadedVersion 1 and invalidatedVersion 0: its versions pass,
// and only the expired pointer shows that nothing has been built yet.
bool isFresh(const SceneCacheEntry& entry)
{
    return entry.loadedVersion >= entry.invalidatedVersion && !entry.scene.expired();
}

} // namespace

SceneRegistrationToken::SceneRegistrationToken(QPointer<SceneMgr> manager, SceneId sceneId,
                                               std::shared_ptr<SceneHandler> handler)
    : m_manager(std::move(manager)), m_sceneId(std::move(sceneId)), m_handler(std::move(handler))
{
}

SceneRegistrationToken::~SceneRegistrationToken()
{
    unregister();
}

void SceneRegistrationToken::unregister()
{
    // The QPointer is null once the registry is gone. Clearing it makes a second call, such as the
    // destructor's, do nothing.
    if (SceneMgr* manager = m_manager.data()) {
        manager->unregisterScene(m_sceneId);
        m_manager.clear();
    }
}

// m_providerMgr is declared, and so initialised, before m_loaderMgr: it takes its copy of
// loaderMgr before the pointer is moved away. With the two members swapped it would get a null
// pointer.
SceneMgr::SceneMgr(QSharedPointer<SceneLoaderMgr> loaderMgr)
    : m_providerMgr(std::make_shared<SceneHandlerProviderMgr>(QSharedPointer<SceneLoaderMgr>(loaderMgr))),
      m_loaderMgr(std::move(loaderMgr))
{
    static std::once_flag registered;
    // The signals name their argument by this alias of std::string, so the name is registered for
    // connections that have to queue a copy.
    std::call_once(registered, [] { qRegisterMetaType<SceneId>("Zelk::SceneLoad::SceneId"); });
    m_providerMgr->addProvider(std::make_shared<UrlSceneHandlerProvider>());
}

SceneMgr::~SceneMgr() = default;

std::shared_ptr<SceneRegistrationToken> SceneMgr::registerScene(SceneId sceneId, std::shared_ptr<SceneHandler> handler)
{
    Lock lock(&m_mutex);
    if (sceneId.empty()) {
        qDebug() << emptyIdMessage;
        return {};
    }
    auto it = m_tokens.find(sceneId);
    if (it != m_tokens.end()) {
        // m_tokens holds weak pointers, so the registry does not keep a registration alive by
        // itself. When a token is still living, the handler passed in is ignored.
        if (std::shared_ptr<SceneRegistrationToken> living = it->lock())
            return living;
        m_tokens.erase(it);
    }
    auto token = std::make_shared<SceneRegistrationToken>(QPointer<SceneMgr>(this), sceneId, handler);
    m_tokens.insert(sceneId, token);
    registerSceneHandler(sceneId, handler);
    return token;
}

void SceneMgr::registerSceneHandler(const SceneId& sceneId, const std::shared_ptr<SceneHandler>& handler)
{
    SceneCacheKey key;
    {
        Lock lock(&m_mutex);
        if (sceneId.empty()) {
            qDebug() << emptyIdMessage;
            return;
        }
        m_handlers.insert(sceneId, handler);
        key = makeCacheKey(sceneId);
    }
    storeScene(key, {}, std::nullopt);
}

void SceneMgr::storeScene(const SceneCacheKey& key, const std::shared_ptr<Zelk::SceneGraph::Scene>& scene,
                          const std::optional<std::uint64_t>& loadedVersion)
{
    {
        Lock lock(&m_mutex);
        // Each store passes here, so the connection has to be unique, or one file change would
        // reach the slot several times.
        if (std::shared_ptr<SceneHandler> handler = m_handlers.value(key.sceneId))
            connect(handler.get(), &SceneHandler::newVersionAvailable, this, &SceneMgr::onNewSceneVersionAvailable,
                    Qt::UniqueConnection);
        const std::uint64_t stamp = ++m_versionCounter;
        auto it = m_sceneCache.find(key);
        if (it == m_sceneCache.end()) {
            m_sceneCache.insert(key, SceneCacheEntry{scene, stamp, 0});
        } else {
            it->scene = scene;
            // Records the version seen before the build, not the current stamp. Say a build starts
            // at invalidatedVersion 3 and the file changes meanwhile, which sets it to 4:
            // loadedVersion becomes 3, 3 < 4, and the next request builds again. Recording the
            // stamp 5 would hide that change.
            if (scene)
                it->loadedVersion = loadedVersion ? *loadedVersion : stamp;
            else
                it->invalidatedVersion = stamp;
        }
    }
    // The flag means that an entry exists, so it is true even when the entry has just been marked
    // stale.
    emit sceneIsLoadedChanged(key.sceneId, true);
}

std::shared_ptr<Zelk::SceneGraph::Scene>
SceneMgr::getScene(const SceneId& sceneId, const QSharedPointer<Zelk::Core::AbstractProgressManager>& progress)
{
    std::shared_ptr<SceneHandler> handler;
    SceneCacheKey key;
    std::optional<std::uint64_t> expectedVersion;
    QThread* thread = QThread::currentThread();
    {
        Lock lock(&m_mutex);
        handler = findSceneHandler(lock, sceneId);
        if (!handler)
            return {};
        key = makeCacheKey(sceneId);
        if (std::optional<SceneCacheEntry> entry = findCacheEntry(lock, key)) {
            // The weak pointer is locked rather than tested for expiry, so the scene cannot die
            // between the test and the return.
            if (entry->loadedVersion >= entry->invalidatedVersion)
                if (std::shared_ptr<Zelk::SceneGraph::Scene> scene = entry->scene.lock())
                    return scene;
            expectedVersion = entry->invalidatedVersion;
        }
        // Kept per thread: a loader that asks for another scene during its build gets none instead
        // of nesting a second build. A scene that is already cached is returned above regardless.
        bool& loading = m_loadingThreads[thread];
        if (loading)
            return {};
        loading = true;
    }
    // Other threads can use the registry during the build. The local shared pointer keeps the
    // handler alive even if the identifier is unregistered meanwhile.
    std::shared_ptr<Zelk::SceneGraph::Scene> scene = loadAndStoreScene(key, handler, progress, expectedVersion);
    Lock lock(&m_mutex);
    m_loadingThreads[thread] = false;
    return scene;
}

std::shared_ptr<Zelk::SceneGraph::Scene>
SceneMgr::loadAndStoreScene(const SceneCacheKey& key, const std::shared_ptr<SceneHandler>& handler,
                            const QSharedPointer<Zelk::Core::AbstractProgressManager>& progress,
                            const std::optional<std::uint64_t>& expectedVersion)
{
    std::shared_ptr<Zelk::SceneGraph::Scene> scene = handler->loadScene(key.options, m_loaderMgr, progress);
    storeScene(key, scene, expectedVersion);
    return scene;
}

std::shared_ptr<Zelk::SceneGraph::Scene> SceneMgr::getLoadedScene(const SceneId& sceneId)
{
    Lock lock(&m_mutex);
    return findLoadedScene(lock, makeCacheKey(sceneId));
}

bool SceneMgr::isSceneLoaded(const SceneId& sceneId)
{
    return isSceneLoaded(makeCacheKey(sceneId));
}

bool SceneMgr::isSceneLoaded(const SceneCacheKey& key)
{
    Lock lock(&m_mutex);
    return m_sceneCache.contains(key);
}

void SceneMgr::invalidateScene(const SceneId& sceneId)
{
    invalidateScene(makeCacheKey(sceneId));
}

void SceneMgr::invalidateScene(const SceneCacheKey& key)
{
    {
        Lock lock(&m_mutex);
        std::shared_ptr<SceneHandler> handler = findSceneHandler(lock, key.sceneId);
        if (!handler || !handler->isValid())
            return;
        // The mutex is recursive, so isSceneLoaded and storeScene can lock it again here. Without
        // an entry only the signal below is sent.
        if (isSceneLoaded(key))
            storeScene(key, {}, std::nullopt);
    }
    emit sceneInvalidated(key.sceneId);
}

void SceneMgr::onNewSceneVersionAvailable()
{
    auto* handler = qobject_cast<SceneHandler*>(sender());
    if (!handler)
        return;
    // invalidateScene changes the cache, so the keys are collected first instead of being
    // invalidated during the walk.
    std::vector<SceneCacheKey> keys;
    keys.reserve(10);
    {
        Lock lock(&m_mutex);
        for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it) {
            if (it.value().get() != handler)
                continue;
            for (auto entry = m_sceneCache.cbegin(); entry != m_sceneCache.cend(); ++entry)
                if (entry.key().sceneId == it.key())
                    keys.push_back(entry.key());
            break;
        }
    }
    for (const SceneCacheKey& key : keys)
        invalidateScene(key);
}

bool SceneMgr::unloadScene(const SceneId& sceneId)
{
    return unloadScene(makeCacheKey(sceneId));
}

bool SceneMgr::unloadScene(const SceneCacheKey& key)
{
    Lock lock(&m_mutex);
    if (m_sceneCache.remove(key) == 0)
        return false;
    emit sceneIsLoadedChanged(key.sceneId, false);
    return true;
}

void SceneMgr::unregisterScene(const SceneId& sceneId)
{
    Lock lock(&m_mutex);
    auto it = m_handlers.find(sceneId);
    if (it != m_handlers.end()) {
        // Disconnected before the registry drops its pointer: a token may keep the handler alive,
        // and its signal would still arrive.
        disconnect(it.value().get(), &SceneHandler::newVersionAvailable, this,
                   &SceneMgr::onNewSceneVersionAvailable);
        m_handlers.erase(it);
    }
    if (m_sceneCache.remove(makeCacheKey(sceneId)) != 0)
        emit sceneIsLoadedChanged(sceneId, false);
}

void SceneMgr::unregisterAllScenes()
{
    Lock lock(&m_mutex);
    // A copy, since unregisterScene removes entries from the map.
    const QList<SceneCacheKey> keys = m_sceneCache.keys();
    for (const SceneCacheKey& key : keys)
        unregisterScene(key.sceneId);
    m_sceneCache.clear();
}

std::uint32_t SceneMgr::getSceneContentHash(const SceneId& sceneId)
{
    std::shared_ptr<SceneHandler> handler = getSceneHandler(sceneId);
    // Drops the upper 32 bits; 0 also stands for an unregistered identifier. The mutex is free
    // again by now, so hashing a large file does not hold up the registry.
    return handler ? static_cast<std::uint32_t>(handler->getContentHash()) : 0;
}

bool SceneMgr::isSceneValid(const SceneId& sceneId)
{
    std::shared_ptr<SceneHandler> handler = getSceneHandler(sceneId);
    return handler && handler->isValid();
}

std::shared_ptr<SceneHandler> SceneMgr::getSceneHandler(const SceneId& sceneId)
{
    Lock lock(&m_mutex);
    return findSceneHandler(lock, sceneId);
}

Zelk::SceneGraph::SceneOptions SceneMgr::getLoadOptions()
{
    Lock lock(&m_mutex);
    return m_loadOptions;
}

void SceneMgr::setLoadOptions(const Zelk::SceneGraph::SceneOptions& options)
{
    Lock lock(&m_mutex);
    m_loadOptions = options;
}

SceneCacheKey SceneMgr::makeCacheKey(const SceneId& sceneId)
{
    Lock lock(&m_mutex);
    return SceneCacheKey{sceneId, m_loadOptions};
}

std::shared_ptr<SceneHandler> SceneMgr::createSceneHandler(const std::string& url)
{
    return m_providerMgr->createSceneHandler(url);
}

void SceneMgr::forEachSceneHandlerProvider(
    const std::function<bool(const std::shared_ptr<SceneHandlerProvider>&)>& visitor)
{
    m_providerMgr->forEachProvider(visitor);
}

void SceneMgr::addSceneHandlerProvider(std::shared_ptr<SceneHandlerProvider> provider)
{
    m_providerMgr->addProvider(std::move(provider));
}

void SceneMgr::removeSceneHandlerProvider(const std::shared_ptr<SceneHandlerProvider>& provider)
{
    m_providerMgr->removeProvider(provider);
}

// The unused Lock parameter makes callers show that they hold a lock, as the find functions take
// none themselves. An unknown identifier gives an empty pointer.
std::shared_ptr<SceneHandler> SceneMgr::findSceneHandler(const Lock&, const SceneId& sceneId) const
{
    return m_handlers.value(sceneId);
}

std::optional<SceneCacheEntry> SceneMgr::findCacheEntry(const Lock&, const SceneCacheKey& key) const
{
    auto it = m_sceneCache.find(key);
    return it == m_sceneCache.end() ? std::nullopt : std::optional<SceneCacheEntry>(*it);
}

std::shared_ptr<Zelk::SceneGraph::Scene> SceneMgr::findLoadedScene(const Lock& lock, const SceneCacheKey& key) const
{
    std::optional<SceneCacheEntry> entry = findCacheEntry(lock, key);
    return entry && isFresh(*entry) ? entry->scene.lock() : nullptr;
}

// The registry must not be null. Options set while the guard lives are overwritten on its
// destruction with the ones saved here.
SceneOptionsGuard::SceneOptionsGuard(const QSharedPointer<SceneMgr>& registry)
    : m_registry(registry), m_savedOptions(registry->getLoadOptions())
{
}

SceneOptionsGuard::~SceneOptionsGuard()
{
    m_registry->setLoadOptions(m_savedOptions);
}

} // namespace Zelk::SceneLoad
