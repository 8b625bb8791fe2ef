// PSD files of the layered writer as an independent reader (ImageMagick) sees them, and the
// developer tools image-convert and psd-compose that make them from image files.
#include "tests/image/CodecTestSupport.h"
#include "PSDTestSupport.h"

#include "image/psd/PSDSurfaceCodec.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace Zelk::Surfaces;
using namespace PSDTest;

namespace {

// A program that never started, ran out of time or crashed ends up with -1, which no test can take
// for the exit code 1 of a tool reporting a failure.
struct ProcessRun
{
    int exitCode = -1;
    QByteArray out, err;
};

// Starts the program directly with its argument list, so no shell splits or expands the paths, and
// blocks until it ends.
ProcessRun run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ProcessRun result;
    // This also covers a program that could not be started. Both streams stay empty then, so
    // anything printed before a timeout is missing from the result.
    if (!process.waitForFinished(60000))
        return result;
    // After a crash the exit code of QProcess means nothing, hence the look at the exit status
    // first.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The path is built from the test run's binary folder and PATH plays no part; a tool absent there
// shows up as exit code -1 from run().
QString toolPath(const char* name)
{
    return QDir(QString::fromStdString(VornikTest::binDir())).filePath(QStringLiteral("tools/") + QLatin1String(name));
}

// ImageMagick 6 reads any colour mode data of a non-indexed file as a palette of length / 3
// entries; our fixed 118-byte block is not a multiple of 3, so it would lose its place in
// the file. Everything else goes to it as written.
QString forImageMagick(const QByteArray& file, const QString& path)
{
    // The 26 header bytes stay, the length field becomes 0 and the tail resumes after the old
    // block. With 118 bytes of data that is offset 26 + 4 + 118 = 148, where the image resources
    // section begins.
    const QByteArray stripped = file.left(26) + hex("00000000") + file.mid(26 + 4 + qsizetype(be32(file, 26)));
    ImageTest::writeAll(path, stripped);
    return path;
}

// identify's scenes: the merged image first (no label), then the layers with their names.
QStringList identifiedLayers(const QString& path)
{
    const ProcessRun r = run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%l\n"), path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
    // Each scene ends with a line feed, so the split leaves one empty piece too many. A merged
    // image alone prints just a line feed and comes back as one empty label; no output at all
    // gives an empty list.
    lines.removeLast();
    return lines;
}

// The colour channels of the merged image as ImageMagick reads them, 16-bit.
std::vector<uint16_t> mergedByImageMagick(const QString& path, bool grey)
{
    // [0] picks the merged image. The define keeps ImageMagick from taking white back out of the
    // colours of partly transparent pixels, which would change the samples compared here.
    const ProcessRun r = run(QStringLiteral("convert"), {QStringLiteral("-define"), QStringLiteral("psd:alpha-unblend=off"),
                                                  path + QStringLiteral("[0]"), QStringLiteral("-depth"),
                                                  QStringLiteral("16"), grey ? QStringLiteral("gray:-") : QStringLiteral("rgb:-")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::vector<uint16_t> samples(size_t(r.out.size()) / 2);
    // The bytes 34 12 become 0x1234. The casts to uint8_t stop a negative char from filling the
    // high byte with ones.
    for (size_t i = 0; i < samples.size(); ++i) // little-endian, as ImageMagick writes raw samples here
        samples[i] = uint16_t(uint8_t(r.out[qsizetype(2 * i)]) | uint8_t(r.out[qsizetype(2 * i + 1)]) << 8);
    return samples;
}

// The colour channels of a surface at 16 bits, as a reader with a 16-bit quantum stores them.
std::vector<uint16_t> expectedColour(const Surface& surface)
{
    const bool grey = isGrayscale(surface.desc.pixelFormat);
    Surface floats;
    // The float format has no alpha, so colour alone is compared. An 8-bit 128 becomes 128 / 255
    // and then 128 * 257 = 32896, which is also what a 16-bit reader gets by repeating the byte;
    // that is why integer formats can be held to a zero tolerance.
    surface.convert(floats, grey ? PF_LUM32F : PF_RGB32F, DitherMask());
    const unsigned n = grey ? 1 : 3;
    std::vector<uint16_t> samples;
    for (uint32_t y = 0; y < floats.desc.height; ++y) {
        const float* row = reinterpret_cast<const float*>(floats.row(y));
        // The clamp comes before the scaling because a float surface may hold values outside 0 to
        // 1, and 1.5 * 65535 would wrap in 16 bits.
        for (uint32_t i = 0; i < floats.desc.width * n; ++i)
            samples.push_back(uint16_t(std::lround(std::clamp(row[i], 0.0f, 1.0f) * 65535.0f)));
    }
    return samples;
}

// An ASSERT leaves only this function, so the calling test goes on with its next step. The size
// check comes first because the loop indexes both vectors with one counter.
void expectMergedEquals(const QString& path, const Surface& input)
{
    const std::vector<uint16_t> read = mergedByImageMagick(path, isGrayscale(input.desc.pixelFormat));
    const std::vector<uint16_t> expected = expectedColour(input);
    ASSERT_EQ(read.size(), expected.size());
    // Exact for integer samples; floats within the reader's 16-bit quantum.
    const int tolerance = isFloatingPoint(input.desc.pixelFormat) ? 1 : 0;
    for (size_t i = 0; i < read.size(); ++i)
        ASSERT_LE(std::abs(int(read[i]) - int(expected[i])), tolerance) << "sample " << i;
}

} // namespace

// Each surface goes through the codec into memory and from there to ImageMagick, so the writer is
// checked without the project's own PSD reader taking part.
TEST(PSDIndependentReadTest, ImageMagickReadsWhatTheCodecWrites)
{
    QTemporaryDir folder;
    struct Case
    {
        SurfaceFormat format;
        AlphaFormat alpha;
    };
    // PF_RGB16 and PF_RGB32F are marked straight although they have no alpha channel: the codec
    // has to go by the pixel format there.
    const Case cases[] = {
        {PF_RGB8, AF_OPAQUE},      {PF_RGBA8, AF_STRAIGHT},    {PF_BGRA8, AF_STRAIGHT}, {PF_LUM8, AF_OPAQUE},
        {PF_LUMALPHA8, AF_STRAIGHT}, {PF_RGB16, AF_STRAIGHT},  {PF_RGBA16, AF_STRAIGHT}, {PF_LUM16, AF_OPAQUE},
        {PF_RGBA32F, AF_STRAIGHT}, {PF_RGB32F, AF_STRAIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(surfaceFormatName(c.format));
        auto surface = ImageTest::patternSurface(c.format, 37, 5);
        surface->desc.alphaFormat = c.alpha;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        PSDSurfaceCodec codec(&buffer, "psd");
        ASSERT_TRUE(codec.write(surface, nullptr));
        const QString path = forImageMagick(buffer.data(), folder.filePath(QStringLiteral("c.psd")));
        EXPECT_EQ(identifiedLayers(path), (QStringList{QString(), QStringLiteral("Layer")}));
        expectMergedEquals(path, *surface);
    }
}

// A PNG is converted by the tool in a separate process, and the result is checked three ways: by
// its raw sections, by ImageMagick and by the project's own reader.
TEST(PSDIndependentReadTest, ImageConvertWritesOneLayerFilesFromPng)
{
    QTemporaryDir folder;
    struct Case
    {
        SurfaceFormat format;
        bool mask;
    };
    // PNG decodes to these formats; only a real alpha channel makes a user mask.
    for (const Case& c : {Case{PF_RGB8, false}, Case{PF_RGBA8, true}, Case{PF_LUM8, false}, Case{PF_RGB16, false}}) {
        SCOPED_TRACE(surfaceFormatName(c.format));
        auto input = ImageTest::patternSurface(c.format, 9, 4);
        const QString png = folder.filePath(QStringLiteral("in.png"));
        const QString psd = folder.filePath(QStringLiteral("out.psd"));
        ASSERT_TRUE(ImageTest::codecManager()->save(input, png, nullptr));
        // The decoded PNG is the reference, not the drawn pattern, because it is the surface the
        // tool starts from.
        const auto decoded = ImageTest::codecManager()->load(png, nullptr);
        ASSERT_TRUE(decoded);

        const ProcessRun convert = run(toolPath("image-convert"), {png, psd});
        ASSERT_EQ(convert.exitCode, 0) << convert.err.toStdString();
        const QByteArray file = ImageTest::readAll(psd);
        const PSDSections sections = splitSections(file);
        EXPECT_EQ(sections.colourMode.size(), 4 + 118);
        EXPECT_EQ(readResourceBlocks(sections.resources).size(), 17u);
        const std::vector<RecordView> records = readRecords(sections.layers);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].name, QStringLiteral("Layer"));
        // Channel ID -2 marks a user mask; RGBA is the one case here that must have it.
        bool hasUserMask = false;
        for (const auto& channel : records[0].channels)
            hasUserMask = hasUserMask || channel.first == -2;
        EXPECT_EQ(hasUserMask, c.mask);

        // The patched copy gets a path of its own, so out.psd stays as the tool wrote it for the
        // load further down.
        const QString readable = forImageMagick(file, folder.filePath(QStringLiteral("im.psd")));
        EXPECT_EQ(identifiedLayers(readable), (QStringList{QString(), QStringLiteral("Layer")}));
        expectMergedEquals(readable, *decoded);
        // Our own reader takes the merged alpha too (ImageMagick reads the fourth plane as an
        // extra channel: the layer count is written positive).
        const auto back = ImageTest::codecManager()->load(psd, nullptr);
        ASSERT_TRUE(back);
        EXPECT_EQ(ImageTest::maxDifference(*back, *decoded), 0.0);
    }

    // A folder that does not exist: one line, exit 1, nothing written.
    const QString png = folder.filePath(QStringLiteral("in.png"));
    // in.png is the good file of the loop's last pass, so this run fails over the output path
    // alone.
    const ProcessRun missing = run(toolPath("image-convert"), {png, QStringLiteral("/nonexistent/dir/out.psd")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err.count('\n'), 1) << missing.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/nonexistent/dir")));
    // An input that does not load leaves no output and no temporary file.
    ImageTest::writeAll(folder.filePath(QStringLiteral("bad.png")), "not an image");
    const ProcessRun bad = run(toolPath("image-convert"), {folder.filePath(QStringLiteral("bad.png")), folder.filePath(QStringLiteral("bad.psd"))});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err.count('\n'), 1) << bad.err.toStdString();
    // The wildcard also catches longer names, such as a temporary file written beside the target.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("bad.psd*")}, QDir::Files), QStringList());

    // Each failed conversion gives its reason in its one line.
    const QString psd = folder.filePath(QStringLiteral("out.psd"));
    const QString truncated = folder.filePath(QStringLiteral("truncated.png"));
    // 60 bytes keep the PNG signature (8) and the header chunk (25), so the file is recognised as
    // PNG and fails in the decoder, unlike bad.png, which matches no format.
    ImageTest::writeAll(truncated, ImageTest::readAll(png).left(60));
    const QString missingInput = folder.filePath(QStringLiteral("missing.png"));
    const QString unknownSuffix = folder.filePath(QStringLiteral("out.xyz"));
    // The line field is what follows the tool's "image-convert: " prefix. The whole error output
    // is compared with it, so an additional line fails the test as well.
    const struct
    {
        QString in, out, line;
    } failures[] = {
        {missingInput, psd, "cannot load '" + missingInput + "': No such file or directory"},
        {folder.path(), psd, "cannot load '" + folder.path() + "': it is a folder"},
        {folder.filePath(QStringLiteral("bad.png")), psd,
         "cannot load '" + folder.filePath(QStringLiteral("bad.png")) +
             "': no image format that is read starts as this file does"},
        {truncated, psd,
         "cannot load '" + truncated +
             "': FreeImage could not read the PNG file: Read error: invalid or corrupted PNG file"},
        {png, unknownSuffix, "cannot save '" + unknownSuffix + "': no image format is written as '.xyz'"},
        {png, folder.path(), "cannot save '" + folder.path() + "': a folder stands there"},
    };
    for (const auto& failure : failures) {
        const ProcessRun failed = run(toolPath("image-convert"), {failure.in, failure.out});
        EXPECT_EQ(failed.exitCode, 1) << failure.line.toStdString();
        EXPECT_EQ(failed.err.toStdString(), ("image-convert: " + failure.line + "\n").toStdString());
    }
}

TEST(PSDIndependentReadTest, PsdComposeBuildsGroupedDocuments)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    auto merged = ImageTest::patternSurface(PF_RGB8, 6, 4);
    ASSERT_TRUE(ImageTest::codecManager()->save(merged, dir.filePath(QStringLiteral("merged.png")), nullptr));
    ASSERT_TRUE(ImageTest::codecManager()->save(ImageTest::patternSurface(PF_RGBA8, 6, 4), dir.filePath(QStringLiteral("a.png")), nullptr));
    ASSERT_TRUE(ImageTest::codecManager()->save(ImageTest::patternSurface(PF_LUM8, 6, 4), dir.filePath(QStringLiteral("m.png")), nullptr));
    // The layout names its images without a folder, so psd-compose has to look for them beside the
    // layout file, not in the working directory.
    const QString layout = dir.filePath(QStringLiteral("doc.layout"));
    ImageTest::writeAll(layout, "# a nested document\n"
                              "merged merged.png\n"
                              "size 2.54 2.54\n"
                              "group outer\n"
                              "group inner in outer   # nested\n"
                              "layer masked a.png mask m.png 0 blend 4 opacity 128 in inner\n"
                              "layer top a.png\n");
    const QString out = dir.filePath(QStringLiteral("doc.psd"));
    const ProcessRun compose = run(toolPath("psd-compose"), {layout, out});
    ASSERT_EQ(compose.exitCode, 0) << compose.err.toStdString();
    // IDs start at 2 and follow the order of the layout's lines, which is not the order of the
    // records in the file.
    EXPECT_EQ(compose.out, QByteArray("2 outer\n3 inner\n4 masked\n5 top\n"));

