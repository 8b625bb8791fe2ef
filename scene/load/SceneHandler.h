#pragma once
// The sources of scenes the scene registry keeps, the local file's handler, and content hashes.

#include "scene/load/SceneLoader.h"

#include <QObject>
#include <QSharedPointer>
#include <QUrl>

#include <cstdint>
#include <memory>

namespace Zelk::Core {
class FileStatusWatcher;
}

namespace Zelk::SceneLoad {

// MurmurHash3 x86 32-bit with seed 0 of the bytes: the content hash of scene sources.
std::uint32_t hashSceneContent(const QByteArray& bytes);
// The same of a whole file; 0 for a missing file, the hash of no bytes for one that cannot
// be opened (a folder, for one).
std::uint32_t hashSceneFile(const QString& path);

// One source of a scene kept by the scene registry: it hashes the source's bytes, says
// whether the source still exists, builds a new scene on every request and announces that
// its source changed.
class SceneHandler : public QObject
{
    Q_OBJECT
public:
    SceneHandler() = default;

    // 32 bits of hash in 64; 0 when there is nothing to read.
    virtual std::uint64_t getContentHash() = 0;
    virtual bool isValid() = 0;
    virtual std::shared_ptr<Zelk::SceneGraph::Scene>
    loadScene(const Zelk::SceneGraph::SceneOptions& options, const QSharedPointer<SceneLoaderMgr>& loaders,
              const QSharedPointer<Zelk::Core::AbstractProgressManager>& progress) = 0;

    // The first plug-in that accepts the format builds the scene; when its loader gives
    // none, no other plug-in is tried. The device is handed on unopened.
    static std::shared_ptr<Zelk::SceneGraph::Scene>
    loadSceneFromDevice(SceneLoaderMgr& loaders, QIODevice* device, const QByteArray& format,
                        const Zelk::SceneGraph::SceneOptions& options,
                        const QSharedPointer<Zelk::Core::AbstractProgressManager>& progress);

signals:
    void newVersionAvailable();
};

// The handler of a scene file on the local file system: the format is the file name's
// suffix, the content hash MurmurHash3 x86 32-bit (seed 0) of the whole file, and a change
// of the file's size or time announces a new version.
class UrlSceneHandler : public SceneHandler
{
    Q_OBJECT
public:
    explicit UrlSceneHandler(const QUrl& url);

    const QUrl& getUrl() const { return m_url; }
    std::uint64_t getContentHash() override;
    bool isValid() override { return true; }
    std::shared_ptr<Zelk::SceneGraph::Scene>
    loadScene(const Zelk::SceneGraph::SceneOptions& options, const QSharedPointer<SceneLoaderMgr>& loaders,
              const QSharedPointer<Zelk::Core::AbstractProgressManager>& progress) override;

private slots:
    void onFileContentChanged();

private:
    QUrl m_url;
    Zelk::Core::FileStatusWatcher* m_watcher;
};

} // namespace Zelk::SceneLoad
