// The EXR row writer against OpenEXR's OutputFile given the same header and pixels: the same
// bytes, whatever the bands, and read back by OpenEXR as the same float bits.
#include "tests/image/CodecTestSupport.h"

#include "image/codecs/ExrRowWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using namespace Zelk::Image::Codec;

namespace {

// The fills steer how blocks end up in the file: random bits hardly shrink and tend to be stored
// raw, while the regular ones are coded.
enum class Fill {
    Noise,         // random bits, NaN, infinities, denormals and negative zero among them
    Gradient,      // smooth in x and y, a slope a channel
    Zero,          // all zero: no bitmap at all
    Constant,      // one non-zero value
    TwoValues,     // a pattern of two values
    NoiseOverFlat, // noise blocks stored raw above flat blocks stored coded
};

const char* fillName(Fill fill)
{
    // Indexed by the enumerator's value, so the order must follow Fill, and a new fill needs its
    // name here at the same place.
    static const char* const names[] = {"noise", "gradient", "zero", "constant", "two values", "noise over flat"};
    return names[int(fill)];
}

// Pixels are interleaved and run row by row from the top, so sample c of texel (x, y) sits at (y *
// width + x) * channels + c.
struct Image
{
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    std::vector<float> pixels;
};

float fromBits(uint32_t bits)
{
    // Copying the bytes keeps the exact bit pattern, which a numeric conversion from uint32_t
    // would not.
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Image makeImage(Fill fill, uint32_t width, uint32_t height, uint32_t channels)
{
    Image image{width, height, channels, std::vector<float>(std::size_t(width) * height * channels)};
    // The seed depends on the shape alone, so a failing case gives the same pixels when run again.
    // For 7 x 31 x 3 it is 917 + 217 + 3 = 1137.
    std::mt19937 random(width * 131 + height * 7 + channels);
    // In order: a NaN with a payload bit, a negative NaN, both infinities, the smallest positive
    // denormal, the negative denormal of largest magnitude, and negative zero.
    const uint32_t specials[] = {0x7fc00001u, 0xffc00000u, 0x7f800000u, 0xff800000u,
                                 0x00000001u, 0x807fffffu, 0x80000000u};
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // Undoes the interleaving. With width 7 and 3 channels, i = 47 is texel 15, which gives x
        // = 1, y = 2 and c = 2.
        const uint32_t x = uint32_t(i / channels % width);
        const uint32_t y = uint32_t(i / channels / width);
        const uint32_t c = uint32_t(i % channels);
        float& value = image.pixels[i];
        // At height 100 rows 0 to 49 are noise, so the first block of 32 rows is all noise, the
        // second mixed and the rest flat. At height 1 the half rounds down to 0 and the image is
        // flat throughout.
        const bool noisy = fill == Fill::Noise || (fill == Fill::NoiseOverFlat && y < height / 2);
        // Every 97th sample takes a special value in turn: i = 97 takes the second, and i = 679
        // wraps round to the first.
        if (noisy)
            value = fromBits(i % 97 == 0 ? specials[i / 97 % std::size(specials)] : uint32_t(random()));
        else if (fill == Fill::Gradient)
            value = float(x) / float(width) + 0.5f * float(y) / float(height) + 0.1f * float(c);
        else if (fill == Fill::Constant || fill == Fill::NoiseOverFlat)
            value = 0.7f;
        else if (fill == Fill::TwoValues)
            value = (x + y) % 3 == 0 ? 1.0f : -2.5f;
        else
            value = 0.0f;
    }
    return image;
}

const char* const rgbaNames[] = {"R", "G", "B", "A"};

const char* channelName(const Image& image, uint32_t c)
{
    // A lone channel is luminance. OpenEXR keeps channels sorted by name, so the file holds A, B,
    // G, R although memory holds R, G, B, A.
    return image.channels == 1 ? "Y" : rgbaNames[c];
}

Imf::Slice floatSlice(const Image& image, float* pixels, uint32_t c)
{
    // Strides are in bytes and step over the other channels: with 4 channels a texel is 16 bytes
    // and a row 16 * width. The base pointer needs no shift because the data window starts at (0,
    // 0).
    const std::size_t xStride = sizeof(float) * image.channels;
    return Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(pixels + c), xStride, xStride * image.width);
}

