/*
 * Translates single node records through a RecordHarness and compares the words, references and
 * data pieces that come out. A test passes a node header, its parameter words and sometimes extra
 * block data to translate(), then inspects the returned Translated and the pass and statistics
 * held by the harness. Layouts without extra data are checked from one table of cases; curves,
 * text, fonts, gradients and bitmaps have tests of their own because their data ends up in pieces
 * outside the record. Statistics and tail pieces add up over the calls on one harness, so the
 * order of calls matters wherever a test counts them.
 */
#include "linker/core/LinkFailure.h"
#include "support/RecordHarness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace RecordTest {

namespace {

constexpr uint32_t F10 = 0x41200000; // 10.0f
constexpr uint32_t F1 = 0x3F800000;  // 1.0f

struct RecordCase
{
    const char* name;
    // The low byte is the node kind and the bits above it are fields; case names write them as H
    // with the bit numbers, so H24-25 is header >> 24 & 3.
    uint32_t header;
    // Parameter words as they follow the header in the assembly. Case names write P for the bits
    // of the first one.
    std::vector<uint32_t> params;
    // Assembly version, which can change the layout: the warp of version 9 starts with an extra
    // parameter word that the version 8 case does not have, and its record then leads with 0.
    uint32_t version;
    // Expected words, header first. A word that refers to a node or an input is 0 here, and its
    // target is listed in refs.
    std::vector<uint32_t> record;
    // Expected references as kind@byte offset=target, separated by spaces. "2@8=1 2@12=2" means
    // that the words at bytes 8 and 12 refer to nodes 1 and 2; kind 3 refers to an input by uid.
    const char* refs;
};

// Expected records worked out by hand from the field rules of each kind.
const std::vector<RecordCase>& recordCases()
{
    // To read a case, take the directional warp: of its parameters {8, 1, 2, 0x77}, the words 1
    // and 2 become node references at bytes 8 and 12, 10.0 is filled in for the missing intensity
    // and 0x77 is copied behind it. In the header, the two four-bit fields from bit 8 and bit 12
    // share one byte with the first on top: 3 and 2 give 0x32 in the first case.
    static const std::vector<RecordCase> cases = {
        {"unknown kind 28 is a uniform colour with its tail: four u16 of H17",
         28 | 3u << 8 | 2u << 12 | 1u << 17 | 2u << 20, {0x00020001, 0x00040003}, 9,
         {recordHeader(12, 0x32, 0x14, 0), 0x00020001, 0x00040003}, ""},
        {"HSL: node, then parameters of modes H24-25, H26-27, H28-29",
         29 | 5u << 18 | 1u << 24 | 1u << 28, {3, 0x3F000000, 0x3E800000}, 9,
         {recordHeader(29, 0, 0x05, 0x22), 0, 0x3F000000, 0x3E800000}, "2@4=3"},
        {"colour uniform: argument exactly 3 copies four bytes", 13 | 1u << 8 | 3u << 24, {0x11223344}, 9,
         {recordHeader(13, 0x10, 0x03, 0), 0x11223344}, ""},
        {"colour uniform: argument 7 (higher bits) is a 4-word parameter of mode 3, nothing", 13 | 7u << 24, {}, 9,
         {recordHeader(13, 0, 0x03, 0)}, ""},
        {"colour uniform: mode 1 copies four words", 13 | 1u << 24 | 1u << 20, {1, 2, 3, 4}, 9,
         {recordHeader(13, 0, 0x09, 0), 1, 2, 3, 4}, ""},
        {"warp from version 9: the leading byte is P", 14 | 2u << 24 | 1u << 26 | 1u << 28 | 1u << 29 | 3u << 18,
         {1, 2, 3, 0xA, 0xB, 0xC, 0xD, 0xE}, 9,
         {recordHeader(14, 0, 0x02, 0x5D), 1, 0, 0, 0xA, 0xB, 0xC, 0xD, 0xE}, "2@8=2 2@12=3"},
        {"warp before version 9: leading byte 0, no P", 14 | 2u << 24 | 1u << 26 | 1u << 28 | 1u << 29 | 3u << 18,
         {2, 3, 0xA, 0xB, 0xC, 0xD, 0xE}, 8,
         {recordHeader(14, 0, 0x02, 0x5D), 0, 0, 0, 0xA, 0xB, 0xC, 0xD, 0xE}, "2@8=2 2@12=3"},
        {"directional warp without intensity mode writes 10.0", 24, {1u << 3, 1, 2, 0x77}, 9,
         {recordHeader(24, 0, 0, 0x01), 0, 0, 0, F10, 0x77}, "2@8=1 2@12=2"},
        {"grayscale conversion: H26-28 = 7 is a gray parameter of mode 3, nothing",
         6 | 1u << 24 | 3u << 26 | 1u << 28, {1, 5, 6, 7, 8}, 9, {recordHeader(6, 0, 0x01, 0x70), 0, 5, 6, 7, 8},
         "2@4=1"},
        {"colour levels: absent bounds get 0.0 and 1.0 in colour form", 31, {1u << 4 | 1u << 10, 3, 9, 8, 7, 6}, 9,
         {recordHeader(31, 0, 0, 0x20), 0, 0, 0, 0, 0, F1, F1, F1, F1, 9, 8, 7, 6}, "2@4=3"},
        {"gray levels: inlow of mode 3 sets A bit 0, inhigh of mode 3 sets B 0x80", 30 | 1u << 20,
         {3 | 3u << 2 | 1u << 4 | 1u << 10, 1, 0x11}, 9, {recordHeader(30, 0, 0x05, 0xA0), 0, 0x11}, "2@4=1"},
        {"blend: mode at most 11, opacity u32, mask rectangle; colour blending 3 with a mode is 0",
         3, {13 | 1u << 4 | 1u << 6 | 1u << 8 | 3u << 11, 1, 2, 0x3F000000, 0x00020001, 0x00040003}, 9,
         {recordHeader(3, 0, 0, 0x61), 0xB0, 0, 0, 0x3F000000, 0x00020001, 0x00040003}, "2@8=1 2@12=2"},
        {"blend: opacity input as third node, mask from an input", 2, {2 | 3u << 4 | 3u << 6 | 1u << 9, 0, 1, 3, 0x55, 0x100},
         9, {recordHeader(2, 0, 0, 0x53), 0x20, 0, 0, 0, 0x55, 0}, "2@8=0 2@12=1 2@16=3 3@24=256"},
        {"transformation: byte fields, matrix words, offset u16 pair, colour bytes", 5 | 1u << 18,
         {7 | 1u << 5 | 3u << 6 | 0xABu << 9 | 0xCDu << 17 | 4u << 25 | 3u << 28, 1, 0xA, 0xB, 0x00020001, 0x11223344}, 9,
         {recordHeader(5, 0, 0, 0x6E), 0xABCD0187, 0, 0xA, 0xB, 0x00020001, 0x11223344}, "2@8=1"},
        {"channel shuffle: four bytes then two nodes", 7 | 1u << 20, {0x03020100, 0, 1}, 9,
         {recordHeader(7, 0, 0x04, 0), 0x03020100, 0, 0}, "2@8=0 2@12=1"},
        {"motion blur: two nodes, pair, two words", 19 | 1u << 26 | 1u << 19, {5, 0, 1, 0xA, 0xB, 0xC, 0xD}, 9,
         {recordHeader(19, 0, 0x01, 0x8A), 0, 0, 0xA, 0xB, 0xC, 0xD}, "2@4=0 2@8=1"},
        {"directional blur: mode flags 0x4 and 0x10", 22, {5, 0, 0xA, 0xB}, 9,
         {recordHeader(22, 0, 0, 0x14), 0, 0xA, 0xB}, "2@4=0"},
        {"emboss: leading byte from P, u16 quad, two floats, gray highlight", 16,
         {1 | 1u << 1 | 1u << 3 | 1u << 5, 0, 1, 0xA, 0xB, 0xC, 0xD, 0xE}, 9,
         {recordHeader(16, 0, 0, 0x40), 0x54, 0, 0, 0xA, 0xB, 0xC, 0xD, 0xE}, "2@8=0 2@12=1"},
        {"normal before version 5 leads with 1", 37, {1 | 3u << 4, 3, 0x99}, 4,
         {recordHeader(37, 0, 0, 0x05), 1, 0, 0x99}, "2@8=3"},
        {"normal from version 5 leads with P4-5", 37, {1 | 3u << 4, 3, 0x99}, 9,
         {recordHeader(37, 0, 0, 0x05), 3, 0, 0x99}, "2@8=3"},
        {"distance: a second node when P0 is set", 43, {1 | 1u << 2 | 2u << 4, 0, 1, 0x77}, 9,
         {recordHeader(43, 0, 0, 0x05), 2, 0, 0, 0x77}, "2@8=0 2@12=1"},
        {"dynamic gradient: mode flag 0x10, H24 and H27", 39 | 1u << 24 | 1u << 25 | 1u << 27, {0, 1, 0x42}, 9,
         {recordHeader(39, 0, 0, 0x58), 0, 0, 0x42}, "2@4=0 2@8=1"},
        {"sharpen: leading byte H30-31", 27 | 1u << 28 | 1u << 30, {2, 0x33}, 9, {recordHeader(27, 0, 0, 0x02), 1, 0, 0x33},
         "2@8=2"},
        {"constant seed is kept, not written", 12 | 1u << 22 | 1u << 24, {0xBEEF, 0x3F000000}, 9,
         {recordHeader(12, 0, 0x01, 0), 0x3F000000}, ""},
    };
    // Static, so the table is built once and the returned reference stays valid.
    return cases;
}

} // namespace

