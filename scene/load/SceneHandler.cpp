/*
 * Hashes the content of scene sources and turns a source into a scene through the loader plug-ins.
 * The local file's handler derives the format from the file name and passes an unopened QFile to
 * loadSceneFromDevice, where the first willing plug-in's loader does the reading. It relays its
 * watcher's change signal as newVersionAvailable, to which the scene registry connects.
 */
#include "scene/load/SceneHandler.h"

#include "core/watchers/FileStatusWatcher.h"
#include "core/progress/ProgressManager.h"
#include "scene/graph/Scene.h"

#include <QFile>
#include <QFileInfo>

namespace Zelk::SceneLoad {

namespace {

std::uint32_t rotateLeft(std::uint32_t v, int n)
{
    // Needs n between 1 and 31, as a shift by 32 is undefined: rotateLeft(0x80000001, 1) gives 3.
    return (v << n) | (v >> (32 - n));
}

} // namespace

// MurmurHash3's x86 32-bit function (public domain), ours rather than libmurmurhash's: a
// library every run would load for the few that read scenes.
std::uint32_t hashSceneContent(const QByteArray& bytes)
{
    constexpr std::uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const std::uint32_t blocks = length / 4;
    std::uint32_t hash = 0;
    const auto mixed = [](std::uint32_t k) { return rotateLeft(k * c1, 15) * c2; };
    for (std::uint32_t i = 0; i < blocks; ++i) {
        const unsigned char* p = data + 4 * i;
        // Put together byte by byte, so alignment and the machine's byte order do not matter: 01
        // 02 03 04 gives 0x04030201.
        const std::uint32_t k = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                std::uint32_t(p[3]) << 24;
        hash = rotateLeft(hash ^ mixed(k), 13) * 5 + 0xe6546b64;
    }
    const unsigned char* tail = data + 4 * blocks;
    std::uint32_t k = 0;
    // Seven bytes make one block and a tail of three, which falls through all three cases.
    switch (length & 3) {
    case 3:
        k ^= std::uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= std::uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        hash ^= mixed(k);
    }
    // Zero tail bytes mix to 0, so only the length tells a single zero byte from no bytes.
    hash ^= length;
    hash ^= hash >> 16;
    hash *= 0x85ebca6b;
    hash ^= hash >> 13;
    hash *= 0xc2b2ae35;
    hash ^= hash >> 16;
    return hash;
}

std::uint32_t hashSceneFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return 0;
    // No bytes hash to 0, so an empty or unopenable file gives the same value as a missing one.
    return hashSceneContent(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

std::shared_ptr<Zelk::SceneGraph::Scene>
SceneHandler::loadSceneFromDevice(SceneLoaderMgr& loaders, QIODevice* device, const QByteArray& format,
                                  const Zelk::SceneGraph::SceneOptions& options,
                                  const QSharedPointer<Zelk::Core::AbstractProgressManager>& progress)
{
    for (SceneLoaderPlugin* plugin : loaders.plugins) {
        if (!plugin->canLoad(format, options))
            continue;
        // Destroyed on return, so the scene has to outlive its loader.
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
UrlSceneHandler::loadScene(const Zelk::SceneGraph::SceneOptions& options, const QSharedPointer<SceneLoaderMgr>& loaders,
                           const QSharedPointer<Zelk::Core::AbstractProgressManager>& progress)
{
    if (!loaders)
        return {};
    const QFileInfo info(m_url.toLocalFile());
    // The text after the last dot, case kept: "a.b.USD" gives "USD".
    const QByteArray format = info.suffix().toLatin1();
    // Lives only until this call returns, so a loader must finish reading in load().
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