// What OpenEXR's OutputFile writes for the header the codec manager's EXR save gives the image.
QByteArray openExrFile(const QString& path, Image& image)
{
    {
        // The corners of the box are inclusive, hence the minus one.
        const Imath::Box2i window(Imath::V2i(0, 0), Imath::V2i(int(image.width) - 1, int(image.height) - 1));
        Imf::Header header(window, window, 1, Imath::V2f(0, 0), 1, Imf::INCREASING_Y, Imf::PIZ_COMPRESSION);
        Imf::FrameBuffer frame;
        for (uint32_t c = 0; c < image.channels; ++c) {
            header.channels().insert(channelName(image, c), Imf::Channel(Imf::FLOAT));
            frame.insert(channelName(image, c), floatSlice(image, image.pixels.data(), c));
        }
        // OutputFile writes its final block offsets when it is destroyed, so the scope around it
        // must close before the file is read.
        Imf::OutputFile file(QFile::encodeName(path).constData(), header);
        file.setFrameBuffer(frame);
        file.writePixels(int(image.height));
    }
    return ImageTest::readAll(path);
}

// What the row writer writes given the image `band` rows a call; nothing where it fails.
QByteArray rowWriterFile(const QString& path, const Image& image, uint32_t band)
{
    ExrRowWriter writer(path, image.width, image.height, image.channels);
    const std::size_t rowFloats = std::size_t(image.width) * image.channels;
    // The last call gets what is left: 100 rows in bands of 17 make five full calls and one of 15
    // rows.
    for (uint32_t y = 0; y < image.height; y += band)
        if (!writer.addRows(image.pixels.data() + y * rowFloats, std::min(band, image.height - y)))
            return {};
    // The bytes are read after finish() has succeeded; before that the file need not be complete.
    return writer.finish() ? ImageTest::readAll(path) : QByteArray();
}

uint64_t littleEndian(const QByteArray& bytes, qsizetype at, int size)
{
    // Starts at the highest byte and shifts down, so the bytes 20 01 00 00 give 0x120, which is
    // 288. The cast to uint8_t stops bytes above 127 from being sign-extended.
    uint64_t value = 0;
    for (int i = size; i-- > 0;)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

// How many of the file's blocks hold their rows raw and how many coded.
std::pair<int, int> rawAndCodedChunks(const QByteArray& file, const Image& image)
{
    // Skips the magic number and the version field, four bytes each.
    qsizetype at = 8;
    // The header is a run of attributes ended by an empty name, so a zero byte where a name would
    // start closes it.
    while (file[at] != 0) { // name, type, size, value
        // Steps past the terminators of the name and the type, to the four-byte size of the value.
        at = file.indexOf('\0', file.indexOf('\0', at) + 1) + 1;
        at += 4 + qsizetype(littleEndian(file, at, 4));
    }
    // Past the zero that ends the header comes the table of block offsets.
    ++at;
    std::pair<int, int> counts;
    // PIZ packs 32 rows to a block, and each block has one eight-byte offset in the table. An
    // image of 100 rows has four, the last with 4 rows.
    for (uint32_t y = 0; y < image.height; y += 32, at += 8) {
        const qsizetype chunk = qsizetype(littleEndian(file, at, 8));
        // For 33 rows of 7 texels and 3 channels, the second block holds one row: 1 * 7 * 3 * 4 =
        // 84 bytes.
        const uint64_t rawSize = uint64_t(std::min(32u, image.height - y)) * image.width * image.channels * 4;
        // A block starts with its first row number, then its data size, hence the 4. OpenEXR keeps
        // a block raw when coding does not make it smaller, so a size equal to the raw one means
        // raw.
        ++(littleEndian(file, chunk + 4, 4) == rawSize ? counts.first : counts.second);
    }
    return counts;
}

} // namespace

