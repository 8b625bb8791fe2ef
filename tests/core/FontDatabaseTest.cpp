/*
 * Builds small TrueType files in memory and uses them to check name reading, in-memory fonts,
 * folder scans and text measuring. `nameTable` feeds `makeFace`, which lays out a complete font
 * file, and `makeCollection` joins such files into one collection. The scan tests write these
 * bytes below an isolated home folder before they create a `FontDatabase`, so the files are there
 * whenever it scans. Since the glyph boxes and metrics are fixed, the expected measurements can be
 * worked out by hand.
 */
#include "tests/core/IsolatedEnvironment.h"

#include "core/FontDatabase.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace FontDatabaseTest {

using Zelk::Font::FontDatabase;

// One entry for the `name` table. Name id 1 is the family and 2 the style; platform 3, encoding 1,
// language 1033 is Windows, Unicode, US English.
struct NameRecord
{
    uint16_t platform;
    uint16_t encoding;
    uint16_t language;
    uint16_t nameId;
    QString text;
};

void putBigEndian16(QByteArray& out, uint32_t value)
{
    out.append(char(value >> 8 & 0xFF));
    out.append(char(value & 0xFF));
}

void putBigEndian32(QByteArray& out, uint32_t value)
{
    putBigEndian16(out, value >> 16);
    putBigEndian16(out, value & 0xFFFF);
}

// Takes signed values and keeps their low 16 bits, so negative numbers come out in two's
// complement: -200 is written as FF 38.
void putWords(QByteArray& out, std::initializer_list<int> words)
{
    for (const int word : words)
        putBigEndian16(out, uint32_t(word) & 0xFFFF);
}

QByteArray nameTable(const std::vector<NameRecord>& names)
{
    QByteArray records;
    QByteArray strings;
    for (const NameRecord& name : names) {
        QByteArray raw;
        if (name.platform == 1)
            raw = name.text.toUtf8();
        else
            for (const QChar unit : name.text)
                putBigEndian16(raw, unit.unicode());
        // Length and offset are in bytes, and the offset counts from the start of the string area.
        // The record must therefore be written before `raw` is appended, while `strings.size()` is
        // still the place where this text will begin.
        putWords(records, {name.platform, name.encoding, name.language, name.nameId, int(raw.size()), int(strings.size())});
        strings += raw;
    }
    QByteArray table;
    // The last header word says where the strings start: 6 bytes of header and 12 for each record,
    // so 30 for two names.
    putWords(table, {0, int(names.size()), int(6 + 12 * names.size())});
    return table + records + strings;
}