    const QByteArray file = ImageTest::readAll(out);
    const PSDSections sections = splitSections(file);
    std::vector<std::pair<QString, uint32_t>> order;
    for (const RecordView& r : readRecords(sections.layers)) {
        order.emplace_back(r.name, r.layerId);
        if (r.name == QLatin1String("masked")) {
            EXPECT_EQ(r.blendKey, QByteArray("mul "));
            EXPECT_EQ(r.opacity, 128);
            EXPECT_EQ(r.channels.back().first, -2);
        }
    }
    const QString end = QStringLiteral("</Layer group>");
    // A group is written as its end marker, its members and then its own record. The markers get
    // their IDs after the last layer: 6 belongs to outer and 7 to inner, since the marker written
    // first pairs with the group written last.
    EXPECT_EQ(order, (std::vector<std::pair<QString, uint32_t>>{
                         {end, 6}, {end, 7}, {"masked", 4}, {"inner", 3}, {"outer", 2}, {"top", 5}}));
    // 6 pixels on 2.54 cm: 6 pixels per inch.
    for (const auto& [id, data] : readResourceBlocks(sections.resources)) {
        if (id == 1005) {
            // The resolution is 16.16 fixed point, one step below the number itself: 5 + 65535 /
            // 65536 for 6.
            EXPECT_EQ(data.left(4), hex("0005FFFF"));
        }
    }

