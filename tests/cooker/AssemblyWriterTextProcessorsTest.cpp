// Records of text, pixel and value processor and distance nodes.
#include "AssemblyWriterFixture.h"

#include "cooker/writers/ContentId.h"
#include "core/FontDatabase.h"
#include "tests/support/TestPaths.h"

#include <QFile>

using namespace Zelk::Cooker::Detail;

namespace WriterTest {

namespace {

namespace Desc = Zelk::QLMData::Desc;

// Cooks graphs of text, processor and distance nodes and compares the words of their records. Each
// case connects nodes, sets parameters, makes the nodes under test graph outputs and calls
// write(); only then do orderIndex, the record streams and the helpers below have something to
// show. References are followed with writtenRecord() and block(), which read the finished buffer,
// while recordOf() serves where node indices and flag words are compared. Two cases then replace
// the outputs and write again to provoke an error.
class TextAndProcessorRecords : public AssemblyWriterFixture
{
protected:
    // The record's words as they stand in the written assembly (references resolved).
    std::vector<uint32_t> writtenRecord(const CompNodeStruct& node) const
    {
        // The stream supplies the record's slot and length, but the words are taken from the
        // written buffer.
        const size_t at = builder->offsetOf(node.recordStream->slot());
        std::vector<uint32_t> words(node.recordStream->bytes().size() / 4);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = wordAt(at + 4 * i);
        return words;
    }
    // `count` words of the block a resolved reference points at.
    std::vector<uint32_t> block(uint32_t reference, size_t count) const
    {
        std::vector<uint32_t> words(count);
        // References count from the end of the 52 bytes of header and section table, so reference
        // 0 gives the zero word.
        for (size_t i = 0; i < count; ++i)
            words[i] = wordAt(52 + reference + 4 * i);
        return words;
    }
    CompNodeStruct& addText(uint32_t uid, const char* text, int alignment)
    {
        CompNodeStruct& node = addFilter(Desc::TEXT, uid, Color);
        // A null text leaves the parameter unset, which is a different case from an empty string.
        if (text)
            setParameter(node, "text", 0x4000, std::string(text));
        setParameter(node, "alignment", 16, uint32_t(alignment));
        // Being an output gets the node written; adding 600 keeps the output uids apart from the
        // node uids.
        addOutput(node, 600 + uid);
        return node;
    }
};

TEST_F(TextAndProcessorRecords, CharactersAreUtf16UnitsAndAlignmentIsClamped)
{
    CompNodeStruct& abc = addText(1, "abc", 7);
    CompNodeStruct& emoji = addText(2, "\xF0\x9F\x98\x80", 2);
    CompNodeStruct& none = addText(3, nullptr, 0);
    ASSERT_TRUE(write());
    EXPECT_GE(formatVersion.value_or(0), 5u);
    // Static part: text word, font index, text, font.
    const std::vector<uint32_t> first = writtenRecord(abc);
    EXPECT_EQ(first[1] & 3, 0u);
    // Alignment occupies bits 12 and 13. Merely masking 7 to two bits would give 3, so the
    // expected 1 shows that the value is replaced before packing.
    EXPECT_EQ(first[1] >> 12 & 3, 1u); // 7 is not an alignment: centred
    EXPECT_EQ(first[2], 0u);
    // The block starts with the number of UTF-16 units, followed by one word per unit.
    EXPECT_EQ(block(first[3], 4), (std::vector<uint32_t>{3, 'a', 'b', 'c'}));
    EXPECT_EQ(first[4], 0u); // no font database, no font
    const std::vector<uint32_t> second = writtenRecord(emoji);
    EXPECT_EQ(second[1] >> 12 & 3, 2u);
    // 4 UTF-8 bytes: a block of 20 bytes holding two surrogates and zeros.
    EXPECT_EQ(block(second[3], 5), (std::vector<uint32_t>{2, 0xD83D, 0xDE00, 0, 0}));
    const std::vector<uint32_t> third = writtenRecord(none);
    EXPECT_EQ(third[3], 0u);
    EXPECT_EQ(third[1] >> 12 & 3, 0u);
}

TEST_F(TextAndProcessorRecords, OneFontFileIsStoredOnceForAllTextNodes)
{
    QFile file(QString::fromStdString(VornikTest::dataDir()) + "/cooker/resources/vornik-test.ttf");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray font = file.readAll();
    context.fontDatabase = QSharedPointer<Zelk::Font::FontDatabase>::create();
    ASSERT_TRUE(context.fontDatabase->addFontFromData("Vornik Test", font));
    CompNodeStruct& one = addText(1, "a", 0);
    CompNodeStruct& two = addText(2, "b", 0);
    // One node names family and style, the other the family alone; both must resolve to the single
    // registered font.
    setParameter(one, "fontdata", 0x4000, std::string("Vornik Test|Regular"));
    setParameter(two, "fontdata", 0x4000, std::string("Vornik Test"));
    ASSERT_TRUE(write());
    const uint32_t reference = writtenRecord(one)[4];
    // Equal references mean that both records point at the same block, so the file's bytes are in
    // the assembly once.
    EXPECT_EQ(writtenRecord(two)[4], reference);
    const std::vector<uint32_t> head = block(reference, 2);
    // The font block is a hash of the file, its size in bytes, then the unmodified file from byte
    // 8 on.
    EXPECT_EQ(head[0], murmurHash3x86_32(font.constData(), size_t(font.size()), 0));
    EXPECT_EQ(head[1], uint32_t(font.size()));
    EXPECT_EQ(bytes.substr(52 + reference + 8, size_t(font.size())), font.toStdString());
}

TEST_F(TextAndProcessorRecords, ProcessorsListTheirNumberedImageInputs)
{
    CompNodeStruct& first = addFilter(Desc::UNIFORM, 1, Grayscale);
    CompNodeStruct& second = addFilter(Desc::UNIFORM, 2, Color);
    CompNodeStruct& pixels = addFilter(Desc::PIXELPROCESSOR, 3, Color);
    setParameter(pixels, "perpixel", 2048, Vec<float, 4>{{0.5f, 0.5f, 0.5f, 1.0f}});
    connect(pixels, "input", first);
    // The number in the name fixes the position: "input" is the first and "input:2" the third, so
    // the gap between them must survive as an entry of its own.
    connect(pixels, "input:2", second);
    CompNodeStruct& alone = addFilter(Desc::PIXELPROCESSOR, 4, Grayscale);
    CompNodeStruct& value = addFilter(Desc::VALUEPROCESSOR, 5, 1024);
    setParameter(value, "function", 1024, Vec<float, 3>{{1.0f, 2.0f, 3.0f}});
    for (CompNodeStruct* node : {&pixels, &alone, &value})
        addOutput(*node, 600 + node->uid);
    ASSERT_TRUE(write());
    EXPECT_GE(formatVersion.value_or(0), 6u);

    const std::vector<uint32_t> withInputs = recordOf(pixels);
    // The count runs up to the highest connected number, here 3 for two connections, and the
    // unconnected middle entry is 0xFFFFFFFF. Dropping the gap would shift the second image to
    // another position.
    EXPECT_EQ(withInputs[1], 3u);
    EXPECT_EQ(withInputs[2], first.orderIndex);
    EXPECT_EQ(withInputs[3], 0xFFFFFFFFu);
    EXPECT_EQ(withInputs[4], second.orderIndex);
    // Every processor reads the random seed and writes its function as a program reference.
    for (const CompNodeStruct* node : {&pixels, &alone, &value}) {
        // The program's place is known only when the buffer is laid out, so the reference has to
        // be among the fixups, even for the processor with no function set.
        ASSERT_FALSE(node->recordStream->fixups().empty()) << node->uid;
        EXPECT_NE(node->flags & CompNodeStruct::ReadsRandomSeed, 0) << node->uid;
    }
    EXPECT_EQ(recordOf(alone)[1], 0u);
    // A constant float3 function: component count 3, no image inputs.
    EXPECT_EQ(recordOf(value)[1], 3u << 16);

    // A value processor without function (a passthrough or converter) hands on its "#input":
    // it reads the source's value slot, and fails loudly when the source has none.
    root->outputNodes.clear();
    CompNodeStruct& converter = addFilter(Desc::VALUEPROCESSOR, 6, 1024);
    connect(converter, "#input", value);
    // Declares what the converter reads from "#input": a value of type 1024, the type of its
    // source.
    converter.inputValues.emplace("#input", InputValueEntry{1024, 0});
    addOutput(converter, 606);
    context.errors.clear();
    EXPECT_FALSE(write());
    ASSERT_EQ(errorsAtLevel(2).size(), 1u);
    EXPECT_TRUE(errorsAtLevel(2)[0].contains("its function gives no value")) << errorsAtLevel(2)[0].toStdString();
    // Giving the source a value slot is the only change between the failing and the succeeding
    // write.
    value.slotIndex = 0;
    context.errors.clear();
    ASSERT_TRUE(write());
    EXPECT_EQ(converter.recordStream->fixups().size(), 1u);
    ASSERT_TRUE(converter.findParameter("function"));
    // The write itself adds the missing function, as a dynamic parameter that passes the input on.
    EXPECT_EQ(converter.findParameter("function")->type, DynamicParamValue);
}

TEST_F(TextAndProcessorRecords, DistanceWordAndItsInputs)
{
    CompNodeStruct& mask = addFilter(Desc::UNIFORM, 1, Grayscale);
    CompNodeStruct& source = addFilter(Desc::UNIFORM, 2, Color);
    CompNodeStruct& alone = addFilter(Desc::DISTANCE, 3, Grayscale);
    connect(alone, "mask", mask);
    setParameter(alone, "distancemode", 16, 2u);
    // Combining is on unless switched off, as the second node shows, so it needs an explicit 0
    // here.
    setParameter(alone, "combinedistance", 4, 0u);
    setParameter(alone, "distance", 256, 4.0f);
    CompNodeStruct& combined = addFilter(Desc::DISTANCE, 4, Color);
    connect(combined, "mask", mask);
    connect(combined, "source", source);
    addOutput(alone, 603);
    addOutput(combined, 604);
    ASSERT_TRUE(write());
    const std::vector<uint32_t> first = recordOf(alone);
    // No source, no combining, distance inline (code 1), mode 2 (Chebyshev).
    EXPECT_EQ(first[1], 0u | 0u << 1 | 1u << 2 | 2u << 4);
    EXPECT_EQ(first[2], mask.orderIndex);
    const std::vector<uint32_t> second = recordOf(combined);
    EXPECT_EQ(second[1] & 3, 3u); // source connected, combining by default
    EXPECT_EQ(second[2], mask.orderIndex);
    // The source index follows the mask's, after the flag in bit 0 has announced it.
    EXPECT_EQ(second[3], source.orderIndex);

    // A distance node needs its mask.
    root->outputNodes.clear();
    CompNodeStruct& blind = addFilter(Desc::DISTANCE, 5, Grayscale);
    addOutput(blind, 605);
    // The earlier nodes stay in the graph but are no longer outputs, so the one expected error
    // belongs to this node and quotes the name of the input it lacks.
    EXPECT_FALSE(write());
    ASSERT_EQ(errorsAtLevel(2).size(), 1u);
    EXPECT_TRUE(errorsAtLevel(2)[0].contains("\"mask\"")) << errorsAtLevel(2)[0].toStdString();
}

} // namespace

} // namespace WriterTest
