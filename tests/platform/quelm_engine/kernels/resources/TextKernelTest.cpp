#include "core/fonts/FontCheck.h"
#include "platform/quelm_engine/src/kernels/resources/TextRaster.h"
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"
#include "tests/support/TestPaths.h"

#include <stb/stb_truetype.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;
using Zelk::Font::checkFont;

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Our four-glyph test face: "a", "b" and "c" are the rectangle x 50..550, y 0..700 of an
// advance of 600 units; ascent 800, descent -200, line gap 100 (1000 units per pixel height).
std::vector<uint8_t> testFace()
{
    return readFile(VornikTest::dataDir() + "/cooker/resources/vornik-test.ttf");
}

// The test face with glyph 2 or 3 (34 bytes each from byte 218) made a compound glyph of one
// component: glyph `component` moved by (dx, dy) and, when `scale` is not 0, scaled by it
// (2.14 fixed point).
std::vector<uint8_t> withCompoundGlyph(std::vector<uint8_t> face, int glyph, uint16_t component, int16_t dx,
                                       int16_t dy, uint16_t scale = 0)
{
    const uint16_t flags = 0x0003 | (scale ? 0x0008 : 0); // word offsets, as x and y
    std::vector<uint8_t> record = {0xFF, 0xFF, 0x00, 0x32, 0x00, 0x00, 0x02, 0x26, 0x02, 0xBC};
    for (const uint16_t word : {flags, component, uint16_t(dx), uint16_t(dy), scale})
        record.insert(record.end(), {uint8_t(word >> 8), uint8_t(word)});
    if (!scale)
        record.resize(record.size() - 2);
    record.resize(34, 0);
    std::copy(record.begin(), record.end(), face.begin() + 184 + 34 * (glyph - 1));
    return face;
}

std::vector<uint32_t> codes(const std::string& text)
{
    return {text.begin(), text.end()};
}

struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // right and bottom exclusive
};

InkBox inkBox(const std::vector<float>& coverage, uint32_t width, uint32_t height, uint32_t rowFirst = 0,
              uint32_t rowLast = ~0u)
{
    InkBox box;
    for (uint32_t y = rowFirst; y < std::min(height, rowLast); ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (coverage[y * width + x] > 0.5f) {
                box.left = std::min(box.left, int(x));
                box.right = std::max(box.right, int(x) + 1);
                box.top = std::min(box.top, int(y));
                box.bottom = std::max(box.bottom, int(y) + 1);
            }
    return box;
}

TEST(TextRaster, LayoutOfLinesAndAlignments)
{
    // 64 x 40 at font size 0.5: 20 pixels high, scale 0.02, so glyphs are 10 x 14 pixels one
    // advance of 12 apart, lines 22 apart; "ab" has an advance width of 24 and an ink width
    // of (600 + 550 - 50) 0.02 = 22, the advance box aligned on the anchor x = 32.
    // Two lines centred on the anchor (32, 20): the block starts at 20 - 22 = -2, baselines
    // at -2 + 16 = 14 and 36.
    const std::vector<uint8_t> font = testFace();
    ASSERT_FALSE(font.empty());
    const struct {
        uint32_t alignment;
        int firstLeft;  // ink of "ab": pen + 1 .. pen + 23
        int secondLeft; // ink of "c": width 10, pen + 1 .. pen + 11
    } table[] = {{0, 33, 33}, {1, 21, 27}, {2, 9, 21}};
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << "alignment " << row.alignment);
        TextSettings settings;
        settings.font = font.data();
        settings.fontBytes = font.size();
        settings.text = codes("ab\nc");
        settings.fontSize = 0.5f;
        settings.alignment = row.alignment;
        std::vector<float> coverage;
        std::string error;
        ASSERT_TRUE(textCoverage(settings, 64, 40, coverage, error)) << error;
        const InkBox first = inkBox(coverage, 64, 40, 0, 20);
        const InkBox second = inkBox(coverage, 64, 40, 20, 40);
        EXPECT_EQ(first.left, row.firstLeft);
        EXPECT_EQ(first.right, row.firstLeft + 22);
        EXPECT_EQ(first.top, 0);
        EXPECT_EQ(first.bottom, 14);
        EXPECT_EQ(second.left, row.secondLeft);
        EXPECT_EQ(second.right, row.secondLeft + 10);
        EXPECT_EQ(second.top, 22);
        EXPECT_EQ(second.bottom, 36);
        // The gap between "a" and "b" stays empty.
        EXPECT_EQ(coverage[5 * 64 + row.firstLeft + 10], 0.0f);
        EXPECT_EQ(coverage[5 * 64 + row.firstLeft + 11], 0.0f);
        EXPECT_EQ(coverage[5 * 64 + row.firstLeft + 12], 1.0f);
    }
}