TEST(ExrRowWriterTest, WritesTheBytesOfOpenExrsOutputFileInAnyBands)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::pair<int, int> chunks;
    for (const uint32_t channels : {1u, 3u, 4u})
        for (const uint32_t width : {1u, 7u, 1024u})
            for (const uint32_t height : {1u, 31u, 32u, 33u, 100u})
                for (const Fill fill :
                     {Fill::Noise, Fill::Gradient, Fill::Zero, Fill::Constant, Fill::TwoValues, Fill::NoiseOverFlat}) {
                    Image image = makeImage(fill, width, height, channels);
                    const QByteArray reference = openExrFile(dir.filePath("reference.exr"), image);
                    // Bands of 1 and 17 fill a block over several calls, 64 covers two blocks in
                    // one call, and height gives the whole image at once.
                    for (const uint32_t band : {1u, 17u, 64u, height}) {
                        SCOPED_TRACE(testing::Message() << fillName(fill) << ", " << width << " x " << height << " x "
                                                        << channels << ", bands of " << band);
                        const QByteArray ours = rowWriterFile(dir.filePath("ours.exr"), image, band);
                        // A failed write comes back as empty bytes, so this stops before the
                        // comparisons.
                        ASSERT_FALSE(ours.isEmpty());
                        EXPECT_EQ(ours.size(), reference.size());
                        EXPECT_TRUE(ours == reference);
                    }
                    const auto [raw, coded] = rawAndCodedChunks(reference, image);
                    chunks.first += raw;
                    chunks.second += coded;
                }
    // Both ways a block is stored were met.
    EXPECT_GT(chunks.first, 0);
    EXPECT_GT(chunks.second, 0);
}