// A TrueType face with square glyphs for 'a', 'b' and 'c' (advance 600, box 50..550 x 0..700),
// ascent 800, descent -200, line gap 100, 1000 units per em. `padding` makes files differ.
QByteArray makeFace(const std::vector<NameRecord>& names, int padding = 0)
{
    QByteArray glyph;
    // One contour, its box, the last point index 3 and no instructions. The four flag bytes that
    // follow mark points on the curve with 16-bit steps, so the final words are differences, x
    // before y: (50,0), (550,0), (550,700), (50,700).
    putWords(glyph, {1, 50, 0, 550, 700, 3, 0});
    glyph.append("\x01\x01\x01\x01", 4);
    putWords(glyph, {50, 500, 0, -500, 0, 0, 700, 0});
    const int half = int(glyph.size() / 2);
    std::map<std::string, QByteArray> tables;
    QByteArray& head = tables["head"];
    putBigEndian32(head, 0x00010000);
    putBigEndian32(head, 0x00010000);
    putBigEndian32(head, 0);
    putBigEndian32(head, 0x5F0F3CF5);
    putWords(head, {0, 1000});
    head.append(QByteArray(16, '\0'));
    putWords(head, {0, 0, 600, 800, 0, 8, 2, 0, 0});
    QByteArray& hhea = tables["hhea"];
    putBigEndian32(hhea, 0x00010000);
    putWords(hhea, {800, -200, 100, 600, 0, 0, 550, 1, 0, 0, 0, 0, 0, 0, 0, 2});
    QByteArray& maxp = tables["maxp"];
    putBigEndian32(maxp, 0x00005000);
    putWords(maxp, {4});
    // `hhea` ends with a count of 2 full metrics: advance 500 with bearing 0, then 600 with 50.
    // The last two words are bearings alone, and glyphs 2 and 3 reuse the advance of 600.
    putWords(tables["hmtx"], {500, 0, 600, 50, 50, 50});
    // The format word in `head` is 0, so entries hold half the byte offset. A glyph takes 14 + 4 +
    // 16 = 34 bytes, which gives 0, 0, 17, 34, 51. Glyph 0 starts and ends at 0 and is empty.
    putWords(tables["loca"], {0, 0, half, 2 * half, 3 * half});
    tables["glyf"] = glyph + glyph + glyph;
    QByteArray& cmap = tables["cmap"];
    putWords(cmap, {0, 1, 3, 1});
    putBigEndian32(cmap, 12);
    // A format 4 map with one real segment, 0x61 to 0x63, and the closing 0xFFFF one. The delta 1
    // - 0x61 turns 'a' into glyph 1 and 'c' into glyph 3; 0xFFFF plus 1 wraps to glyph 0.
    putWords(cmap, {4, 32, 0, 4, 4, 1, 0, 0x63, 0xFFFF, 0, 0x61, 0xFFFF, 1 - 0x61, 1, 0, 0});
    tables["name"] = nameTable(names);
    if (padding)
        tables["zpad"] = QByteArray(padding, '\0');

    QByteArray font;
    putBigEndian32(font, 0x00010000);
    putWords(font, {int(tables.size()), 16, 0, 0});
    QByteArray body;
    const int directory = 12 + 16 * int(tables.size());
    // The map yields tags in sorted order, as the table directory requires. Offsets count from the
    // start of the file: with eight tables the first lies at 12 + 16 * 8 = 140. Each table is
    // padded to four bytes, but its record keeps the unpadded length, so the 6 bytes of `maxp`
    // occupy 8.
    for (const auto& [tag, data] : tables) {
        font.append(tag.data(), 4);
        putBigEndian32(font, 0);
        putBigEndian32(font, uint32_t(directory + body.size()));
        putBigEndian32(font, uint32_t(data.size()));
        body += data;
        body.append(QByteArray((4 - body.size() % 4) % 4, '\0'));
    }
    return font + body;
}

QByteArray makeFace(const QString& family, const QString& style, int padding = 0)
{
    return makeFace({{3, 1, 1033, 1, family}, {3, 1, 1033, 2, style}}, padding);
}

// A collection of faces: "ttcf", version 1, the offsets, then each face with its offsets
// moved by its place in the file.
QByteArray makeCollection(const std::vector<QByteArray>& faces)
{
    QByteArray file("ttcf");
    putBigEndian32(file, 0x00010000);
    putBigEndian32(file, uint32_t(faces.size()));
    uint32_t at = 12 + 4 * uint32_t(faces.size());
    QByteArray body;
    for (const QByteArray& face : faces) {
        putBigEndian32(file, at + uint32_t(body.size()));
        QByteArray moved = face;
        // Table offsets in a collection count from the start of the whole file, so each one grows
        // by the place of its face. With three faces the header takes 12 + 4 * 3 = 24 bytes, and
        // the first face moves by 24.
        const uint32_t shift = at + uint32_t(body.size());
        const int count = (uchar(face[4]) << 8) | uchar(face[5]);
        for (int i = 0; i < count; ++i) {
            const int record = 12 + 16 * i + 8;
            // Without the `uchar` casts, bytes from 0x80 up could be sign-extended and spoil the
            // sum where `char` is signed.
            const uint32_t offset = uint32_t(uchar(face[record])) << 24 | uint32_t(uchar(face[record + 1])) << 16 |
                                    uint32_t(uchar(face[record + 2])) << 8 | uchar(face[record + 3]);
            QByteArray patched;
            putBigEndian32(patched, offset + shift);
            moved.replace(record, 4, patched);
        }
        body += moved;
    }
    return file + body;
}

using VornikTest::writeFile;

