// The layered PSD writer: byte layouts of every section, group flattening, the document's
// description, and what it refuses (devices, sizes, limits).
#include "tests/image/CodecTestSupport.h"
#include "PSDTestSupport.h"

#include "image/psd/PSDDocument.h"
#include "image/psd/PSDSurfaceCodec.h"
#include "image/psd/PSDWriter.h"
#include "tests/support/FileSizeLimit.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>

using namespace Zelk::PSD;
using namespace Zelk::Surfaces;
using namespace PSDTest;

namespace {

// Fails the n-th device write (1-based) and every one after it; 0 never fails.
class FailingBuffer : public QBuffer
{
public:
    explicit FailingBuffer(int failAt) : failAt(failAt) {}
    int writes = 0;

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        // Refused writes are counted too. With failAt 0 nothing is refused, and the count ends up
        // as the number of writes a file takes, which the device failure test uses as its loop
        // bound.
        if (++writes >= failAt && failAt > 0)
            return -1;
        return QBuffer::writeData(data, length);
    }

private:
    int failAt;
};

// Takes bytes like any buffer but claims to be sequential, which is enough for the writer to
// refuse it.
class SequentialBuffer : public QBuffer
{
public:
    bool isSequential() const override { return true; }
};

// A writer writes its document once, so the same writer cannot be passed here twice.
QByteArray writeDocument(PSDWriter& writer)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writer.write(buffer));
    return buffer.data();
}

// The codec's document for one surface.
QByteArray codecFile(const std::shared_ptr<Surface>& surface)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PSDSurfaceCodec codec(&buffer, "psd");
    EXPECT_TRUE(codec.write(surface, nullptr));
    return buffer.data();
}

std::vector<int16_t> channelIds(const RecordView& record)
{
    std::vector<int16_t> ids;
    for (const auto& channel : record.channels)
        ids.push_back(channel.first);
    return ids;
}

} // namespace

