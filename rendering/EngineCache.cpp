#include "rendering/EngineCache.h"

#include "core/Log.h"
#include "core/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace Dyx::DataRendering {

namespace {

const Zelk::Core::Log::ChannelLogger evictionLog("Renderer Eviction");

// A fixed path under a shared temporary folder could be prepared by someone else; a
// folder made with mkdtemp (mode 0700, random name) cannot.
QString makeEvictionFolder()
{
    QString parent = Zelk::Core::TempFiles::instance().tempDir();
    if (parent.isEmpty() || !QDir(parent).exists())
        parent = QDir::tempPath();
    static QTemporaryDir privateFolder(QDir(parent).filePath(QStringLiteral("XXXXXX")));
    if (!privateFolder.isValid())
        return QString();
    const QDir folder(privateFolder.path());
    if (!folder.mkpath(QStringLiteral("EngineCacheEvict")))
        return QString();
    return folder.filePath(QStringLiteral("EngineCacheEvict"));
}

void removeFile(const QString& name)
{
    if (!name.isEmpty() && QFile::exists(name))
        QFile::remove(name);
}

} // namespace

QString EngineCache::evictionFolder()
{
    static const QString folder = makeEvictionFolder();
    return folder;
}

EngineCache::~EngineCache()
{
    for (const auto& entry : m_files)
        removeFile(entry.second);
}

void EngineCache::evict(unsigned id, const char* data, qint64 size)
{
    const QString folder = evictionFolder();
    std::lock_guard lock(m_mutex);
    QString& name = m_files[id];
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("XXXXXX")));
    file.setAutoRemove(false);
    if (folder.isEmpty() || !file.open()) {
        evictionLog.warning(QStringLiteral("Fail to open cache temp file !"));
        return;
    }
    file.write(data, size);
    name = file.fileName();
    file.close();
    ++m_evictions;
}

void EngineCache::fetch(unsigned id, char* data, qint64 size)
{
    QString name;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_files.find(id);
        if (found != m_files.end())
            name = found->second;
    }
    QFile file(name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        evictionLog.warning(QStringLiteral("Fail to open fetched cache temp file !"));
        return;
    }
    file.read(data, size);
    file.close();
}

void EngineCache::release(unsigned id)
{
    QString name;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_files.find(id);
        if (found == m_files.end())
            return;
        name = found->second;
        m_files.erase(found);
    }
    removeFile(name);
}

std::size_t EngineCache::evictionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_evictions;
}

QString EngineCache::fileName(unsigned id) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_files.find(id);
    return found == m_files.end() ? QString() : found->second;
}

} // namespace Dyx::DataRendering
