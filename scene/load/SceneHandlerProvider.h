#pragma once
// Providers that turn the URLs they serve into scene handlers, "file:" URLs among them.

#include "scene/load/SceneHandler.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zelk::SceneLoad {

// Turns the URLs it serves into scene handlers.
class SceneHandlerProvider
{
public:
    virtual ~SceneHandlerProvider() = default;
    // Empty for a URL this provider does not serve.
    virtual std::shared_ptr<SceneHandler> createSceneHandler(const std::string& url) = 0;
};

// Serves "file:" URLs (exactly those five bytes first) that name an existing file-system
// entry, with a handler on its absolute path.
class UrlSceneHandlerProvider : public SceneHandlerProvider
{
public:
    std::shared_ptr<SceneHandler> createSceneHandler(const std::string& url) override;
};

// The ordered providers; the first handler made wins. Every operation holds the lock.
class SceneHandlerProviderMgr
{
public:
    explicit SceneHandlerProviderMgr(QSharedPointer<SceneLoaderMgr>&& loaders) : m_loaders(std::move(loaders)) {}

    // Appends; duplicates are kept, an empty pointer is ignored.
    void addProvider(std::shared_ptr<SceneHandlerProvider> provider);
    // Removes the first entry holding the provider.
    void removeProvider(const std::shared_ptr<SceneHandlerProvider>& provider);
    std::shared_ptr<SceneHandler> createSceneHandler(const std::string& url);
    void forEachProvider(const std::function<bool(const std::shared_ptr<SceneHandlerProvider>&)>& visitor);

private:
    std::recursive_mutex m_mutex;
    std::vector<std::shared_ptr<SceneHandlerProvider>> m_providers;
    QSharedPointer<SceneLoaderMgr> m_loaders;
};

} // namespace Zelk::SceneLoad
