/*
 * Maps URLs to scene handlers by asking an ordered list of providers until one answers. The
 * provider for local files checks the prefix and the file's existence before it makes a handler;
 * its empty result sends the manager on to the next provider. One recursive mutex guards the list
 * and the walks over it.
 */
#include "scene/load/SceneHandlerProvider.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace Zelk::SceneLoad {

std::shared_ptr<SceneHandler> UrlSceneHandlerProvider::createSceneHandler(const std::string& url)
{
    // Case counts: "FILE:/a.usd" is turned away here.
    if (url.size() < 5 || url.compare(0, 5, "file:") != 0)
        return {};
    const QString text = QString::fromUtf8(url.data(), qsizetype(url.size()));
    const QUrl parsed(text, QUrl::TolerantMode);
    // Text that QUrl does not take as a local file is tried as a path as it stands.
    const QString path = parsed.isLocalFile() ? parsed.toLocalFile() : text;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    return std::make_shared<UrlSceneHandler>(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void SceneHandlerProviderMgr::addProvider(std::shared_ptr<SceneHandlerProvider> provider)
{
    if (!provider)
        return;
    std::lock_guard lock(m_mutex);
    m_providers.push_back(std::move(provider));
}

void SceneHandlerProviderMgr::removeProvider(const std::shared_ptr<SceneHandlerProvider>& provider)
{
    if (!provider)
        return;
    std::lock_guard lock(m_mutex);
    auto it = std::find(m_providers.begin(), m_providers.end(), provider);
    if (it != m_providers.end())
        m_providers.erase(it);
}

std::shared_ptr<SceneHandler> SceneHandlerProviderMgr::createSceneHandler(const std::string& url)
{
    // Held while providers run; being recursive, it lets them call the manager again on the same
    // thread.
    std::lock_guard lock(m_mutex);
    for (const std::shared_ptr<SceneHandlerProvider>& provider : m_providers)
        if (std::shared_ptr<SceneHandler> handler = provider->createSceneHandler(url))
            return handler;
    return {};
}

void SceneHandlerProviderMgr::forEachProvider(
    const std::function<bool(const std::shared_ptr<SceneHandlerProvider>&)>& visitor)
{
    std::lock_guard lock(m_mutex);
    for (const std::shared_ptr<SceneHandlerProvider>& provider : m_providers)
        if (!visitor(provider))
            return;
}

} // namespace Zelk::SceneLoad
