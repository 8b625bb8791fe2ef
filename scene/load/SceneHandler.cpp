#include "scene/load/SceneHandler.h"

#include "core/FileStatusWatcher.h"
#include "core/ProgressManager.h"
#include "scene/graph/Scene.h"

#include <murmurhash.h>

#include <QFile>
#include <QFileInfo>

namespace Zelk::SceneLoad {

std::uint32_t hashSceneContent(const QByteArray& bytes)
{
    std::uint32_t hash = 0;
    lmmh_x86_32(bytes.constData(), static_cast<unsigned int>(bytes.size()), 0, &hash);
    return hash;
}

std::uint32_t hashSceneFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return 0;
    return hashSceneContent(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

std::shared_ptr<Zelk::SceneGraph::Scene>
SceneHandler::loadSceneFromDevice(SceneLoaderMgr& loaders, QIODevice* device, const QByteArray& format,
                                  const Zelk::SceneGraph::Options& options,
                                  const QSharedPointer<Zelk::Core::AbstractProgressManager>& progress)
{
    for (SceneLoaderPlugin* plugin : loaders.plugins) {
        if (!plugin->canLoad(format, options))
            continue;
        std::unique_ptr<SceneLoader> loader(plugin->createLoader(device, format));
        if (!loader)
            return {};
        return std::shared_ptr<Zelk::SceneGraph::Scene>(loader->load(options, progress.data()));
    }
    return {};
}

UrlSceneHandler::UrlSceneHandler(const QUrl& url)
    : m_url(url), m_watcher(new Zelk::Core::FileStatusWatcher(url.toLocalFile(), this))
{
    connect(m_watcher, &Zelk::Core::FileStatusWatcher::fileContentChanged, this,
            &UrlSceneHandler::onFileContentChanged);
}

std::uint64_t UrlSceneHandler::getContentHash()
{
    return hashSceneFile(QFileInfo(m_url.toLocalFile()).absoluteFilePath());
}

std::shared_ptr<Zelk::SceneGraph::Scene>
UrlSceneHandler::loadScene(const Zelk::SceneGraph::Options& options, const QSharedPointer<SceneLoaderMgr>& loaders,
                           const QSharedPointer<Zelk::Core::AbstractProgressManager>& progress)
{
    if (!loaders)
        return {};
    const QFileInfo info(m_url.toLocalFile());
    const QByteArray format = info.suffix().toLatin1();
    QFile file(info.absoluteFilePath());
    if (!file.exists())
        return {};
    return loadSceneFromDevice(*loaders, &file, format, options, progress);
}

void UrlSceneHandler::onFileContentChanged()
{
    emit newVersionAvailable();
}

} // namespace Zelk::SceneLoad