TEST(TextRaster, MatchesStbBitmapAtFractionalPositions)
{
    // One glyph at a fractional pen and baseline: the coverage equals stb_truetype's own
    // bitmap of the glyph at that scale and sub-pixel shift.
    const std::string system = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> faces;
    faces.push_back({testFace(), 'b'});
    if (std::vector<uint8_t> curved = readFile(system); !curved.empty())
        faces.push_back({std::move(curved), 'g'}); // curves; checked when the machine has the face
    for (const auto& [font, character] : faces) {
        SCOPED_TRACE(testing::Message() << "character " << char(character));
        stbtt_fontinfo info;
        ASSERT_TRUE(stbtt_InitFont(&info, font.data(), 0));
        const uint32_t width = 47, height = 39;
        TextSettings settings;
        settings.font = font.data();
        settings.fontBytes = font.size();
        settings.text = {character};
        settings.fontSize = 0.61f;
        settings.position = {-0.137f, 0.0731f};
        std::vector<float> coverage;
        std::string error;
        ASSERT_TRUE(textCoverage(settings, width, height, coverage, error)) << error;

        const float scale = stbtt_ScaleForPixelHeight(&info, settings.fontSize * height);
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
        const int glyph = stbtt_FindGlyphIndex(&info, int(character));
        int left = 0, y0 = 0, right = 0, y1 = 0;
        stbtt_GetGlyphBox(&info, glyph, &left, &y0, &right, &y1);
        const float penX = (0.5f + settings.position[0]) * width;
        const float baseline = (0.5f + settings.position[1]) * height - (ascent - descent + gap) * scale * 0.5f + ascent * scale;
        const float floorX = std::floor(penX);
        const float floorY = std::floor(baseline);
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* bitmap = stbtt_GetGlyphBitmapSubpixel(&info, scale, scale, penX - floorX, baseline - floorY, glyph,
                                                             &w, &h, &xoff, &yoff);
        ASSERT_TRUE(bitmap);
        std::vector<float> expected(width * height, 0.0f);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int x = int(floorX) + xoff + i;
                const int y = int(floorY) + yoff + j;
                if (x >= 0 && y >= 0 && x < int(width) && y < int(height))
                    expected[y * width + x] = bitmap[j * w + i] / 255.0f;
            }
        stbtt_FreeBitmap(bitmap, nullptr);
        double inkExpected = 0.0;
        for (std::size_t n = 0; n < expected.size(); ++n) {
            ASSERT_NEAR(coverage[n], expected[n], 3.0 / 255.0) << "pixel " << n % width << "," << n / width;
            inkExpected += expected[n];
        }
        EXPECT_GT(inkExpected, 10.0);
    }
}