TEST(NodeRecords, EachKindWritesItsRecordLayout)
{
    for (const RecordCase& c : recordCases()) {
        // A harness of its own for each case keeps the node count at 1 and lets no reference or
        // piece carry over.
        RecordHarness harness;
        harness.pass.nodes[2].header = 10; // an input for the blur counter below
        const Translated record = harness.translate(c.header, c.params, {}, c.version);
        EXPECT_EQ(record.words, c.record) << c.name;
        EXPECT_EQ(record.refs(), c.refs) << c.name;
        EXPECT_EQ(harness.statistic(Detail::StatNodes), 1) << c.name;
    }
}

TEST(NodeRecords, CountsStatisticsAndKeepsSeedAndDependencies)
{
    RecordHarness harness;
    harness.translate(13 | 1u << 8 | 3u << 24, {0x11223344});
    harness.translate(13 | 3u << 24, {0x11223344});
    // The two nodes differ in the field at bit 8, which is 1 in the first and 0 in the second.
    EXPECT_EQ(harness.statistic(Detail::StatSizedUniformNodes), 1) << "only the node with a size exponent";

    // Nodes 2 and 3 come before the node under test, so their kinds are taken from the pass. Kind
    // 10 counts as a feeding node and kind 12 does not.
    harness.pass.nodes[2].header = 10;
    harness.pass.nodes[3].header = 12;
    const Translated fedBySvg = harness.translate(20 | 1u << 28, {2, 0x3F000000});
    EXPECT_EQ(fedBySvg.words, (std::vector<uint32_t>{recordHeader(20, 0, 0, 0x08), 0, 0x3F000000}));
    EXPECT_EQ(harness.statistic(Detail::StatUnfedKind20Nodes), 0);
    harness.translate(20 | 1u << 28, {3, 0x3F000000});
    EXPECT_EQ(harness.statistic(Detail::StatUnfedKind20Nodes), 1) << "a blur not fed by an SVG node";
    // A later input is not taken in yet: its kind comes from its header in the assembly.
    const std::vector<uint32_t> laterHeaders = {0, 0, 0, 0, 0, 11, 12, 0};
    harness.view.variants.resize(1);
    // Iterates by reference because the address of each header is stored; a copy in the loop
    // variable would be gone by the time translate() reads it.
    for (const uint32_t& header : laterHeaders)
        harness.view.variants[0].nodes.push_back(reinterpret_cast<const uint8_t*>(&header));
    // Node 5 has kind 11 and leaves the counter at 1; node 6 has kind 12 and raises it to 2.
    harness.translate(20, {5});
    EXPECT_EQ(harness.statistic(Detail::StatUnfedKind20Nodes), 1);
    harness.translate(20, {6});
    EXPECT_EQ(harness.statistic(Detail::StatUnfedKind20Nodes), 2);

    // The seed 0xBEEF is the first parameter. It is handed back beside the record, which starts
    // its data with the second parameter.
    EXPECT_EQ(harness.translate(12 | 1u << 22 | 1u << 24, {0xBEEF, 0x3F000000}).seedValue, 0xBEEFu);
    // Parameter 0 is the shuffle word, and the two following ones both name node 1. The list keeps
    // the duplicate.
    const Translated twice = harness.translate(7, {0, 1, 1});
    EXPECT_EQ(twice.dependencies, (std::vector<uint32_t>{1, 1})) << "the intake sorts and deduplicates";
    // Counts the eight translate() calls made on this harness so far, whatever their kind.
    EXPECT_EQ(harness.statistic(Detail::StatNodes), 8);
}