    const QString readable = forImageMagick(file, dir.filePath(QStringLiteral("im.psd")));
    // ImageMagick lists the layers with pixels; groups and end markers have none.
    EXPECT_EQ(identifiedLayers(readable), (QStringList{QString(), QStringLiteral("masked"), QStringLiteral("top")}));
    expectMergedEquals(readable, *merged);

    // Each problem names its layout file line, exits 1 and leaves no output.
    struct Case
    {
        const char* layout;
        const char* line;
    };
    // Each layout has one problem, and the number between the colons is its line, counted from 1.
    // The last layout loads an image wider than the 30000 pixels a PSD file holds; its wording is
    // left open, but it still has to be a single line.
    const Case cases[] = {
        {"merged merged.png\nblur 3\n", ":2: unknown directive 'blur'"},
        {"layer a missing.png\n", ":1: cannot load 'missing.png'"},
        {"layer a a.png in nowhere\n", ":1: unknown group 'nowhere'"},
        {"layer a a.png opacity 256\n", ":1: opacity '256' is not a number from 0 to 255"},
        {"layer a a.png blend\n", ":1: 'blend' needs 1 argument(s)"},
        {"layer a a.png blend 28\n", ":1: blend mode '28' is not a number from 0 to 27"},
        {"merged big.png\n", nullptr},
    };
    auto big = makeSharedSurface(Surface(SurfaceDesc(30001, 1, PF_LUM8), 64));
    // The surface has a single row, so this sets every pixel before the save.
    std::memset(big->row(0), 0, big->getRowSize());
    ASSERT_TRUE(ImageTest::codecManager()->save(big, dir.filePath(QStringLiteral("big.png")), nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ImageTest::writeAll(layout, c.layout);
        const QString failed = dir.filePath(QStringLiteral("failed.psd"));
        const ProcessRun r = run(toolPath("psd-compose"), {layout, failed});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        if (c.line) {
            EXPECT_TRUE(r.err.contains(c.line)) << r.err.toStdString();
        }
        EXPECT_EQ(dir.entryList({QStringLiteral("failed.psd*")}, QDir::Files), QStringList());
    }
}
