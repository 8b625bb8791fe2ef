#include "platform/quelm_engine/src/kernels/resources/ShapeRaster.h"

#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace Vornik::QuelmCpu {

namespace {

constexpr int samplesPerAxis = 4;
constexpr uint16_t allSamples = 0xFFFF;

// Inclusive pixel range [first, last] of an interval of pixel coordinates, clipped to
// [0, size - 1]; empty (first > last) when it misses the image.
struct PixelSpan {
    int64_t first = 0;
    int64_t last = -1;
};

PixelSpan spanOf(double low, double high, uint32_t size)
{
    const double first = std::max(std::floor(low), 0.0);
    const double last = std::min(std::floor(high), static_cast<double>(size) - 1.0);
    if (!(first <= last))
        return {};
    return {static_cast<int64_t>(first), static_cast<int64_t>(last)};
}

// A triangle in pixel coordinates. Edge k runs from corner k to corner k + 1; with
// e_k(s) = orientation ((x_k+1 - x_k)(s.y - y_k) - (y_k+1 - y_k)(s.x - x_k)) a sample is inside
// when every e_k >= 0 (edges included).
struct Triangle {
    double x[3];
    double y[3];
    double dx[3];
    double dy[3];
    double orientation; // +1 or -1: the sign of twice the area
    double tolerance;   // rounding bound of an edge value, for the whole-pixel shortcuts
    PixelSpan columns;
    PixelSpan rows;

    double edge(int k, double sx, double sy) const { return orientation * (dx[k] * (sy - y[k]) - dy[k] * (sx - x[k])); }

    bool covers(double sx, double sy) const { return edge(0, sx, sy) >= 0.0 && edge(1, sx, sy) >= 0.0 && edge(2, sx, sy) >= 0.0; }

    // The pixels of row j that may hold covered samples (touched) and, inside those, pixels
    // whose samples are all covered. Both come from the edge values at pixel centres, linear in
    // the column, with one pixel of slack either way, so pixelMask decides every pixel they
    // leave open exactly as it would without them.
    void rowSpans(int64_t j, PixelSpan& touched, PixelSpan& inside) const
    {
        const double cy = static_cast<double>(j) + 0.5;
        double touchLow = static_cast<double>(columns.first);
        double touchHigh = static_cast<double>(columns.last);
        double fullLow = touchLow;
        double fullHigh = touchHigh;
        for (int k = 0; k < 3; ++k) {
            // e(cx) = slope cx + offset at the centres cx = i + 0.5 of this row.
            const double slope = -orientation * dy[k];
            const double offset = orientation * (dx[k] * (cy - y[k]) + dy[k] * x[k]);
            const double reach = (std::fabs(dx[k]) + std::fabs(dy[k])) * 0.375 + tolerance;
            if (slope == 0.0) {
                if (offset < -reach)
                    touchLow = fullLow = 1.0, touchHigh = fullHigh = 0.0;
                else if (!(offset > reach))
                    fullLow = 1.0, fullHigh = 0.0;
                continue;
            }
            // Touched: e >= -reach; inside: e > reach; in pixel indices i = cx - 0.5.
            const double touchBound = (-reach - offset) / slope - 0.5;
            const double fullBound = (reach - offset) / slope - 0.5;
            if (slope > 0.0) {
                touchLow = std::max(touchLow, std::floor(touchBound) - 1.0);
                fullLow = std::max(fullLow, std::ceil(fullBound) + 1.0);
            } else {
                touchHigh = std::min(touchHigh, std::ceil(touchBound) + 1.0);
                fullHigh = std::min(fullHigh, std::floor(fullBound) - 1.0);
            }
        }
        touched = touchLow <= touchHigh ? PixelSpan{static_cast<int64_t>(touchLow), static_cast<int64_t>(touchHigh)}
                                        : PixelSpan{};
        inside = fullLow <= fullHigh ? PixelSpan{static_cast<int64_t>(fullLow), static_cast<int64_t>(fullHigh)} : PixelSpan{};
    }

