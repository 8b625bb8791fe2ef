/*
 * Runs readAssembly on assemblies built in memory and checks the definitions and messages it
 * leaves. Most tests start from the small layout of cookerLayout, change one word or swap in
 * another definition, and pass the words to Read, which performs the read in its constructor. A
 * single chunk is used in place, so a test that looks at the unpacked bytes must keep its word
 * vector alive. Accepted input is checked down to the resolved pointers, refused input by its
 * message code and by the list staying unchanged.
 */
#include "AssemblyBuilder.h"

#include "package/io/assembly/AssemblyReader.h"

#include <gtest/gtest.h>

using namespace Dyx::Vuv;
using namespace VornikTest;

namespace {

// Unpacked data: node table {16, 20} at 0, one output pair at 8, node bytes, one float input value at 24.
const std::vector<uint32_t> Unpacked{16, 20, 0x00012345, 1, 0xAAAA, 0xBBBB, 0x3F800000};

// One output with uid 500, two inputs, and one variant without a key: 2 nodes, node table at byte
// 0, output table at 8, input values at 24. These offsets fit Unpacked, so changing one of the two
// means changing the other.
std::vector<uint32_t> standardDefinition()
{
    return definitionWords({500}, {{0, 600}, {12 | 0x30, 601}}, {{false, 0, 0, 2, 0, 8, 24}});
}

// The layout the cooker writes: one stored section, chunk 0 then the definition.
std::vector<uint32_t> cookerLayout(uint32_t version = 9)
{
    return buildAssembly({{{{1, Unpacked}, {2, standardDefinition()}}}}, version);
}

// Holds the list and the messages beside the result, so a test can inspect all three after one
// read. It does not keep the words themselves.
struct Read
{
    DefinitionList list;
    MessageList messages;
    bool result = false;

    // The size is separate from the words so that a test can state a wrong or zero length for a
    // good buffer.
    Read(const std::vector<uint32_t>& words, uint64_t size, uint32_t tag = 5)
    {
        result = readAssembly(list, messages, bytesOf(words), size, tag);
    }
    explicit Read(const std::vector<uint32_t>& words) : Read(words, words.size() * 4) {}

    // With no message the code is 0 and the text is empty, so both can be asked for after a
    // successful read.
    int32_t lastCode() const { return messages.empty() ? 0 : messages.entries().back().code; }
    std::string lastText() const { return messages.empty() ? std::string() : messages.entries().back().text; }
};

} // namespace

TEST(AssemblyReader, ReadsTheCookerLayoutInPlace)
{
    // The payload offset of 52 used below is the 28-byte header, the 8 bytes of the two section
    // words, and two table entries of 8 bytes each.
    const std::vector<uint32_t> words = cookerLayout();
    Read read(words);
    ASSERT_TRUE(read.result) << read.lastText();
    ASSERT_EQ(read.list.definitions.size(), 1u);
    const LoadedDefinition& loaded = *read.list.definitions.front();
    EXPECT_EQ(loaded.contentId, 77u);
    EXPECT_EQ(loaded.tag, 5u);
    EXPECT_EQ(loaded.index, 0u);
    EXPECT_EQ(loaded.formatVersion, 9u);
    EXPECT_EQ(read.list.formatVersion, 9u);
    // Chunk 0 alone is used where it lies: the payload starts at byte 52.
    EXPECT_EQ(loaded.unpacked->data, bytesOf(words) + 52);
    EXPECT_EQ(loaded.unpacked->size, Unpacked.size() * 4);
    const AssemblyDefinition& definition = loaded.definition;
    EXPECT_EQ(definition.outputs, std::vector<uint32_t>{500});
    ASSERT_EQ(definition.inputs.size(), 2u);
    EXPECT_EQ(definition.inputs[0].type, 0u);
    EXPECT_EQ(definition.inputs[1].type, 0xFFFFu) << "types 11 to 15 read as 0xFFFF, upper bits ignored";
    ASSERT_EQ(definition.variants.size(), 1u);
    const DefinitionVariant& variant = definition.variants[0];
    EXPECT_EQ(variant.key, 0u);
    // A variant without a key stores neither key nor value in the file; the reader reports key 0
    // and value -1 for it.
    EXPECT_EQ(variant.value, -1);
    ASSERT_EQ(variant.nodes.size(), 2u);
    // The second word of the node table is 20, and the reader has turned it into a pointer into
    // the unpacked data.
    EXPECT_EQ(variant.nodes[1], loaded.unpacked->data + 20);
    ASSERT_EQ(variant.outputs.size(), 1u);
    EXPECT_EQ(variant.outputs[0].kind, 5u);
    EXPECT_EQ(variant.outputs[0].format, 0x2345u);
    EXPECT_TRUE(variant.outputs[0].flag);
    EXPECT_EQ(variant.outputs[0].node, 1u);
    EXPECT_EQ(variant.inputValues, loaded.unpacked->data + 24);
}