TEST(TextRaster, MatrixTurnsGlyphsAboutTheAnchor)
{
    // A half turn about the anchor (on a pixel corner) mirrors the coverage through it; a
    // mirror of x alone mirrors the columns; non-square images keep the turn in reference units.
    const std::vector<uint8_t> font = testFace();
    const struct {
        uint32_t width, height;
        std::array<float, 4> matrix;
        bool mirrorX, mirrorY;
    } table[] = {
        {40, 40, {-1, 0, 0, -1}, true, true},
        {40, 40, {-1, 0, 0, 1}, true, false},
        {64, 32, {-1, 0, 0, -1}, true, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height);
        TextSettings settings;
        settings.font = font.data();
        settings.fontBytes = font.size();
        settings.text = codes("ab");
        settings.fontSize = 0.3f;
        settings.position = {0.125f, -0.125f}; // anchors on pixel corners
        std::vector<float> plain, turned;
        std::string error;
        ASSERT_TRUE(textCoverage(settings, row.width, row.height, plain, error));
        settings.matrix = row.matrix;
        ASSERT_TRUE(textCoverage(settings, row.width, row.height, turned, error));
        const int ax = int(std::lround((0.5f + settings.position[0]) * row.width));
        const int ay = int(std::lround((0.5f + settings.position[1]) * row.height));
        double ink = 0.0;
        for (int y = 0; y < int(row.height); ++y)
            for (int x = 0; x < int(row.width); ++x) {
                const int sx = row.mirrorX ? 2 * ax - 1 - x : x;
                const int sy = row.mirrorY ? 2 * ay - 1 - y : y;
                const float source = (sx >= 0 && sy >= 0 && sx < int(row.width) && sy < int(row.height))
                                         ? plain[sy * row.width + sx]
                                         : 0.0f;
                ASSERT_NEAR(turned[y * row.width + x], source, 2.0 / 255.0) << x << "," << y;
                ink += source;
            }
        EXPECT_GT(ink, 20.0);
    }
}

TEST(TextRaster, MatrixWorksInReferenceUnits)
{
    // A quarter turn on a 64 x 32 image: one reference unit is 0.25 pixel across and 0.125
    // down, so ink that ran w pixels across runs w / 2 down, and h pixels down run 2 h across.
    const std::vector<uint8_t> font = testFace();
    TextSettings settings;
    settings.font = font.data();
    settings.fontBytes = font.size();
    settings.text = codes("ab");
    settings.fontSize = 0.25f;
    settings.alignment = 1;
    std::vector<float> plain, turned;
    std::string error;
    ASSERT_TRUE(textCoverage(settings, 64, 32, plain, error));
    settings.matrix = {0.0f, -1.0f, 1.0f, 0.0f};
    ASSERT_TRUE(textCoverage(settings, 64, 32, turned, error));
    const InkBox before = inkBox(plain, 64, 32);
    const InkBox after = inkBox(turned, 64, 32);
    ASSERT_GT(before.right, before.left);
    ASSERT_GT(after.right, after.left);
    EXPECT_NEAR(after.right - after.left, 2 * (before.bottom - before.top), 1.0);
    EXPECT_NEAR(after.bottom - after.top, (before.right - before.left) / 2.0, 1.0);
}

TEST(TextRaster, BlendsFrontColourOverTheBackground)
{
    const std::vector<uint8_t> font = testFace();
    for (const StorageFormat format : allStorageFormats()) {
        SCOPED_TRACE(storageFormatName(format));
        const NodeImage background = randomImage(32, 24, format, 3);
        TextSettings settings;
        settings.font = font.data();
        settings.fontBytes = font.size();
        settings.text = codes("abc");
        settings.fontSize = 0.4f;
        settings.frontColor = {1.0f, 0.5f, 0.25f, 0.8f};
        settings.background = &background;
        std::vector<float> coverage;
        std::string error;
        ASSERT_TRUE(textCoverage(settings, 32, 24, coverage, error));
        NodeImage out = *NodeImage::create(32, 24, format);
        ASSERT_TRUE(renderText(settings, out, error)) << error;
        QuelmReference::RefImage expected(32, 24, out.channels());
        const QuelmReference::RefImage back = QuelmReference::fromEngine(background);
        for (uint32_t y = 0; y < 24; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                const double k = coverage[y * 32 + x] * 0.8;
                double value[4];
                for (int c = 0; c < 4; ++c)
                    value[c] = back.color(x, y, c) + k * (settings.frontColor[c] - back.color(x, y, c));
                if (out.channels() == 1)
                    expected.at(x, y, 0) = (value[0] + value[1] + value[2]) / 3.0;
                else
                    for (int c = 0; c < 4; ++c)
                        expected.at(x, y, c) = value[c];
            }
        EXPECT_TRUE(matchesReference(out, expected, Tolerance::spatial()));
    }
}

