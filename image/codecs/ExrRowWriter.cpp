#include "image/codecs/ExrRowWriter.h"

#include <QFile>

#include <OpenEXR/Iex.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>

#include <cstddef>
#include <exception>

namespace Zelk::Image::Codec {

namespace {

const char* const channelNames[] = {"R", "G", "B", "A"};

} // namespace

// OpenEXR's output through a QFile: a refused write or seek throws OpenEXR's own exception, as
// it expects (its file's destructor catches no other), and is kept to be told.
class ExrRowWriter::DeviceStream final : public Imf::OStream
{
public:
    explicit DeviceStream(QFile& file)
        : Imf::OStream(file.fileName().toLocal8Bit().constData()),
          m_file(file)
    {
    }

    void write(const char data[], int count) override
    {
        if (m_file.write(data, count) != count)
            refuse();
    }
    uint64_t tellp() override { return uint64_t(m_file.pos()); }
    void seekp(uint64_t position) override
    {
        if (!m_file.seek(qint64(position)))
            refuse();
    }
    const QString& error() const { return m_error; }

private:
    void refuse()
    {
        if (m_error.isEmpty())
            m_error = m_file.errorString();
        throw Iex::IoExc(m_error.toStdString());
    }

    QFile& m_file;
    QString m_error;
};

struct ExrRowWriter::File
{
    explicit File(const QString& path)
        : file(path),
          stream(file)
    {
    }

    QFile file;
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
    if (!m_file->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(m_file->file.errorString());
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
    m_file->file.close();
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
    if (!m_file->stream.error().isEmpty())
        return fail(m_file->stream.error());
    if (!m_file->file.flush())
        return fail(m_file->file.errorString());
    m_file->file.close();
    if (m_file->file.error() != QFileDevice::NoError)
        return fail(m_file->file.errorString());
    m_file.reset();
    return true;
}

} // namespace Zelk::Image::Codec
