#include "image/codecs/ExrRowWriter.h"

#include "image/codecs/PizChunkEncoder.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace Zelk::Image::Codec {

namespace {

constexpr uint32_t rowsPerChunk = PizChunkEncoder::rowsPerChunk;
// A block's floats stay within 2^19 a row, 64 MiB in all, so that its coded bit count (at most
// 17 a 16-bit half) fits the 32-bit field that holds it.
constexpr uint64_t largestRowFloats = uint64_t(1) << 19;

// The texel's float of each of the file's channels, which the file sorts by name: "Y"; "B",
// "G", "R"; "A", "B", "G", "R".
std::vector<uint32_t> exrFileChannels(uint32_t channels)
{
    std::vector<uint32_t> order;
    if (channels == 4)
        order.push_back(3);
    for (uint32_t c = std::min(channels, 3u); c-- > 0;)
        order.push_back(c);
    return order;
}

// The little-endian fields of the file's header.
class ExrHeaderBytes
{
public:
    void int32(int32_t value) { word(uint32_t(value)); }
    void real(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        word(bits);
    }
    void text(const char* value) { m_bytes.append(value, std::strlen(value) + 1); }
    void byte(uint8_t value) { m_bytes.push_back(char(value)); }
    // An attribute: its name, its type and the size of the value that follows.
    void attribute(const char* name, const char* type, int32_t size)
    {
        text(name);
        text(type);
        int32(size);
    }
    const std::string& bytes() const { return m_bytes; }

private:
    void word(uint32_t value)
    {
        char bytes[4];
        qToLittleEndian(value, bytes);
        m_bytes.append(bytes, sizeof bytes);
    }

    std::string m_bytes;
};

// The magic number, the version (2: one part of scan lines, short names) and the attributes
// OpenEXR's Header holds for this image, in its order (by name) and with its values, then the
// end of the header.
std::string exrHeader(uint32_t width, uint32_t height, uint32_t channels)
{
    static const char* const channelNames[] = {"R", "G", "B", "A"};
    ExrHeaderBytes header;
    header.int32(20000630);
    header.int32(2);
    std::vector<const char*> names;
    for (const uint32_t c : exrFileChannels(channels))
        names.push_back(channels == 1 ? "Y" : channelNames[c]);
    int32_t listSize = 1;
    for (const char* name : names)
        listSize += int32_t(std::strlen(name)) + 1 + 16;
    header.attribute("channels", "chlist", listSize);
    for (const char* name : names) {
        header.text(name);
        header.int32(2); // FLOAT
        header.int32(0); // not perceptually linear, three reserved bytes
        header.int32(1); // x sampling
        header.int32(1); // y sampling
    }
    header.byte(0);
    header.attribute("compression", "compression", 1);
    header.byte(4); // PIZ
    for (const char* window : {"dataWindow", "displayWindow"}) {
        header.attribute(window, "box2i", 16);
        header.int32(0);
        header.int32(0);
        header.int32(int32_t(width - 1));
        header.int32(int32_t(height - 1));
    }
    header.attribute("lineOrder", "lineOrder", 1);
    header.byte(0); // increasing y
    header.attribute("pixelAspectRatio", "float", 4);
    header.real(1);
    header.attribute("screenWindowCenter", "v2f", 8);
    header.real(0);
    header.real(0);
    header.attribute("screenWindowWidth", "float", 4);
    header.real(1);
    header.byte(0);
    return header.bytes();
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error ? error : EIO));
}

} // namespace

