#pragma once
// A 7z archive read from memory within the limits of entry and total sizes.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Zelk::Archive {

// Bounds that a 7z archive read from outside must respect. Entry sizes are checked against
// them when the archive opens and again while bytes are decoded, since headers may lie.
struct SevenZipLimits
{
    uint64_t maxMemberSize = uint64_t(512) << 20;
    uint64_t maxTotalSize = uint64_t(2) << 30;
    uint32_t maxEntries = 100000;
};

// A 7z archive held in memory, read with libarchive. Opening lists every entry and refuses
// an archive whose names are absolute, climb out with ".." or are stored twice, or whose
// declared sizes pass the limits, or whose header declares more than its bytes can hold
// (SevenZipHeaderCheck.h). Extraction checks every CRC: a damaged entry fails, it never reads as data.
// Names need a UTF-8 LC_CTYPE when they are not ASCII.
class SevenZipMemoryReader
{
public:
    // The bytes are not copied: they must outlive the reader.
    SevenZipMemoryReader(const void* data, std::size_t size, SevenZipLimits limits = {});
    ~SevenZipMemoryReader();
    SevenZipMemoryReader(const SevenZipMemoryReader&) = delete;
    SevenZipMemoryReader& operator=(const SevenZipMemoryReader&) = delete;

    bool open();
    void close();
    bool isOpen() const { return m_open; }

    uint32_t fileCount() const { return uint32_t(m_names.size()); }
    // Entry names as stored, "/" separated; folders without their trailing "/".
    const QStringList& fileNames() const { return m_names; }
    // The entry with exactly this name, or -1.
    qsizetype indexOf(const QString& name) const { return m_firstIndex.value(name, -1); }
    // Replaces out with the entry's bytes; false (out unchanged) on a bad index, damage or an
    // entry larger than maxSize (refused by its declared size before it is decoded).
    bool extract(uint32_t index, QByteArray& out, uint64_t maxSize = UINT64_MAX);

    // Why the last open or extract failed.
    const QString& errorString() const { return m_error; }

    // True for names that are absolute or step out of their folder with "..".
    static bool isUnsafeName(const QString& name);

private:
    struct Handle;
    bool fail(const QString& text);
    std::unique_ptr<Handle> openHandle();

    const void* m_data;
    std::size_t m_size;
    SevenZipLimits m_limits;
    bool m_open = false;
    QStringList m_names;
    // Look-ups by name stay linear in the archive size, whatever the caller's loop.
    QHash<QString, qsizetype> m_firstIndex;
    QString m_error;
    // Sequential extraction keeps its position, so walking the entries in order decodes
    // each solid block once.
    std::unique_ptr<Handle> m_cursor;
    uint32_t m_cursorNext = 0;
};

} // namespace Zelk::Archive
