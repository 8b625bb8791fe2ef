/*
 * Hand-written shape-list bytes are parsed, and the resulting shapes, paint colours, coverage and
 * rendered images are checked. ListBytes chains item writers into one buffer, and parsed() turns
 * that buffer into a ShapeList whose shapes refer to their paints by index. The raster and render
 * tests mostly skip the bytes and fill a ShapeList directly, by hand or through randomList.
 * Expected values are worked out by hand where the geometry is simple; elsewhere they come from
 * the QuelmReference functions, compared within a tolerance.
 */
#include "platform/quelm_engine/src/kernels/resources/ShapeList.h"
#include "platform/quelm_engine/src/kernels/resources/ShapeRaster.h"
#include "platform/quelm_engine/src/kernels/resources/ShapeRender.h"
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"
#include "tests/platform/quelm_engine/reference/ResourceReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;
using QuelmReference::fromEngine;

// A shape-list piece as the linker writes it.
class ListBytes {
public:
    // The kind takes a whole word and the point count the next, then x and y follow as floats. An
    // empty vector still writes the eight header bytes; the paint tests use such a shape just to
    // carry a paint.
    ListBytes& points(uint8_t kind, const std::vector<ShapePoint>& points)
    {
        word(kind);
        word(static_cast<uint32_t>(points.size()));
        for (const ShapePoint& p : points) {
            real(p.x);
            real(p.y);
        }
        return *this;
    }
    ListBytes& strip(const std::vector<ShapePoint>& p) { return points(1, p); }
    ListBytes& polyline(const std::vector<ShapePoint>& p) { return points(2, p); }
    // Kind and colour share one four-byte word, so the items after it stay on word boundaries.
    // There is no alpha byte; the parsed paint is expected to be opaque.
    ListBytes& solid(uint8_t r, uint8_t g, uint8_t b)
    {
        bytes_.insert(bytes_.end(), {3, r, g, b});
        return *this;
    }
    // The position is a 16-bit fraction: 0 parses to 0.0 and 65535 to 1.0.
    struct Stop {
        uint16_t position;
        uint8_t rgba[4];
    };
    // The item holds no number of its own. Paints name a gradient by the order of its definition,
    // counted from 0 and cut to 8 bits.
    ListBytes& stops(const std::vector<Stop>& stops)
    {
        word(4);
        word(static_cast<uint32_t>(stops.size()));
        for (const Stop& s : stops) {
            // Low byte first, whatever the host's byte order.
            bytes_.push_back(uint8_t(s.position & 0xFF));
            bytes_.push_back(uint8_t(s.position >> 8));
            bytes_.insert(bytes_.end(), s.rgba, s.rgba + 4);
        }
        // A stop is six bytes, so an odd count ends half way through a word: three stops take 18
        // bytes and two zeros bring them to 20.
        if (stops.size() % 2)
            bytes_.insert(bytes_.end(), {0, 0});
        return *this;
    }
    // A paint applies to the shapes written after it, until the next paint. Coefficients 1, 0, 0
    // give t = u; spreads 1 to 3 are accepted, while 0 and 4 are refused.
    ListBytes& linear(uint8_t gradient, uint8_t spread, float c0, float c1, float c2)
    {
        bytes_.insert(bytes_.end(), {5, gradient, spread, 0});
        real(c0);
        real(c1);
        real(c2);
        return *this;
    }
    // Frame rows (u, v, 1 to the gradient's frame), centre, focus, radius.
    ListBytes& radial(uint8_t gradient, uint8_t spread, const std::array<float, 11>& values)
    {
        // The same four-byte header as a linear paint, followed by eleven floats instead of three.
        bytes_.insert(bytes_.end(), {6, gradient, spread, 0});
        for (const float value : values)
            real(value);
        return *this;
    }
    // Kind 0 closes the list, and a second zero word follows it. A list that stops without this
    // item is refused.
    ListBytes& end()
    {
        word(0);
        word(0);
        return *this;
    }
    // Copies the value in the host's byte order. On a little-endian host this puts a small kind in
    // the first byte, where solid, linear and radial write theirs directly.
    ListBytes& word(uint32_t value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes_.insert(bytes_.end(), p, p + 4);
        return *this;
    }
    // Goes through the bit pattern, so NaN and infinity reach the buffer unchanged for the tests
    // of damaged lists.
    ListBytes& real(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return word(bits);
    }
    // The reference is valid as long as this object lives and no further item is appended.
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

ShapeList parsed(const ListBytes& bytes)
{
    ShapeList list;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. After a failure the caller still gets the list, so tests assert the sizes
    // before they index into it.
    EXPECT_TRUE(parseShapeList(bytes.bytes().data(), bytes.bytes().size(), list, error)) << error;
    return list;
}

TEST(ShapeList, ParsesItemsWithTheirPaints)
{
    ListBytes bytes;
    bytes.strip({{0, 0}, {1, 0}, {0, 1}})
        .solid(255, 0, 51)
        .polyline({{0.25f, 0.5f}, {0.75f, 0.5f}})
        .stops({{65535, {0, 0, 255, 255}}, {0, {255, 0, 0, 128}}, {32768, {0, 255, 0, 255}}})
        .linear(0, 2, 1.0f, 0.0f, 0.0f)
        .strip({{0, 0}, {1, 1}, {1, 0}, {0, 1}})
        .end();
    const ShapeList list = parsed(bytes);
    ASSERT_EQ(list.shapes.size(), 3u);
    // The default white, the solid and the linear paint. The stops item defines a gradient and
    // adds no paint.
    ASSERT_EQ(list.paints.size(), 3u);
    // Before any paint: opaque white.
    EXPECT_EQ(list.paints[list.shapes[0].paint].color, (Texel{1, 1, 1, 1}));
    EXPECT_EQ(list.shapes[1].kind, ShapeKind::Polyline);
    // The solid's last byte is 51, and 51 / 255 = 0.2.
    EXPECT_EQ(list.paints[list.shapes[1].paint].color, (Texel{1.0f, 0.0f, 0.2f, 1.0f}));
    const ShapePaint& gradient = list.paints[list.shapes[2].paint];
    EXPECT_EQ(gradient.kind, ShapePaint::Kind::LinearGradient);
    EXPECT_EQ(gradient.spread, GradientSpread::Reflect);
    // Stops come sorted by position.
    const auto& stops = list.gradients[gradient.gradient];
    // Written in the order 65535, 0, 32768. The first after sorting is therefore the second one
    // written, recognisable by its alpha of 128.
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0].position, 0.0f);
    EXPECT_FLOAT_EQ(stops[0].color[3], 128 / 255.0f);
    EXPECT_EQ(stops[2].position, 1.0f);
    EXPECT_EQ(list.shapes[2].points.size(), 4u);
}