TEST(AssemblyReader, HeaderChecks)
{
    struct Case
    {
        const char* name;
        int wordIndex;
        uint32_t value;
        uint64_t sizeDelta;
        int32_t code;
        const char* text;
        // Shows how far the read came: 0 when it failed before the version was taken over, 1 or 11
        // when that version was then refused, and 9 when a later check failed.
        uint32_t listVersion;
    };
    const Case cases[] = {
        {"bad magic", 0, 0x58585858, 0, NotAnAssembly, "Not an assembly file", 0},
        {"declared total above size", 4, 100000, 0, TruncatedAssembly, "Truncated assembly file", 0},
        {"version 1", 1, 1u << 16, 0, UnsupportedAssemblyVersion, "Assembly file format version no longer supported", 1},
        {"version 11", 1, 11u << 16, 0, UnsupportedAssemblyVersion, "Assembly file format version not supported", 11},
        {"header size beyond buffer", 5, 1000, 0, CorruptAssembly, "Corrupt assembly file: header size outside the buffer", 9},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that exactly one header word is wrong at a time.
        std::vector<uint32_t> words = cookerLayout();
        words[std::size_t(c.wordIndex)] = c.value;
        Read read(words);
        EXPECT_FALSE(read.result) << c.name;
        EXPECT_EQ(read.lastCode(), c.code) << c.name;
        EXPECT_EQ(read.lastText(), c.text) << c.name;
        EXPECT_EQ(read.list.formatVersion, c.listVersion) << c.name;
        EXPECT_TRUE(read.list.definitions.empty()) << c.name;
    }
    // 10: bitmaps may carry their PNG file.
    for (uint32_t version : {0u, 2u, 9u, 10u})
        EXPECT_TRUE(Read(cookerLayout(version)).result) << version;

    // 27 bytes is one less than the header of seven words.
    const std::vector<uint32_t> words = cookerLayout();
    EXPECT_EQ(Read(words, 27).lastText(), "Truncated assembly file");
    // Size 0: length unstated, bounded by the declared total instead.
    EXPECT_TRUE(Read(words, 0).result);
    // The smallest header that passes the first checks: the total and the header size are both 28,
    // and the version word is 0, which is an accepted version.
    std::vector<uint32_t> header(7, 0);
    header[4] = 28;
    std::memcpy(header.data(), "QLAM", 4);
    header[5] = 28;
    EXPECT_EQ(Read(header, 28).lastCode(), CorruptAssembly) << "28 bytes pass the size test, then lack a section";
}

TEST(AssemblyReader, HostileOffsetsAndCountsFailWithoutReadingOutside)
{
    struct Case
    {
        const char* name;
        std::size_t wordIndex;
        uint32_t value;
    };
    // Word indexes of the cooker layout: 7 section size, 8 section word, 10 chunk kind word,
    // 11 definition offset, 13.. unpacked data, 20 output and input counts, 26.. variant words.
    const Case cases[] = {
        {"section size beyond the buffer", 7, 100000},
        {"section size below its table", 7, 8},
        {"entry count above the section", 8, 0x1FFFF},
        {"definition offset beyond the payload", 11, 1000},
        {"output count beyond the definition", 20, 0x0100},
        {"input count beyond the definition", 20, 0xFFFF0001},
        {"node count overflowing", 26, 0x40000000},
        {"node table beyond the data", 27, 1000},
        {"node beyond the data", 13, 5000},
        {"output table overflowing", 28, 0xFFFFFFF0},
        {"input values beyond the data", 29, 28},
        {"chunk number out of reach", 10, 1 | (8191u << 8)},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words = cookerLayout();
        // Some values lie right at a limit. The unpacked data is 28 bytes, so input values at
        // offset 28 start exactly at its end. A node count of 0x40000000 times 4 bytes is 2 to the
        // power 32, which becomes 0 in 32-bit arithmetic, so a check made that way would let it
        // pass.
        words[c.wordIndex] = c.value;
        DefinitionList list;
        MessageList messages;
        // An earlier definition stays; the failed read appends nothing.
        ASSERT_TRUE(readAssembly(list, messages, bytesOf(cookerLayout()), cookerLayout().size() * 4, 0));
        EXPECT_FALSE(readAssembly(list, messages, bytesOf(words), words.size() * 4, 1)) << c.name;
        // One definition is left from the good read, so a count of 2 would mean that the failed
        // read had appended something.
        EXPECT_EQ(list.definitions.size(), 1u) << c.name;
        ASSERT_FALSE(messages.empty()) << c.name;
        EXPECT_EQ(messages.entries().back().code, CorruptAssembly) << c.name << ": " << messages.entries().back().text;
    }
}

