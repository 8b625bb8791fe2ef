#include "control/qlm/resources/ResourceResolver.h"

#include "core/archives/ArchiveManager.h"
#include "core/components/ComponentsTable.h"
#include "core/watchers/FileStatusWatcher.h"
#include "core/log/Log.h"
#include "core/urls/Url.h"
#include "data/modification/DataModifierAsync.h"
#include "package/content/resources/ResourceFiles.h"
#include "control/qlm/resources/OutsideFiles.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/UVTileOperations.h"

#include <QFile>
#include <QFileInfo>
#include <QTimerEvent>
#include <QtEndian>

namespace Zelk::QLMDataControl {

namespace {

const Core::Log::ChannelLogger s_resolverLog("QLMDataControl/ResourceResolver");

enum ResolverSourceKind { SourceLinked = 0, SourceExternalCopy = 1, SourceEmbedded = 2 };

// zlib cannot expand data by more than about 1032 to 1: a length header beyond that lies,
// and honouring it would allocate what the data can never fill.
constexpr qint64 kMaxInflateRatio = 1032;

bool isLive(const Resolver::ResourceBox& resource)
{
    return resource && resource->isInDataTree();
}

} // namespace

QString resolveResourceFilePath(const Core::UVTileCoordinate& tile, const Resolver::ResourceBox& resource)
{
    if (!isLive(resource))
        return QString();
    ResourceListener* listener = ResourceListener::sGetListener(resource);
    return listener ? expandUdimPath(listener->getFilePath(), tile) : QString();
}

QByteArray uncompressData(const QByteArray& data)
{
    if (data.isEmpty())
        return data;
    if (data.size() < 4)
        return QByteArray();
    const qint64 announced = qFromBigEndian<quint32>(data.constData());
    if (announced > (data.size() - 4) * kMaxInflateRatio + 64)
        return QByteArray();
    return qUncompress(data);
}

bool readResourceFile(const QString& path, QByteArray& bytes)
{
    QString url = Core::Url::upperCaseDriveLetter(path);
    if (!Core::Url::hasAlias(url))
        url = Core::Url::upperCaseDriveLetter(Core::Url::fromLocalFile(url));
    const Archive::ArchiveManager& manager = Archive::ArchiveManager::instance();
    if (!manager.openFile(url, Archive::ArchiveManager::AllowDefaultArchive))
        return false;
    const std::shared_ptr<QIODevice> device = manager.openDevice(url, Archive::ArchiveManager::AllowDefaultArchive);
    if (!device)
        return false;
    bytes = device->readAll();
    return true;
}

ResourceResolver::ResourceResolver(const ResourceBox& resource, const Core::UVTileCoordinate& tile)
    : Resolver(resource, tile)
{
    startWatching();
}

ResourceResolver::~ResourceResolver() = default;

int ResourceResolver::sourceKind() const
{
    return resource ? ResourceListener::sGetSourceKind(resource) : SourceLinked;
}

bool ResourceResolver::isFileBased() const
{
    return sourceKind() != SourceEmbedded;
}

QString ResourceResolver::getFilePath() const
{
    if (!isFileBased())
        return QString();
    // Every read of the resource's file (its bytes, its decoding, the path handed on) asks here.
    const QString path = resolveResourceFilePath(tile, resource);
    if (!path.isEmpty())
        noteFileOutsidePackage(*resource.get(), path);
    return path;
}

bool ResourceResolver::fileExists() const
{
    const QString path = getFilePath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool ResourceResolver::isAvailable() const
{
    if (!isLive(resource))
        return false;
    if (isFileBased())
        return fileExists();
    const auto* embedded = resource->source.valueAs<QLMData::Content::BinEmbedded>();
    return embedded && embedded->datalength.value() > 0;
}

ResourceListener* ResourceResolver::getResourceListener() const
{
    return ResourceListener::sGetListener(resource);
}

const QByteArray& ResourceResolver::getData()
{
    if (data.isEmpty() && !load())
        s_resolverLog.warning(QStringLiteral("Unreachable resource"));
    return data;
}

bool ResourceResolver::load()
{
    if (!data.isEmpty())
        return true;
    startWatching();
    QByteArray loaded;
    if (isFileBased()) {
        const QString path = getFilePath();
        if (path.isEmpty() || !readResourceFile(path, loaded))
            return false;
    } else if (const auto* embedded = resource->source.valueAs<QLMData::Content::BinEmbedded>()) {
        loaded = uncompressData(QByteArray::fromBase64(QByteArray::fromStdString(embedded->strdata.value())));
    }
    if (loaded != data) {
        data = loaded;
        dirty = false;
    }
    return !data.isEmpty();
}

bool ResourceResolver::reload()
{
    data.clear();
    const bool loaded = load();
    if (loaded)
        changed();
    return loaded;
}

void ResourceResolver::unload(bool notify)
{
    const bool held = !data.isEmpty();
    data.clear();
    if (notify && held)
        changed();
}

void ResourceResolver::setData(const QByteArray& bytes)
{
    data = bytes;
    dirty = true;
}

bool ResourceResolver::commit()
{
    if (!dirty)
        return true;
    const auto refuse = [this](const QString& why) {
        commitFailure = why;
        return false;
    };
    const int kind = sourceKind();
    if (kind == SourceLinked || kind == SourceExternalCopy) {
        QFile file(QFileInfo(getFilePath()).absoluteFilePath());
        // Written through to the system, so that a full disk is told here and not at the close.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
            file.write(data) != data.size())
            return refuse(file.errorString());
    } else if (kind == SourceEmbedded) {
        const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
        auto* embedded = resource ? resource->source.valueAs<QLMData::Content::BinEmbedded>() : nullptr;
        if (!modifier || !embedded)
            return refuse(QStringLiteral("the package takes no modification"));
        const QByteArray bytes = data;
        modifier->modify(
            [embedded, bytes](Data::ModificationContext& context) {
                embedded->datalength.setValue(context, static_cast<unsigned int>(bytes.size()));
                embedded->strdata.setValue(context, QLMData::compressData(bytes).toBase64().toStdString());
                return true;
            },
            QString(), QString());
    } else {
        return refuse(QStringLiteral("the resource has no file or embedded data to write to"));
    }
    dirty = false;
    return true;
}

void ResourceResolver::startWatching()
{
    if (timerId == 0 && isFileBased())
        timerId = startTimer(1, Qt::CoarseTimer);
}

void ResourceResolver::stopWatching()
{
    if (timerId != 0)
        killTimer(timerId);
    timerId = 0;
}

void ResourceResolver::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId)
        refreshWatchers();
}

