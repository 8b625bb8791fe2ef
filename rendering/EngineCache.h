#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace Dyx::DataRendering {

// The cache blocks that the engine moved out of its memory for one graph handle: one
// temporary file per block, holding exactly the block's bytes, in the sub-folder
// "EngineCacheEvict" of a private folder of this process. Files never outlive the cache.
class EngineCache
{
public:
    EngineCache() = default;
    ~EngineCache();
    EngineCache(const EngineCache&) = delete;
    EngineCache& operator=(const EngineCache&) = delete;

    // Writes a new file for the block; the id keeps only the newest file's name.
    void evict(unsigned id, const char* data, qint64 size);
    // Reads at most `size` bytes of the block back; `data` stays as it was when it cannot.
    void fetch(unsigned id, char* data, qint64 size);
    // Forgets the block and deletes its file.
    void release(unsigned id);

    // The file listed for a block ("" when none).
    QString fileName(unsigned id) const;
    // Blocks written to files so far (every eviction counts, also of an id seen before).
    std::size_t evictionCount() const;
    // The folder the block files go to, made on first use: "EngineCacheEvict" inside a
    // folder that only this process's user can enter and whose name nobody can predict.
    static QString evictionFolder();

private:
    // The engine may ask from several of its threads.
    mutable std::mutex m_mutex;
    std::unordered_map<unsigned int, QString> m_files;
    std::size_t m_evictions = 0;
};

} // namespace Dyx::DataRendering
