// The building blocks of the assembly's data area: typed writes, stream appends, block
// placement and reference resolution, the content-id hash and external files.
#include "cooker/writers/ContentId.h"
#include "cooker/writers/DataBlockBuilder.h"
#include "cooker/writers/ExternalFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace Zelk::Cooker::Detail;

namespace {

// Building from integers allows zero bytes, at which a plain string literal would end, and values
// above 127.
std::string bytesOf(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values)
        text.push_back(char(v));
    return text;
}

// Copying avoids an unaligned read. The value comes out in host byte order, and the caller must
// leave four bytes from the given position.
uint32_t wordAt(const std::string& data, size_t at)
{
    uint32_t value;
    std::memcpy(&value, data.data() + at, 4);
    return value;
}

} // namespace

TEST(AssemblyWriterBlocks, TypedWritesAlignByTheirWidth)
{
    struct Case
    {
        const char* name;
        std::function<void(BinaryStream&)> write;
        std::string expected;
    };
    // Padding is inserted before a value, up to a multiple of its own width. In the vector case
    // the 9 is followed by three zero bytes, so -1 starts at 4 and 2 at 8. A reference reserves
    // four zero bytes and aligns like a u32: after the two bytes of the 5 it starts at 4.
    const Case cases[] = {
        {"byte never pads", [](BinaryStream& s) { s.writeUInt8(7); s.writeUInt8(8); }, bytesOf({7, 8})},
        {"u16 pads to 2", [](BinaryStream& s) { s.writeUInt8(1); s.writeUInt16(0x0302); }, bytesOf({1, 0, 2, 3})},
        {"u32 pads to 4", [](BinaryStream& s) { s.writeBool(true); s.writeUInt32(0x11223344); },
         bytesOf({1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11})},
        {"float little-endian", [](BinaryStream& s) { s.writeFloat(1.0f); }, bytesOf({0, 0, 0x80, 0x3F})},
        {"vector aligns each component",
         [](BinaryStream& s) { s.writeUInt8(9); s.writeVec(Zelk::Data::Vec<int, 2>{{-1, 2}}); },
         bytesOf({9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0})},
        {"raw bytes never pad", [](BinaryStream& s) { s.writeUInt8(1); s.writeBytes("ab", 2); }, bytesOf({1, 'a', 'b'})},
        {"fixup placeholder pads", [](BinaryStream& s) { s.writeUInt16(5); s.writeFixup(3); },
         bytesOf({5, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        BinaryStream stream;
        c.write(stream);
        EXPECT_EQ(stream.bytes(), c.expected) << c.name;
        EXPECT_EQ(stream.position(), c.expected.size()) << c.name;
    }
}

TEST(AssemblyWriterBlocks, AppendAlignsByLengthAndMovesReferences)
{
    struct Case
    {
        size_t subLength;
        size_t expectedStart; // after one byte already in the destination
    };
    // The start depends on the length of the appended stream, not on what was written to it: 2
    // bytes align to 2, 4 and 5 bytes to 4, while 3 bytes stay unaligned. An empty stream adds no
    // padding either, so the size remains 1.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {4, 4}, {5, 4}};
    for (const Case& c : cases) {
        BinaryStream destination;
        destination.writeUInt8(0xAA);
        BinaryStream sub;
        sub.writeBytes(std::string(c.subLength, 'x').data(), c.subLength);
        destination.append(sub);
        EXPECT_EQ(destination.bytes().size(), c.subLength ? c.expectedStart + c.subLength : 1) << c.subLength;
    }

    // The reference lies at 4 inside the sub-stream, after its u32. Those 8 bytes are placed at 4,
    // behind one byte and its padding, so the position becomes 4 + 4 = 8. The slot names a target
    // and is unchanged.
    BinaryStream destination;
    destination.writeUInt8(1);
    BinaryStream sub;
    sub.writeUInt32(0);
    sub.writeFixup(9);
    destination.append(sub);
    ASSERT_EQ(destination.fixups().size(), 1u);
    EXPECT_EQ(destination.fixups()[0].position, 8u);
    EXPECT_EQ(destination.fixups()[0].slot, 9u);
}

TEST(AssemblyWriterBlocks, FinishPlacesStreamsAfterBlocksAndResolvesReferences)
{
    std::string data;
    DataBlockBuilder builder(data);
    // This block takes slot 0, which is why the next one is expected in slot 1. Its 52 bytes are
    // also the base passed to finish, from which references are counted.
    builder.allocateBlock(52); // header and section table
    DataBlockBuilder::Block zero = builder.allocateBlock(4);
    DataBlockBuilder::Block table = builder.allocateBlock(6); // padded to 8
    BinaryStream* first = builder.newStream();
    BinaryStream* empty = builder.newStream();
    BinaryStream* last = builder.newStream();
    first->writeUInt8(0x42); // padded to 4 at finish
    // These targets have no final offset yet; a reference records the slot, and finish fills in
    // the number.
    last->writeFixup(first->slot());
    last->writeFixup(empty->slot());
    last->writeFixup(table.slot);
    {
        BlockWriter writer(table);
        // The reference and the u16 use up the 6 bytes exactly. The u32 after them no longer fits,
        // so it sets the flag and leaves the block as it was.
        writer.writeFixup(last->slot());
        writer.writeUInt16(0x0102);
        EXPECT_FALSE(writer.overflowed());
        writer.writeUInt32(1);
        EXPECT_TRUE(writer.overflowed());
    }
    builder.finish(52);

    // The layout runs 52 zero block, 56 table (6 padded to 8), 64 first stream (1 padded to 4), 68
    // last stream with three references, 80 end. The empty stream takes no space and shares offset
    // 52 with the zero block, so a reference to it reads 0 and lands on a zero word.
    EXPECT_EQ(zero.slot, 1u);
    EXPECT_EQ(builder.offsetOf(zero.slot), 52u);
    EXPECT_EQ(builder.offsetOf(table.slot), 56u);
    EXPECT_EQ(builder.offsetOf(first->slot()), 64u);
    EXPECT_EQ(builder.offsetOf(empty->slot()), 52u);
    EXPECT_EQ(builder.offsetOf(last->slot()), 68u);
    ASSERT_EQ(data.size(), 80u);
    EXPECT_EQ(wordAt(data, 56), 68u - 52u);           // block -> stream
    // The mask leaves out the upper two bytes, which are padding behind the 6-byte block.
    EXPECT_EQ(wordAt(data, 60) & 0xFFFF, 0x0102u);   // overflowing write dropped
    EXPECT_EQ(wordAt(data, 64), 0x42u);
    EXPECT_EQ(wordAt(data, 68), 64u - 52u);           // stream -> stream
    EXPECT_EQ(wordAt(data, 72), 0u);                  // empty stream -> zero word
    EXPECT_EQ(wordAt(data, 76), 56u - 52u);           // stream -> block
}

// Bitmaps of one size appended after a first: the data string never moves (which would copy
// every image and hold it twice) until the streams are in, for one, two or three of them.
TEST(AssemblyWriterBlocks, LargeBlocksOfOneSizeStayPutUntilTheStreamsAreIn)
{
    const std::string image(size_t(1) << 20, 'p');
    for (int images = 1; images <= 3; ++images) {
        std::string data;
        DataBlockBuilder builder(data);
        builder.allocateBlock(52);
        // Opened before the images, yet its 4096 bytes end up behind them, because finish places
        // streams after blocks.
        BinaryStream* records = builder.newStream();
        const DataBlockBuilder::Block first = builder.appendBlock(image.data(), image.size());
        const char* placed = first.data();
        for (int more = 1; more < images; ++more)
            builder.appendBlock(image.data(), image.size());
        records->writeBytes(std::string(4096, 'r').data(), 4096);
        builder.finish(52);
        EXPECT_EQ(first.data(), placed) << images << " images";
        // 52, the image size and 4096 are all multiples of 4, so no padding enters the sum: one
        // image gives 52 + 1,048,576 + 4096 = 1,052,724 bytes.
        EXPECT_EQ(data.size(), 52 + images * image.size() + 4096) << images << " images";
    }
}

TEST(AssemblyWriterBlocks, MurmurHashMatchesPublishedVectors)
{
    struct Case
    {
        const char* text;
        uint32_t seed;
        uint32_t hash;
    };
    // The lengths cover each remainder of the hash's four-byte blocks: 1, 2 and 3 bytes alone, 4
    // with nothing left over, 13 as three blocks plus 1, and 43 as ten blocks plus 3.
    const Case cases[] = {
        {"", 0, 0},
        {"", 1, 0x514E28B7u},
        {"", 0xFFFFFFFFu, 0x81F16F39u},
        {"a", 0x9747B28Cu, 0x7FA09EA6u},
        {"ab", 0x9747B28Cu, 0x74875592u},
        {"abc", 0x9747B28Cu, 0xC84A62DDu},
        {"aaaa", 0x9747B28Cu, 0x5A97808Au},
        {"Hello, world!", 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28Cu, 0x2FA826CDu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(murmurHash3x86_32(c.text, std::strlen(c.text), c.seed), c.hash) << '"' << c.text << '"';
    // Zero bytes need an explicit length, since strlen would give 0. Their hash must differ from
    // the 0 of empty input with the same seed.
    const char zeros[4] = {0, 0, 0, 0};
    EXPECT_EQ(murmurHash3x86_32(zeros, 4, 0), 0x2362F9DEu);
}

TEST(AssemblyWriterBlocks, ContentIdsFollowTheConstant)
{
    // The deterministic id depends on the bytes and the constant used as seed, so equal content
    // yields equal ids; changing the constant changes these ids.
    const std::string bytes(64, '\x5');
    EXPECT_EQ(deterministicContentId(bytes.data(), bytes.size()),
              murmurHash3x86_32(bytes.data(), bytes.size(), ContentIdConstant));
    // Two clock ids in a row differ: each draws from the process-wide counter.
    EXPECT_NE(clockContentId(), clockContentId());
}

TEST(AssemblyWriterBlocks, ExternalFilesKeepTheirBytes)
{
    // Empty content must still give a non-null pointer, so callers can pass data() and size() on
    // without a special case.
    auto empty = makeExternalFile("metadata.json", std::string());
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_NE(empty->data(), nullptr);
    EXPECT_EQ(empty->path, "metadata.json");

    QByteArray shared("abc");
    auto file = makeExternalFile("resources/a.png", shared);
    // QByteArray shares its buffer between copies until one is modified. Writing through the
    // caller's array and then clearing it shows that the file's bytes depend on neither.
    shared[0] = 'z';
    shared.clear();
    ASSERT_EQ(file->size(), 3u);
    EXPECT_EQ(std::string(file->data(), 3), "abc");
}
