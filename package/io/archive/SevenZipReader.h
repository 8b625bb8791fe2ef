#pragma once
// A 7z archive behind a device, addressed by entry index.

#include "package/io/archive/SevenZipMemoryReader.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

namespace Zelk::Archive {

// A 7z archive behind a device, addressed by entry index. Opening reads the device whole
// (within the limits) and opens it read-only first when needed; closing closes the device.
class SevenZipReader
{
public:
    // The device is not owned.
    explicit SevenZipReader(QIODevice* device, SevenZipLimits limits = {});
    // Reads the file through a device of its own.
    explicit SevenZipReader(const QString& filePath, SevenZipLimits limits = {});
    ~SevenZipReader();
    SevenZipReader(const SevenZipReader&) = delete;
    SevenZipReader& operator=(const SevenZipReader&) = delete;

    // False when already open, or when the device does not hold a readable 7z archive;
    // then the device is closed.
    bool open();
    // Closes the archive and the device; a reader that is not open stays as it is.
    void close();
    bool isOpen() const { return m_reader != nullptr; }

    // 0 when not open.
    unsigned fileCount() const;
    // Nothing when not open or past the last entry.
    std::optional<QString> fileName(unsigned index) const;
    // The first entry with exactly this name; nothing when not open or none has it.
    std::optional<unsigned> findFile(const QString& name) const;
    // Appends the entry's bytes; the array is unchanged on failure (an entry larger than
    // maxSize fails before it is decoded).
    bool extractFile(unsigned index, QByteArray& bytes, uint64_t maxSize = UINT64_MAX);

    QString errorString() const;

private:
    std::unique_ptr<QIODevice> m_ownDevice;
    QIODevice* m_device;
    SevenZipLimits m_limits;
    QByteArray m_bytes;
    std::unique_ptr<SevenZipMemoryReader> m_reader;
    QString m_error;
};

} // namespace Zelk::Archive
