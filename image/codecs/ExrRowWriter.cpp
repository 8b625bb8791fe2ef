#include "image/codecs/ExrRowWriter.h"

#include <QFile>

#include <OpenEXR/Iex.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace Zelk::Image::Codec {

namespace {

const char* const channelNames[] = {"R", "G", "B", "A"};

} // namespace

// OpenEXR's output through a file descriptor: a refused write or seek throws OpenEXR's own
// exception, as it expects (its file's destructor catches no other), with the system's words,
// kept to be told.
class ExrRowWriter::DeviceStream final : public Imf::OStream
{
public:
    explicit DeviceStream(const QString& path)
        : Imf::OStream(QFile::encodeName(path).constData()),
          m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666))
    {
        if (m_fd < 0)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~DeviceStream() override { close(); }
    DeviceStream(const DeviceStream&) = delete;
    DeviceStream& operator=(const DeviceStream&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    void write(const char data[], int count) override
    {
        while (count > 0) {
            const ssize_t written = ::write(m_fd, data, std::size_t(count));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                refuse();
            data += written;
            count -= int(written);
            m_position += uint64_t(written);
        }
    }
    uint64_t tellp() override { return m_position; }
    void seekp(uint64_t position) override
    {
        if (::lseek(m_fd, off_t(position), SEEK_SET) < 0)
            refuse();
        m_position = position;
    }
    // False, with the system's words in error(), when closing fails.
    bool close()
    {
        if (m_fd < 0)
            return true;
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0 && m_error.isEmpty()) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        return true;
    }
    const QString& error() const { return m_error; }

private:
    [[noreturn]] void refuse()
    {
        if (m_error.isEmpty())
            m_error = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
        throw Iex::IoExc(m_error.toStdString());
    }

    int m_fd;
    uint64_t m_position = 0;
    QString m_error;
};

struct ExrRowWriter::File
{
    explicit File(const QString& path)
        : stream(path)
    {
    }

    DeviceStream stream;
    std::unique_ptr<Imf::OutputFile> exr;
};

ExrRowWriter::ExrRowWriter(const QString& path, uint32_t width, uint32_t height, uint32_t channels)
    : m_path(path),
      m_width(width),
      m_height(height),
      m_channels(channels)
{
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
        (channels != 1 && channels != 3 && channels != 4)) {
        fail(QStringLiteral("an EXR file of %1 x %2 texels of %3 channels cannot be written")
                 .arg(width)
                 .arg(height)
                 .arg(channels));
        return;
    }
    m_file = std::make_unique<File>(path);
    if (!m_file->stream.isOpen()) {
        fail(m_file->stream.error());
        m_file.reset();
        return;
    }
    try {
        const Imath::Box2i window(Imath::V2i(0, 0), Imath::V2i(int(width) - 1, int(height) - 1));
        Imf::Header header(window, window, 1, Imath::V2f(0, 0), 1, Imf::INCREASING_Y, Imf::PIZ_COMPRESSION);
        if (channels == 1)
            header.channels().insert("Y", Imf::Channel(Imf::FLOAT));
        else
            for (uint32_t c = 0; c < channels; ++c)
                header.channels().insert(channelNames[c], Imf::Channel(Imf::FLOAT));
        m_file->exr = std::make_unique<Imf::OutputFile>(m_file->stream, header);
    } catch (const std::exception& error) {
        fail(m_file->stream.error().isEmpty() ? QString::fromUtf8(error.what()) : m_file->stream.error());
    }
}

ExrRowWriter::~ExrRowWriter()
{
    if (!m_file)
        return;
    try {
        m_file->exr.reset();
    } catch (const std::exception&) {
        // The file goes anyway.
    }
    m_file->stream.close();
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
    if (count == 0)
        return true;
    try {
        // OpenEXR reads row y at base + y * yStride, and only reads: the band's first row is
        // row m_rowsGiven.
        const std::size_t xStride = sizeof(float) * m_channels;
        const std::size_t yStride = xStride * m_width;
        char* base = reinterpret_cast<char*>(const_cast<float*>(rows)) - std::ptrdiff_t(yStride * m_rowsGiven);
        Imf::FrameBuffer frame;
        if (m_channels == 1)
            frame.insert("Y", Imf::Slice(Imf::FLOAT, base, xStride, yStride));
        else
            for (uint32_t c = 0; c < m_channels; ++c)
                frame.insert(channelNames[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), xStride, yStride));
        m_file->exr->setFrameBuffer(frame);
        m_file->exr->writePixels(int(count));
    } catch (const std::exception& error) {
        return fail(m_file->stream.error().isEmpty() ? QString::fromUtf8(error.what()) : m_file->stream.error());
    }
    m_rowsGiven += count;
    return true;
}

bool ExrRowWriter::finish()
{
    if (!m_failure.isEmpty())
        return false;
    if (m_rowsGiven != m_height)
        return fail(QStringLiteral("%1 of the image's %2 rows given").arg(m_rowsGiven).arg(m_height));
    // OpenEXR writes the line offsets as the file closes, and says nothing of a failure there.
    try {
        m_file->exr.reset();
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
    if (!m_file->stream.close() || !m_file->stream.error().isEmpty())
        return fail(m_file->stream.error());
    m_file.reset();
    return true;
}

} // namespace Zelk::Image::Codec
