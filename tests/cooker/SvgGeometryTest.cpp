// SVG geometry and command lists: GLU tessellation, triangle strips, flattening of curves and
// arcs, path data, the binary command list and the whole pipeline on small documents.
#include "cooker/svg/SvgCommandDump.h"
#include "cooker/svg/SvgModel.h"
#include "cooker/svg/SvgPathData.h"
#include "cooker/svg/SvgCrossings.h"
#include "cooker/svg/SvgPipeline.h"
#include "cooker/svg/SvgPolygon.h"
#include "cooker/svg/SvgRTOut.h"
#include "cooker/svg/SvgSlivers.h"
#include "cooker/svg/SvgStrip.h"
#include "cooker/svg/SvgStrokeOutline.h"
#include "cooker/svg/SvgTesselator.h"
#include "cooker/writers/BinaryStream.h"
#include "tests/support/TestPaths.h"

#include <QBuffer>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace Zelk::Cooker::Detail;
using namespace Zelk::Cooker::Detail::Svg;

namespace {

using Triangle = std::array<uint16_t, 3>;

// A triangle rotated so that its smallest index comes first: equal triangles with equal
// winding compare equal.
Triangle canonical(uint16_t a, uint16_t b, uint16_t c)
{
    // Only a cyclic rotation is applied, so winding survives: (2, 1, 3) becomes (1, 3, 2), while
    // (0, 1, 2) and (0, 2, 1) stay different. The comparisons are strict, so a triangle with its
    // smallest index twice comes back as given. Such triangles are degenerate and are filtered out
    // before sets are compared.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// A multiset keeps duplicates, so a triangle drawn twice differs from one drawn once. One or two
// indices left over at the end are ignored, which is why callers check the length separately where
// it matters.
std::multiset<Triangle> triangleSet(const std::vector<uint16_t>& list)
{
    std::multiset<Triangle> out;
    // The bound is written as i + 2 < size rather than i < size - 2, because the unsigned
    // subtraction would wrap around on an empty list.
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        out.insert(canonical(list[i], list[i + 1], list[i + 2]));
    return out;
}

// The triangles a strip draws, every second one with its first two corners swapped;
// degenerate ones draw nothing.
std::multiset<Triangle> stripTriangles(const std::vector<uint16_t>& strip)
{
    std::multiset<Triangle> out;
    // Every window of three consecutive indices is one candidate triangle. For {0, 1, 3, 2} the
    // windows are (0, 1, 3) and (1, 3, 2); the second is swapped to (3, 1, 2) and stored as (1, 2,
    // 3).
    for (size_t n = 0; n + 2 < strip.size(); ++n) {
        uint16_t a = strip[n], b = strip[n + 1];
        const uint16_t c = strip[n + 2];
        // The swap follows the position in the strip, and degenerate windows count towards it.
        // Stitching therefore has to insert the right number of repeated indices, or every
        // triangle after the join comes out with reversed winding.
        if (n % 2)
            std::swap(a, b);
        if (a != b && b != c && a != c)
            out.insert(canonical(a, b, c));
    }
    return out;
}

// Sums the absolute area of each triangle, so winding has no influence and overlapping triangles
// count twice. A tessellation that covers a region more than once therefore gives too large an
// area instead of passing. Each index must lie within the vertices, since access is unchecked.
double coveredArea(const std::vector<SvgVector2>& vertices, const std::vector<uint16_t>& triangles)
{
    double area = 0.0;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const SvgVector2 a = vertices[triangles[i]], b = vertices[triangles[i + 1]], c = vertices[triangles[i + 2]];
        // The differences are taken in double because the float coordinates in these tests reach
        // large sizes, and a float cross product would lose the digits that the narrow tolerances
        // compare.
        area += std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y)) / 2.0;
    }
    return area;
}

// The corners go round in order, so the strip {0, 1, 3, 2} used further down covers the whole
// square with the triangles (0, 1, 3) and (3, 1, 2).
std::vector<SvgVector2> square(float x, float y, float side)
{
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// What a polygon asks of its command list, one line per call.
class RecordingCommands : public SvgCommandList
{
public:
    void begin() override { calls.push_back("begin"); }
    void end() override { calls.push_back("end"); }
    void fillPolygon(const SvgGeometricPolygon&) override { calls.push_back("fill"); }
    void strokePolygon(const SvgGeometricPolygon&) override { calls.push_back("stroke"); }
    void defineGradient(const std::list<SvgGradientStop>& stops) override
    {
        // Only the number of stops is recorded, not their offsets or colours; those are checked on
        // the binary list written by SvgRTOut.
        calls.push_back("define " + std::to_string(stops.size()));
    }
    void setStyle(const SvgStyle&) override { calls.push_back("style"); }
    void setColour(SvgRgb c) override
    {
        calls.push_back("colour " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b));
    }
    void strokeColourSet() override { calls.push_back("strokeColourSet"); }
    void setGradient(const SvgLinearGradient&, const std::array<float, 3>&) override { calls.push_back("gradient"); }
    void setRadialGradient(const SvgRadialGradient&, const std::array<float, 11>&) override
    {
        calls.push_back("radial");
    }
    void flush() override { calls.push_back("flush"); }

    // Kept in call order and compared as a whole, so an extra, missing or reordered call fails a
    // test just as a wrong colour does.
    std::vector<std::string> calls;
};

} // namespace

TEST(SvgTesselator, TriangulatesContoursAndNumbersCrossings)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<SvgVector2>> contours;
        // Passed to setWindingRule: 0 is the odd rule and 1 the non-zero rule, as the last two
        // cases show with the same contours.
        int winding;
        // The expected number includes vertices GLU adds at crossings, not just the points handed
        // in.
        size_t vertices;
        double area;
    };
    // Both squares run the same way round, so the inner one has winding number 2. The odd rule
    // leaves it out, 16 - 4 = 12, and the non-zero rule fills it, 16. The figure eight has two
    // lobes of 0.25 each, wound in opposite directions, and the non-zero rule fills both.
    const std::vector<Case> cases = {
        {"square", {square(0, 0, 1)}, 1, 4, 1.0},
        {"triangle", {{{0, 0}, {2, 0}, {0, 2}}}, 1, 3, 2.0},
        // A figure eight: GLU adds the crossing (0.5, 0.5) as vertex 4.
        {"self-crossing", {{{0, 0}, {1, 1}, {1, 0}, {0, 1}}}, 1, 5, 0.5},
        {"hole with odd winding", {square(0, 0, 4), square(1, 1, 2)}, 0, 8, 12.0},
        {"filled with non-zero winding", {square(0, 0, 4), square(1, 1, 2)}, 1, 8, 16.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgJob job;
        // Created inside the loop so that it is destroyed before the next case makes its own; two
        // live at once would put a message into the job and break the check for no messages below.
        SvgTesselator tesselator(job);
        tesselator.setWindingRule(c.winding);
        for (const auto& contour : c.contours) {
            tesselator.beginContour();
            for (SvgVector2 p : contour)
                tesselator.addVertex(p);
        }
        std::vector<uint16_t> triangles;
        // No call ends a contour: the next beginContour or endPolygon does. Triangles are appended
        // to the list, and the vertex list is complete only after this call.
        tesselator.endPolygon(triangles);
        std::vector<SvgVector2> vertices;
        uint16_t expectedIndex = 0;
        for (const SvgTesselator::Vertex& v : tesselator.vertices()) {
            // A vertex's index must equal its position, because the triangles are used below to
            // index the copied array directly.
            EXPECT_EQ(v.index, expectedIndex++);
            vertices.push_back({float(v.xyz[0]), float(v.xyz[1])});
        }
        ASSERT_EQ(vertices.size(), c.vertices);
        // coveredArea ignores a trailing partial triangle, so the length has to be checked on its
        // own.
        EXPECT_EQ(triangles.size() % 3, 0u);
        EXPECT_NEAR(coveredArea(vertices, triangles), c.area, 1e-6);
        EXPECT_TRUE(job.messages.empty());
        if (std::string(c.name) == "self-crossing") {
            // The four input points take indices 0 to 3, so the crossing, created during the
            // sweep, is number 4. The two lobes make two triangles, hence six indices.
            EXPECT_NEAR(vertices[4].x, 0.5f, 1e-6);
            EXPECT_NEAR(vertices[4].y, 0.5f, 1e-6);
            EXPECT_EQ(triangles.size(), 6u);
        }
    }
}