// Writers on threads of their own, as the distil runs its maps' writers, share nothing.
TEST(ExrRowWriterTest, WritersOnSeveralThreadsWriteTheirOwnBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Fill fills[] = {Fill::Noise, Fill::Gradient, Fill::TwoValues, Fill::NoiseOverFlat};
    std::vector<Image> images;
    std::vector<QByteArray> references;
    for (std::size_t i = 0; i < std::size(fills); ++i) {
        // Widths of 300 to 303 and alternating channel counts give each file a shape of its own,
        // so bytes swapped between writers would show.
        images.push_back(makeImage(fills[i], 300 + uint32_t(i), 200, i % 2 ? 3 : 4));
        references.push_back(openExrFile(dir.filePath(QString("reference%1.exr").arg(i)), images.back()));
    }
    // Sized before the threads start: each one writes its own element and the vector never
    // reallocates under them.
    std::vector<QByteArray> written(images.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < images.size(); ++i)
        threads.emplace_back([&, i] {
            // Up to five rounds give the threads time to overlap. The first mismatch leaves
            // "differs" behind and ends the loop, so a later good round cannot hide it.
            for (int round = 0; round < 5 && written[i] != QByteArray("differs"); ++round) {
                const QByteArray file = rowWriterFile(dir.filePath(QString("ours%1.exr").arg(i)), images[i], 7);
                written[i] = file == references[i] ? file : QByteArray("differs");
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < images.size(); ++i)
        EXPECT_TRUE(written[i] == references[i]) << fillName(fills[i]);
}

TEST(ExrRowWriterTest, OpenExrReadsBackTheSameFloatBits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Fill fill : {Fill::Noise, Fill::Gradient, Fill::NoiseOverFlat})
        for (const uint32_t channels : {1u, 3u, 4u}) {
            SCOPED_TRACE(testing::Message() << fillName(fill) << ", " << channels << " channels");
            // 70 rows make two full blocks and one of 6 rows.
            const Image image = makeImage(fill, 301, 70, channels);
            const QString path = dir.filePath("read.exr");
            ASSERT_FALSE(rowWriterFile(path, image, 17).isEmpty());
            std::vector<float> read(image.pixels.size(), 0.0f);
            Imf::InputFile file(QFile::encodeName(path).constData());
            Imf::FrameBuffer frame;
            // The strides come from the image, the storage from the zeroed buffer, so both lie in
            // memory alike and can be compared whole.
            for (uint32_t c = 0; c < channels; ++c)
                frame.insert(channelName(image, c), floatSlice(image, read.data(), c));
            file.setFrameBuffer(frame);
            file.readPixels(0, int(image.height) - 1);
            // Compares bits, not values: a NaN is unequal to itself, and negative zero equals
            // zero.
            EXPECT_EQ(std::memcmp(read.data(), image.pixels.data(), read.size() * sizeof(float)), 0);
        }
}

TEST(ExrRowWriterTest, RefusesRowsPastTheHeightAndAnEarlyFinishAndDropsTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Enough for five rows of 4 texels and 3 channels, more than the three rows an image here
    // takes.
    const std::vector<float> rows(4 * 5 * 3, 0.5f);
    const QString path = dir.filePath("refused.exr");
    {
        ExrRowWriter writer(path, 4, 3, 3);
        EXPECT_TRUE(writer.addRows(rows.data(), 2));
        // Two rows are in and two more would make four of three, so the call is refused, and
        // finish() fails after it.
        EXPECT_FALSE(writer.addRows(rows.data(), 2));
        EXPECT_EQ(writer.failure(), "rows past the image's 3");
        EXPECT_FALSE(writer.finish());
        // The file is dropped when the writer is destroyed, not at the moment of failure.
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_FALSE(QFile::exists(path));
    {
        ExrRowWriter writer(path, 4, 3, 3);
        EXPECT_TRUE(writer.addRows(rows.data(), 2));
        // Finishing one row short is a failure too, and its text names the count given.
        EXPECT_FALSE(writer.finish());
        EXPECT_EQ(writer.failure(), "2 of the image's 3 rows given");
    }
    EXPECT_FALSE(QFile::exists(path));
    {
        ExrRowWriter writer(path, 4, 3, 3);
        EXPECT_TRUE(writer.addRows(rows.data(), 3));
        EXPECT_TRUE(writer.finish());
    }
    // After a successful finish() the file outlives its writer.
    EXPECT_TRUE(QFile::exists(path));
}

TEST(ExrRowWriterTest, AnUnwritablePathOrShapeFailsEveryCall)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Eight floats cover one row of the first two cases, but a row of wide.exr would be 1048576,
    // so addRows() must refuse before it reads the pixels.
    const std::vector<float> rows(4 * 2, 0.5f);
    struct Case
    {
        QString path;
        uint32_t width;
        uint32_t channels;
        QString failure;
    };
    const Case cases[] = {
        {dir.filePath("missing/folder/map.exr"), 4, 1, "No such file or directory"},
        {dir.filePath("two.exr"), 4, 2, "an EXR file of 4 x 2 texels of 2 channels cannot be written"},
        {dir.filePath("wide.exr"), 1u << 18, 4, "an EXR file of 262144 x 2 texels of 4 channels cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ExrRowWriter writer(c.path, c.width, 2, c.channels);
        // The constructor does not throw; its failure can be read at once, before a row is given.
        EXPECT_EQ(writer.failure(), c.failure);
        EXPECT_FALSE(writer.addRows(rows.data(), 1));
        EXPECT_FALSE(writer.finish());
        // The refused calls must leave the first reason in place, since that is the one which
        // explains the rest.
        EXPECT_EQ(writer.failure(), c.failure);
        EXPECT_FALSE(QFile::exists(c.path));
    }
}