TEST(AssemblyReader, DefinitionsAndSections)
{
    // No definition entry: code 2001 even with data chunks.
    Read none(buildAssembly({{{{1, Unpacked}}}}));
    EXPECT_FALSE(none.result);
    EXPECT_EQ(none.lastCode(), NoDefinition);
    EXPECT_EQ(none.lastText(), "Assembly file does not contain textures/filters definition");

    // A definition only in a compressed section: read, nothing appended.
    Read compressed(buildAssembly({{{{1, Unpacked}}}, {{{2, standardDefinition()}}, 1u << 17}}));
    // A true result does not promise a definition: the entry was found, but its section carries
    // compression code 1, so the list stays empty.
    EXPECT_TRUE(compressed.result);
    EXPECT_TRUE(compressed.list.definitions.empty());

    // Two definitions share one unpacked data; a second buffer gets its own.
    const std::vector<uint32_t> two = buildAssembly({{{{1, Unpacked}, {2, standardDefinition()}, {2, standardDefinition()}}}});
    DefinitionList list;
    MessageList messages;
    ASSERT_TRUE(readAssembly(list, messages, bytesOf(two), two.size() * 4, 0));
    const std::vector<uint32_t> one = cookerLayout();
    ASSERT_TRUE(readAssembly(list, messages, bytesOf(one), one.size() * 4, 0));
    ASSERT_EQ(list.definitions.size(), 3u);
    auto it = list.definitions.begin();
    // These references are taken after both reads, in the order in which the definitions were
    // appended.
    const LoadedDefinition& first = **it++;
    const LoadedDefinition& second = **it++;
    const LoadedDefinition& third = **it;
    EXPECT_EQ(first.index, 0u);
    EXPECT_EQ(second.index, 1u);
    // The index counts definitions within one buffer and starts again at 0 for the next, so it is
    // not a position in the list.
    EXPECT_EQ(third.index, 0u);
    EXPECT_EQ(first.unpacked, second.unpacked);
    EXPECT_NE(first.unpacked, third.unpacked);

    // Three keyed variants, each opening with its key and value.
    const std::vector<uint32_t> keyedDefinition = definitionWords(
        {500}, {}, {{true, 1, 10, 0, 0, 8, 0}, {true, 2, -20, 0, 0, 8, 0}, {true, 3, 30, 0, 0, 8, 0}});
    // The 3 from bit 8 upwards in the kind word gives the number of keyed variants. Each then
    // takes six words instead of four. A plain 2, as in the other layouts, means a single variant
    // without a key.
    Read keyed(buildAssembly({{{{1, Unpacked}, {2 | (3u << 8), keyedDefinition}}}}));
    ASSERT_TRUE(keyed.result) << keyed.lastText();
    const auto& variants = keyed.list.definitions.front()->definition.variants;
    ASSERT_EQ(variants.size(), 3u);
    EXPECT_EQ(variants[1].key, 2u);
    EXPECT_EQ(variants[1].value, -20);
}

TEST(AssemblyReader, ChunksAssembleAtTheirPositions)
{
    // All four bytes of each word are equal, so the byte checks below do not depend on byte order.
    const std::vector<uint32_t> chunk0{0x11111111, 0x22222222};
    const std::vector<uint32_t> chunk1{0x33333333};
    const std::vector<uint32_t> definition = definitionWords({1}, {}, {{false, 0, 0, 0, 0, 0, 0}});
    // Both file orders must give the same data, because a chunk's place comes from the number in
    // its kind word and not from its position in the section.
    for (bool chunk1First : {false, true}) {
        std::vector<AssemblyEntry> entries{{1, chunk0}, {1 | (1u << 8), chunk1}};
        if (chunk1First)
            std::swap(entries[0], entries[1]);
        entries.push_back({2, definition});
        Read read(buildAssembly({{entries}}));
        ASSERT_TRUE(read.result) << read.lastText();
        const UnpackedData& unpacked = *read.list.definitions.front()->unpacked;
        // The size runs to the end of the last chunk: chunk 1 starts at one ChunkSpan and stores 4
        // bytes. Byte 8, just after the two words of chunk 0, belongs to the zero-filled gap.
        ASSERT_EQ(unpacked.size, UnpackedData::ChunkSpan + 4);
        EXPECT_EQ(unpacked.data[0], 0x11);
        EXPECT_EQ(unpacked.data[8], 0);
        EXPECT_EQ(unpacked.data[UnpackedData::ChunkSpan], 0x33);
    }
}