// The open file, the block being gathered and the coder's scratch.
class ExrRowWriter::File
{
public:
    File(const QString& path, uint32_t width, uint32_t channels)
        : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
          m_rowFloats(std::size_t(width) * channels),
          m_encoder(width, exrFileChannels(channels))
    {
        if (m_fd < 0)
            m_error = systemReason(errno);
    }
    // A failure to close is told by finish(); a file dropped before it goes anyway.
    ~File() { (void)close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    const QString& error() const { return m_error; }

    // The header, with the line offsets' room, zero until finish.
    bool start(const std::string& header, uint32_t height)
    {
        m_offsetsAt = header.size();
        const std::vector<uint64_t> room((height + rowsPerChunk - 1) / rowsPerChunk, 0);
        m_offsets.reserve(room.size());
        return write(header.data(), header.size()) && write(room.data(), room.size() * sizeof(uint64_t));
    }

    // The next `count` rows: each block they complete is coded, read in `rows` where they hold
    // it whole, else from the rows kept of it; the rows of a block still incomplete are kept.
    bool addRows(const float* rows, uint32_t count, uint32_t height)
    {
        const float* chunkRows[rowsPerChunk];
        while (count > 0) {
            const uint32_t rowsInChunk = std::min(rowsPerChunk, height - m_rowsCoded);
            const uint32_t wanted = rowsInChunk - m_heldRows;
            if (count < wanted) {
                m_held.resize(std::size_t(rowsPerChunk) * m_rowFloats);
                std::copy_n(rows, std::size_t(count) * m_rowFloats, m_held.data() + m_heldRows * m_rowFloats);
                m_heldRows += count;
                return true;
            }
            for (uint32_t y = 0; y < rowsInChunk; ++y)
                chunkRows[y] = y < m_heldRows ? m_held.data() + y * m_rowFloats : rows + (y - m_heldRows) * m_rowFloats;
            if (!writeChunk(chunkRows, rowsInChunk))
                return false;
            rows += std::size_t(wanted) * m_rowFloats;
            count -= wanted;
            m_heldRows = 0;
        }
        return true;
    }

    // The line offsets in their room; closes the file.
    bool finish()
    {
        // In place: the offsets are not read again.
        qToLittleEndian<uint64_t>(m_offsets.data(), qsizetype(m_offsets.size()), m_offsets.data());
        if (::lseek(m_fd, off_t(m_offsetsAt), SEEK_SET) < 0) {
            m_error = systemReason(errno);
            return false;
        }
        return write(m_offsets.data(), m_offsets.size() * sizeof(uint64_t)) && close();
    }

    // False, with the system's words in error(), when closing fails.
    bool close()
    {
        if (m_fd < 0)
            return true;
        if (::close(std::exchange(m_fd, -1)) != 0) {
            if (m_error.isEmpty())
                m_error = systemReason(errno);
            return false;
        }
        return true;
    }

private:
    // A block: its first row's y, its data's size, its data.
    bool writeChunk(const float* const* rows, uint32_t count)
    {
        const PizChunkEncoder::Chunk chunk = m_encoder.encode(rows, count);
        uint8_t head[8];
        qToLittleEndian(m_rowsCoded, head);
        qToLittleEndian(uint32_t(chunk.size), head + 4);
        m_offsets.push_back(m_position);
        m_rowsCoded += count;
        return write(head, sizeof head) && write(chunk.data, chunk.size);
    }

    bool write(const void* data, std::size_t size)
    {
        const char* from = static_cast<const char*>(data);
        while (size > 0) {
            errno = 0;
            const ssize_t written = ::write(m_fd, from, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                m_error = systemReason(errno);
                return false;
            }
            from += written;
            size -= std::size_t(written);
            m_position += uint64_t(written);
        }
        return true;
    }

    int m_fd;
    std::size_t m_rowFloats;
    PizChunkEncoder m_encoder;
    uint64_t m_position = 0;
    std::size_t m_offsetsAt = 0;
    std::vector<uint64_t> m_offsets;
    uint32_t m_rowsCoded = 0;
    std::vector<float> m_held; // the first rows of a block a band ended in
    uint32_t m_heldRows = 0;
    QString m_error;
};

ExrRowWriter::ExrRowWriter(const QString& path, uint32_t width, uint32_t height, uint32_t channels)
    : m_path(path),
      m_height(height)
{
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
        (channels != 1 && channels != 3 && channels != 4) || uint64_t(width) * channels > largestRowFloats) {
        fail(QStringLiteral("an EXR file of %1 x %2 texels of %3 channels cannot be written")
                 .arg(width)
                 .arg(height)
                 .arg(channels));
        return;
    }
    m_file = std::make_unique<File>(path, width, channels);
    if (!m_file->isOpen()) {
        fail(m_file->error());
        m_file.reset();
        return;
    }
    if (!m_file->start(exrHeader(width, height, channels), height))
        fail(m_file->error());
}

ExrRowWriter::~ExrRowWriter()
{
    if (!m_file)
        return;
    (void)m_file->close(); // the file goes anyway
    QFile::remove(m_path);
}

bool ExrRowWriter::fail(const QString& reason)
{
    if (m_failure.isEmpty())
        m_failure = reason;
    return false;
}

bool ExrRowWriter::addRows(const float* rows, uint32_t count)
{
    if (!m_failure.isEmpty())
        return false;
    if (count > m_height - m_rowsGiven)
        return fail(QStringLiteral("rows past the image's %1").arg(m_height));
    if (!m_file->addRows(rows, count, m_height))
        return fail(m_file->error());
    m_rowsGiven += count;
    return true;
}

bool ExrRowWriter::finish()
{
    if (!m_failure.isEmpty())
        return false;
    if (m_rowsGiven != m_height)
        return fail(QStringLiteral("%1 of the image's %2 rows given").arg(m_rowsGiven).arg(m_height));
    if (!m_file->finish())
        return fail(m_file->error());
    m_file.reset();
    return true;
}

} // namespace Zelk::Image::Codec