// A radial paint's t is the size of the circle grown from the focus (0) to the gradient's
// circle (1) through the pixel's point, after the frame maps the UV into it: black to white
// stops show t in every channel.
TEST(ShapeList, RadialPaintsGrowCirclesFromTheirFocus)
{
    // Worked for "focus to the centre": the circle at t has its centre at x = 0.25 + 0.25t and
    // radius 0.5t, so its right edge is at 0.25 + 0.75t. That edge reaches 0.5 at t = 1/3. In
    // "through the frame", (0.75, 0.5) maps to (1.5, 1), which is 0.5 from the centre of a circle
    // of radius 1.
    const struct
    {
        const char* name;
        std::array<float, 11> values;
        float u, v, t;
    } cases[] = {
        {"centre", {1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 0.5f, 0.5f, 0.0f},
        {"half way", {1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 0.75f, 0.5f, 0.5f},
        {"on the circle", {1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 0.5f, 0.0f, 1.0f},
        {"through the frame", {2, 0, 0, 0, 2, 0, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 0.75f, 0.5f, 0.5f},
        {"at the focus", {1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.25f, 0.5f, 0.5f}, 0.25f, 0.5f, 0.0f},
        {"focus to the far side", {1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.25f, 0.5f, 0.5f}, 1.0f, 0.5f, 1.0f},
        {"focus to the near side", {1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.25f, 0.5f, 0.5f}, 0.0f, 0.5f, 1.0f},
        {"focus to the centre", {1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.25f, 0.5f, 0.5f}, 0.5f, 0.5f, 1.0f / 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListBytes bytes;
        // The pointless strip gives the paint a shape, through which the test then looks it up.
        bytes.stops({{0, {0, 0, 0, 255}}, {65535, {255, 255, 255, 255}}}).radial(0, 3, c.values).strip({}).end();
        const ShapeList list = parsed(bytes);
        ASSERT_EQ(list.shapes.size(), 1u);
        const ShapePaint& paint = list.paints[list.shapes[0].paint];
        EXPECT_EQ(paint.kind, ShapePaint::Kind::RadialGradient);
        EXPECT_NEAR(paintColor(list, paint, c.u, c.v)[0], c.t, 1e-5f);
        // The reference is held to a tighter bound than the engine's float result, so that a wrong
        // reference can't hide behind the engine's tolerance.
        EXPECT_NEAR(QuelmReference::referencePaint(list, paint, c.u, c.v)[0], c.t, 1e-6);
    }
}

TEST(ShapeList, GradientNumbersNameTheLatestDefinition)
{
    // The 8-bit number of the 257th definition is 0 again: paints after it use the new stops.
    ListBytes bytes;
    // The red value wraps as well: definition 256 has the same colour as definition 0. The checks
    // below therefore compare indices, since colours couldn't tell the two apart.
    for (int n = 0; n < 257; ++n)
        bytes.stops({{0, {uint8_t(n), 0, 0, 255}}});
    bytes.linear(0, 3, 0, 0, 0).strip({}).linear(1, 3, 0, 0, 0).strip({}).end();
    const ShapeList list = parsed(bytes);
    ASSERT_EQ(list.gradients.size(), 257u);
    EXPECT_EQ(list.paints[list.shapes[0].paint].gradient, 256u);
    // Number 1 was defined once, so it still means the second definition.
    EXPECT_EQ(list.paints[list.shapes[1].paint].gradient, 1u);
}

// Each case breaks one rule. The focus in "radial focus outside its circle" is 0.5 from the centre
// with a radius of 0.5, so a focus exactly on the circle is refused too. Several bad paints have
// no shape after them: the paint item itself is what gets refused.
TEST(ShapeList, DamagedListsAreRefused)
{
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        ListBytes bytes;
    } cases[] = {
        {"no end item", ListBytes().strip({{0, 0}, {1, 0}, {0, 1}})},
        {"empty", ListBytes()},
        {"count past the end", ListBytes().word(1).word(1000).real(0).real(0).end()},
        {"unknown kind", ListBytes().word(7).end()},
        {"radial focus outside its circle",
         ListBytes().stops({{0, {0, 0, 0, 255}}}).radial(0, 3, {1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f}).end()},
        {"radial of no radius",
         ListBytes().stops({{0, {0, 0, 0, 255}}}).radial(0, 3, {1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0}).end()},
        {"undefined gradient", ListBytes().linear(0, 3, 0, 0, 0).end()},
        {"unknown spread", ListBytes().stops({{0, {0, 0, 0, 255}}}).linear(0, 4, 0, 0, 0).end()},
        {"spread 0", ListBytes().stops({{0, {0, 0, 0, 255}}}).linear(0, 0, 0, 0, 0).end()},
        {"gradient without stops", ListBytes().word(4).word(0).end()},
        {"point not finite", ListBytes().strip({{nan, 0}, {1, 0}, {0, 1}}).end()},
        {"coefficient not finite", ListBytes().stops({{0, {0, 0, 0, 255}}}).linear(0, 3, INFINITY, 0, 0).end()},
        {"stops cut short", ListBytes().word(4).word(3).word(0)},
    };
    for (const Case& c : cases) {
        ShapeList list;
        std::string error;
        EXPECT_FALSE(parseShapeList(c.bytes.bytes().data(), c.bytes.bytes().size(), list, error)) << c.name;
        // A refusal must also say what was being read, as the message is what a caller has to
        // report.
        EXPECT_NE(error.find("shape list"), std::string::npos) << c.name << ": " << error;
    }
    // The empty list (the cooker's fallback: one zero word) is sound and has no shapes.
    ShapeList list;
    std::string error;
    // Zero bytes of length 0 are refused above as "empty"; here the end item is present, which
    // makes the list complete.
    const uint8_t zero[8] = {};
    EXPECT_TRUE(parseShapeList(zero, sizeof zero, list, error));
    EXPECT_TRUE(list.shapes.empty());
}

// Overwrites one byte at a time and keeps the length. Each result must either be refused with a
// message or give a list that can be rasterised, with paint indices in range.
TEST(ShapeList, MutatedListsParseOrAreRefused)
{
    ListBytes bytes;
    bytes.stops({{0, {0, 0, 0, 255}}, {65535, {255, 255, 255, 255}}, {30000, {9, 9, 9, 9}}})
        .linear(0, 1, 1.0f, 2.0f, 0.5f)
        .strip({{0.1f, 0.1f}, {0.9f, 0.2f}, {0.3f, 0.8f}, {0.7f, 0.9f}})
        .solid(1, 2, 3)
        .polyline({{0.0f, 0.5f}, {1.0f, 0.25f}})
        .end();
    int refused = 0;
    for (std::size_t at = 0; at < bytes.bytes().size(); ++at) {
        // Some of these equal the byte already there, which leaves the list intact; that simply
        // parses.
        for (const uint8_t value : {uint8_t(0x00), uint8_t(0x05), uint8_t(0xFF)}) {
            std::vector<uint8_t> mutated = bytes.bytes();
            mutated[at] = value;
            ShapeList list;
            std::string error;
            if (!parseShapeList(mutated.data(), mutated.size(), list, error)) {
                EXPECT_FALSE(error.empty());
                ++refused;
                continue;
            }
            for (const Shape& shape : list.shapes)
                ASSERT_LT(shape.paint, list.paints.size());
            const std::vector<float> coverage = rasteriseCoverage(list, 8, 8);
            // Written as a positive range test so that NaN fails it as well.
            for (const float c : coverage)
                ASSERT_TRUE(c >= 0.0f && c <= 1.0f) << "byte " << at;
        }
    }
    // Guards the test itself: if no mutation were refused, the branch above would never have been
    // checked.
    EXPECT_GT(refused, 0);
}

TEST(ShapeList, GradientSpreadAndStops)
{
    ListBytes bytes;
    // Black at 0.25, white at 0.75; two equal positions at 0.5 jump from red to green.
    bytes.stops({{16384, {0, 0, 0, 255}}, {49151, {255, 255, 255, 255}}})
        .stops({{0, {0, 0, 0, 255}}, {32768, {255, 0, 0, 255}}, {32768, {0, 255, 0, 255}}, {65535, {0, 0, 255, 255}}})
        .end();
    ShapeList list = parsed(bytes);
    // Builds a paint directly on the parsed gradients. As t = u, the tests below pass t as the u
    // argument and 0 as v.
    auto paint = [&](uint32_t gradient, GradientSpread spread) {
        ShapePaint p;
        p.kind = ShapePaint::Kind::LinearGradient;
        p.gradient = gradient;
        p.spread = spread;
        p.coefficients = {1.0f, 0.0f, 0.0f}; // t = u
        return p;
    };
    const double quarter = 16384 / 65535.0;
    const double threeQuarters = 49151 / 65535.0;
    // Grey level between the black and the white stop, flat outside them. The positions are the
    // rounded 16-bit ones, so 0.5 gives about 0.5 and 0.6 about 0.7.
    auto ramp = [&](double t) { return std::clamp((t - quarter) / (threeQuarters - quarter), 0.0, 1.0); };
    // The expected value is the ramp after the spread has folded t into 0 to 1. Repeat keeps the
    // fraction, so -0.4 becomes 0.6. Reflect mirrors every other unit: 1.4 becomes 2 - 1.4 = 0.6,
    // and 3.6 becomes 4 - 3.6 = 0.4.
    const struct {
        GradientSpread spread;
        float t;
        double expected;
    } table[] = {
        {GradientSpread::Pad, -0.5f, 0.0},     {GradientSpread::Pad, 0.5f, ramp(0.5)},
        {GradientSpread::Pad, 1.5f, 1.0},      {GradientSpread::Pad, 0.1f, 0.0},
        {GradientSpread::Repeat, 1.5f, ramp(0.5)}, {GradientSpread::Repeat, -0.4f, ramp(0.6)},
        {GradientSpread::Repeat, 2.7f, ramp(0.7)}, {GradientSpread::Reflect, 1.4f, ramp(0.6)},
        {GradientSpread::Reflect, -0.3f, ramp(0.3)}, {GradientSpread::Reflect, 2.3f, ramp(0.3)},
        {GradientSpread::Reflect, 3.6f, ramp(0.4)},
    };
    for (const auto& row : table) {
        const Texel color = paintColor(list, paint(0, row.spread), row.t, 0.0f);
        EXPECT_NEAR(color[0], row.expected, 1e-5) << "spread " << int(row.spread) << " t " << row.t;
        const auto reference = QuelmReference::referencePaint(list, paint(0, row.spread), row.t, 0.0);
        EXPECT_NEAR(reference[0], row.expected, 1e-6) << "reference, spread " << int(row.spread) << " t " << row.t;
    }
    // Equal positions: the right stop wins at the position itself.
    const Texel atEqual = paintColor(list, paint(1, GradientSpread::Pad), 32768 / 65535.0f, 0.0f);
    EXPECT_EQ(atEqual, (Texel{0, 1, 0, 1}));
    const Texel before = paintColor(list, paint(1, GradientSpread::Pad), 0.49f, 0.0f);
    EXPECT_GT(before[0], 0.9f);
    // Exactly zero, because both stops around 0.49 have no green; any green would mean the stop
    // after the jump had leaked in.
    EXPECT_EQ(before[1], 0.0f);
}

TEST(ShapeRaster, PixelAlignedSquareAndHalfPixelEdges)
{
    // A square of two triangles from (2, 1) to (6, 4) pixels on 8 x 6, and one from
    // (1.5, 0.5) to (3.5, 2.5): shared diagonals count once, half pixels give 1/2, corners 1/4.
    const uint32_t w = 8, h = 6;
    // Pixel positions to UV. Division by 6 rounds in float, yet the exact comparisons below still
    // have to hold.
    auto px = [&](float x, float y) { return ShapePoint{x / w, y / h}; };
    ShapeList list;
    // The shapes name paint 0, so one default paint has to exist.
    list.paints.emplace_back();
    // Strip order is zigzag: top left, top right, bottom left, bottom right. The two triangles
    // share the diagonal from (6, 1) to (2, 4), and a gap or double count along it would show as a
    // value other than 1.
    list.shapes.push_back({ShapeKind::Strip, 0, {px(2, 1), px(6, 1), px(2, 4), px(6, 4)}});
    std::vector<float> coverage = rasteriseCoverage(list, w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            EXPECT_EQ(coverage[y * w + x], (x >= 2 && x < 6 && y >= 1 && y < 4) ? 1.0f : 0.0f) << x << "," << y;

    list.shapes[0].points = {px(1.5f, 0.5f), px(3.5f, 0.5f), px(1.5f, 2.5f), px(3.5f, 2.5f)};
    coverage = rasteriseCoverage(list, w, h);
    // Pixel (1, 0) spans x 1 to 2 and y 0 to 1, and the square begins at (1.5, 0.5), covering a
    // quarter of it.
    EXPECT_EQ(coverage[0 * w + 1], 0.25f);
    EXPECT_EQ(coverage[0 * w + 2], 0.5f);
    EXPECT_EQ(coverage[1 * w + 1], 0.5f);
    EXPECT_EQ(coverage[1 * w + 2], 1.0f);
    EXPECT_EQ(coverage[2 * w + 3], 0.25f);
    EXPECT_EQ(coverage[1 * w + 4], 0.0f);
}

// Coverage is 1 minus the distance from the pixel centre to the segment, and 0 from a distance of
// 1 on. Row 2 has its centre on the first line and gets 1; rows 3 and 4 are each 0.5 from the
// second line and get 0.5.
TEST(ShapeRaster, PolylineIsOnePixelWide)
{
    // A horizontal line through the pixel centres of row 2, and one on the row boundary 4.
    const uint32_t w = 10, h = 8;
    ShapeList list;
    list.paints.emplace_back();
    list.shapes.push_back({ShapeKind::Polyline, 0, {{0.0f, 2.5f / h}, {1.0f, 2.5f / h}}});
    list.shapes.push_back({ShapeKind::Polyline, 0, {{0.2f, 4.0f / h}, {0.8f, 4.0f / h}}});
    const std::vector<float> coverage = rasteriseCoverage(list, w, h);
    float rowSum = 0.0f;
    for (uint32_t y = 0; y < h; ++y)
        rowSum += coverage[y * w + 5];
    EXPECT_EQ(coverage[2 * w + 5], 1.0f);
    EXPECT_EQ(coverage[1 * w + 5], 0.0f);
    EXPECT_FLOAT_EQ(coverage[3 * w + 5], 0.5f);
    EXPECT_FLOAT_EQ(coverage[4 * w + 5], 0.5f);
    EXPECT_FLOAT_EQ(rowSum, 2.0f); // one pixel of ink per line per column
    // Beyond the segment's end the coverage falls off with the distance to its end point (2, 4).
    EXPECT_FLOAT_EQ(coverage[3 * w + 1], 1.0f - std::sqrt(0.5f));
    // The centre (0.5, 3.5) is about 1.58 from the end point, and exactly 1 below the first line,
    // so neither line reaches it.
    EXPECT_EQ(coverage[3 * w + 0], 0.0f);
}

// The same seed gives the same list, so a failure can be repeated from the seed or size in its
// trace. Without withPaints every shape uses the default paint 0.
ShapeList randomList(uint32_t seed, bool withPolylines, bool withPaints)
{
    std::mt19937 random(seed);
    // Reaches past 0 and 1 on both sides, so shapes also cross the image's edges.
    std::uniform_real_distribution<float> coordinate(-0.15f, 1.15f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> coefficient(-3.0f, 3.0f);
    ShapeList list;
    list.paints.emplace_back();
    list.gradients.push_back({{0.1f, {1, 0, 0, 1}}, {0.4f, {0, 1, 0, 0.5f}}, {0.4f, {0, 0, 1, 1}}, {0.9f, {1, 1, 1, 1}}});
    for (int s = 0; s < 6; ++s) {
        if (withPaints) {
            ShapePaint paint;
            if (s % 2 == 0) {
                // Braced initialisers are evaluated left to right, which fixes the order of the
                // random draws; function arguments would not promise that.
                paint.color = {unit(random), unit(random), unit(random), 1.0f};
            } else {
                paint.kind = ShapePaint::Kind::LinearGradient;
                // The odd s values 1, 3 and 5 give 2, 1 and 3, so each of the three spreads occurs
                // once.
                paint.spread = static_cast<GradientSpread>(1 + s % 3);
                paint.coefficients = {coefficient(random), coefficient(random), coefficient(random)};
            }
            list.paints.push_back(paint);
        }
        Shape shape;
        // With polylines on, shapes 2 and 5 are polylines and the other four are strips.
        shape.kind = withPolylines && s % 3 == 2 ? ShapeKind::Polyline : ShapeKind::Strip;
        shape.paint = static_cast<uint32_t>(list.paints.size() - 1);
        // Counts run from 2 to 7. The first strip has two points and therefore no triangle at all.
        const int count = 2 + s;
        for (int n = 0; n < count; ++n)
            shape.points.push_back({coordinate(random), coordinate(random)});
        // Repeating a point gives the triangles that use both copies zero area, as when separate
        // strips are joined into one. They must add no coverage.
        if (shape.kind == ShapeKind::Strip && count > 4)
            shape.points[3] = shape.points[2]; // a degenerate join
        list.shapes.push_back(shape);
    }
    return list;
}

TEST(ShapeRaster, UnionCoverageMatchesReference)
{
    for (const TestSize size : {TestSize{1, 1}, TestSize{7, 5}, TestSize{16, 16}, TestSize{33, 8}, TestSize{64, 64}}) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " seed " << seed);
            const ShapeList list = randomList(seed, true, false);
            const std::vector<float> coverage = rasteriseCoverage(list, size.width, size.height);
            const QuelmReference::RefImage expected = QuelmReference::referenceShapeCoverage(list, size.width, size.height);
            // One value per pixel on both sides, so a single index walks the two arrays together.
            for (std::size_t n = 0; n < coverage.size(); ++n)
                ASSERT_NEAR(coverage[n], expected.values[n], 1e-6) << "pixel " << n;
        }
    }
}

TEST(ShapeRender, MatchesReferenceOnEveryFormat)
{
    for (const StorageFormat format : allStorageFormats()) {
        for (const TestSize size : comparisonSizes()) {
            SCOPED_TRACE(testing::Message() << storageFormatName(format) << " " << size.width << "x" << size.height);
            // Seeded from the size, so each size gets its own shapes while every format is tested
            // with the same ones.
            const ShapeList list = randomList(size.width * 31 + size.height, true, true);
            // Over a colour, and over an input of another size read in UV.
            const NodeImage background = randomImage(size.width + 2, size.height + 3, format, 5);
            for (const bool withImage : {false, true}) {
                NodeImage out = *NodeImage::create(size.width, size.height, format);
                ShapeRenderSettings settings;
                settings.shapes = &list;
                // Set in both passes, and the reference gets it in both too, so the pass with an
                // image also checks how the two settings combine.
                settings.backgroundColor = {0.2f, 0.4f, 0.6f, 0.8f};
                if (withImage)
                    settings.background = &background;
                renderShapes(settings, out);
                // The reference composites at the output's size, so the background is stretched to
                // that size first; the engine does its own resampling from the original.
                const QuelmReference::RefImage backgroundAtSize = QuelmReference::referenceStretch(
                    fromEngine(background), size.width, size.height, 4, false);
                const QuelmReference::RefImage expected = QuelmReference::referenceShapes(
                    list, size.width, size.height, out.channels(), withImage ? &backgroundAtSize : nullptr,
                    {0.2, 0.4, 0.6, 0.8});
                EXPECT_TRUE(matchesReference(out, expected, Tolerance::spatial())) << "background image " << withImage;
            }
        }
    }
}

TEST(ShapeRender, EmptyListKeepsTheBackground)
{
    // Has no paints either, so rendering it can't rely on there being a paint 0.
    const ShapeList none;
    for (const StorageFormat format : allStorageFormats()) {
        const NodeImage background = randomImage(9, 4, format, 77);
        NodeImage out = *NodeImage::create(9, 4, format);
        ShapeRenderSettings settings;
        settings.shapes = &none;
        settings.background = &background;
        renderShapes(settings, out);
        // Same size and format, so the bytes must match exactly, without a tolerance. One
        // comparison covers the image because the rows are read as a single block from row 0.
        EXPECT_EQ(std::memcmp(out.row(0), background.row(0), out.rowBytes() * out.height()), 0)
            << storageFormatName(format);
    }
}

} // namespace
} // namespace QuelmEngineTest