TEST(SvgTesselator, PrimitivesBecomeSeparateTriangles)
{
    struct Case
    {
        const char* name;
        // A mode followed by its indices. In the cases below 0 is a fan, 1 a strip and 2 a plain
        // list of triangles.
        SvgTesselator::Primitive primitive;
        std::vector<uint16_t> triangles;
    };
    // In the strip {0, 1, 2, 3, 4} the window (1, 2, 3) is odd and becomes (2, 1, 3), which keeps
    // the winding of its neighbours. The fan {5, 7, 7, 9} would give (5, 7, 7) and (5, 7, 9), and
    // the first is dropped because it has no area.
    const std::vector<Case> cases = {
        {"fan leaves out a triangle with two equal corners", {0, {5, 7, 7, 9}}, {5, 7, 9}},
        {"fan", {0, {0, 1, 2, 3}}, {0, 1, 2, 0, 2, 3}},
        {"strip swaps every second triangle", {1, {0, 1, 2, 3, 4}}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {"list is copied", {2, {3, 4, 5, 6, 7, 8}}, {3, 4, 5, 6, 7, 8}},
        {"fewer than three indices", {1, {1, 2}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> triangles;
        SvgTesselator::appendTriangles({c.primitive}, triangles);
        // Compared as a sequence rather than a set: the order of the triangles and the first
        // corner of each are part of what is expected.
        EXPECT_EQ(triangles, c.triangles);
    }
}

TEST(SvgTesselator, OneLiveInstanceAndEmptyPolygon)
{
    SvgJob job;
    {
        SvgTesselator first(job);
        std::vector<uint16_t> triangles;
        first.endPolygon(triangles); // no contour: no GLU call, nothing appended
        EXPECT_TRUE(triangles.empty());
        EXPECT_TRUE(job.messages.empty());
        // Made while the first is still alive, which is what puts the message into the job. It is
        // a report at level 1, not an exception, so construction goes on.
        SvgTesselator second(job);
    }
    // Checked after the block, so the destructors of both objects have run and must have added
    // nothing. The size is asserted first because the next line reads element 0.
    ASSERT_EQ(job.messages.size(), 1u);
    EXPECT_EQ(job.messages[0], (SvgMessage{1, "Multiple instances of 'SvgTesselator'"}));
    // With both earlier objects gone a new one must be accepted silently; a count not taken back
    // on destruction would show here. The separate job keeps the earlier message out of the check.
    SvgJob later;
    SvgTesselator again(later);
    EXPECT_TRUE(later.messages.empty());
}

TEST(SvgStrip, DrawsExactlyTheTrianglesWithTheirWinding)
{
    // A tessellated disc of 40 points gives a larger, realistic list.
    std::vector<uint16_t> disc;
    {
        // The tessellator lives only in this block, so it is gone before the cases run; the disc's
        // indices remain in the outer vector.
        SvgJob job;
        SvgTesselator tesselator(job);
        tesselator.setWindingRule(1);
        tesselator.beginContour();
        // The last angle is 39 * 0.157 = 6.123, just short of a full turn of 6.283, so the first
        // point is not repeated at the end.
        for (int i = 0; i < 40; ++i)
            tesselator.addVertex({float(std::cos(i * 0.157)), float(std::sin(i * 0.157))});
        tesselator.endPolygon(disc);
    }
    struct Case
    {
        const char* name;
        std::vector<uint16_t> triangles;
    };
    // The shared edge in {0, 1, 2, 2, 1, 3} runs as 1, 2 in the first triangle and as 2, 1 in the
    // second, as it must when both have the same winding. Disjoint triangles have no such edge and
    // can only be joined through degenerate ones, which stripTriangles skips.
    const std::vector<Case> cases = {
        {"one triangle", {0, 1, 2}},
        {"two sharing an edge", {0, 1, 2, 2, 1, 3}},
        {"fan of a hexagon", {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}},
        {"disjoint triangles are stitched", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"degenerate triangle left out", {0, 1, 2, 4, 4, 5, 2, 1, 3}},
        {"tessellated disc", disc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> strip;
        ASSERT_TRUE(buildTriangleStrip(c.triangles.data(), c.triangles.size(), strip));
        std::multiset<Triangle> expected;
        // Degenerate input triangles are removed from the expectation as well, since a strip is
        // free to leave them out: (4, 4, 5) draws nothing.
        for (const Triangle& t : triangleSet(c.triangles))
            if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2])
                expected.insert(t);
        // Equality of the multisets rules out lost, extra, doubled and reversed triangles, but
        // leaves the strip's own order and length open.
        EXPECT_EQ(stripTriangles(strip), expected);
    }
    std::vector<uint16_t> strip;
    // Four indices are not a whole number of triangles, so the input is refused instead of being
    // cut to the first three.
    const uint16_t partial[] = {0, 1, 2, 3};
    EXPECT_FALSE(buildTriangleStrip(partial, 4, strip));
}

TEST(SvgPolygon, CurvesAndArcsAreFlattenedByTheStep)
{
    struct Case
    {
        const char* name;
        bool arc;
        SvgVector2 a, b, c; // cubic: control points and end; arc: centre, radii, unused
        float startDegrees, endDegrees, step;
        // Points added after the one from moveTo. Each count in the table is the whole number of
        // steps in the length, less one: 40 / 4 = 10 gives nine, 10 / 4 = 2.5 gives one, and the
        // circle's 62.8 / 4 = 15.7 gives 14.
        size_t added;
        SvgVector2 last;
    };
    const std::vector<Case> cases = {
        {"control polygon 10, step 4: one segment", false, {0, 0}, {10, 0}, {10, 0}, 0, 0, 4, 1, {10, 0}},
        {"control polygon 40, step 4: nine points", false, {0, 0}, {40, 0}, {40, 0}, 0, 0, 4, 9, {40, 0}},
        {"full circle of radius 10, step 4", true, {0, 0}, {10, 10}, {}, 0, 360, 4, 14, {10, 0}},
        {"quarter backwards", true, {0, 0}, {10, 10}, {}, 0, -90, 1, 14, {0, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgStyle style;
        SvgGeometricPolygon polygon(&style);
        // Without a contour there is no current point to start from. That this call leaves nothing
        // behind is shown by the single contour counted after moveTo.
        polygon.cubicTo(c.a, c.b, c.c, c.step); // before any contour: nothing
        // The contour has to start where the arc does: for centre (0, 0), radius 10 and start
        // angle 0 that is (10, 0). arcTo gets only centre, radii and angles, and the caller
        // provides the first point.
        polygon.moveTo(c.arc ? SvgVector2{10, 0} : SvgVector2{0, 0});
        if (c.arc)
            polygon.arcTo(c.a, c.b, {1, 0}, c.startDegrees, c.endDegrees, c.step);
        else
            polygon.cubicTo(c.a, c.b, c.c, c.step);
        ASSERT_EQ(polygon.contours.size(), 1u);
        const auto& points = polygon.contours[0].points;
        ASSERT_EQ(points.size(), c.added + 1);
        // The last point must be the curve's end even when the length is no multiple of the step,
        // or the next segment would start off the path.
        EXPECT_NEAR(points.back().x, c.last.x, 1e-4);
        EXPECT_NEAR(points.back().y, c.last.y, 1e-4);
    }
}

// A step of 0 or hostile coordinates cannot ask for unbounded points: one curve gives at most
// 65536, and past 2^16 flattened points a polygon's curves become straight segments.
TEST(SvgPolygon, FlatteningIsBounded)
{
    SvgStyle style;
    SvgGeometricPolygon polygon(&style);
    polygon.moveTo({0, 0});
    polygon.cubicTo({1e30f, 0}, {0, 1e30f}, {5, 5}, 4.0f);
    // One point from moveTo and 65535 from the curve, although the control polygon's length
    // divided by the step is far larger.
    EXPECT_EQ(polygon.contours[0].points.size(), 1u + 65535u);
    // The polygon now holds 65536 points, so each of these circles is past the cap, and a step of
    // 0 no longer matters. Every turn adds two points, one from moveTo and one from the straight
    // segment.
    for (int i = 0; i < 8; ++i) {
        polygon.moveTo({0, 0});
        polygon.arcTo({0, 0}, {1e30f, 1e30f}, {1, 0}, 0, 360, 0.0f);
    }
    size_t total = 0;
    for (const SvgContour& contour : polygon.contours)
        total += contour.points.size();
    // The real total is 65536 + 8 * 2 = 65552; the limit allows two more points for the first
    // contour and is still met by far less than one unbounded curve.
    EXPECT_LE(total, (size_t(1) << 16) + 9u * 2u);
    EXPECT_EQ(polygon.contours.back().points.size(), 2u) << "beyond the cap: one segment";

    // Coordinates that overflowed are never handed to the tessellator.
    SvgFillSolid red(SvgRgb{255, 0, 0});
    // The style is shared by pointer, and a fill is needed from here on: prepare does not
    // tessellate a polygon without one.
    style.fill = &red;
    SvgGeometricPolygon overflowed(&style);
    overflowed.moveTo({0, 0});
    // 3e38 still fits a float, whose largest value is about 3.4e38, but the sums and multiples
    // needed to flatten the curve do not and become infinite.
    overflowed.cubicTo({3e38f, 0}, {-3e38f, 0}, {10, 10}, 4.0f);
    SvgJob job;
    SvgContext context(&job);
    overflowed.prepare(context, job);
    EXPECT_TRUE(overflowed.stripIndices.empty());
    // The whole message list is compared, so the polygon is reported once and no message from the
    // tessellator follows.
    EXPECT_EQ(job.messages, (std::vector<SvgMessage>{{1, "SVG geometric object has coordinates that are not finite"}}));

    // More points than a command list can index are refused before tessellation, which would
    // otherwise sweep them for minutes when they are nearly collinear.
    SvgGeometricPolygon crowded(&style);
    crowded.moveTo({0, 0});
    for (int i = 1; i < 70000; ++i)
        crowded.lineTo({float(i % 10), float((i * 3) % 10)});
    // prepare writes to the job it is given, not to the one behind the context, so a fresh job
    // shows this polygon's message alone.
    SvgJob crowdedJob;
    crowded.prepare(context, crowdedJob);
    EXPECT_TRUE(crowded.stripIndices.empty());
    EXPECT_EQ(crowdedJob.messages, (std::vector<SvgMessage>{{1, "Too many points in SVG geometric object"}}));
}

// Fills are tessellated within the canvas grown by four of its sizes on every side: a contour
// reaching beyond is cut there with its fill inside kept (both winding rules), one within is
// tessellated as it is. The thin spike of a fuzz finding (a "t" inside a number makes smooth
// quadratics 150000 units long) kept tens of thousands of points for GLU's sweep.
TEST(SvgPolygon, FillsAreTessellatedWithinTheGrownCanvas)
{
    const char* const canvas = "<svg width=\"10\" height=\"11\">";
    // Four widths of 10 to either side give -40 to 10 + 40 = 50, and four heights of 11 give -44
    // to 11 + 44 = 55. That is nine canvases each way, 90 by 99.
    const SvgRectangle grown{{-40, -44}, {50, 55}};
    const SvgRectangle sizeless{{-1024, -1024}, {1280, 1280}}; // no svg element: 256 x 256
    const double grownArea = 90.0 * 99.0;
    // Both squares run in the same direction, so the inner one has winding number 2: filled by the
    // non-zero rule, and a hole of 6 * 6 = 36 by the even-odd rule. Cutting the outer square must
    // not disturb that.
    const char* const frame = "d=\"M -1e5 -1e5 L 1e5 -1e5 L 1e5 1e5 L -1e5 1e5 z M 2 2 L 8 2 L 8 8 L 2 8 z\"";
    struct Case
    {
        const char* name;
        std::string document;
        SvgRectangle bounds;
        // An upper limit, not an exact count: where GLU places vertices along a cut edge is left
        // open, but tens of thousands of them must not come back.
        size_t maxVertices;
        double area; // negative: not checked
    };
    const std::vector<Case> cases = {
        {"moderately beyond: as it is", std::string(canvas) + "<path d=\"M -30 -30 L 40 -30 L 40 40 L -30 40 z\"/>",
            grown, 4, 70.0 * 70.0},
        {"huge circle: the grown canvas", std::string(canvas) + "<circle cx=\"5\" cy=\"5\" r=\"200000\"/>", grown,
            16, grownArea},
        {"even-odd frame keeps its hole", std::string(canvas) + "<path fill-rule=\"evenodd\" " + frame + "/>", grown,
            16, grownArea - 36.0},
        {"non-zero frame fills the hole", std::string(canvas) + "<path " + frame + "/>", grown, 16, grownArea},
        {"thin spike", std::string(canvas) + "<path d=\"M 0 0 A 1500widt00 150000 0 1 1 1 1 z\"/>", grown, 1024,
            -1.0},
        // Smooth quadratics 250000 units long inside their own tall canvas: flattened to the
        // canvas's 1024 segments per height, not to the 16-unit step.
        {"thin spikes within their tall canvas",
            "<svg width=\"8\" height=\"250000\"><path d=\"M 0 0 t 0 125000 t 0 1 t 1 1 t 1 1 z\"/>",
            {{-32, -1000000}, {40, 1250000}}, 4096, -1.0},
        // The same spikes in a canvas of about their size (the finding's canvas, 50000 units
        // tall, with its height's sign turned, since a negative size is refused): 17199
        // flattened points, 17235 vertices in GLU's sweep before its slivers were dropped.
        {"thin spikes folding back within their canvas",
            "<svg width=\"8\" height=\"50000\"><path d=\"M 0 0 t 0 120000 t 0 1 t 1 1 t 1 1 z\"/>",
            {{-32, -200000}, {40, 250000}}, 256, -1.0},
        // Two runs of 4096 points along x = 0, one up and one down, apart: 8192 vertices before.
        {"runs along one line over each other",
            "<svg width=\"8\" height=\"50000\">"
            "<path d=\"M 0 0 Q 0 100000 0 200000 L 1 200000 L 0 199999 Q 0 100000 0 1 z\"/>",
            {{-32, -200000}, {40, 250000}}, 16, -1.0},
        {"thin spike of the finding, no svg element",
            "<wvg width=\"10\" height=\"11\"><circle cx=\"5\" cy=\"5\" r=\"200000\"/>"
            "<path d=\"M 0 0 A 1500widt00 150000 0 1 1 1 1 z\"/></svg>",
            sizeless, 4096, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = QByteArray::fromStdString(c.document);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        SvgJob job;
        job.source = &buffer;
        job.flatteningStep = 16.0f;
        SvgContext context(&job);
        context.read();
        // Taken after read, since the bounds depend on the width and height found in the document.
        const SvgRectangle bounds = tessellationBounds(context);
        EXPECT_EQ(bounds.low, c.bounds.low);
        EXPECT_EQ(bounds.high, c.bounds.high);
        (void)context.prepare(); // the messages are what is checked
        // Other messages are allowed here because some of the paths contain malformed numbers.
        // These two would mean that a fill was refused rather than cut.
        for (const std::string& text : {std::string("Too many points in SVG geometric object"),
                 std::string("SVG geometric object has coordinates that are not finite")})
            EXPECT_EQ(std::count(job.messages.begin(), job.messages.end(), SvgMessage{1, text}), 0) << text;
        // Without this the loop below would run zero times and the case would pass with nothing
        // drawn.
        ASSERT_FALSE(context.geometrics.empty());
        for (SvgGeometric* geometric : context.geometrics) {
            // A cast to a reference throws when the type does not match, so any other kind of
            // geometric fails the test instead of being skipped.
            const auto& polygon = dynamic_cast<SvgGeometricPolygon&>(*geometric);
            EXPECT_GE(polygon.stripIndices.size(), 3u);
            EXPECT_LE(polygon.vertices.size(), c.maxVertices);
            // Vertices made by cutting lie exactly on the border, so contains has to include it.
            // This also proves that no point outside slipped through to the strip.
            EXPECT_TRUE(std::all_of(polygon.vertices.begin(), polygon.vertices.end(),
                [&](SvgVector2 v) { return bounds.contains(v); }));
            if (c.area >= 0.0) {
                std::vector<uint16_t> list;
                for (const Triangle& t : stripTriangles(polygon.stripIndices))
                    list.insert(list.end(), t.begin(), t.end());
                // The tolerance is relative: for the grown canvas of 8910 square units it is about
                // 0.009, which leaves room for float coordinates but not for a missing triangle.
                EXPECT_NEAR(coveredArea(polygon.vertices, list), c.area, c.area * 1e-6);
            }
        }
    }
}

// Curves are never flattened finer than 1024 segments over the canvas's larger size, whatever
// step the resource's quality asks for (one that is no number included).
TEST(SvgPolygon, FlatteningStepIsBoundedByTheCanvas)
{
    // The bound is the larger canvas side divided by 1024, and the larger of bound and step wins:
    // 102400 / 1024 = 100 beats 0.11, while 11 / 1024 is below 4 and the step stays. A canvas
    // without a size counts as 256, giving 0.25.
    const struct {
        const char* name;
        float width, height, step, expected;
    } cases[] = {
        {"small canvas keeps the step", 10, 11, 4, 4},
        {"tall canvas", 8, 250000, 16, 250000.0f / 1024},
        {"wide canvas, fine quality", 102400, 10, 0.11f, 100},
        {"no svg element: 256 x 256", 0, 0, 0.11f, 0.25f},
        {"step that is no number", 2048, 1024, std::nanf(""), 2},
    };
    for (const auto& c : cases) {
        SvgJob job;
        job.flatteningStep = c.step;
        SvgContext context(&job);
        context.width = c.width;
        context.height = c.height;
        // NaN compares unequal to everything, so a step that passed through unbounded would fail
        // here. The comparison inside must be arranged so that the bound is chosen when the step
        // is NaN.
        EXPECT_FLOAT_EQ(context.flatteningStep(), c.expected) << c.name;
    }
}

// A point goes when its triangle with its neighbours is thinner than the tolerance of its
// axes; repeated points stay (GLU merges them, and ellipses close on one).
TEST(SvgSlivers, DropsPointsWhoseTrianglesAreThin)
{
    const SvgVector2 fine{0.001f, 0.001f};
    struct Case
    {
        const char* name;
        std::vector<SvgVector2> points;
        // Each axis has its own tolerance: a height of 0.0001 is dropped at 0.001 but kept once
        // the y tolerance is 0.00001.
        SvgVector2 tolerance;
        std::vector<SvgVector2> kept;
    };
    // The tip (10, 20) of the spike goes although it lies far from the result, because its
    // triangle with its neighbours has no area. A contour that is a sliver as a whole ends up
    // empty, while one with fewer than three points is left untouched.
    const std::vector<Case> cases = {
        {"straight runs", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}}, fine,
            {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"spike folding back on itself", {{0, 0}, {10, 0}, {10, 5}, {10, 20}, {10, 6}, {0, 10}}, fine,
            {{0, 0}, {10, 0}, {10, 6}, {0, 10}}},
        {"thinner than the tolerance", {{0, 0}, {10, 0.0001f}, {20, 0}, {20, 10}, {0, 10}}, fine,
            {{0, 0}, {20, 0}, {20, 10}, {0, 10}}},
        {"thicker than the tolerance of its axis", {{0, 0}, {10, 0.0001f}, {20, 0}, {20, 10}, {0, 10}},
            {0.001f, 0.00001f}, {{0, 0}, {10, 0.0001f}, {20, 0}, {20, 10}, {0, 10}}},
        {"where the contour closes", {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, fine,
            {{10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"repeated points stay", {{0, 0}, {0, 0}, {4, 0}, {4, 4}, {0, 0}}, fine,
            {{0, 0}, {0, 0}, {4, 0}, {4, 4}, {0, 0}}},
        {"one sliver as a whole", {{0, 0}, {10, 0}, {20, 0}, {10, 0.0001f}}, fine, {}},
        {"fewer than three points", {{0, 0}, {0, 0}}, fine, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<SvgVector2> points = c.points;
        dropSlivers(points, c.tolerance);
        // Exact equality is right because points are removed and the others are neither moved nor
        // recomputed.
        EXPECT_EQ(points, c.kept) << c.name;
    }

    // In the pipeline: a sixteenth of the command list's step, and only for polygons too large
    // for GLU's worst case to be cheap; an ordinary shape is tessellated with all its points.
    QByteArray bytes("<svg width='65535' height='1048560'><path d='M 0 0 L 5 0 L 10 0 L 10 10 L 0 10 z'/></svg>");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    SvgJob job;
    job.source = &buffer;
    SvgContext context(&job);
    context.read();
    // The command list divides each side into 65535 steps. Here a step is 65535 / 65535 = 1 unit
    // across and 1048560 / 65535 = 16 units down, and a sixteenth of these is 1/16 and 1.
    EXPECT_EQ(sliverTolerance(context), (SvgVector2{1.0f / 16, 1.0f}));
    ASSERT_TRUE(context.prepare());
    ASSERT_EQ(context.geometrics.size(), 1u);
    // The point (5, 0) lies on the line from (0, 0) to (10, 0) and dropSlivers would remove it.
    // Five vertices therefore show that it was not applied to this small polygon.
    EXPECT_EQ(dynamic_cast<SvgGeometricPolygon&>(*context.geometrics.front()).vertices.size(), 5u);
}

namespace {

// Whether a triangle of the outline holds the point (edges included).
bool outlineCovers(const SvgStrokeOutline& outline, SvgVector2 point)
{
    for (size_t t = 0; t + 2 < outline.triangles.size(); t += 3) {
        const SvgVector2 a = outline.vertices[outline.triangles[t]];
        const SvgVector2 b = outline.vertices[outline.triangles[t + 1]];
        const SvgVector2 c = outline.vertices[outline.triangles[t + 2]];
        // The cross product of the edge with the way to the point: its sign tells on which side of
        // the edge the point lies, its size is twice the area of the triangle they form.
        const auto side = [&](SvgVector2 p, SvgVector2 q) {
            return (q.x - p.x) * (point.y - p.y) - (q.y - p.y) * (point.x - p.x);
        };
        const float ab = side(a, b), bc = side(b, c), ca = side(c, a);
        // Both signs are accepted because the outline's triangles may be wound either way; the
        // point is inside when all three agree. For (0, 0), (2, 0), (0, 2) and the point (0.5,
        // 0.5) the values are 1, 2 and 1. The slack of 1e-4 keeps points on a shared edge from
        // falling between two triangles.
        if ((ab >= -1e-4f && bc >= -1e-4f && ca >= -1e-4f) || (ab <= 1e-4f && bc <= 1e-4f && ca <= 1e-4f))
            return true;
    }
    return false;
}

} // namespace

// The pen covers half its width to either side of each segment (in the shape's user space),
// ends an open line by its cap and turns a corner by its join, a miter past its limit
// bevelled: each case a point inside or outside what it covers.
TEST(SvgStrokeOutline, CoversTheWidthJoinsAndCapsOfThePen)
{
    // The flag says whether the contour is closed. An open line has two ends that need caps, and
    // joins at its inner points only.
    const SvgContour line{{{0, 0}, {10, 0}}, false};
    const SvgContour corner{{{0, 0}, {10, 0}, {10, 10}}, false};
    // A corner of 20 degrees: its miter is 5.8 widths long.
    const SvgContour sharp{{{0, 0}, {10, 0}, {0, 3.5f}}, false};
    SvgMatrix3 doubled;
    doubled.m[0] = doubled.m[4] = 2.0f;
    // A pen of width 2 reaches 1 to each side. At the corner (10, 0) the miter fills up to (11,
    // -1), and the bevel cuts along x - y = 11: the point (10.4, -0.4) gives 10.8 and is inside,
    // (10.9, -0.9) gives 11.8 and is not. The round join covers (10.6, -0.6), 0.85 from the corner
    // though past the bevel.
    const struct
    {
        const char* name;
        SvgContour contour;
        // Members left out take their defaults: miter join, butt cap and a limit of 4, as the
        // cases with a width alone show.
        SvgPen pen;
        SvgMatrix3 toDocument;
        SvgVector2 point;
        bool covered;
    } cases[] = {
        {"along the segment", line, {2.0f}, {}, {5.0f, 0.9f}, true},
        {"beyond half the width", line, {2.0f}, {}, {5.0f, 1.1f}, false},
        {"butt end", line, {2.0f}, {}, {10.5f, 0.0f}, false},
        {"square end", line, {2.0f, SvgPen::MiterJoin, SvgPen::SquareCap}, {}, {10.9f, 0.9f}, true},
        {"round end", line, {2.0f, SvgPen::MiterJoin, SvgPen::RoundCap}, {}, {10.6f, 0.0f}, true},
        {"round end, not its corner", line, {2.0f, SvgPen::MiterJoin, SvgPen::RoundCap}, {}, {10.9f, 0.9f}, false},
        {"miter corner", corner, {2.0f}, {}, {10.9f, -0.9f}, true},
        {"bevelled corner", corner, {2.0f, SvgPen::BevelJoin}, {}, {10.9f, -0.9f}, false},
        {"bevel's edge", corner, {2.0f, SvgPen::BevelJoin}, {}, {10.4f, -0.4f}, true},
        {"round corner", corner, {2.0f, SvgPen::RoundJoin}, {}, {10.6f, -0.6f}, true},
        {"miter within a limit of 6",
         sharp,
         {2.0f, SvgPen::MiterJoin, SvgPen::ButtCap, 6.0f},
         {},
         {14.0f, -0.9f},
         true},
        {"miter past the limit of 4 bevelled", sharp, {2.0f}, {}, {14.0f, -0.9f}, false},
        {"width in user space", line, {2.0f}, doubled, {10.0f, 1.9f}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SvgContour contour = c.contour;
        // outlineStroke takes points already in document space and uses the matrix for the width
        // alone. Under the doubling matrix the half width of 1 becomes 2, so a point 1.9 from the
        // line is covered.
        for (SvgVector2& point : contour.points)
            point = c.toDocument.map(point);
        SvgStrokeOutline outline;
        ASSERT_TRUE(outlineStroke({contour}, c.toDocument, c.pen, 0.25f, outline));
        EXPECT_EQ(outlineCovers(outline, c.point), c.covered);
    }
    // No width, or a transform that flattens the shape: no outline.
    SvgStrokeOutline none;
    // Nothing to draw is a success with an empty outline, not a failure; callers must not treat it
    // as an error.
    ASSERT_TRUE(outlineStroke({line}, {}, {0.0f}, 0.25f, none));
    EXPECT_TRUE(none.triangles.empty());
    SvgMatrix3 flat;
    // Setting the y scale to 0 makes the matrix singular, so there is no way back to user space,
    // where the pen is measured.
    flat.m[4] = 0.0f;
    ASSERT_TRUE(outlineStroke({line}, flat, {2.0f}, 0.25f, none));
    EXPECT_TRUE(none.triangles.empty());
}

TEST(SvgPolygon, PreparesStripsAndPaintsFillBeforeStroke)
{
    SvgFillSolid red(SvgRgb{255, 0, 0});
    SvgStrokeSolid blue(SvgRgb{0, 0, 255});
    // A gradient with an empty stop list: the shape still counts as filled and is tessellated, but
    // nothing is painted for it.
    SvgLinearGradient noStops;
    SvgFillGradient gradientFill(&noStops);
    struct Case
    {
        const char* name;
        SvgFill* fill;
        SvgStroke* stroke;
        std::vector<SvgVector2> outline;
        // Compared only where there is a fill and at least three points. In the other rows both
        // vertices and strip must be empty.
        size_t vertices;
        // The order matters because later paint covers earlier paint: the stroke has to come after
        // the fill to lie on top of it. The colour must precede the fill or stroke it applies to.
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"filled rectangle", &red, nullptr, square(0, 0, 2), 4, {"style", "colour 255 0 0", "fill"}},
        {"fill and stroke",
         &red,
         &blue,
         square(0, 0, 2),
         4,
         {"style", "colour 255 0 0", "fill", "colour 0 0 255", "strokeColourSet", "stroke"}},
        {"stroke only is not tessellated",
         nullptr,
         &blue,
         square(0, 0, 2),
         0,
         {"style", "colour 0 0 255", "strokeColourSet", "stroke"}},
        {"contour of two points draws no fill", &red, nullptr, {{0, 0}, {1, 1}}, 2, {"style"}},
        {"gradient without stops paints nothing", &gradientFill, nullptr, square(0, 0, 2), 4, {"style"}},
        {"figure eight gains its crossing",
         &red,
         nullptr,
         {{0, 0}, {1, 1}, {1, 0}, {0, 1}},
         5,
         {"style", "colour 255 0 0", "fill"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgStyle style;
        // The style holds plain pointers, so the paints are declared outside the loop and outlive
        // every polygon that uses them.
        style.fill = c.fill;
        style.stroke = c.stroke;
        SvgGeometricPolygon polygon(&style);
        polygon.moveTo(c.outline[0]);
        for (size_t i = 1; i < c.outline.size(); ++i)
            polygon.lineTo(c.outline[i]);
        polygon.closeContour();
        SvgJob job;
        SvgContext context(&job);
        // prepare builds the vertices and strip that emitCommands then hands over, so it has to
        // come first.
        EXPECT_TRUE(polygon.prepare(context, job));
        EXPECT_TRUE(job.messages.empty());
        if (c.outline.size() >= 3 && c.fill) {
            EXPECT_EQ(polygon.vertices.size(), c.vertices);
            EXPECT_EQ(polygon.stripIndices.size() >= 3, true);
            // The strip is turned back into a list of triangles to measure it. The case with five
            // vertices is the figure eight with an area of 0.5; the others in this branch are
            // squares of 2 by 2.
            EXPECT_NEAR(coveredArea(polygon.vertices, [&] {
                std::vector<uint16_t> list;
                for (const Triangle& t : stripTriangles(polygon.stripIndices))
                    list.insert(list.end(), t.begin(), t.end());
                return list;
            }()), c.vertices == 5 ? 0.5 : 4.0, 1e-5);
        } else {
            EXPECT_TRUE(polygon.vertices.empty());
            EXPECT_TRUE(polygon.stripIndices.empty());
        }
        RecordingCommands commands;
        // A target without a stream will do, since RecordingCommands writes no bytes.
        SvgOutputTarget target;
        // A polygon that paints nothing still reports success, so one shape without visible paint
        // does not fail a whole document.
        EXPECT_TRUE(polygon.emitCommands(commands, target));
        EXPECT_EQ(commands.calls, c.calls);
    }
}

namespace {

struct PathCase
{
    const char* d;
    float step;
    std::vector<std::vector<SvgVector2>> contours;
    // Level 0 is a warning that leaves the cooking successful, level 1 an error that fails it, as
    // the SvgPipeline cases show.
    std::vector<SvgMessage> messages;
    // The default is the identity, so rows can leave it out when document and user space are the
    // same.
    SvgMatrix3 matrix = {};
};

const char* const notUnderstoodB = "SVG Path ('path'): command mode 'B' not understood";

} // namespace

TEST(SvgPathData, CommandsBecomeContoursInDocumentSpace)
{
    SvgMatrix3 scale2;
    scale2.m[0] = scale2.m[4] = 2.0f;
    SvgMatrix3 flipY; // y up, as drawing programs often write it
    flipY.m[4] = -1.0f;
    flipY.m[5] = 100.0f;
    // In the C and s row the first middle is (3/8 * 20 + 1/8 * 20, 6/8 * 10) = (10, 7.5). The s
    // mirrors the control point (20, 10) at (20, 0) to (20, -10), which puts the next middle at
    // (30, -7.5). Extra pairs after m are relative lines: 10 10 then 20 0 ends at (30, 10).
    const std::vector<PathCase> cases = {
        {"M 10 10 20 20 30 30", 4, {{{10, 10}, {20, 20}, {30, 30}}}, {}},
        {"m 10 10 20 0", 4, {{{10, 10}, {30, 10}}}, {}},
        {"M 0 0 H 10 V 10 h -5 v -5", 4, {{{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 5}}}, {}},
        {"M 0 0 L 10 0 Z l 5 5", 4, {{{0, 0}, {10, 0}, {15, 5}}}, {}},
        {"M 0 0 B 1 2 L 5 5", 4, {{{0, 0}, {5, 5}}}, {{0, notUnderstoodB}}},
        {"L 10 10 M 1 1", 4, {{{1, 1}}}, {}},
        {"10 10 M 0 0", 4, {{{0, 0}}},
            {{0, "SVG Path ('path') does not begin with a mode character"},
                {0, "SVG Path ('path') does not begin with a mode character"}}},
        {"M", 4, {}, {{1, "SVG Path ('path') : Not enough parameters inan 'm' command"}}},
        {"M 0 0 L 10", 4, {{{0, 0}, {10, 0}}}, {{1, "SVG Path ('path') : errors in tokenizer"}}},
        // Curves with three segments: the middle point B(0.5) shows the control points.
        {"M 0 0 Q 10 10 20 0", 9, {{{0, 0}, {10, 7.5f}, {20, 0}}}, {}},
        {"M 0 0 L 10 0 S 20 10 30 0", 10, {{{0, 0}, {10, 0}, {20, 3.75f}, {30, 0}}}, {}},
        {"M 0 0 C 0 10 20 10 20 0 s 20 -10 20 0", 12,
            {{{0, 0}, {10, 7.5f}, {20, 0}, {30, -7.5f}, {40, 0}}}, {}},
        {"M 0 0 Q 10 10 20 0 T 40 0", 9, {{{0, 0}, {10, 7.5f}, {20, 0}, {30, -7.5f}, {40, 0}}}, {}},
        // Arcs: a half circle through (10, -10); a relative arc reads its radii as written.
        {"M 0 0 A 10 10 0 0 1 20 0", 10, {{{0, 0}, {10, -10}, {20, 0}}}, {}},
        {"M 0 0 A 10 10 0 0 0 20 0", 10, {{{0, 0}, {10, 10}, {20, 0}}}, {}},
        {"M 5 5 a 10 10 0 0 1 20 0", 10, {{{5, 5}, {15, -5}, {25, 5}}}, {}},
        {"M 0 0 A 1 1 0 0 1 20 0", 10, {{{0, 0}, {10, -10}, {20, 0}}}, {}}, // radii grow to join
        {"M 0 0 A 0 10 0 0 1 20 0", 10, {{{0, 0}, {20, 0}}}, {}},            // no radius: a line
        {"M 0 0 A 10 10 0 0 1 0 0", 10, {{{0, 0}}}, {}},                     // same end: nothing
        {"M 0 0 L 1 1", 4, {{{0, 0}, {2, 2}}}, {}, scale2},
        {"M 0 0 A 10 10 0 0 1 20 0", 20, {{{0, 0}, {20, -20}, {40, 0}}}, {}, scale2},
        // Under a mirroring matrix the arc still bulges to where its user-space middle lands.
        {"M 0 0 A 10 10 0 0 1 20 0", 10, {{{0, 100}, {10, 110}, {20, 100}}}, {}, flipY},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.d);
        SvgJob job;
        // The step is measured in document units. Under the doubling matrix the half circle is
        // 62.8 long and a step of 20 splits it just as a step of 10 splits the unscaled one of
        // 31.4.
        job.flatteningStep = c.step;
        SvgContext context(&job);
        // Points are mapped while the path is read, so the matrix must be on the style stack
        // before readPathData is called.
        context.styles.editableTop()->matrix = c.matrix;
        readPathData(context, QString::fromLatin1(c.d));
        EXPECT_EQ(job.messages, c.messages);
        // Path data that holds a command makes one geometric even when no contour results, as for
        // the lone M. Blank data makes none, which is checked after the loop.
        ASSERT_EQ(context.geometrics.size(), 1u);
        const auto* polygon = dynamic_cast<const SvgGeometricPolygon*>(context.geometrics.front());
        ASSERT_NE(polygon, nullptr);
        ASSERT_EQ(polygon->contours.size(), c.contours.size());
        for (size_t i = 0; i < c.contours.size(); ++i) {
            const auto& points = polygon->contours[i].points;
            ASSERT_EQ(points.size(), c.contours[i].size()) << "contour " << i;
            for (size_t k = 0; k < points.size(); ++k) {
                EXPECT_NEAR(points[k].x, c.contours[i][k].x, 1e-3) << "point " << k;
                EXPECT_NEAR(points[k].y, c.contours[i][k].y, 1e-3) << "point " << k;
            }
        }
    }
    SvgJob job;
    SvgContext context(&job);
    // Empty path data draws nothing, and nothing is said of it.
    readPathData(context, QString());
    readPathData(context, QStringLiteral(" "));
    EXPECT_TRUE(context.geometrics.empty());
    EXPECT_EQ(job.messages, std::vector<SvgMessage>());
}

TEST(SvgPathData, TransformedEllipsesKeepTheirShape)
{
    struct Case
    {
        const char* name;
        SvgEllipse ellipse;
        SvgMatrix3 matrix;
    };
    SvgMatrix3 stretch;
    // The matrix is stored by rows: elements 0 and 1 scale and shear x, element 2 shifts it, and
    // element 4 scales y. The shear below thus maps x to x + 0.5 y + 7.
    stretch.m[0] = 2.0f;
    SvgMatrix3 shear;
    shear.m[1] = 0.5f;
    shear.m[2] = 7.0f;
    SvgMatrix3 rotate;
    rotate.m[0] = rotate.m[4] = std::cos(0.5f);
    rotate.m[1] = -std::sin(0.5f);
    rotate.m[3] = std::sin(0.5f);
    const std::vector<Case> cases = {
        {"circle stretched", {10, 10, {5, 5}, {1, 0}}, stretch},
        {"ellipse sheared", {20, 10, {0, 0}, {1, 0}}, shear},
        {"ellipse rotated", {20, 10, {3, 4}, {1, 0}}, rotate},
        {"tall ellipse", {5, 15, {0, 0}, {1, 0}}, SvgMatrix3{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgEllipse mapped;
        ASSERT_TRUE(transformEllipse(c.ellipse, c.matrix, mapped));
        // Every mapped point of the ellipse lies on the result.
        for (int i = 0; i < 16; ++i) {
            // A sixteenth of a full turn, so the sixteen points go once round the ellipse.
            const double t = i * 0.3927;
            // The axis of the input is not used here, which is correct only because every case has
            // it at (1, 0). A case with a tilted input would need the point turned first.
            const SvgVector2 p = c.matrix.map({float(c.ellipse.centre.x + c.ellipse.rx * std::cos(t)),
                float(c.ellipse.centre.y + c.ellipse.ry * std::sin(t))});
            const double dx = p.x - mapped.centre.x, dy = p.y - mapped.centre.y;
            // The point is expressed along the result's axis and the perpendicular to it, each
            // divided by its radius; on the ellipse the squares add up to 1. This requires the
            // axis to have length 1, and it leaves open which of the two radii is the larger.
            const double u = (dx * mapped.axis.x + dy * mapped.axis.y) / mapped.rx;
            const double v = (-dx * mapped.axis.y + dy * mapped.axis.x) / mapped.ry;
            EXPECT_NEAR(u * u + v * v, 1.0, 1e-4) << "t " << t;
        }
    }
    SvgEllipse out;
    // A radius of 0 or a singular matrix leaves no ellipse with two radii, so the function returns
    // false and the caller has to draw something else.
    EXPECT_FALSE(transformEllipse({0, 10, {}, {1, 0}}, SvgMatrix3{}, out));
    SvgMatrix3 singular;
    singular.m[4] = 0.0f;
    EXPECT_FALSE(transformEllipse({10, 10, {}, {1, 0}}, singular, out));
}

namespace {

// A polygon whose strip is given: its vertices in document units, indices into them.
struct StripPolygon
{
    std::vector<SvgVector2> vertices;
    std::vector<uint16_t> strip;
    std::vector<SvgContour> contours;
};

std::string commandListText(const BinaryStream& stream)
{
    const std::string& bytes = stream.bytes();
    size_t used = 0;
    const std::string text =
        dumpSvgCommandList(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &used);
    // The dump stops at the end word, so a difference here means that something was written after
    // the list was finished.
    EXPECT_EQ(used, bytes.size()) << "bytes after the end word";
    return text;
}

} // namespace

TEST(SvgRTOut, WritesClippedGeometryAndPaints)
{
    // The document is 256 x 256, so the fractions below are exact in binary.
    const StripPolygon inside{square(32, 32, 64), {0, 1, 3, 2}, {}};
    const StripPolygon inside2{square(128, 128, 32), {0, 1, 3, 2}, {}};
    const StripPolygon triangleOut{{{128, 128}, {384, 128}, {128, 192}}, {0, 1, 2}, {}};
    const StripPolygon allOut{square(512, 512, 32), {0, 1, 3, 2}, {}};
    const StripPolygon onEdge{{{256, 0}, {256, 256}, {0, 256}}, {0, 1, 2}, {}};
    const StripPolygon badIndex{{{0, 0}, {256, 0}}, {0, 1, 7}, {}};
    // Colour operations carry a null polygon; Fill and Stroke need a real one.
    enum Op { Fill, Stroke, Red, Blue };
    struct Case
    {
        const char* name;
        std::vector<std::pair<Op, const StripPolygon*>> ops;
        // A coordinate is its share of the canvas times 65535, rounded to the nearest integer: 160
        // / 256 gives 40959.375, written as 40959, and 128 / 256 gives 32767.5, written as 32768.
        std::string text;
        bool colour = true;
        bool grey = false;
    };
    // Two strips of one colour are joined by repeated vertices: 4 + 2 + 1 + 4 = 11, where the
    // three in between draw no area. The clipped triangle's slanted edge meets x = 256 at y = 160,
    // making a quadrilateral that is emitted in the order of a strip. Greyscale is the mean of the
    // channels, 255 / 3 = 85.
    const std::vector<Case> cases = {
        {"empty", {}, "end\n"},
        {"square inside",
         {{Red, nullptr}, {Fill, &inside}},
         "colour 255 0 0\nstrip 4: 8192,8192 24576,8192 8192,24576 24576,24576\nend\n"},
        {"same colour shares one strip",
         {{Red, nullptr}, {Fill, &inside}, {Red, nullptr}, {Fill, &inside2}},
         "colour 255 0 0\nstrip 11: 8192,8192 24576,8192 8192,24576 24576,24576 24576,24576 24576,24576"
         " 32768,32768 32768,32768 40959,32768 32768,40959 40959,40959\nend\n"},
        {"another colour ends the strip",
         {{Red, nullptr}, {Fill, &inside}, {Blue, nullptr}, {Fill, &inside2}},
         "colour 255 0 0\nstrip 4: 8192,8192 24576,8192 8192,24576 24576,24576\ncolour 0 0 255\n"
         "strip 4: 32768,32768 40959,32768 32768,40959 40959,40959\nend\n"},
        {"triangle clipped in zig-zag order",
         {{Fill, &triangleOut}},
         "strip 6: 32768,32768 65535,32768 32768,49151 65535,40959 65535,40959 65535,40959\nend\n"},
        {"outside after inside keeps only the join",
         {{Fill, &inside}, {Fill, &allOut}},
         "strip 6: 8192,8192 24576,8192 8192,24576 24576,24576 24576,24576 24576,24576\nend\n"},
        {"border is inside", {{Fill, &onEdge}}, "strip 3: 65535,0 65535,65535 0,65535\nend\n"},
        {"index past the vertices repeats the last", {{Fill, &badIndex}}, "strip 3: 0,0 65535,0 65535,0\nend\n"},
        // A stroke fills its outline's strip, clipped as a fill is.
        {"stroke outline",
         {{Stroke, &triangleOut}},
         "strip 6: 32768,32768 65535,32768 32768,49151 65535,40959 65535,40959 65535,40959\nend\n"},
        {"masks carry no colour",
         {{Red, nullptr}, {Fill, &onEdge}},
         "strip 3: 65535,0 65535,65535 0,65535\nend\n",
         false},
        {"greyscale", {{Red, nullptr}}, "colour 85 85 85\nend\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgJob job;
        job.greyscale = c.grey;
        SvgContext context(&job);
        // No document is read here, so the canvas size that coordinates are divided by has to be
        // set by hand.
        context.width = context.height = 256.0f;
        BinaryStream stream;
        SvgOutputTarget target;
        target.stream = &stream;
        target.colourEnabled = c.colour ? 1 : 0;
        // Declared before the writer and holding the polygons by pointer, so each keeps its
        // address as the vector grows and lives until after the writer is gone.
        std::vector<std::unique_ptr<SvgGeometricPolygon>> polygons;
        SvgRTOut out(context, target);
        out.begin();
        for (const auto& [op, source] : c.ops) {
            switch (op) {
            case Red: out.setColour({255, 0, 0}); break;
            case Blue: out.setColour({0, 0, 255}); break;
            default: {
                auto& polygon = polygons.emplace_back(std::make_unique<SvgGeometricPolygon>(context.styles.top()));
                polygon->contours = source->contours;
                if (op == Fill) {
                    polygon->vertices = source->vertices;
                    polygon->stripIndices = source->strip;
                    out.fillPolygon(*polygon);
                } else {
                    // The same data goes into the stroke's own members, so the expected text
                    // equals the fill's and a writer reading the wrong members would print an
                    // empty list.
                    polygon->strokeVertices = source->vertices;
                    polygon->strokeStripIndices = source->strip;
                    out.strokePolygon(*polygon);
                }
            }
            }
        }
        // Ends the strip still open for further polygons of the same colour and writes the end
        // word; the text is complete only after it.
        out.end();
        EXPECT_EQ(commandListText(stream), c.text);
        EXPECT_EQ(target.position(), int32_t(stream.bytes().size()));
        EXPECT_TRUE(job.messages.empty());
    }
}

TEST(SvgRTOut, GradientsAreDefinedOncePerStopList)
{
    SvgJob job;
    SvgContext context(&job);
    context.width = context.height = 256.0f;
    BinaryStream stream;
    SvgOutputTarget target;
    target.stream = &stream;
    SvgLinearGradient gradient;
    gradient.addStop(makeStop(0.0f, {255, 0, 0}));
    gradient.addStop(makeStop(1.0f, {0, 0, 255}));
    gradient.spread = SvgGradient::Reflect;
    ASSERT_TRUE(gradient.prepare(context, job));
    SvgLinearGradient child; // takes its stops from the parent: the same list, one definition
    // The parent is referred to by pointer, so it must outlive the child, and it is prepared first
    // so that its stop list is there to be shared.
    child.parent = &gradient;
    child.spread = SvgGradient::Repeat;
    ASSERT_TRUE(child.prepare(context, job));
    // Deliberately not prepared, so it has no definition for setGradient to find.
    SvgLinearGradient undefined;
    undefined.addStop(makeStop(0.5f, {1, 2, 3}));
    // 256 more lists: the counter is 8 bits wide, so the 257th list takes index 0 again.
    std::vector<std::unique_ptr<SvgLinearGradient>> more;
    for (int i = 0; i < 256; ++i) {
        more.push_back(std::make_unique<SvgLinearGradient>());
        more.back()->addStop(makeStop(0.0f, {}));
        more.back()->addStop(makeStop(1.0f, {}));
        // The first list has index 0 and these take 1 to 255; the last one wraps back to 0, so its
        // definition must be written again even though that index was in use.
        ASSERT_TRUE(more.back()->prepare(context, job));
    }
    // The whole canvas in box units: t = u.
    SvgStyle style;
    SvgGeometricPolygon canvas(&style);
    // The gradient's box is the contour's, and this one equals the canvas. The three factors below
    // then read t = 1 * u + 0 * v + 0.
    canvas.contours.push_back({{{0, 0}, {256, 0}, {256, 256}, {0, 256}}, true});
    const std::array<float, 3> along{1, 0, 0};
    {
        SvgRTOut out(context, target);
        for (SvgLinearGradient* g : {&gradient, &child}) {
            // The child's call writes nothing, since its stop list was already defined for the
            // parent; the expected text holds a single gradient line followed by two paints.
            ASSERT_TRUE(g->emitDefinition(out));
            ASSERT_TRUE(g->applyPaint(out, canvas));
        }
        // The child's paint was set last, so repeating it is left out. A second identical paint
        // line would show in the text compared below.
        out.setGradient(child, along); // already current: nothing
        out.setGradient(undefined, along);
        for (const auto& g : more)
            g->emitDefinition(out);
        more.back()->applyPaint(out, canvas);
        out.end();
    }
    const std::string text = commandListText(stream);
    // Cuts the text before the first black gradient of the 256. Stops are printed as offset, red,
    // green, blue and opacity, with the offset scaled to 65535.
    EXPECT_EQ(text.substr(0, text.find("gradient 2: 0 0 0 0 255 65535")),
              "gradient 2: 0 255 0 0 255 65535 0 0 255 255\npaint 0 reflect 1 0 0\npaint 0 repeat 1 0 0\n");
    EXPECT_EQ(text.substr(text.rfind("paint")), "paint 0 pad 1 0 0\nend\n");
    EXPECT_EQ(job.messages, (std::vector<SvgMessage>{{1, "Cannot find gradient definition"}}));
}

namespace {

struct CookedSvg
{
    bool ok = false;
    std::string text;
    std::vector<SvgMessage> messages;
    // Tells a list that was never written from one whose text is empty, because a refused document
    // must leave the stream untouched.
    bool written = false;
};

CookedSvg cookSvgText(const QByteArray& document, SvgCookSettings settings = {}, bool withSource = true)
{
    // QBuffer works on the array it is pointed at, so the copy must live as long as the buffer
    // does.
    QByteArray bytes = document;
    QBuffer buffer(&bytes);
    // The Text flag turns carriage return and line feed into a line feed while reading, so line
    // ends in the input do not change the result.
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    BinaryStream stream;
    CookedSvg result;
    result.ok = cookSvgResource(stream, withSource ? &buffer : nullptr, settings, &result.messages);
    result.written = !stream.bytes().empty();
    // An empty stream has no end word to find, so it is not handed to the dump.
    if (result.written)
        result.text = commandListText(stream);
    return result;
}

const char* const redRect = "<svg width=\"256\" height=\"256\"><rect x=\"0\" y=\"0\" width=\"128\" height=\"256\" "
                            "fill=\"red\"/></svg>";
// Half of the width is 32767.5, rounded to 32768. The order of the corners comes from the strip
// builder, so a change there shows up in every case that uses this text.
const char* const redRectStrip = "strip 4: 32768,0 32768,65535 0,0 0,65535\n";

} // namespace

TEST(SvgPipeline, CooksDocumentsIntoCommandLists)
{
    SvgCookSettings grey;
    grey.greyscale = true;
    SvgCookSettings mask;
    mask.mask = true;
    SvgCookSettings named;
    named.documentName = "drawing.svg";
    struct Case
    {
        const char* name;
        std::string document;
        SvgCookSettings settings;
        bool ok;
        std::string text;
        std::vector<SvgMessage> messages;
    };
    std::string deep = "<svg width=\"10\" height=\"10\">";
    for (int i = 0; i < 300; ++i)
        deep += "<g>";
    // A failed result can still carry a list: path data with errors returns false but writes the
    // end word, whereas a document that is not well-formed writes nothing and gives an empty text.
    // In the warning case 5 / 256 * 65535 = 1279.98 is written as 1280.
    const std::vector<Case> cases = {
        {"no shapes", "<svg width=\"10\" height=\"10\"/>", {}, true, "end\n", {}},
        {"red rectangle", redRect, {}, true, std::string("colour 255 0 0\n") + redRectStrip + "end\n", {}},
        {"greyscale", redRect, grey, true, std::string("colour 85 85 85\n") + redRectStrip + "end\n", {}},
        {"mask: geometry only", redRect, mask, true, std::string(redRectStrip) + "end\n", {}},
        // A fill's colour after a reference the document does not have is painted.
        {"a gradient's fallback colour",
         "<svg width=\"256\" height=\"256\"><rect x=\"0\" y=\"0\" width=\"128\" height=\"256\" fill=\"url(#g) "
         "#ff0000\"/></svg>",
         {},
         true,
         std::string("colour 255 0 0\n") + redRectStrip + "end\n",
         {}},
        {"a gradient's fallback of none",
         "<svg width=\"256\" height=\"256\"><rect width=\"8\" height=\"8\" fill=\"url(#g) none\"/></svg>",
         {},
         true,
         "end\n",
         {}},
        {"a warning only",
         "<svg width=\"256\" height=\"256\"><path d=\"M 0 0 B 1 L 5 0 L 5 5 Z\" fill=\"red\"/></svg>",
         {},
         true,
         "colour 255 0 0\nstrip 3: 0,0 1280,0 1280,1280\nend\n",
         {{0, notUnderstoodB}}},
        // Not well-formed anywhere, the document is refused where the parser stopped, naming
        // the file: no shape before the fault is drawn.
        {"truncated after a shape",
         std::string(redRect).substr(0, std::string(redRect).size() - 6),
         named,
         false,
         "",
         {{1, "SVG : the document is not well-formed XML: \"drawing.svg\" at line 1, column 85: Premature end "
              "of document."}}},
        {"not XML fails",
         "not xml",
         named,
         false,
         "",
         {{1, "SVG : the document is not well-formed XML: \"drawing.svg\" at line 1, column 1: Start tag "
              "expected."}}},
        {"a raw ampersand after a shape",
         "<svg width=\"10\" height=\"10\">\n<rect width=\"5\" height=\"5\"/>\n"
         "<rect title=\"a & b\" width=\"5\" height=\"5\"/></svg>",
         named,
         false,
         "",
         {{1, "SVG : the document is not well-formed XML: \"drawing.svg\" at line 3, column 17: Expected '#' "
              "or '[a-zA-Z]', but got ' '."}}},
        {"path data with errors fails",
         "<svg width=\"10\" height=\"10\"><path d=\"M 0 0 L 1\"/></svg>",
         {},
         false,
         "end\n",
         {{1, "SVG Path ('path') : errors in tokenizer"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CookedSvg cooked = cookSvgText(QByteArray::fromStdString(c.document), c.settings);
        EXPECT_EQ(cooked.ok, c.ok);
        EXPECT_EQ(cooked.text, c.text);
        EXPECT_EQ(cooked.messages, c.messages);
    }
    // Without a source the list is the end word alone.
    EXPECT_EQ(cookSvgText({}, {}, false).text, "end\n");
    // A document beyond the reader's limits fails and writes nothing at all.
    const CookedSvg refused = cookSvgText(QByteArray::fromStdString(deep));
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.written);
    EXPECT_FALSE(refused.messages.empty());
}

// The authored fixture (a rectangle with a linear gradient, a stroked circle, a path with
// curves) against its table, which the end-to-end test of `inspect` also reads.
TEST(SvgPipeline, AuthoredDocumentMatchesItsTable)
{
    QFile svg(QString::fromStdString(VornikTest::dataDir() + "/cooker/resources/shapes.svg"));
    QFile table(QString::fromStdString(VornikTest::dataDir() + "/cooker/golden/shapes.svg.txt"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    // Opened without the Text flag, so the table is compared byte by byte and its line ends count.
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const CookedSvg cooked = cookSvgText(svg.readAll());
    EXPECT_TRUE(cooked.ok);
    EXPECT_TRUE(cooked.messages.empty());
    EXPECT_EQ(cooked.text, table.readAll().toStdString());
}

// Every crossing of a fill's edges is a vertex of its tessellation: crossings are counted to
// what a command list leaves room for, and a path of arcs that would cross itself beyond it is
// refused before GLU's sweep (which spent seconds on 17 KB of such arcs before refusing them).
TEST(SvgPolygon, CrossingsAreCountedAndBoundTheTessellation)
{
    // The edges (0, 0)-(4, 4) and (4, 0)-(0, 4) meet at (2, 2). The plain square shows that
    // neighbouring edges sharing a corner are not counted, and the two overlapping squares cross
    // at (4, 2) and (2, 4).
    const std::vector<std::vector<SvgVector2>> bowTie{{{0, 0}, {4, 4}, {4, 0}, {0, 4}}};
    const std::vector<std::vector<SvgVector2>> square{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};
    const std::vector<std::vector<SvgVector2>> twoSquares{square[0], {{2, 2}, {6, 2}, {6, 6}, {2, 6}}};
    EXPECT_EQ(countCrossings(bowTie, 100), 1u);
    EXPECT_EQ(countCrossings(square, 100), 0u);
    EXPECT_EQ(countCrossings(twoSquares, 100), 2u);
    // Counting stops at the bound, so a result equal to it means at least that many; callers
    // cannot take it as the exact number.
    EXPECT_EQ(countCrossings(twoSquares, 1), 1u) << "counted up to the bound";

    // Overlapping circles of a 256 x 256 canvas, each flattened into thousands of points.
    QByteArray path = "M 100 100";
    // A xorshift generator with a fixed start gives the same path on every run and platform. The
    // state must not be 0, because shifting and combining zeros would give 0 for good.
    std::uint32_t state = 2463534242u;
    const auto next = [&state](int range) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The remainder is taken unsigned and then converted, so it lies between 0 and 255 for a
        // range of 256 and cannot be negative.
        return int(state % std::uint32_t(range));
    };
    // Each turn adds about 23 characters, so roughly 700 large arcs fit, each likely to cross many
    // of the others.
    while (path.size() < 17000)
        path += " A 120 120 0 1 1 " + QByteArray::number(next(256)) + ' ' + QByteArray::number(next(256));
    const CookedSvg cooked =
        cookSvgText("<svg width=\"256\" height=\"256\"><path d=\"" + path + "\" fill=\"red\"/></svg>");
    // A single message also shows that the fill was refused before tessellation, without further
    // complaints from GLU.
    ASSERT_EQ(cooked.messages.size(), 1u);
    EXPECT_EQ(cooked.messages[0].level, 1);
    // Only the beginning is compared, since the number that follows depends on how much room the
    // points leave in the command list.
    EXPECT_TRUE(QString::fromStdString(cooked.messages[0].text)
                    .startsWith(QStringLiteral("Too many points in SVG geometric object: its edges cross more than ")))
        << cooked.messages[0].text;
}
