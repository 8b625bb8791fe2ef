/*
 * Holds blocks evicted from the engine's memory until they are fetched or released, on disk where
 * possible and otherwise in memory. One map, guarded by a mutex, records where a block is. evict
 * keeps the lock during its write, while fetch and release do their file work after letting it go,
 * so slow reads and deletions do not hold up other threads.
 */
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
std::optional<QString> makeEvictionFolder(QString& reason)
{
    QString parent = Zelk::Core::TempFiles::instance().tempDir();
    if (parent.isEmpty() || !QDir(parent).exists())
        parent = QDir::tempPath();
    // Static, so the folder lasts until the process ends, when its destructor removes it with
    // whatever is still inside. The parent is taken from the first call; a later change of the
    // temporary folder has no effect.
    static QTemporaryDir privateFolder(QDir(parent).filePath(QStringLiteral("XXXXXX")));
    if (!privateFolder.isValid()) {
        reason = QStringLiteral("no private temporary folder in '%1': %2").arg(parent, privateFolder.errorString());
        return std::nullopt;
    }
    const QDir folder(privateFolder.path());
    const QString path = folder.filePath(QStringLiteral("EngineCacheEvict"));
    if (!folder.mkpath(QStringLiteral("EngineCacheEvict"))) {
        reason = QStringLiteral("cannot create the folder '%1'").arg(path);
        return std::nullopt;
    }
    return path;
}

void removeFile(const QString& name)
{
    if (!name.isEmpty() && QFile::exists(name))
        QFile::remove(name);
}

} // namespace

std::optional<QString> EngineCache::evictionFolder(QString& reason)
{
    static QString failure;
    static const std::optional<QString> folder = makeEvictionFolder(failure);
    if (!folder)
        reason = failure;
    return folder;
}

EngineCache::~EngineCache()
{
    // Takes no lock: the engine's threads must be done with the cache before it is destroyed.
    for (const auto& entry : m_blocks)
        removeFile(entry.second.file);
}

// The name of a new file holding exactly the block's bytes; none, with the reason, when the
// file could not be made or written whole (a partial file is removed).
std::optional<QString> EngineCache::writeFile(const char* data, qint64 size, QString& reason)
{
    const std::optional<QString> folder = evictionFolder(reason);
    if (!folder)
        return std::nullopt;
    QTemporaryFile file(QDir(*folder).filePath(QStringLiteral("XXXXXX")));
    // The file has to outlive this object, so deleting it falls to the failure path below, to
    // release() or to the destructor.
    file.setAutoRemove(false);
    if (!file.open()) {
        reason = file.errorString();
        return std::nullopt;
    }
    const qint64 written = file.write(data, size);
    // Writes are buffered, so a full disk may show up at the flush rather than at the write.
    // write() gives -1 on an error, which the message shows as 0 bytes.
    bool whole = written == size && file.flush();
    if (!whole)
        reason = QStringLiteral("%1 of %2 bytes written: %3")
                     .arg(std::max<qint64>(written, 0))
                     .arg(size)
                     .arg(file.errorString());
    file.close();
    // Closing can fail on its own after a good flush, and the file then counts as not written.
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
    // A new id gets an empty entry here. The out-of-memory path must erase it, or fetch would take
    // it for a block in a file without a name.
    Block& block = m_blocks[id];
    QString reason;
    if (const std::optional<QString> name = writeFile(data, size, reason)) {
        block = Block{*name, QByteArray(), false};
        ++m_evictions;
        return true;
    }
    try {
        // Copies the bytes, so the engine may free its buffer after the call.
        block = Block{QString(), QByteArray(data, size), true};
    } catch (const std::bad_alloc&) {
        m_blocks.erase(id);
        evictionLog.warning(QStringLiteral("Fail to write cache temp file (%1); block %2 of %3 bytes cannot be kept")
                                .arg(reason)
                                .arg(id)
                                .arg(size));
        return false;
    }
    // exchange sets the flag and returns its old value, so the first failure is logged and later
    // ones are silent. A block that is lost altogether is logged above each time.
    if (!std::exchange(m_writeFailureLogged, true))
        evictionLog.warning(
            QStringLiteral("Fail to write cache temp file (%1); evicted blocks stay in memory").arg(reason));
    return true;
}

bool EngineCache::fetch(unsigned id, char* data, qint64 size, QString& reason)
{
    Block block;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_blocks.find(id);
        if (found == m_blocks.end()) {
            reason = QStringLiteral("unknown block");
            return false;
        }
        // The copy shares its bytes by reference count, so it is cheap and stays valid if another
        // thread releases the block meanwhile. If a file is deleted in that gap, the open below
        // fails and says so.
        block = found->second;
    }
    if (block.inMemory) {
        if (block.bytes.size() != size) {
            reason = QStringLiteral("%1 bytes kept, %2 asked for").arg(block.bytes.size()).arg(size);
            return false;
        }
        std::memcpy(data, block.bytes.constData(), std::size_t(size));
        return true;
    }
    QFile file(block.file);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        reason = QStringLiteral("cannot open its file %1: %2").arg(block.file, file.errorString());
        return false;
    }
    // A file of another length is not the block the engine asks for, whatever it holds.
    if (file.size() != size) {
        reason = QStringLiteral("its file %1 holds %2 bytes, %3 asked for").arg(block.file).arg(file.size()).arg(size);
        return false;
    }
    // One read may return less than asked. For 4096 bytes, reads of 3000 and 1096 complete the
    // block; 3000 followed by 0 (end of file) or -1 (an error) leaves the total short, and the
    // fetch fails.
    qint64 total = 0;
    while (total < size) {
        const qint64 read = file.read(data + total, size - total);
        if (read <= 0)
            break;
        total += read;
    }
    if (total != size) {
        reason = QStringLiteral("%1 of %2 bytes read from its file %3: %4")
                     .arg(total)
                     .arg(size)
                     .arg(block.file, file.errorString());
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
        // Noted before the entry goes, since the file is deleted after the lock is dropped. The
        // name is empty for a block kept in memory, and removeFile then does nothing.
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