QStringList ResourceResolver::watchedPaths() const
{
    QStringList paths;
    for (const auto& watcher : watchers)
        paths.append(watcher->getFilePath());
    return paths;
}

// Built on the next turn of the event loop after a creation or a load, never inside the
// caller's stack; watchers of paths still in the chain are kept.
void ResourceResolver::refreshWatchers()
{
    stopWatching();
    if (!isFileBased())
        return;
    std::vector<std::shared_ptr<Core::FileStatusWatcher>> next;
    for (const QString& path : Core::getPathChainToDirectory(getFilePath())) {
        const auto kept = std::find_if(watchers.begin(), watchers.end(),
                                       [&path](const auto& watcher) { return watcher->getFilePath() == path; });
        if (kept != watchers.end()) {
            next.push_back(*kept);
            continue;
        }
        auto watcher = std::make_shared<Core::FileStatusWatcher>(nullptr);
        watcher->setDelay(1000);
        connect(watcher.get(), &Core::FileStatusWatcher::fileContentChanged, this,
                &ResourceResolver::onFileContentChanged);
        connect(watcher.get(), &Core::FileStatusWatcher::existChanged, this, &ResourceResolver::onFileExistChanged);
        watcher->setFilePath(path);
        next.push_back(std::move(watcher));
    }
    watchers = std::move(next);
}

void ResourceResolver::onFileContentChanged()
{
    data.clear();
    if (load())
        changed();
}

void ResourceResolver::onFileExistChanged(bool exists)
{
    if (exists)
        return;
    unload(true);
    changed();
}

} // namespace Zelk::QLMDataControl
