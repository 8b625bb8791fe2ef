#include "rendering/EngineCache.h"

#include "core/log/Log.h"
#include "core/folders/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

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
    for (const auto& entry : m_blocks)
        removeFile(entry.second.file);
}

// The name of a new file holding exactly the block's bytes; none, with the reason, when the
// file could not be made or written whole (a partial file is removed).
std::optional<QString> EngineCache::writeFile(const char* data, qint64 size, QString& reason)
{
    const QString folder = evictionFolder();
    if (folder.isEmpty()) {
        reason = QStringLiteral("no private temporary folder");
        return std::nullopt;
    }
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("XXXXXX")));
    file.setAutoRemove(false);
    if (!file.open()) {
        reason = file.errorString();
        return std::nullopt;
    }
    const qint64 written = file.write(data, size);
    bool whole = written == size && file.flush();
    if (!whole)
        reason = QStringLiteral("%1 of %2 bytes written: %3")
                     .arg(std::max<qint64>(written, 0))
                     .arg(size)
                     .arg(file.errorString());
    file.close();
    if (whole && file.error() != QFileDevice::NoError) {
        whole = false;
        reason = file.errorString();
    }
    if (!whole) {
        QFile::remove(file.fileName());
        return std::nullopt;
    }
    return file.fileName();
}

bool EngineCache::evict(unsigned id, const char* data, qint64 size)
{
    std::lock_guard lock(m_mutex);
    Block& block = m_blocks[id];
    QString reason;
    if (const std::optional<QString> name = writeFile(data, size, reason)) {
        block = Block{*name, QByteArray(), false};
        ++m_evictions;
        return true;
    }
    try {
        block = Block{QString(), QByteArray(data, size), true};
    } catch (const std::bad_alloc&) {
        m_blocks.erase(id);
        evictionLog.warning(QStringLiteral("Fail to write cache temp file (%1); block %2 of %3 bytes cannot be kept")
                                .arg(reason)
                                .arg(id)
                                .arg(size));
        return false;
    }
    if (!std::exchange(m_writeFailureLogged, true))
        evictionLog.warning(
            QStringLiteral("Fail to write cache temp file (%1); evicted blocks stay in memory").arg(reason));
    return true;
}

bool EngineCache::fetch(unsigned id, char* data, qint64 size)
{
    Block block;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_blocks.find(id);
        if (found != m_blocks.end())
            block = found->second;
    }
    if (block.inMemory) {
        if (block.bytes.size() != size) {
            evictionLog.warning(QStringLiteral("Fail to fetch cache block %1: %2 bytes kept, %3 asked for")
                                    .arg(id)
                                    .arg(block.bytes.size())
                                    .arg(size));
            return false;
        }
        std::memcpy(data, block.bytes.constData(), std::size_t(size));
        return true;
    }
    QFile file(block.file);
    if (block.file.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        evictionLog.warning(QStringLiteral("Fail to open fetched cache temp file !"));
        return false;
    }
    // A file of another length is not the block the engine asks for, whatever it holds.
    if (file.size() != size) {
        evictionLog.warning(QStringLiteral("Fail to read cache temp file %1: it holds %2 bytes, block %3 has %4")
                                .arg(block.file)
                                .arg(file.size())
                                .arg(id)
                                .arg(size));
        return false;
    }
    qint64 total = 0;
    while (total < size) {
        const qint64 read = file.read(data + total, size - total);
        if (read <= 0)
            break;
        total += read;
    }
    if (total != size) {
        evictionLog.warning(QStringLiteral("Fail to read cache temp file %1: %2 of %3 bytes read: %4")
                                .arg(block.file)
                                .arg(total)
                                .arg(size)
                                .arg(file.errorString()));
        return false;
    }
    return true;
}

void EngineCache::release(unsigned id)
{
    QString name;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_blocks.find(id);
        if (found == m_blocks.end())
            return;
        name = found->second.file;
        m_blocks.erase(found);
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
    const auto found = m_blocks.find(id);
    return found == m_blocks.end() ? QString() : found->second.file;
}

} // namespace Dyx::DataRendering