    // The samples of pixel (i, j) inside the triangle. Edge values are linear, so a pixel
    // whose samples (at most 3/8 from its centre on each axis) are all on one side of every
    // edge by more than the rounding bound is decided from its centre.
    uint16_t pixelMask(int64_t i, int64_t j) const
    {
        const double cx = static_cast<double>(i) + 0.5;
        const double cy = static_cast<double>(j) + 0.5;
        int inside = 0;
        for (int k = 0; k < 3; ++k) {
            const double centre = edge(k, cx, cy);
            const double reach = (std::fabs(dx[k]) + std::fabs(dy[k])) * 0.375 + tolerance;
            if (centre < -reach)
                return 0;
            if (centre > reach)
                ++inside;
        }
        if (inside == 3)
            return allSamples;
        uint16_t mask = 0;
        for (int b = 0; b < samplesPerAxis; ++b) {
            const double sy = static_cast<double>(j) + (b + 0.5) / samplesPerAxis;
            for (int a = 0; a < samplesPerAxis; ++a) {
                const double sx = static_cast<double>(i) + (a + 0.5) / samplesPerAxis;
                if (covers(sx, sy))
                    mask = static_cast<uint16_t>(mask | (1u << (b * samplesPerAxis + a)));
            }
        }
        return mask;
    }
};

// A polyline segment in pixel coordinates (a point when both ends are equal).
struct Segment {
    double ax, ay, bx, by;
    PixelSpan columns;
    PixelSpan rows;

    // clamp(1 - d, 0, 1), d the distance from the pixel centre to the segment.
    float coverage(int64_t i, int64_t j) const
    {
        const double px = static_cast<double>(i) + 0.5;
        const double py = static_cast<double>(j) + 0.5;
        const double vx = bx - ax;
        const double vy = by - ay;
        const double length2 = vx * vx + vy * vy;
        double t = 0.0;
        if (length2 > 0.0)
            t = std::clamp(((px - ax) * vx + (py - ay) * vy) / length2, 0.0, 1.0);
        const double d = std::hypot(px - (ax + t * vx), py - (ay + t * vy));
        return static_cast<float>(std::clamp(1.0 - d, 0.0, 1.0));
    }
};

struct PreparedShape {
    std::vector<Triangle> triangles;
    std::vector<Segment> segments;
    uint32_t firstRow = 0;
    uint32_t lastRow = 0; // exclusive; equal to firstRow when nothing is touched
};

void findRows(PreparedShape& shape)
{
    int64_t first = INT64_MAX;
    int64_t last = -1;
    for (const Triangle& t : shape.triangles) {
        first = std::min(first, t.rows.first);
        last = std::max(last, t.rows.last);
    }
    for (const Segment& s : shape.segments) {
        first = std::min(first, s.rows.first);
        last = std::max(last, s.rows.last);
    }
    if (last >= 0) {
        shape.firstRow = static_cast<uint32_t>(first);
        shape.lastRow = static_cast<uint32_t>(last + 1);
    }
}

void prepareStrip(const Shape& shape, uint32_t width, uint32_t height, std::vector<Triangle>& triangles)
{
    const std::vector<ShapePoint>& points = shape.points;
    for (std::size_t n = 0; n + 2 < points.size(); ++n) {
        Triangle t{};
        for (int k = 0; k < 3; ++k) {
            t.x[k] = static_cast<double>(points[n + k].x) * width;
            t.y[k] = static_cast<double>(points[n + k].y) * height;
        }
        for (int k = 0; k < 3; ++k) {
            t.dx[k] = t.x[(k + 1) % 3] - t.x[k];
            t.dy[k] = t.y[(k + 1) % 3] - t.y[k];
        }
        const double area2 = t.dx[0] * (t.y[2] - t.y[0]) - t.dy[0] * (t.x[2] - t.x[0]);
        if (area2 == 0.0)
            continue; // degenerate: the joins between pieces of a strip
        t.orientation = area2 > 0.0 ? 1.0 : -1.0;
        const double extent = std::max({std::fabs(t.x[0]), std::fabs(t.x[1]), std::fabs(t.x[2]), std::fabs(t.y[0]),
                                        std::fabs(t.y[1]), std::fabs(t.y[2])}) +
                              1.0;
        t.tolerance = 1e-9 * extent * extent;
        t.columns = spanOf(std::min({t.x[0], t.x[1], t.x[2]}), std::max({t.x[0], t.x[1], t.x[2]}), width);
        t.rows = spanOf(std::min({t.y[0], t.y[1], t.y[2]}), std::max({t.y[0], t.y[1], t.y[2]}), height);
        if (t.columns.first <= t.columns.last && t.rows.first <= t.rows.last)
            triangles.push_back(t);
    }
}

void preparePolyline(const Shape& shape, uint32_t width, uint32_t height, std::vector<Segment>& segments)
{
    const std::vector<ShapePoint>& points = shape.points;
    for (std::size_t n = 0; n < points.size(); ++n) {
        if (n + 1 == points.size() && n > 0)
            break; // a single point is a dot; otherwise segments between neighbours
        const ShapePoint& a = points[n];
        const ShapePoint& b = points[std::min(n + 1, points.size() - 1)];
        Segment s{};
        s.ax = static_cast<double>(a.x) * width;
        s.ay = static_cast<double>(a.y) * height;
        s.bx = static_cast<double>(b.x) * width;
        s.by = static_cast<double>(b.y) * height;
        // Pixel centres within one pixel of the segment.
        s.columns = spanOf(std::min(s.ax, s.bx) - 1.5, std::max(s.ax, s.bx) + 0.5, width);
        s.rows = spanOf(std::min(s.ay, s.by) - 1.5, std::max(s.ay, s.by) + 0.5, height);
        if (s.columns.first <= s.columns.last && s.rows.first <= s.rows.last)
            segments.push_back(s);
    }
}

// Band buffers: strip samples ORed, polyline coverage by maximum.
struct Band {
    uint32_t width;
    uint32_t first;
    uint32_t last;
    std::vector<uint16_t> masks;
    std::vector<float> lines;