TEST(FontDatabase, NameRecordsAreChosenByPlatformEncodingAndLanguage)
{
    struct Case
    {
        const char* name;
        std::vector<NameRecord> records;
        bool found;
        QString family;
        QString style;
    };
    const Case cases[] = {
        {"windows us english", {{3, 1, 1033, 1, "Fam"}, {3, 1, 1033, 2, "Bold"}}, true, "Fam", "Bold"},
        {"windows other language only", {{3, 1, 1031, 1, "Fam"}, {3, 1, 1031, 2, "Fett"}}, false, {}, {}},
        {"macintosh bytes are utf-8", {{1, 0, 0, 1, QString::fromUtf8("Caf\xc3\xa9")}, {1, 0, 0, 2, "Italic"}}, true,
         QString::fromUtf8("Caf\xc3\xa9"), "Italic"},
        {"first used record wins",
         {{0, 0, 0, 1, "Unicode"}, {0, 0, 0, 2, "Regular"}, {3, 1, 1033, 1, "Windows"}, {3, 1, 1033, 2, "Other"}},
         true, "Unicode", "Regular"},
        {"family without style", {{3, 1, 1033, 1, "Fam"}}, false, {}, {}},
    };
    // A result needs both a family and a style, so a family alone gives none. German records
    // (1031) are passed over, and where both Unicode and Windows records qualify, the earlier ones
    // win.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Zelk::Font::FontNames> names = Zelk::Font::readFontNames(makeFace(c.records), 0);
        EXPECT_EQ(names.has_value(), c.found);
        if (c.found && names) {
            EXPECT_EQ(names->family, c.family);
            EXPECT_EQ(names->style, c.style);
        }
    }
}

TEST(FontDatabase, InMemoryFontsAndDamagedBytes)
{
    VornikTest::isolatedEnvironment();
    FontDatabase fonts;
    const QByteArray first = makeFace("One", "Regular");
    const QByteArray second = makeFace("Two", "Regular", 64);
    ASSERT_NE(fonts.addFontFromData("pkg:///fonts/a", first), nullptr);
    // Fonts from memory are found by the name given here, not by the family inside the file.
    // Adding under the same name again makes the later face the one found; the 64 padding bytes
    // let the size check tell them apart.
    const Zelk::Font::FontHandle replaced = fonts.addFontFromData("pkg:///fonts/a", second);
    ASSERT_NE(replaced, nullptr);
    // Any style reaches the newest in-memory face through the family fallback.
    EXPECT_EQ(fonts.findFont("pkg:///fonts/a", "Bold"), replaced);
    EXPECT_EQ(Zelk::Font::fontFileSize(replaced), second.size());
    EXPECT_EQ(QByteArray(Zelk::Font::fontFileData(replaced), second.size()), second);
    EXPECT_EQ(Zelk::Font::fontFaceIndex(replaced), 0);

    // Bytes that are no font, a font whose tables point past its end, and one the font check
    // refuses (its maxp, record 6, shorter than the glyph count the parser reads at opening),
    // give no face.
    QByteArray truncated = first.left(first.size() - 40);
    QByteArray shortMaxp = first;
    // This is the low byte of the record's length field, lowered from 6 to 4. The glyph count sits
    // in bytes 4 and 5 of the table and now falls outside it.
    shortMaxp[12 + 16 * 6 + 15] = 4;
    for (const QByteArray& bytes : {QByteArray("not a font at all"), QByteArray(), truncated, shortMaxp})
        EXPECT_EQ(fonts.addFontFromData("pkg:///fonts/bad", bytes), nullptr);
}

TEST(FontDatabase, ScanPrefersTheUserFolderAndListsCollections)
{
    const QDir root = VornikTest::isolatedEnvironment();
    const QString home = root.path() + "/home";
    writeFile(home + "/.local/share/fonts/standard.ttf", makeFace("Vornik Scan", "Bold"));
    const QByteArray user = makeFace("Vornik Scan", "Bold", 128);
    writeFile(home + "/AppData/Local/Microsoft/Windows/Fonts/user.ttf", user);
    const QByteArray collection =
        makeCollection({makeFace("Vornik Set", "Light"), makeFace("Vornik Set", "Medium"), makeFace("Vornik Set", "Heavy")});
    writeFile(home + "/AppData/Local/Microsoft/Windows/Fonts/set.ttc", collection);
    writeFile(home + "/AppData/Local/Microsoft/Windows/Fonts/readme.txt", "no font here");

    FontDatabase fonts;
    const Zelk::Font::FontHandle bold = fonts.findFont("Vornik Scan", "Bold");
    ASSERT_NE(bold, nullptr);
    // Both files carry the same family and style, so only the 128 extra bytes show which one was
    // chosen.
    EXPECT_EQ(Zelk::Font::fontFileSize(bold), user.size());
    // A style the family lacks, or one differing in case, falls back to the newest face.
    EXPECT_EQ(fonts.findFont("Vornik Scan", "bold"), bold);
    EXPECT_EQ(fonts.findFont("No Such Family", "Regular"), nullptr);

    QStringList styles = fonts.styles("Vornik Set");
    styles.sort();
    EXPECT_EQ(styles, QStringList({"Heavy", "Light", "Medium"}));
    EXPECT_EQ(fonts.families().count("Vornik Set"), 1);
    const Zelk::Font::FontHandle medium = fonts.findFont("Vornik Set", "Medium");
    const Zelk::Font::FontHandle heavy = fonts.findFont("Vornik Set", "Heavy");
    ASSERT_TRUE(medium && heavy);
    // The face index is the position in the collection, where Light is 0, whatever order the
    // styles are listed in.
    EXPECT_EQ(Zelk::Font::fontFaceIndex(medium), 1);
    EXPECT_EQ(Zelk::Font::fontFaceIndex(heavy), 2);
    // The faces of one file share its bytes, read once.
    EXPECT_EQ(Zelk::Font::fontFileData(medium), Zelk::Font::fontFileData(heavy));
    EXPECT_EQ(Zelk::Font::fontFileSize(heavy), collection.size());
}