TEST(AssemblyReader, OutputWordsAndInputRenames)
{
    std::vector<uint32_t> unpacked = Unpacked;
    // The low half gives kind 3. The high half is 2 here, which yields no flag and the format
    // 0xFFFFFFFF, whereas the 1 in Unpacked gives the flag and format 0x2345.
    unpacked[2] = 0x00020003;
    Read read(buildAssembly({{{{1, unpacked}, {2, standardDefinition()}}}}));
    ASSERT_TRUE(read.result);
    AssemblyDefinition& definition = read.list.definitions.front()->definition;
    const OutputDesc& output = definition.variants[0].outputs[0];
    EXPECT_EQ(output.kind, 3u);
    EXPECT_EQ(output.format, 0xFFFFFFFFu);
    EXPECT_FALSE(output.flag);

    // Each rename is recorded under the uid the input had at that moment, so two renames leave the
    // chain 600 to 700 and 700 to 800.
    definition.renameInput(definition.inputs[0], 700);
    definition.renameInput(definition.inputs[0], 800);
    // A separate description that still has uid 600. Renaming it to 900 must not replace the
    // recorded 600 to 700, nor touch the definition's own input.
    InputDesc again{0, 600};
    definition.renameInput(again, 900);
    EXPECT_EQ(definition.inputs[0].uid, 800u);
    EXPECT_EQ(definition.inputRenames.at(600), 700u) << "the first rename of a uid stays recorded";
    EXPECT_EQ(definition.inputRenames.at(700), 800u);
}

// Chunks sit at multiples of 512 KiB with zeros between them. A small file can place a chunk
// 16 MiB in and declare millions of nodes in the zeros: tables and nodes must lie in stored
// bytes, so counts the body cannot hold are refused.
TEST(AssemblyReader, CountsOnlyTheGapsBetweenChunksCouldHoldAreRefused)
{
    const std::vector<uint32_t> far{16}; // a node offset into chunk 0
    // Chunk 32 starts at 32 times 524288, which is 16777216 bytes, while chunk 0 stores only 28.
    const uint32_t farChunk = 1 | (32u << 8);
    struct Case
    {
        const char* name;
        VariantWords variant;
        bool accepted;
    };
    // The first case would fit if only the total size were checked: 4128768 offsets of 4 bytes
    // from byte 64 end at 16515136, just below the far chunk. The last case shows that a table may
    // lie in one chunk and its node in another.
    const Case cases[] = {
        {"4,128,768 nodes in the zeros", {false, 0, 0, 4128768, 64, 8, 24}, false},
        {"output table in the zeros", {false, 0, 0, 2, 0, 4096, 24}, false},
        {"input values in the zeros", {false, 0, 0, 2, 0, 8, 600000}, false},
        {"tables in stored bytes", {false, 0, 0, 2, 0, 8, 24}, true},
        {"node table in the far chunk", {false, 0, 0, 1, 32u * 524288, 8, 24}, true},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> definition = definitionWords({500}, {{0, 600}}, {c.variant});
        const std::vector<uint32_t> words = buildAssembly({{{{1, Unpacked}, {farChunk, far}, {2, definition}}}});
        Read read(words);
        EXPECT_EQ(read.result, c.accepted) << c.name << ": " << read.lastText();
        if (!c.accepted) {
            EXPECT_EQ(read.lastCode(), CorruptAssembly) << c.name;
        }
    }
    // A node that points into the zeros is refused as well.
    std::vector<uint32_t> unpacked = Unpacked;
    // The table itself stays in stored bytes; only its second entry points past the 28 bytes of
    // chunk 0.
    unpacked[1] = 4096;
    Read gapNode(buildAssembly({{{{1, unpacked}, {farChunk, far}, {2, standardDefinition()}}}}));
    EXPECT_FALSE(gapNode.result);
    EXPECT_EQ(gapNode.lastCode(), CorruptAssembly);
}