    Band(uint32_t width, uint32_t first, uint32_t last)
        : width(width), first(first), last(last), masks(static_cast<std::size_t>(width) * (last - first), 0),
          lines(static_cast<std::size_t>(width) * (last - first), 0.0f)
    {
    }

    void add(const PreparedShape& shape)
    {
        for (const Triangle& t : shape.triangles) {
            const int64_t rowFirst = std::max<int64_t>(t.rows.first, first);
            const int64_t rowLast = std::min<int64_t>(t.rows.last, static_cast<int64_t>(last) - 1);
            for (int64_t j = rowFirst; j <= rowLast; ++j) {
                uint16_t* row = masks.data() + static_cast<std::size_t>(j - first) * width;
                PixelSpan touched;
                PixelSpan inside;
                t.rowSpans(j, touched, inside);
                for (int64_t i = touched.first; i <= touched.last; ++i) {
                    if (i >= inside.first && i <= inside.last)
                        row[i] = allSamples;
                    else if (row[i] != allSamples)
                        row[i] = static_cast<uint16_t>(row[i] | t.pixelMask(i, j));
                }
            }
        }
        for (const Segment& s : shape.segments) {
            const int64_t rowFirst = std::max<int64_t>(s.rows.first, first);
            const int64_t rowLast = std::min<int64_t>(s.rows.last, static_cast<int64_t>(last) - 1);
            for (int64_t j = rowFirst; j <= rowLast; ++j) {
                float* row = lines.data() + static_cast<std::size_t>(j - first) * width;
                for (int64_t i = s.columns.first; i <= s.columns.last; ++i)
                    row[i] = std::max(row[i], s.coverage(i, j));
            }
        }
    }

    void write(float* coverage) const
    {
        for (std::size_t n = 0; n < masks.size(); ++n)
            coverage[n] = std::max(static_cast<float>(std::popcount(masks[n])) / 16.0f, lines[n]);
    }
};

} // namespace

struct ShapeRaster::Prepared {
    std::vector<PreparedShape> shapes;
};

ShapeRaster::ShapeRaster(const ShapeList& list, uint32_t width, uint32_t height)
    : width_(width), height_(height), prepared_(std::make_unique<Prepared>())
{
    prepared_->shapes.resize(list.shapes.size());
    for (std::size_t n = 0; n < list.shapes.size(); ++n) {
        const Shape& shape = list.shapes[n];
        if (shape.kind == ShapeKind::Strip)
            prepareStrip(shape, width, height, prepared_->shapes[n].triangles);
        else
            preparePolyline(shape, width, height, prepared_->shapes[n].segments);
        findRows(prepared_->shapes[n]);
    }
}

ShapeRaster::~ShapeRaster() = default;

std::size_t ShapeRaster::shapeCount() const
{
    return prepared_->shapes.size();
}

void ShapeRaster::shapeRows(std::size_t shape, uint32_t& first, uint32_t& last) const
{
    first = prepared_->shapes[shape].firstRow;
    last = prepared_->shapes[shape].lastRow;
}

void ShapeRaster::shapeCoverage(std::size_t shape, uint32_t first, uint32_t last, float* coverage) const
{
    Band band(width_, first, last);
    band.add(prepared_->shapes[shape]);
    band.write(coverage);
}

void ShapeRaster::unionCoverage(uint32_t first, uint32_t last, float* coverage) const
{
    Band band(width_, first, last);
    for (const PreparedShape& shape : prepared_->shapes)
        band.add(shape);
    band.write(coverage);
}

std::vector<float> rasteriseCoverage(const ShapeList& list, uint32_t width, uint32_t height)
{
    std::vector<float> coverage(static_cast<std::size_t>(width) * height, 0.0f);
    const ShapeRaster raster(list, width, height);
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        raster.unionCoverage(first, last, coverage.data() + static_cast<std::size_t>(first) * width);
    });
    return coverage;
}

} // namespace Vornik::QuelmCpu