// Systems keep their fonts in sub-folders of the font folders; a file two folders reach (here
// through a link) is one file. Without the style asked for, the family's regular face draws,
// whichever face was found last.
TEST(FontDatabase, ScanEntersSubFoldersAndFallsBackToTheRegularFace)
{
    const QDir root = VornikTest::isolatedEnvironment();
    const QString home = root.path() + "/home";
    const QString book = home + "/.local/share/fonts/truetype/vornik-deep/book.ttf";
    writeFile(book, makeFace("Vornik Deep", "Book"));
    writeFile(home + "/.fonts/opentype/vornik-deep/bold.ttf", makeFace("Vornik Deep", "Bold", 64));
    ASSERT_TRUE(QFile::link(book, home + "/.fonts/book-link.ttf"));

    FontDatabase fonts;
    QStringList styles = fonts.styles("Vornik Deep");
    styles.sort();
    // Book appears once although its file is reached both directly and through the link.
    EXPECT_EQ(styles, QStringList({"Bold", "Book"}));
    const Zelk::Font::FontHandle regular = fonts.findFont("Vornik Deep", "Book");
    ASSERT_NE(regular, nullptr);
    EXPECT_NE(fonts.findFont("Vornik Deep", "Bold"), regular);
    for (const char* asked : {"Regular", "Italic", ""})
        EXPECT_EQ(fonts.findFont("Vornik Deep", asked), regular) << asked;
}

TEST(FontDatabase, MeasuredBoxesFollowLinesAndAlignment)
{
    VornikTest::isolatedEnvironment();
    FontDatabase fonts;
    const Zelk::Font::FontHandle face = fonts.addFontFromData("measure", makeFace("M", "Regular"));
    ASSERT_NE(face, nullptr);
    // 1000 units of ascent - descent at a pixel height of 100: a scale of 0.1.
    struct Case
    {
        const char* name;
        std::vector<uint32_t> text;
        int alignment;
        float x, y, width, height;
    };
    // The first glyph starts at 50 units, so x is 5, and y is minus the ascent, -80. The ink of
    // "ab" runs from 50 to 600 + 550 = 1150 units, a width of 110. A line is 800 + 200 + 100 units
    // high, 110, which empty text gets too. Centring moves x by half the width, right alignment by
    // all of it.
    const Case cases[] = {
        {"empty", {}, 0, 0.0f, -80.0f, 0.0f, 110.0f},
        {"one line", {'a', 'b'}, 0, 5.0f, -80.0f, 110.0f, 110.0f},
        {"two lines", {'a', 'b', 10, 'c'}, 0, 5.0f, -80.0f, 110.0f, 220.0f},
        {"centred", {'a', 'b'}, 1, 5.0f - 55.0f, -80.0f, 110.0f, 110.0f},
        {"right", {'a', 'b'}, 2, 5.0f - 110.0f, -80.0f, 110.0f, 110.0f},
        {"alignment 3 keeps x", {'a', 'b'}, 3, 5.0f, -80.0f, 110.0f, 110.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // None of the cases expects -1, so an output that `measureText` leaves unwritten fails the
        // comparison.
        float x = -1, y = -1, width = -1, height = -1;
        Zelk::Font::measureText(face, 100.0f, c.alignment, c.text.data(), unsigned(c.text.size()), x, y, width, height);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
        EXPECT_FLOAT_EQ(width, c.width);
        EXPECT_FLOAT_EQ(height, c.height);
    }
}

} // namespace FontDatabaseTest
