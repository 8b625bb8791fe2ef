/*
 * Loads a whole archive from a QIODevice into m_bytes and hands the listing and extraction to a
 * SevenZipMemoryReader over those bytes. The inner reader exists only while the archive is open,
 * so its presence is the open state that the other methods test. It points into m_bytes, which
 * must therefore stay unmodified until the reader is gone.
 */
#include "package/io/archive/SevenZipReader.h"

#include <QFile>

namespace Zelk::Archive {

SevenZipReader::SevenZipReader(QIODevice* device, SevenZipLimits limits)
    : m_device(device)
    , m_limits(limits)
{
}

SevenZipReader::SevenZipReader(const QString& filePath, SevenZipLimits limits)
    : m_ownDevice(std::make_unique<QFile>(filePath))
    , m_device(m_ownDevice.get())
    , m_limits(limits)
{
}

SevenZipReader::~SevenZipReader()
{
    close();
}

bool SevenZipReader::open()
{
    if (m_reader) {
        m_error = QStringLiteral("archive already open");
        return false;
    }
    if (!m_device) {
        m_error = QStringLiteral("no device");
        return false;
    }
    if (!m_device->isOpen() && !m_device->open(QIODevice::ReadOnly)) {
        m_error = m_device->errorString();
        return false;
    }
    // The archive is held whole in memory, so its own size is bounded too.
    const qint64 size = m_device->isSequential() ? -1 : m_device->size();
    if (size > qint64(m_limits.maxTotalSize)) {
        m_error = QStringLiteral("archive larger than %1 bytes").arg(m_limits.maxTotalSize);
        m_device->close();
        return false;
    }
    // A device the caller opened earlier may stand anywhere, and the archive has to be read from
    // its first byte.
    m_device->seek(0);
    // Read in steps, so a device that lies about its size cannot make one huge allocation.
    m_bytes.clear();
    bool tooLarge = false;
    while (!m_device->atEnd() && !tooLarge) {
        const QByteArray chunk = m_device->read(qint64(1) << 20);
        if (chunk.isEmpty())
            break;
        m_bytes.append(chunk);
        // The limit is tested after each step of at most 1 MiB, so the buffer passes it by no more
        // than one step. This also bounds sequential devices, whose size is not asked above.
        tooLarge = uint64_t(m_bytes.size()) > m_limits.maxTotalSize;
    }
    // Created only once the buffer is complete, since a later append could move the bytes away
    // from the pointer passed here.
    auto reader = std::make_unique<SevenZipMemoryReader>(m_bytes.constData(), std::size_t(m_bytes.size()), m_limits);
    if (tooLarge || !reader->open()) {
        m_error = tooLarge ? QStringLiteral("archive larger than %1 bytes").arg(m_limits.maxTotalSize)
                           : reader->errorString();
        m_bytes.clear();
        m_device->close();
        return false;
    }
    m_reader = std::move(reader);
    return true;
}

void SevenZipReader::close()
{
    if (!m_reader)
        return;
    // The reader goes before the bytes it points into.
    m_reader.reset();
    m_bytes.clear();
    m_device->close();
}

unsigned SevenZipReader::fileCount() const
{
    return m_reader ? m_reader->fileCount() : 0;
}

std::optional<QString> SevenZipReader::fileName(unsigned index) const
{
    if (!m_reader || index >= m_reader->fileCount())
        return std::nullopt;
    return m_reader->fileNames().at(qsizetype(index));
}

std::optional<unsigned> SevenZipReader::findFile(const QString& name) const
{
    const qsizetype found = m_reader ? m_reader->indexOf(name) : -1;
    return found < 0 ? std::nullopt : std::optional<unsigned>(unsigned(found));
}

bool SevenZipReader::extractFile(unsigned index, QByteArray& bytes, uint64_t maxSize)
{
    if (!m_reader)
        return false;
    // extract() replaces its target while this method appends, so the entry is decoded into an
    // array of its own first.
    QByteArray entry;
    if (!m_reader->extract(index, entry, maxSize)) {
        m_error = m_reader->errorString();
        return false;
    }
    bytes.append(entry);
    return true;
}

// A successful call does not clear the text, so it has meaning only after a failure.
QString SevenZipReader::errorString() const
{
    return m_error;
}

} // namespace Zelk::Archive