TEST(NodeRecords, CurveTextAndSharedFontBecomePiecesOverTheAssembly)
{
    RecordHarness harness;
    // Eleven words are 5 + 6 * 1, a colour curve with one point, and make the 44 bytes expected
    // below. The values 100 to 110 are arbitrary.
    std::vector<uint32_t> curve(11);
    for (uint32_t i = 0; i < curve.size(); ++i)
        curve[i] = 100 + i;
    // The second parameter is the point count and the third the offset of the points. In the
    // record the offset becomes 0, and the piece is attached at byte 12 in its place.
    const Translated colourCurve = harness.translate(45, {0, 1, ExtraOffset}, curve);
    EXPECT_EQ(colourCurve.words, (std::vector<uint32_t>{recordHeader(45, 0, 0, 0), 0, 1, 0}));
    Detail::Piece* points = colourCurve.target(12);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->length, 44u) << "(5 + 6n) words for a colour curve";
    // The piece points into the block itself, so nothing is copied and the block has to live as
    // long as the piece is read.
    EXPECT_EQ(points->data(), reinterpret_cast<const uint8_t*>(harness.blocks.back().data()) + ExtraOffset);

    // Text "hi" by offset, no font, colour by a node, background colour, position, size.
    const uint32_t p = 3u << 2 | 1u << 4 | 1u << 6 | 1u << 8;
    // The extra data is a character count and then one word per character, and the piece covers
    // the count too: 3 words, 12 bytes. Of 0x12345 the low 16 bits move to the upper half of the
    // first word, which gives 0x2345 there.
    const Translated text = harness.translate(35 | 1u << 24, {p, 0x12345, ExtraOffset, 0, 2, 1, 2, 3, 4, 5, 6, 7},
                                              {2, 'h', 'i'});
    EXPECT_EQ(text.words, (std::vector<uint32_t>{recordHeader(35, 0, 0, 0xD1), 0x23450041, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_NE(text.target(8), nullptr);
    EXPECT_EQ(text.target(8)->length, 12u);
    EXPECT_EQ(text.refs(), "1@8 2@16=2");

    // Two nodes naming the same font identifier share one piece of identifier, length and data.
    const std::vector<uint32_t> font = {77, 4, 0xF0F0F0F0};
    const Translated first = harness.translate(34, {2, 0, 0, ExtraOffset}, font);
    const Translated second = harness.translate(34, {2, 0, 0, ExtraOffset}, font, 9, ~uint64_t(0), 5);
    ASSERT_NE(first.target(12), nullptr);
    // Compares addresses, not contents: the second node must get the very piece the first one
    // created, or the font would be written twice.
    EXPECT_EQ(first.target(12), second.target(12));
    EXPECT_EQ(first.target(12)->length, 12u);
}

TEST(NodeRecords, OldGradientKeysDecodeToTheCurrentRecord)
{
    // Three colour keys of 16 bits with the extra field: before version 8 (mode 0) they are
    // 6 bytes each and gain a zero u16; from version 8 (H24-25 = 1) they are stored as 8 bytes.
    std::vector<uint8_t> oldBytes;
    std::vector<uint8_t> newBytes;
    for (uint8_t k = 0; k < 3; ++k) {
        // For k = 0 the old key is 01 10 A0 B0 C0 D0 and the new one has 00 00 behind it. Three
        // keys take 18 bytes in the old form and 24 in the new.
        const std::vector<uint8_t> key = {uint8_t(k + 1), 0x10, uint8_t(0xA0 + k), uint8_t(0xB0 + k), uint8_t(0xC0 + k),
                                          uint8_t(0xD0 + k)};
        oldBytes.insert(oldBytes.end(), key.begin(), key.end());
        newBytes.insert(newBytes.end(), key.begin(), key.end());
        newBytes.insert(newBytes.end(), {0, 0});
    }
    const auto words = [](const std::vector<uint8_t>& bytes) {
        // Rounds up to whole words: 18 bytes need 5, and the last two bytes stay zero.
        std::vector<uint32_t> packed((bytes.size() + 3) / 4);
        std::memcpy(packed.data(), bytes.data(), bytes.size());
        return packed;
    };
    const std::vector<uint32_t> oldKeys = words(oldBytes);
    const std::vector<uint32_t> newKeys = words(newBytes);
    RecordHarness harness;
    const Translated old = harness.translate(1, {2, 3, ExtraOffset}, oldKeys, 7);
    const Translated current = harness.translate(1 | 1u << 24, {2, 3, ExtraOffset}, newKeys, 8);
    EXPECT_EQ(old.words, (std::vector<uint32_t>{recordHeader(1, 0, 0, 0x20), 0, 3, 0}));
    // The stored forms differ but the records must not, so later stages need not know the version
    // the keys came from.
    EXPECT_EQ(old.words, current.words);
    ASSERT_NE(old.target(12), nullptr);
    ASSERT_NE(current.target(12), nullptr);
    // Old keys have to be widened, so their piece carries a filler that produces the bytes.
    // Current keys already have the final form and are used in place.
    EXPECT_NE(old.target(12)->filler, nullptr);
    EXPECT_EQ(current.target(12)->filler, nullptr);
    EXPECT_EQ(pieceBytes(*old.target(12)), newBytes);
    EXPECT_EQ(pieceBytes(*current.target(12)), newBytes);
}

TEST(NodeRecords, DamagedNodesEndTheLinkWithAMessage)
{
    struct DamageCase
    {
        const char* name;
        uint32_t header;
        std::vector<uint32_t> params;
        std::vector<uint32_t> extra;
        // Size the data block is said to have. A small number cuts the node short, the largest
        // value stands for no extra limit.
        uint64_t blockBytes;
        const char* says;
    };
    const uint64_t whole = ~uint64_t(0);
    // Each case goes just or far past one bound: node 8 of a graph whose nodes are 0 to 7, node 4
    // naming itself, or kind 7 with its three parameter words in a block of 8 bytes. In the JPEG
    // and PNG cases the length word promises 64 bytes that the block does not hold. 0x999 shows up
    // in its message as 2457.
    const std::vector<DamageCase> cases = {
        {"node reference past the graph", 29, {8}, {}, whole, "node reference 8 names none of the graph's 8 nodes"},
        {"node reading itself", 7, {0, 1, 4}, {}, whole, "node 4 reads itself"},
        {"parameters run off the block", 7, {0x03020100}, {}, 8, "leave the data block"},
        {"curve points past the block", 44, {0, 1000, ExtraOffset}, {1}, whole, "leave the data block"},
        {"text character count past the block", 34, {1, 0, ExtraOffset, 0}, {0xFFFFFFFF}, whole, "leave the data block"},
        {"current gradient keys past the block", 0 | 1u << 24, {0, 50, 4096}, {}, whole, "leave the data block"},
        {"seed function outside the block", 12 | 2u << 22, {0x7FFFFFFF}, {}, whole, "leave the data block"},
        {"font blob longer than the block", 34, {2, 0, 0, ExtraOffset}, {7, 0x1000}, whole, "leave the data block"},
        {"stored pixels past the block", 33 | 1u << 8 | 3u << 24, {ExtraOffset}, {1}, whole, "leave the data block"},
        {"JPEG length past the block", 33 | 8u << 24, {ExtraOffset}, {64}, whole, "leave the data block"},
        {"PNG file length past the block", 33 | 10u << 24, {ExtraOffset}, {64}, whole, "leave the data block"},
        {"bitmap input without an input entry", 32, {0x999}, {}, whole, "bitmap input 2457 has no input entry"},
    };
    for (const DamageCase& c : cases) {
        RecordHarness harness;
        try {
            harness.translate(c.header, c.params, c.extra, 9, c.blockBytes);
            // Reached only when translate() returns; a damaged node that gets translated is a
            // failure of the test.
            ADD_FAILURE() << c.name << ": translated";
        } catch (const Detail::LinkFailure& failure) {
            EXPECT_EQ(failure.code(), 1004) << c.name;
            const std::string text = failure.what();
            // The message must begin with the node number and the kind from the header's low byte;
            // the reason is searched for behind it.
            EXPECT_EQ(text.rfind("Corrupt assembly file: node 4 (kind " + std::to_string(c.header & 0xFF) + "): ", 0), 0u)
                << c.name << ": " << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
        }
        // The record is finished on the way out: its header bytes are written.
        const Detail::Piece* record = harness.pass.nodes[NodeUnderTest].record;
        // A null record would be dereferenced next, so this ends the test here.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->data()[0], c.header & 0xFF) << c.name;
    }
}

TEST(NodeRecords, BitmapsBecomeTailPiecesInTheEngineFormat)
{
    // Sixteen bytes, 01 to 10 hexadecimal in memory on a little-endian machine: four RGBA pixels,
    // or more than enough gray ones.
    const std::vector<uint32_t> pixels = {0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D};
    {
        RecordHarness cpu;
        // RGBA8 colour at depth 0 is already the CPU format: a piece over the stored pixels.
        const Translated same = cpu.translate(33 | 1u << 8 | 1u << 12 | 3u << 24, {ExtraOffset}, pixels);
        // The word behind the header is the index of the tail piece, 0 for the first bitmap of the
        // pass and 1 for the next.
        EXPECT_EQ(same.words, (std::vector<uint32_t>{recordHeader(33, 0x11, 0x02, 0), 0}));
        ASSERT_EQ(cpu.pass.tailPieces.size(), 1u);
        Detail::Piece* stored = cpu.pass.tailPieces[0];
        EXPECT_EQ(stored->filler, nullptr);
        EXPECT_EQ(stored->alignment, 64u);
        // Size fields of 1 and 1 mean 2 x 2 pixels, and at four bytes each they take 16 bytes.
        EXPECT_EQ(stored->length, 16u);
        EXPECT_EQ(stored->data(), reinterpret_cast<const uint8_t*>(cpu.blocks.back().data()) + ExtraOffset);

        // Gray 8-bit at depth 2 goes to float gray on the CPU: converted by a filler.
        const Translated gray = cpu.translate(32 | 1u << 8 | 1u << 12 | 2u << 20 | 1u << 24, {ExtraOffset}, pixels);
        EXPECT_EQ(gray.words, (std::vector<uint32_t>{recordHeader(32, 0x11, 0, 0x80), 1}));
        ASSERT_EQ(cpu.pass.tailPieces.size(), 2u);
        EXPECT_EQ(cpu.pass.tailPieces[1]->length, 16u) << "four float pixels";
        const std::vector<uint8_t> floats = pieceBytes(*cpu.pass.tailPieces[1]);
        float first;
        std::memcpy(&first, floats.data(), 4);
        const float sample = 1.0f / 255.0f;
        // The first gray sample is byte 01. The sum is spelled out in this order because the
        // comparison is exact, and a plain 1/255 might differ in the last bit after rounding.
        EXPECT_EQ(first, ((sample + sample) + sample) / 3.0f);

        // No data, or no pixel format: 0xFFFFFFFF and no piece.
        EXPECT_EQ(cpu.translate(33 | 3u << 24, {0}).words[1], 0xFFFFFFFFu);
        EXPECT_EQ(cpu.translate(33 | 4u << 24, {ExtraOffset}, pixels).words[1], 0xFFFFFFFFu);
        EXPECT_EQ(cpu.pass.tailPieces.size(), 2u);
        // The two bitmaps without a piece still count as nodes, but add nothing to the pixels: 4 +
        // 4 = 8.
        EXPECT_EQ(cpu.statistic(Detail::StatBitmapNodes), 4);
        EXPECT_EQ(cpu.statistic(Detail::StatBitmapPixels), 8);
    }
    {
        // On this platform the stored gray bytes need no conversion at depth 0, so four pixels
        // stay 4 bytes.
        RecordHarness gpu(0x0B);
        gpu.translate(32 | 1u << 8 | 1u << 12 | 1u << 24, {ExtraOffset}, pixels);
        ASSERT_EQ(gpu.pass.tailPieces.size(), 1u);
        EXPECT_EQ(gpu.pass.tailPieces[0]->filler, nullptr) << "gray 8-bit is the GPU format at depth 0";
        EXPECT_EQ(gpu.pass.tailPieces[0]->length, 4u);
    }
}

TEST(NodeRecords, JpegBitmapsPassTheirStreamsOn)
{
    // A length, then a stream whose baseline frame header says 3 x 5 pixels of 8 bits.
    const std::vector<uint8_t> stream = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x03, 0x00, 0x05, 0x03,
                                         0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0xFF, 0xD9};
    // One length word, 5 words for the 20 bytes of the stream, and 2 more for the length and data
    // of the second block.
    std::vector<uint32_t> extra(1 + (stream.size() + 3) / 4 + 2);
    extra[0] = uint32_t(stream.size());
    std::memcpy(extra.data() + 1, stream.data(), stream.size());
    // Offset of the second block's length word: 4 bytes of length and 20 of stream behind
    // ExtraOffset, which is word 6 of extra.
    const uint32_t second = ExtraOffset + 4 + uint32_t((stream.size() + 3) / 4 * 4);
    extra[extra.size() - 2] = 3;
    // Stored little-endian as AA BB CC 00; the length of 3 leaves the last byte out.
    extra.back() = 0x00CCBBAA;

    RecordHarness harness;
    const Translated single = harness.translate(33 | 8u << 24, {ExtraOffset}, extra);
    EXPECT_EQ(single.words, (std::vector<uint32_t>{recordHeader(33, 0, 0x01, 0x04), 0}));
    // Mode 9 takes two offsets, one per block, where mode 8 takes one. Both blocks go into a
    // single tail piece.
    const Translated twin = harness.translate(33 | 9u << 24, {ExtraOffset, second}, extra);
    EXPECT_EQ(twin.words, (std::vector<uint32_t>{recordHeader(33, 0, 0x02, 0x04), 1}));
    // The header gives no size, so the 3 x 5 = 15 pixels come from the stream's frame header. The
    // twin counts them once, which makes 15 + 15.
    EXPECT_EQ(harness.statistic(Detail::StatBitmapPixels), 30);

    ASSERT_EQ(harness.pass.tailPieces.size(), 2u);
    const std::vector<uint8_t> one = pieceBytes(*harness.pass.tailPieces[0]);
    ASSERT_EQ(one.size(), 4 + stream.size());
    EXPECT_EQ(one[0], stream.size());
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), one.begin() + 4));
    const std::vector<uint8_t> two = pieceBytes(*harness.pass.tailPieces[1]);
    // Two length words come first and then the two blocks without padding: 8 + 20 + 3 = 31 bytes.
    ASSERT_EQ(two.size(), 8 + stream.size() + 3);
    EXPECT_EQ(two[4], 3u) << "the second block's length follows the first's";
    EXPECT_EQ(std::vector<uint8_t>(two.end() - 3, two.end()), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
}