TEST(PSDFrameTest, FieldWritersHeaderAndPascalStrings)
{
    FileHeader header;
    // Height comes before width: 512 is 00000200 and 1024 is 00000400. The two resolutions do not
    // appear in the header; they go into resource block 1005.
    header.mDocumentInfo = {RGB, 3, 8, 512, 1024, 72, 72};
    EXPECT_EQ(written(header), hex("38425053 0001 000000000000 0003 00000200 00000400 0008 0003"));
    FileHeader initial;
    // A header that was never filled in carries the colour mode FFFF, while channels, sizes and
    // depth are 0.
    EXPECT_EQ(written(initial), hex("38425053 0001 000000000000 0000 00000000 00000000 0000 FFFF"));

    ColorModeData colourMode;
    const QByteArray block = written(colourMode);
    // 122 is the 4-byte length field plus 0x76 = 118 bytes of data. The offsets below are written
    // the same way, as 4 + the position in the data.
    ASSERT_EQ(block.size(), 122);
    EXPECT_EQ(block.left(12), hex("00000076 68647274 00000003"));
    EXPECT_EQ(block.mid(4 + 80, 4), QByteArray("hdra"));
    EXPECT_EQ(block.mid(4 + 20, 22), hex("0050 0061 0072 0020 0064 00E9 0066 0061 0075 0074 0000"));

    struct Case
    {
        QString name;
        uint64_t alignment;
        QByteArray expected;
    };
    const QString letters300(300, QLatin1Char('a'));
    const QString accents300(300, QChar(0xE9)); // 2 UTF-8 bytes each: cut to 127 characters
    QString straddling = QString(254, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600");
    // Count byte, UTF-8 text and zero padding together fill a multiple of the alignment, and the
    // count leaves the padding out: "Transparency" takes 1 + 12 = 13 bytes, so one zero follows at
    // alignment 2. Text ends at an embedded null. 127 accents make 254 bytes (FE); one more would
    // need 256 and overflow the count.
    const Case cases[] = {
        {QString(), 2, hex("0000")},
        {QString(), 4, hex("00000000")},
        {QStringLiteral("Layer"), 4, hex("05 4C61796572 0000")},
        {QStringLiteral("Transparency"), 2, hex("0C") + QByteArray("Transparency") + hex("00")},
        {letters300, 4, hex("FF") + QByteArray(255, 'a')},
        {QString(QChar(0xE9)), 4, hex("02 C3A9 00")},
        {accents300, 2, hex("FE") + QString(127, QChar(0xE9)).toUtf8() + hex("00")},
        {QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), 2, hex("02 6162 00")},
        // The cut at 255 code units would split the pair: it goes whole.
        {straddling, 4, hex("FE") + QByteArray(254, 'a') + hex("00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.left(12).toStdString());
        PascalString text(c.name, c.alignment);
        EXPECT_EQ(written(text), c.expected);
    }

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Empty input succeeds and writes nothing, even from a null pointer: the buffer compared below
    // holds the rectangle alone.
    EXPECT_TRUE(writeArray(buffer, static_cast<const uint8_t*>(nullptr), 0));
    EXPECT_TRUE(writeBytes(buffer, std::string()));
    EXPECT_TRUE(writeBytes(buffer, std::vector<uint8_t>()));
    // x 10, y 20, width 30 and height 40 go out as top 20, left 10, bottom 20 + 40 = 60 and right
    // 10 + 30 = 40. Bottom and right are exclusive, unlike QRect::bottom() and right().
    EXPECT_TRUE(writeRect(buffer, QRect(10, 20, 30, 40)));
    EXPECT_EQ(buffer.data(), hex("00000014 0000000A 0000003C 00000028"));

    QBuffer sized;
    sized.open(QIODevice::WriteOnly);
    // The field reserves its 4 bytes at once, and finish() goes back to fill them in. pad() comes
    // before finish() so that the count includes the padding: 5 bytes become 6. The position then
    // returns to the end, 4 + 6 = 10, so that further writes append.
    SectionSizeField<uint32_t> field(sized);
    sized.write("abcde", 5);
    EXPECT_TRUE(field.pad(2));
    EXPECT_TRUE(field.finish());
    EXPECT_EQ(sized.data(), hex("00000006") + QByteArray("abcde") + hex("00"));
    EXPECT_EQ(sized.pos(), 10);
}

TEST(PSDImageResourcesTest, BlocksAndSectionLengths)
{
    const std::vector<uint16_t> order = {1005, 1006, 1007, 1024, 1026, 1012, 1013, 1015, 1016,
                                         1034, 1037, 1044, 1049, 1061, 1064, 1069, 1072};
    for (int n : {0, 1, 2, 3, 6}) {
        SCOPED_TRACE(n);
        ImageResources resources(nullptr);
        for (int i = 0; i < n; ++i)
            resources.mResourcesData.mLayerIdentities.emplace_back(uint16_t(i + 2));
        const QByteArray section = written(resources);
        // Three blocks depend on the layers: 1026 takes 2 bytes for each, 1072 takes 1 byte for
        // each and is padded to even, and 1069 grows once by 4 bytes for the selected record. So
        // 524 becomes 528 as soon as there is a layer, and n = 3 gives 528 + 9 + 1 = 538.
        EXPECT_EQ(be32(section, 0), n == 0 ? 524u : uint32_t(528 + 3 * n + n % 2));
        EXPECT_EQ(uint32_t(section.size()), be32(section, 0) + 4);
        qsizetype at = 4;
        for (uint16_t id : order) {
            EXPECT_EQ(section.mid(at, 4), QByteArray("8BIM"));
            EXPECT_EQ(be16(section, at + 4), id);
            EXPECT_EQ(section.mid(at + 6, 2), hex("0000"));
            const uint32_t size = be32(section, at + 8);
            // readResourceBlocks steps from block to block without adding padding, so it depends
            // on these even sizes.
            EXPECT_EQ(size % 2, 0u) << id;
            at += 12 + size;
        }
        EXPECT_EQ(at, section.size());
    }

    struct Case
    {
        const char* what;
        std::vector<LayerIdentity> identities;
        DocumentInfo info;
        uint16_t id;
        QByteArray data;
    };
    DocumentInfo grey, rgb, resolutions;
    grey.mColorMode = Grayscale;
    rgb.mColorMode = RGB;
    resolutions.mVerticalResolution = 300;
    // The largest ID, 5, is not the last one, so the seed (5 + 1 = 6) and the selection (the last
    // record, 4) cannot be mistaken for each other.
    const std::vector<LayerIdentity> ids354 = {LayerIdentity(3), LayerIdentity(5), LayerIdentity(4)};
    // Resolutions are 16.16 fixed point, one step below the number: 72 gives 0047FFFF and 300
    // gives 012BFFFF. After ID 65535 the 32-bit seed goes on to 00010000 instead of wrapping to 0.
    const Case cases[] = {
        {"seed of no layers", {}, {}, 1044, hex("00000001")},
        {"selection of no layers", {}, {}, 1069, hex("0000")},
        {"group information of no layers", {}, {}, 1026, QByteArray()},
        {"seed after the largest ID", ids354, {}, 1044, hex("00000006")},
        {"the last record is selected", ids354, {}, 1069, hex("0001 00000004")},
        {"one enabled byte per record, padded", ids354, {}, 1072, hex("010101 00")},
        {"seed of ID 65535", {LayerIdentity(65535)}, {}, 1044, hex("00010000")},
        {"group IDs", {LayerIdentity(2, 0), LayerIdentity(3, 7)}, {}, 1026, hex("0000 0007")},
        {"display info, grey", {}, grey, 1007, hex("0008 FFFFFFFFFFFFFFFF 0064 0000")},
        {"display info, RGB", {}, rgb, 1007, hex("0000 FFFFFFFFFFFFFFFF 0064 0000")},
        {"display info, unknown", {}, {}, 1007, hex("0000 FFFFFFFFFFFF0000 0064 0000")},
        {"resolutions 72 and 300", {}, resolutions, 1005, hex("0047FFFF 0002 0002 012BFFFF 0002 0002")},
        {"copyright flag", {}, {}, 1034, hex("0000")},
        {"pixel aspect ratio", {}, {}, 1064, hex("00000001 3FF0000000000000")},
        {"grey halftone", {}, {}, 1012, hex("00350000 0001 002D0000 0006 000000000001")},
        {"alpha channel name", {}, {}, 1006, hex("0C") + QByteArray("Transparency") + hex("00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageResources resources(nullptr);
        resources.mResourcesData.mLayerIdentities = c.identities;
        resources.mResourcesData.mDocumentInfo = c.info;
        // Without this flag an absent block would pass, since nothing would be compared.
        bool found = false;
        for (const auto& [id, data] : readResourceBlocks(written(resources))) {
            if (id == c.id) {
                EXPECT_EQ(data, c.data);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST(PSDLayerRecordTest, RecordBytesAndChannelEntries)
{
    LayerAndMaskInfo empty(nullptr, nullptr);
    // 10 bytes follow the section length: a layer info length of 2, the layer count 0 in those 2
    // bytes, and a mask info length of 0.
    EXPECT_EQ(written(empty), hex("0000000A 00000002 0000 00000000"));

    DocumentInfo rgb;
    rgb.mColorMode = RGB;
    rgb.mBitsPerChannel = 8;
    LayerRecord record(2, nullptr);
    record.setName(QStringLiteral("Layer"));
    record.mDocumentInfo = rgb;
    record.setSurface(surfaceOf(PF_RGB8, 4, 2));
    // The channel list comes from the surface and the mask, so this runs after setSurface() and
    // once more after setMask() below, each time before the record is written.
    record.prepareChannels();
    const QByteArray plain = written(record);
    // The 74 bytes are two empty blocks of 4, the padded name in 8, the UTF-16 name in 12 + 14 and
    // two tagged blocks of 12 + 4.
    const QByteArray extra74 = hex("00000000 00000000 054C61796572 0000"
                                   "3842494D 6C756E69 0000000E 00000005 004C 0061 0079 0065 0072"
                                   "3842494D 6C796964 00000004 00000002"
                                   "3842494D 6C737066 00000004 00000000");
    ASSERT_EQ(extra74.size(), 74);
    // Rectangle and channel count take 16 + 2 bytes; each of the four channels then has a 2-byte
    // ID and a 4-byte length.
    const qsizetype entries = 18 + 6 * 4;
    EXPECT_EQ(plain.mid(entries, 16), hex("3842494D 6E6F726D FF 00 00 00 0000004A"));
    EXPECT_EQ(plain.mid(entries + 16), extra74);

    record.setMask(surfaceOf(PF_LUM8, 4, 2), 0);
    record.prepareChannels();
    const QByteArray masked = written(record);
    // The mask adds a fifth channel entry and 0x24 = 36 bytes of mask data: 74 + 36 = 110.
    EXPECT_EQ(be32(masked, 18 + 6 * 5 + 12), 110u);
    EXPECT_EQ(masked.mid(18 + 6 * 5 + 16, 40),
              hex("00000024 00000000 00000000 00000002 00000004 FF 00 01 FF 00000000 00000000 00000002 00000004"));

    struct Case
    {
        const char* what;
        SurfaceFormat format;
        ColorMode mode;
        uint8_t options;
        bool mask;
        std::vector<int16_t> ids;
        std::vector<uint32_t> components;
    };
    // The components say which part of the surface feeds each channel. Grey in an RGB document
    // supplies component 0 three times, and an image without alpha takes its transparency from
    // component 0 of a separate opaque surface. The mask's 7 has to arrive unchanged. Option 2
    // writes alpha as channel 3 instead of -1.
    const Case cases[] = {
        {"RGBA", PF_RGBA8, RGB, 0, false, {-1, 0, 1, 2}, {3, 0, 1, 2}},
        {"RGB: opaque plane", PF_RGB8, RGB, 0, false, {-1, 0, 1, 2}, {0, 0, 1, 2}},
        {"grey in RGB", PF_LUM8, RGB, 0, false, {-1, 0, 1, 2}, {0, 0, 0, 0}},
        {"with a mask", PF_RGB8, RGB, 0, true, {-1, 0, 1, 2, -2}, {0, 0, 1, 2, 7}},
        {"grey document", PF_LUM8, Grayscale, 0, false, {-1, 0}, {0, 0}},
        {"alpha as channel 3", PF_RGBA8, RGB, 2, false, {0, 1, 2, 3}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerRecord r(2, nullptr);
        r.mDocumentInfo.mColorMode = c.mode;
        r.mDocumentInfo.mBitsPerChannel = 8;
        r.mChannelOptions = c.options;
        r.setSurface(surfaceOf(c.format, 3, 1));
        if (c.mask)
            r.setMask(surfaceOf(PF_LUM8, 3, 1), 7);
        std::vector<int16_t> ids;
        std::vector<uint32_t> components;
        for (const ChannelInfo& channel : r.buildChannelInfos()) {
            ids.push_back(int16_t(channel.mChannelId));
            components.push_back(channel.mComponent);
            if (channel.mChannelId == -1 && !hasAlpha(c.format)) {
                EXPECT_EQ(channel.mSurface, r.opaqueAlpha());
            }
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(components, c.components);
    }

    EXPECT_STREQ(blendModeToKey(PassThrough), "pass");
    // 28 is one above the largest mode and falls back to the pass-through key. Keys are four
    // characters, so short ones end in a space.
    EXPECT_STREQ(blendModeToKey(BlendMode(28)), "pass");
    EXPECT_STREQ(blendModeToKey(Multiply), "mul ");
    EXPECT_STREQ(blendModeToKey(Saturation), "sat ");
}

TEST(PSDImageDataTest, RunLengthAndRawPlanes)
{
    struct Case
    {
        std::vector<uint8_t> row;
        QByteArray packed;
    };
    // A run's header byte h repeats the next byte 257 - h times: FC (252) gives 5. Runs stop at
    // 127, so 200 equal bytes become 82 (127 times) and B8 (73 times). Bytes that do not repeat
    // get a header 00 each, which doubles their size.
    const Case cases[] = {
        {std::vector<uint8_t>(5, 0), hex("FC00")},
        {{1, 2, 3}, hex("0001 0002 0003")},
        {{1, 1, 2}, hex("FF01 0002")},
        {std::vector<uint8_t>(200, 0xAA), hex("82AA B8AA")},
        {{7}, hex("0007")},
        {{}, QByteArray()},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        packRow(c.row.data(), c.row.size(), out);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size())), c.packed);
    }

    // Two row counts of 2 bytes and 5 bytes of data make 9, and a zero brings that to an even 10.
    // The padding belongs to no row, so the counts stay 3 and 2.
    PSDSurfaceRLECompressor::CompressionResult result;
    result.mRows = {{1, 2, 3}, {4, 5}};
    EXPECT_EQ(result.size(), 10u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(result.bytes().data()), 10), hex("0003 0002 0102030405 00"));

    // Raw samples are big-endian.
    const uint16_t sample16 = 0x0102;
    const float sample32 = 1.0f;
    struct Raw
    {
        SurfaceFormat format;
        const void* sample;
        QByteArray expected;
    };
    for (const Raw& raw : {Raw{PF_LUM16, &sample16, hex("0000 0102")}, Raw{PF_LUM32F, &sample32, hex("0000 3F800000")}}) {
        const unsigned size = getBytesPerChannel(raw.format);
        std::vector<uint8_t> bytes(size);
        std::memcpy(bytes.data(), raw.sample, size);
        ImageData data;
        data.setSurface(surfaceOf(raw.format, 1, 1, bytes));
        // This length leaves out the 2-byte compression field that write() puts in front of the
        // samples.
        EXPECT_EQ(data.getDataLengthInBytes(), size);
        EXPECT_EQ(written(data), raw.expected);
    }

    // An 8-bit plane at 32 bits whose encoded row would overflow its 16-bit count goes raw.
    std::vector<uint8_t> varying(30000);
    // As floats, 1 / 255 is 3B808081 and 2 / 255 is 3C008081, which pack to 6 and 8 bytes. The row
    // would need 15000 * 14 = 210000 bytes, far above the 65535 a row count can hold.
    for (size_t i = 0; i < varying.size(); ++i)
        varying[i] = uint8_t(1 + i % 2);
    ImageData wide;
    wide.setSurface(surfaceOf(PF_LUM8, 30000, 1, varying));
    wide.setBitDepth(32);
    wide.setCompression(1);
    EXPECT_EQ(wide.getDataLengthInBytes(), 120000u);
    const QByteArray bytes = written(wide);
    ASSERT_EQ(bytes.size(), 2 + 120000);
    EXPECT_EQ(bytes.left(2), hex("0000"));
    EXPECT_EQ(be32(bytes, 2), std::bit_cast<uint32_t>(1.0f / 255.0f));

    // An 8-bit layer in a 16-bit document: run-length encoded 16-bit samples.
    PSDWriter writer;
    ASSERT_TRUE(writer.setLayerImage(writer.addLayer(QStringLiteral("eight")), surfaceOf(PF_LUM8, 4, 1, {1, 1, 1, 9})));
    // This layer is here to raise the document to 16 bits: the depth of a document is the largest
    // among its images.
    ASSERT_TRUE(writer.setLayerImage(writer.addLayer(QStringLiteral("sixteen")), surfaceOf(PF_LUM16, 1, 1)));
    const PSDSections file = splitSections(writeDocument(writer));
    const RecordView eight = readRecords(file.layers).at(0);
    ASSERT_EQ(channelIds(eight), (std::vector<int16_t>{-1, 0}));
    // Channel 0: compression 1, one row count, then 01 01 01 01 01 01 09 09 as two runs.
    EXPECT_EQ(eight.channels[1].second, 2u + 2u + 4u);
}

TEST(PSDLayerTreeTest, GroupsAreFramedInFileOrder)
{
    struct Member
    {
        const char* name;
        bool group;
        int groupIndex; // index of the record named as container, -1 none, 99 an unused ID
    };
    struct Case
    {
        const char* what;
        std::vector<Member> members;
        std::vector<std::pair<QString, uint32_t>> order; // name and layer ID as written
    };
    const QString end = QStringLiteral("</Layer group>");
    // End markers get their IDs after all members have theirs: with 2 to 4 in use, the first
    // marker is 5. A plain layer named as container still has its member written before it, but
    // without a marker, and a member whose container does not exist stays at the top level.
    const Case cases[] = {
        {"a group with one member",
         {{"G", true, -1}, {"L", false, 0}, {"M", false, -1}},
         {{end, 5}, {"L", 3}, {"G", 2}, {"M", 4}}},
        {"a member created before its group",
         {{"L", false, 1}, {"G", true, -1}, {"M", false, -1}},
         {{end, 5}, {"L", 2}, {"G", 3}, {"M", 4}}},
        {"nested groups",
         {{"G1", true, -1}, {"G2", true, 0}, {"L", false, 1}},
         {{end, 5}, {end, 6}, {"L", 4}, {"G2", 3}, {"G1", 2}}},
        {"a plain layer as container",
         {{"A", false, -1}, {"B", false, 0}},
         {{"B", 3}, {"A", 2}}},
        {"a container that does not exist",
         {{"A", false, -1}, {"B", false, 99}, {"C", false, -1}},
         {{"A", 2}, {"B", 3}, {"C", 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PSDWriter writer;
        std::vector<uint16_t> ids;
        for (const Member& m : c.members) {
            ids.push_back(m.group ? writer.addGroup(QString::fromLatin1(m.name)) : writer.addLayer(QString::fromLatin1(m.name)));
            if (!m.group) {
                ASSERT_TRUE(writer.setLayerImage(ids.back(), surfaceOf(PF_RGB8, 2, 2)));
            }
        }
        // Containers are set in a second pass because a group may be created after its member. IDs
        // are handed out from 2 in order of creation, so the record at index g has ID 2 + g. An
        // unused ID such as 99 is accepted by the setter as well.
        for (size_t i = 0; i < c.members.size(); ++i) {
            const int g = c.members[i].groupIndex;
            if (g >= 0) {
                ASSERT_TRUE(writer.setLayerGroupId(ids[i], g == 99 ? 99 : uint16_t(2 + g)));
            }
        }
        const PSDSections file = splitSections(writeDocument(writer));
        const std::vector<RecordView> records = readRecords(file.layers);
        std::vector<std::pair<QString, uint32_t>> order;
        for (const RecordView& r : records) {
            order.emplace_back(r.name, r.layerId);
            if (r.name == end) {
                EXPECT_EQ(r.dividerType, 3u);
                // 116 is 4 + 4 for the two empty blocks, 16 for the padded 14-character name, 12 +
                // 32 for its UTF-16 form and three tagged blocks of 16.
                EXPECT_EQ(r.extraLength, 116u);
                EXPECT_EQ(r.flags, 0x18);
                EXPECT_EQ(r.rectangle, QByteArray(16, '\0'));
                // Length 2 is the compression field alone: a marker lists all four channels but
                // has no pixels.
                EXPECT_EQ(r.channels, (std::vector<std::pair<int16_t, uint32_t>>{{-1, 2}, {0, 2}, {1, 2}, {2, 2}}));
            } else if (r.name.startsWith('G')) {
                EXPECT_EQ(r.dividerType, 1u);
            }
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(be16(file.layers, 8), records.size());
    }
}

TEST(PSDDocumentTest, DescriptionIdsAndRectangles)
{
    {
        PSDWriter writer;
        // A layer without a name is refused with 0 and uses up no ID, so the next one still gets
        // 2. A group may be nameless.
        EXPECT_EQ(writer.addLayer(QString()), 0);
        EXPECT_EQ(writer.addLayer(QStringLiteral("Layer")), 2);
        EXPECT_EQ(writer.addGroup(QString()), 3);
        EXPECT_FALSE(writer.setLayerOpacity(9, 10));
        ASSERT_TRUE(writer.setLayerImage(2, surfaceOf(PF_RGB8, 640, 480)));
        const LayerRecord& layer = *writer.document().layerRecords()[0];
        EXPECT_EQ(layer.mRectangle, QRect(0, 0, 640, 480));
        EXPECT_EQ(layer.mLayerMask.mRectangle, QRect(0, 0, 640, 480));
        // The mask rectangle follows the last setter: 320 x 240 from the mask itself, until a new
        // layer image puts it back to 640 x 480.
        ASSERT_TRUE(writer.setLayerMask(2, surfaceOf(PF_LUM8, 320, 240), 3));
        EXPECT_EQ(layer.mLayerMask.mRectangle, QRect(0, 0, 320, 240));
        ASSERT_TRUE(writer.setLayerImage(2, surfaceOf(PF_RGB8, 640, 480)));
        EXPECT_EQ(layer.mLayerMask.mRectangle, QRect(0, 0, 640, 480));
    }

    struct Image
    {
        SurfaceFormat format;
        uint32_t width, height;
        bool merged;
    };
    struct Case
    {
        const char* what;
        std::vector<Image> images;
        std::pair<float, float> physical;
        DocumentInfo expected;
    };
    // The expected values list mode, channels, bits, height, width and the two resolutions. The
    // largest width and height may come from different layers: 100 x 300 and 200 x 50 give 300
    // high and 200 wide. 1000 pixels on 10 cm are 1000 / 10 * 2.54 = 254 per inch; when one side
    // of the physical size is 0, both resolutions stay at 72.
    const Case cases[] = {
        {"nothing", {}, {0, 0}, {Unknown, 0, 0, 0, 0, 72, 72}},
        {"a grey merged image", {{PF_LUM8, 3, 2, true}}, {0, 0}, {Grayscale, 1, 8, 2, 3, 72, 72}},
        {"largest width and height separately",
         {{PF_RGB8, 100, 300, false}, {PF_RGB8, 200, 50, false}},
         {0, 0},
         {RGB, 3, 8, 300, 200, 72, 72}},
        {"mixed depths", {{PF_RGB16, 1, 1, false}, {PF_RGB8, 1, 1, false}}, {0, 0}, {RGB, 3, 16, 1, 1, 72, 72}},
        {"a physical size", {{PF_RGB8, 1000, 500, true}}, {10.0f, 5.0f}, {RGB, 3, 8, 500, 1000, 254, 254}},
        {"half a physical size", {{PF_RGB8, 1000, 500, true}}, {10.0f, 0.0f}, {RGB, 3, 8, 500, 1000, 72, 72}},
        {"colour wins over grey", {{PF_LUM8, 1, 1, true}, {PF_RGB32F, 1, 1, false}}, {0, 0}, {RGB, 3, 32, 1, 1, 72, 72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PSDWriter writer;
        for (const Image& image : c.images) {
            if (image.merged)
                writer.setMergedImage(surfaceOf(image.format, image.width, image.height));
            else
                ASSERT_TRUE(writer.setLayerImage(writer.addLayer(QStringLiteral("L")), surfaceOf(image.format, image.width, image.height)));
        }
        writer.setPhysicalSize(c.physical.first, c.physical.second);
        const DocumentInfo info = writer.document().computeDocumentInfo();
        EXPECT_EQ(info.mColorMode, c.expected.mColorMode);
        EXPECT_EQ(info.mChannelCount, c.expected.mChannelCount);
        EXPECT_EQ(info.mBitsPerChannel, c.expected.mBitsPerChannel);
        EXPECT_EQ(info.mImageHeightInPixel, c.expected.mImageHeightInPixel);
        EXPECT_EQ(info.mImageWidthInPixel, c.expected.mImageWidthInPixel);
        EXPECT_EQ(info.mHorizontalResolution, c.expected.mHorizontalResolution);
        EXPECT_EQ(info.mVerticalResolution, c.expected.mVerticalResolution);
    }

    // The codec's document for a 512 x 256 RGBA surface with straight alpha.
    const PSDSections file = splitSections(codecFile(surfaceOf(PF_RGBA8, 512, 256)));
    // From offset 12, after signature, version and reserved bytes: 4 channels, height 256, width
    // 512, 8 bits and mode 3 for RGB.
    EXPECT_EQ(file.header.mid(12), hex("0004 00000100 00000200 0008 0003"));
    const RecordView layer = readRecords(file.layers).at(0);
    EXPECT_EQ(layer.name, QStringLiteral("Layer"));
    // The alpha becomes the mask channel -2, and the transparency channel -1 is still written
    // beside it.
    EXPECT_EQ(channelIds(layer), (std::vector<int16_t>{-1, 0, 1, 2, -2}));
}

TEST(PSDDocumentTest, MergedImageSection)
{
    // The codec's 2 x 1 RGBA file: raw, planes of red, green, blue and alpha.
    const PSDSections rgba = splitSections(codecFile(surfaceOf(PF_RGBA8, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8})));
    // After the compression field 0000 each plane holds one component of both pixels: 01 05 is the
    // red of the first and the second.
    EXPECT_EQ(rgba.imageData, hex("0000 0105 0206 0307 0408"));

    // Without alpha the header announces 3 channels; the section still holds an opaque fourth.
    auto opaque = surfaceOf(PF_RGB8, 2, 1, {1, 2, 3, 4, 5, 6});
    opaque->desc.alphaFormat = AF_OPAQUE;
    const PSDSections rgb = splitSections(codecFile(opaque));
    EXPECT_EQ(be16(rgb.header, 12), 3);
    EXPECT_EQ(rgb.imageData, hex("0000 0104 0205 0306 FFFF"));

    PSDWriter grey;
    grey.setMergedImage(surfaceOf(PF_LUM16, 3, 2));
    // 3 x 2 samples of 2 bytes are 12 bytes a plane, and grey plus the opaque alpha make two
    // planes.
    EXPECT_EQ(splitSections(writeDocument(grey)).imageData.size(), 2 + 2 * (3 * 2 * 2));

    PSDWriter nothing;
    EXPECT_EQ(splitSections(writeDocument(nothing)).imageData, hex("0000"));

    // Layers are copied over white without blending, the merged image last.
    PSDWriter composed;
    ASSERT_TRUE(composed.setLayerImage(composed.addLayer(QStringLiteral("wide")), surfaceOf(PF_LUM8, 2, 1, {10, 20})));
    ASSERT_TRUE(composed.setLayerImage(composed.addLayer(QStringLiteral("tall")), surfaceOf(PF_LUM8, 1, 2, {30, 40})));
    // The canvas is 2 x 2, as wide as the one layer and as tall as the other. "tall" replaces the
    // 10 at the top left with 30 (1E) and puts 40 (28) below it; the pixel no layer covers stays
    // FF. The last four bytes are the opaque alpha.
    EXPECT_EQ(splitSections(writeDocument(composed)).imageData, hex("0000 1E14 28FF  FFFF FFFF"));
}

TEST(PSDDocumentTest, RefusesWhatItCannotWrite)
{
    const auto oneLayer = [](PSDWriter& writer) {
        ASSERT_TRUE(writer.setLayerImage(writer.addLayer(QStringLiteral("L")), surfaceOf(PF_RGB8, 3, 2)));
    };
    struct DeviceCase
    {
        const char* what;
        std::function<std::unique_ptr<QBuffer>()> make;
    };
    const DeviceCase devices[] = {
        {"sequential", [] { auto b = std::make_unique<SequentialBuffer>(); b->open(QIODevice::WriteOnly); return std::unique_ptr<QBuffer>(std::move(b)); }},
        {"read-only", [] { auto b = std::make_unique<QBuffer>(); b->open(QIODevice::ReadOnly); return b; }},
        {"closed", [] { return std::make_unique<QBuffer>(); }},
    };
    for (const DeviceCase& d : devices) {
        SCOPED_TRACE(d.what);
        PSDWriter writer;
        oneLayer(writer);
        auto device = d.make();
        EXPECT_FALSE(writer.write(*device));
        EXPECT_EQ(writer.failure(), "the device cannot write or seek");
        EXPECT_EQ(device->data().size(), 0);
        // Nothing was spent: the document still writes to a good device.
        QBuffer good;
        good.open(QIODevice::WriteOnly);
        EXPECT_TRUE(writer.write(good));
    }

    // A device failing at its n-th write, for every n the file needs.
    PSDWriter probe;
    oneLayer(probe);
    // The group adds its own record and an end marker, so the failures tried below also fall into
    // those.
    probe.addGroup(QStringLiteral("G"));
    FailingBuffer counting(0);
    counting.open(QIODevice::WriteOnly);
    ASSERT_TRUE(probe.write(counting));
    const int total = counting.writes;
    // Keeps the loop meaningful: with a small total the writer would be handing over the file in a
    // few large pieces, and few places would be tried.
    ASSERT_GT(total, 100);
    for (int n = 1; n <= total; ++n) {
        // Each pass needs a fresh writer, since one writes only once, and the document must be
        // built as in probe, or total would not match its number of writes.
        PSDWriter writer;
        oneLayer(writer);
        writer.addGroup(QStringLiteral("G"));
        FailingBuffer failing(n);
        failing.open(QIODevice::WriteOnly);
        EXPECT_FALSE(writer.write(failing)) << "failure at write " << n;
        EXPECT_TRUE(writer.failure().startsWith("the device refused the bytes: ")) << writer.failure().toStdString();
    }

    // A save through the codec manager onto a full disk keeps the previous file.
    {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("kept.psd"));
        ImageTest::writeAll(target, "old contents");
        // The limit starts after the old file is in place. The merged image alone takes 64 * 64 *
        // 4 = 16384 raw bytes, so the save cannot finish within 2000.
        const VornikTest::ScopedFileSizeLimit limit(2000);
        EXPECT_FALSE(ImageTest::codecManager()->save(surfaceOf(PF_RGBA8, 64, 64), target, nullptr));
        EXPECT_EQ(ImageTest::readAll(target), QByteArray("old contents"));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.psd")});
    }

    // Written once.
    QBuffer second;
    second.open(QIODevice::WriteOnly);
    // probe already wrote its document into the counting buffer, so this second attempt is refused
    // although the device is good.
    EXPECT_FALSE(probe.write(second));
    EXPECT_EQ(probe.failure(), "the document was written before");
    EXPECT_EQ(second.size(), 0);

    // Wider or taller than the format's 30000 pixels.
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{30001, 1}, {1, 30001}}) {
        PSDWriter writer;
        writer.setMergedImage(surfaceOf(PF_LUM8, w, h));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_FALSE(writer.write(buffer));
        EXPECT_EQ(writer.failure(), QStringLiteral("an image of %1 x %2 pixels (a PSD file holds at most 30000 a side)").arg(w).arg(h));
        // The size is checked before the first byte goes out, so a refused document leaves the
        // device untouched.
        EXPECT_EQ(buffer.size(), 0);
    }
}

TEST(PSDDocumentTest, LayerCountAndIdLimits)
{
    // 32767 records fit the signed count; one more, counting end markers, does not. (Layers
    // without pixels keep the document small: the limit counts records.)
    for (const auto& [layers, groups, accepted] : {std::tuple{32767, 0, true}, std::tuple{32766, 1, false}, std::tuple{32768, 0, false}}) {
        // A group costs two records, its own and its end marker: 32766 + 1 + 1 = 32768, one more
        // than a signed 16-bit count holds.
        SCOPED_TRACE(layers);
        PSDWriter writer;
        for (int i = 0; i < layers; ++i)
            writer.addLayer(QStringLiteral("p"));
        for (int i = 0; i < groups; ++i)
            writer.addGroup(QStringLiteral("g"));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_EQ(writer.write(buffer), accepted);
        if (accepted) {
            EXPECT_EQ(be16(splitSections(buffer.data()).layers, 8), layers);
        } else {
            EXPECT_EQ(writer.failure(), "more layers and groups than a PSD file holds (32767)");
            EXPECT_EQ(buffer.size(), 0);
        }
    }

    // IDs 2 to 65535 are handed out; then adding fails instead of wrapping to 0 and 1.
    PSDWriter full;
    // These 65534 layers use up every ID. Layers and groups draw on the same range, so both calls
    // below return 0, the value that reports a failure.
    for (int i = 2; i <= 65535; ++i)
        ASSERT_EQ(full.addLayer(QStringLiteral("x")), uint16_t(i));
    EXPECT_EQ(full.addLayer(QStringLiteral("x")), 0);
    EXPECT_EQ(full.addGroup(QStringLiteral("g")), 0);
}

TEST(PSDCodecTest, LayerImageAndMaskPerSurface)
{
    struct Case
    {
        SurfaceFormat format;
        AlphaFormat alpha;
        uint16_t depth;
        std::vector<int16_t> layerChannels;
    };
    const Case cases[] = {
        // Straight alpha: the colour as the layer, the alpha as its mask.
        {PF_RGBA8, AF_STRAIGHT, 8, {-1, 0, 1, 2, -2}},
        // Halves become dithered 16-bit integers first.
        {PF_RGBA16F, AF_STRAIGHT, 16, {-1, 0, 1, 2, -2}},
        // Opaque: the whole surface is the layer, its alpha the transparency, no mask.
        {PF_RGBA8, AF_OPAQUE, 8, {-1, 0, 1, 2}},
        // No alpha channel: no mask (component 3 would be the blue channel).
        {PF_RGB32F, AF_STRAIGHT, 32, {-1, 0, 1, 2}},
        {PF_LUMALPHA16, AF_STRAIGHT, 16, {-1, 0, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(surfaceFormatName(c.format));
        auto surface = ImageTest::patternSurface(c.format, 4, 3);
        // The alpha format is set by hand because it decides what the codec does with the pixels:
        // PF_RGBA8 is listed twice and gets a mask only when its alpha is straight.
        surface->desc.alphaFormat = c.alpha;
        const PSDSections file = splitSections(codecFile(surface));
        EXPECT_EQ(be16(file.header, 22), c.depth);
        const std::vector<RecordView> records = readRecords(file.layers);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(channelIds(records[0]), c.layerChannels);
        // 8-bit channels are run-length encoded: each 4-pixel row takes 2 to 8 bytes.
        if (c.depth == 8) {
            // 2 bytes of compression, three 2-byte row counts, three rows of 2 to 8 bytes and at
            // most one byte of padding: 14 to 33 in all.
            for (const auto& [id, length] : records[0].channels)
                EXPECT_TRUE(length >= 2 + 3 * 2 + 3 * 2 && length <= 2 + 3 * 2 + 3 * 8 + 1) << id;
        }
    }
}