TEST(TextRaster, MutatedFontsRenderOrAreRefused)
{
    // Every byte of the face set to three values: the text renders or the font is refused
    // with a message, and nothing is read outside the bytes (the sanitizer build checks).
    const std::vector<uint8_t> face = testFace();
    int refused = 0;
    for (std::size_t at = 0; at < face.size(); ++at) {
        for (const uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
            std::vector<uint8_t> mutated = face;
            mutated[at] = value;
            TextSettings settings;
            settings.font = mutated.data();
            settings.fontBytes = mutated.size();
            settings.text = codes("abc\nx");
            settings.fontSize = 0.5f;
            NodeImage out = *NodeImage::create(16, 16, StorageFormat::GrayF32);
            std::string error;
            if (!renderText(settings, out, error)) {
                EXPECT_FALSE(error.empty()) << "byte " << at;
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(TextRaster, PushedTextUnitsBecomeCodePoints)
{
    const struct {
        const char* name;
        std::vector<uint32_t> units;
        std::vector<uint32_t> points;
    } table[] = {
        {"plain", {'a', 0xE9, 10, 'b'}, {'a', 0xE9, 10, 'b'}},
        {"pair", {'x', 0xD83D, 0xDE00, 'y'}, {'x', 0x1F600, 'y'}},
        {"highest pair", {0xDBFF, 0xDFFF}, {0x10FFFF}},
        {"lone high at the end", {'a', 0xD800}, {'a', 0xD800}},
        {"high before a non-low", {0xD800, 'a'}, {0xD800, 'a'}},
        {"lone low", {0xDC00, 0xD800, 0xDC00}, {0xDC00, 0x10000}},
        {"high bits of a word ignored", {0x1'0041}, {0x41}},
    };
    for (const auto& row : table)
        EXPECT_EQ(codePointsOfUtf16(row.units), row.points) << row.name;
}

TEST(TextRaster, GlyphIndicesOutsideTheFaceDrawTheMissingGlyph)
{
    // The face's character map (byte 152) made a 32-bit map of one group sending "abc" to
    // glyphs from `first` on: indices past the face and those of 2^31 or more (negative as the
    // parser returns them) read as glyph 0, which is empty.
    for (const uint32_t first : {4u, 0x7FFFFFF0u, 0x80000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(testing::Message() << "first glyph " << first);
        std::vector<uint8_t> font = testFace();
        std::vector<uint8_t> map = {0, 12, 0, 0, 0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 'c'};
        for (int shift = 24; shift >= 0; shift -= 8)
            map.push_back(uint8_t(first >> shift));
        std::copy(map.begin(), map.end(), font.begin() + 152);
        TextSettings settings;
        settings.font = font.data();
        settings.fontBytes = font.size();
        settings.text = codes("abc");
        settings.fontSize = 0.5f;
        std::vector<float> coverage;
        std::string error;
        ASSERT_TRUE(textCoverage(settings, 32, 16, coverage, error)) << error;
        EXPECT_EQ(std::count(coverage.begin(), coverage.end(), 0.0f), 32 * 16);
    }
}

TEST(TextRaster, UnusableFontsAreRefused)
{
    std::vector<uint8_t> face = testFace();
    ASSERT_GT(face.size(), 64u);
    std::vector<uint8_t> tablePast = face;
    // The first table record's length (bytes 24-27 of the directory) beyond the file.
    tablePast[24] = 0x7F;
    std::vector<uint8_t> collection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0x10, 0};
    // The face's character map (a segment map at byte 152, 32 bytes, the glyph outlines after
    // it) made to send the glyph lookup past the font: a byte map whose length says 65535,
    // and a search whose entrySelector and rangeShift land on a fourth segment of the two,
    // whose range offset (read from the outlines) points past the end.
    const std::size_t map = 152;
    ASSERT_EQ(face[map + 1], 4);
    std::vector<uint8_t> byteMap = face;
    byteMap[map + 1] = 0;
    byteMap[map + 2] = byteMap[map + 3] = 0xFF;
    std::vector<uint8_t> searchPast = face;
    searchPast[map + 11] = 0xB0;
    searchPast[map + 13] = 4;
    searchPast[map + 34] = 0xFF;
    searchPast[map + 35] = 0xF0;
    // Its horizontal header (at 344) with no long metric, its maxp (record 6) shorter than the
    // glyph count the parser reads when it opens the face, its glyf table (record 1) renamed:
    // the parser would then read CFF outlines.
    std::vector<uint8_t> noLongMetric = face;
    noLongMetric[344 + 34] = noLongMetric[344 + 35] = 0;
    std::vector<uint8_t> shortMaxp = face;
    shortMaxp[12 + 16 * 6 + 15] = 4;
    std::vector<uint8_t> noGlyf = face;
    noGlyf[12 + 16 + 3] = 'x';
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t face;
        const char* message;
    } cases[] = {
        {"too short", {0, 1, 0, 0, 0}, 0, "only 5 bytes"},
        {"garbage", std::vector<uint8_t>(256, 0x41), 0, "table directory"},
        {"table past the end", tablePast, 0, "runs past"},
        {"second face of a single font", face, 1, "one face"},
        {"collection face past the end", collection, 0, "starts past"},
        {"collection without that face", collection, 3, "no face 3"},
        {"byte map longer than the font", byteMap, 0, "character map"},
        {"segment search past the segments", searchPast, 0, "character map"},
        {"no long horizontal metric", noLongMetric, 0, "no long metric"},
        {"maxp shorter than the glyph count", shortMaxp, 0, "table maxp runs past"},
        {"CFF outlines", noGlyf, 0, "no glyf table"},
        // Glyph 1 spans x 0..550: moved by 32512, by 2 x (2 x 550 + 16000) (the parser scales
        // a component twice) or by 20000 twice, its x leaves the 16-bit coordinates.
        {"component moved past the coordinates", withCompoundGlyph(face, 3, 1, 32512, 0), 0, "16-bit coordinates"},
        {"component scaled past the coordinates", withCompoundGlyph(face, 3, 1, 16000, 0, 0x7FFF), 0,
         "16-bit coordinates"},
        {"nested components past the coordinates",
         withCompoundGlyph(withCompoundGlyph(face, 2, 1, 20000, 0), 3, 2, 20000, 0), 0, "16-bit coordinates"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(checkFont(c.bytes.data(), c.bytes.size(), c.face, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        TextSettings settings;
        settings.font = c.bytes.data();
        settings.fontBytes = c.bytes.size();
        settings.faceIndex = c.face;
        settings.text = codes("a");
        settings.fontSize = 0.5f;
        NodeImage out = *NodeImage::create(8, 8, StorageFormat::RGBA8);
        EXPECT_FALSE(renderText(settings, out, error)) << c.name;
    }
    std::string error;
    EXPECT_TRUE(checkFont(face.data(), face.size(), 0, error)) << error;
    // Components that stay inside the coordinates: nested up to x 32750, scaled by 1.
    const std::vector<uint8_t> inside = withCompoundGlyph(withCompoundGlyph(face, 2, 1, 16000, 0), 3, 2, 16200, 0);
    EXPECT_TRUE(checkFont(inside.data(), inside.size(), 0, error)) << error;
    EXPECT_TRUE(checkFont(withCompoundGlyph(face, 3, 1, 16000, 0, 0x4000).data(), face.size(), 0, error)) << error;
}

} // namespace
} // namespace QuelmEngineTest