// A carried PNG file becomes a tail piece over the file's bytes (behind its length), marked
// for the engine in flags B bit 3; its pixels count as the node's size.
TEST(NodeRecords, PngFilesPassOnAsTheirBytes)
{
    const std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
    // Eleven bytes round up to 3 words, plus one for the length.
    std::vector<uint32_t> extra(1 + (file.size() + 3) / 4);
    extra[0] = uint32_t(file.size());
    std::memcpy(extra.data() + 1, file.data(), file.size());

    RecordHarness harness;
    const Translated colour = harness.translate(33 | 2u << 8 | 1u << 12 | 10u << 24, {ExtraOffset}, extra);
    EXPECT_EQ(colour.words, (std::vector<uint32_t>{recordHeader(33, 0x21, 0x02, 0x08), 0}));
    // 4 x 2 pixels from the size fields 2 and 1 of the header. The bytes behind the signature are
    // no PNG chunk, so the size cannot come from the file.
    EXPECT_EQ(harness.statistic(Detail::StatBitmapPixels), 8);
    ASSERT_EQ(harness.pass.tailPieces.size(), 1u);
    Detail::Piece* piece = harness.pass.tailPieces[0];
    EXPECT_EQ(piece->filler, nullptr);
    EXPECT_EQ(piece->alignment, 64u);
    // Exactly the 11 bytes of the file: the length word before them and the fill byte after them
    // are left out.
    EXPECT_EQ(pieceBytes(*piece), file);
}

TEST(NodeRecords, BitmapFromAnInputCarriesTheInputValue)
{
    RecordHarness harness;
    // The entry must exist before the translation; a bitmap input without one ends the link, as
    // the damage cases show.
    Detail::InputEntry& input = harness.pass.inputs[0x200];
    input.uid = 0x200;
    input.value = {5, 6, 7, 8};
    const Translated record = harness.translate(32, {0x200});
    // Word 1 is the reference to the input, 0 here and listed in refs, and the input's four value
    // words follow it.
    EXPECT_EQ(record.words, (std::vector<uint32_t>{recordHeader(32, 0, 0x08, 0), 0, 5, 6, 7, 8}));
    EXPECT_EQ(record.refs(), "3@4=512");
    // The translation also registers the node with the input, so the input knows which nodes read
    // it.
    EXPECT_EQ(input.users, (decltype(input.users){NodeUnderTest}));
}

} // namespace RecordTest
