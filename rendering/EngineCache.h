#pragma once
// The cache blocks the engine evicts for one graph handle, one temporary file per block.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <mutex>
#include <unordered_map>

namespace Dyx::DataRendering {

// The cache blocks that the engine moved out of its memory for one graph handle: one
// temporary file per block, holding exactly the block's bytes, in the sub-folder
// "EngineCacheEvict" of a private folder of this process. A block whose file cannot be
// written whole (no folder, a full disk) stays in memory instead; a block is never handed
// back unless all its bytes are. Files never outlive the cache.
class EngineCache
{
public:
    EngineCache() = default;
    ~EngineCache();
    EngineCache(const EngineCache&) = delete;
    EngineCache& operator=(const EngineCache&) = delete;

    // Keeps the block under the id (the newest eviction of an id wins): in a new file, or in
    // memory when the file cannot be written whole. False when it could be kept nowhere.
    [[nodiscard]] bool evict(unsigned id, const char* data, qint64 size);
    // Writes exactly `size` bytes of the block into `data`. False, `reason` saying why, when
    // the block is unknown or not held whole at that size (a truncated or grown file, a failed
    // read); `data` then holds nothing the caller may use.
    [[nodiscard]] bool fetch(unsigned id, char* data, qint64 size, QString& reason);
    // Forgets the block and deletes its file.
    void release(unsigned id);

    // The file listed for a block ("" when none, also for a block kept in memory).
    QString fileName(unsigned id) const;
    // Blocks written to files so far (every eviction counts, also of an id seen before).
    std::size_t evictionCount() const;
    // The folder the block files go to, made on first use: "EngineCacheEvict" inside a
    // folder that only this process's user can enter and whose name nobody can predict. None
    // when it cannot be made, `reason` saying why (the same for every call of the process).
    [[nodiscard]] static std::optional<QString> evictionFolder(QString& reason);

private:
    // Where one block is: its file, or its bytes when the file could not be written.
    struct Block
    {
        QString file;
        QByteArray bytes;
        bool inMemory = false;
    };

    [[nodiscard]] static std::optional<QString> writeFile(const char* data, qint64 size, QString& reason);

    // The engine may ask from several of its threads.
    mutable std::mutex m_mutex;
    std::unordered_map<unsigned int, Block> m_blocks;
    std::size_t m_evictions = 0;
    // A full disk fails every eviction: the log says so once per cache.
    bool m_writeFailureLogged = false;
};

} // namespace Dyx::DataRendering
