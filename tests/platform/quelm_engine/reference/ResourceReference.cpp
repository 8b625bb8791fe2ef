/*
 * Draws lists of vector shapes and stretches images in plain double precision. For a shape
 * drawing, the coverage of each shape is computed over the whole image first; the shapes are then
 * laid over the background in list order, weighted by coverage times paint alpha. Strips are
 * measured with sample points inside the pixel, polylines by distance from its centre. Shape
 * points are fractions of the image size and are scaled to pixels before measuring. Stretching is
 * independent of the shapes.
 */
#include "tests/platform/quelm_engine/reference/ResourceReference.h"

#include <algorithm>
#include <cmath>

namespace QuelmReference {

using Vornik::QuelmCpu::GradientSpread;
using Vornik::QuelmCpu::GradientStop;
using Vornik::QuelmCpu::Shape;
using Vornik::QuelmCpu::ShapeKind;
using Vornik::QuelmCpu::ShapeList;
using Vornik::QuelmCpu::ShapePaint;

namespace {

double cross(double ax, double ay, double bx, double by, double px, double py)
{
    // Twice the signed area of the triangle a, b, p: the sign tells the side of the line a-b on
    // which p lies, and zero means on the line.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool insideStrip(const Shape& shape, uint32_t width, uint32_t height, double sx, double sy)
{
    // Each three consecutive points form a triangle, sharing two points with the next. Writing n +
    // 2 < size avoids unsigned underflow for short lists.
    for (std::size_t n = 0; n + 2 < shape.points.size(); ++n) {
        double x[3];
        double y[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = double(shape.points[n + k].x) * width;
            y[k] = double(shape.points[n + k].y) * height;
        }
        // A flat triangle must be skipped: with three coinciding points all the products below are
        // zero, and it would cover the whole image.
        if (cross(x[0], y[0], x[1], y[1], x[2], y[2]) == 0.0)
            continue;
        const double d0 = cross(x[0], y[0], x[1], y[1], sx, sy);
        const double d1 = cross(x[1], y[1], x[2], y[2], sx, sy);
        const double d2 = cross(x[2], y[2], x[0], y[0], sx, sy);
        // Both signs are accepted because the winding alternates along a strip. Samples exactly on
        // an edge count as inside.
        if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0))
            return true;
    }
    return false;
}

double segmentDistance(double ax, double ay, double bx, double by, double px, double py)
{
    const double vx = bx - ax;
    const double vy = by - ay;
    const double l2 = vx * vx + vy * vy;
    // A segment of zero length is measured as the point a.
    double t = l2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / l2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    return std::sqrt((px - ax - t * vx) * (px - ax - t * vx) + (py - ay - t * vy) * (py - ay - t * vy));
}

double polylineCoverage(const Shape& shape, uint32_t width, uint32_t height, double px, double py)
{
    const auto& p = shape.points;
    // Stays infinite for an empty polyline, whose coverage then clamps to 0.
    double best = INFINITY;
    if (p.size() == 1)
        best = segmentDistance(p[0].x * double(width), p[0].y * double(height), p[0].x * double(width),
                               p[0].y * double(height), px, py);
    for (std::size_t n = 0; n + 1 < p.size(); ++n)
        best = std::min(best, segmentDistance(p[n].x * double(width), p[n].y * double(height), p[n + 1].x * double(width),
                                              p[n + 1].y * double(height), px, py));
    // Coverage falls linearly from 1 on the line to 0 one pixel away; a distance of 0.25 gives
    // 0.75.
    return std::min(1.0, std::max(0.0, 1.0 - best));
}

double coverageAt(const ShapeList& list, uint32_t width, uint32_t height, int shape, uint32_t i, uint32_t j)
{
    int samples = 0;
    for (int b = 0; b < 4; ++b)
        for (int a = 0; a < 4; ++a) {
            const double sx = i + (a + 0.5) / 4.0;
            const double sy = j + (b + 0.5) / 4.0;
            for (std::size_t s = 0; s < list.shapes.size(); ++s) {
                // A negative index takes in the whole list.
                if (shape >= 0 && int(s) != shape)
                    continue;
                if (list.shapes[s].kind == ShapeKind::Strip && insideStrip(list.shapes[s], width, height, sx, sy)) {
                    // Stopping at the first hit counts a sample once, so overlapping strips form a
                    // union.
                    ++samples;
                    break;
                }
            }
        }
    double coverage = samples / 16.0;
    // Polylines join by maximum rather than by sum, so a line along a strip's edge does not add to
    // the strip's coverage.
    for (std::size_t s = 0; s < list.shapes.size(); ++s)
        if ((shape < 0 || int(s) == shape) && list.shapes[s].kind == ShapeKind::Polyline)
            coverage = std::max(coverage, polylineCoverage(list.shapes[s], width, height, i + 0.5, j + 0.5));
    return coverage;
}

} // namespace

RefImage referenceShapeCoverage(const ShapeList& list, uint32_t width, uint32_t height, int shape)
{
    RefImage out(width, height, 1);
    for (uint32_t j = 0; j < height; ++j)
        for (uint32_t i = 0; i < width; ++i)
            out.at(i, j, 0) = coverageAt(list, width, height, shape, i, j);
    return out;
}

std::array<double, 4> referencePaint(const ShapeList& list, const ShapePaint& paint, double u, double v)
{
    // Solid paints leave before the gradient index is used; the other kinds need at least one
    // stop.
    if (paint.kind == ShapePaint::Kind::Solid)
        return {paint.color[0], paint.color[1], paint.color[2], paint.color[3]};
    double t = paint.coefficients[0] * u + paint.coefficients[1] * v + paint.coefficients[2];
    if (paint.kind == ShapePaint::Kind::RadialGradient) {
        // The circle grown from the focus that passes through the point, found by halving: its
        // distance to the point less its radius falls as it grows.
        const double px = paint.frame[0] * u + paint.frame[1] * v + paint.frame[2];
        const double py = paint.frame[3] * u + paint.frame[4] * v + paint.frame[5];
        const auto outside = [&](double s) {
            return std::hypot(px - (paint.focus.x + s * (paint.centre.x - paint.focus.x)),
                              py - (paint.focus.y + s * (paint.centre.y - paint.focus.y))) > s * paint.radius;
        };
        double low = 0.0;
        double high = 1.0;
        // Doubles the bound until the circle contains the point. This relies on the focus lying
        // inside the circle, so that the radius grows faster than the centre moves away from the
        // focus.
        while (outside(high))
            high *= 2.0;
        for (int i = 0; i < 100; ++i) {
            // Keeps the answer between low, still outside, and high, already containing the point;
            // a hundred halvings exhaust the precision of a double.
            const double middle = (low + high) / 2.0;
            (outside(middle) ? low : high) = middle;
        }
        t = (low + high) / 2.0;
    }
    switch (paint.spread) {
    case GradientSpread::Pad: t = std::min(1.0, std::max(0.0, t)); break;
    case GradientSpread::Repeat: t = t - std::floor(t); break;
    case GradientSpread::Reflect: {
        // The mirrored pattern has period 2 and is symmetric about zero: 1.25 becomes 0.75 and
        // -0.25 becomes 0.25.
        const double m = std::fmod(std::fabs(t), 2.0);
        t = m <= 1.0 ? m : 2.0 - m;
        break;
    }
    }
    const std::vector<GradientStop>& stops = list.gradients[paint.gradient];
    std::array<double, 4> out{};
    if (t < stops.front().position) {
        for (int c = 0; c < 4; ++c)
            out[c] = stops.front().color[c];
        return out;
    }
    // Searching from the end lets the later of two stops at one position win, and makes the next
    // stop lie strictly beyond t, so the division below has a positive divisor.
    for (std::size_t n = stops.size(); n-- > 0;) {
        if (t >= stops[n].position) {
            if (n + 1 == stops.size()) {
                for (int c = 0; c < 4; ++c)
                    out[c] = stops[n].color[c];
                return out;
            }
            const double w = (t - stops[n].position) / (double(stops[n + 1].position) - stops[n].position);
            for (int c = 0; c < 4; ++c)
                out[c] = stops[n].color[c] + w * (double(stops[n + 1].color[c]) - stops[n].color[c]);
            return out;
        }
    }
    return out;
}

RefImage referenceShapes(const ShapeList& list, uint32_t width, uint32_t height, uint32_t channels,
                         const RefImage* background, const std::array<double, 4>& backgroundColor)
{
    std::vector<RefImage> coverage;
    for (std::size_t s = 0; s < list.shapes.size(); ++s)
        coverage.push_back(referenceShapeCoverage(list, width, height, int(s)));
    RefImage out(width, height, channels);
    for (uint32_t j = 0; j < height; ++j)
        for (uint32_t i = 0; i < width; ++i) {
            std::array<double, 4> value = backgroundColor;
            // A background image replaces the background colour entirely and is read at the
            // output's pixel positions, without scaling.
            if (background)
                for (int c = 0; c < 4; ++c)
                    value[c] = background->color(i, j, c);
            for (std::size_t s = 0; s < list.shapes.size(); ++s) {
                const auto paint = referencePaint(list, list.paints[list.shapes[s].paint], (i + 0.5) / width,
                                                  (j + 0.5) / height);
                // Alpha is mixed by the same formula as colour: full coverage with paint alpha 0.5
                // over alpha 0 gives 0.5 * 0.5 = 0.25.
                const double k = coverage[s].at(i, j, 0) * paint[3];
                for (int c = 0; c < 4; ++c)
                    value[c] = value[c] + k * (paint[c] - value[c]);
            }
            if (channels == 1)
                out.at(i, j, 0) = (value[0] + value[1] + value[2]) / 3.0;
            else
                for (int c = 0; c < 4; ++c)
                    out.at(i, j, c) = value[c];
        }
    return out;
}

RefImage referenceStretch(const RefImage& source, uint32_t width, uint32_t height, uint32_t channels, bool nearest)
{
    RefImage out(width, height, channels);
    auto texel = [&](int64_t x, int64_t y, uint32_t c) {
        // Signed coordinates are needed because bilinear sampling asks for texel -1 at the left
        // and top edges and for one past the last at the others.
        x = std::min<int64_t>(std::max<int64_t>(x, 0), source.width - 1);
        y = std::min<int64_t>(std::max<int64_t>(y, 0), source.height - 1);
        return channels == 1 ? source.gray(uint32_t(x), uint32_t(y)) : source.color(uint32_t(x), uint32_t(y), c);
    };
    for (uint32_t j = 0; j < height; ++j)
        for (uint32_t i = 0; i < width; ++i) {
            // Maps pixel centres to source units. Going from 4 texels to 2, pixel 0 lands on u =
            // 1.0: nearest takes texel 1, while bilinear, at 0.5 after the half-texel shift, mixes
            // texels 0 and 1 evenly.
            const double u = (i + 0.5) / width * source.width;
            const double v = (j + 0.5) / height * source.height;
            for (uint32_t c = 0; c < channels; ++c) {
                if (nearest) {
                    out.at(i, j, c) = texel(int64_t(std::floor(u)), int64_t(std::floor(v)), c);
                    continue;
                }
                const double x = u - 0.5;
                const double y = v - 0.5;
                const int64_t x0 = int64_t(std::floor(x));
                const int64_t y0 = int64_t(std::floor(y));
                const double fx = x - x0;
                const double fy = y - y0;
                out.at(i, j, c) = (1 - fy) * ((1 - fx) * texel(x0, y0, c) + fx * texel(x0 + 1, y0, c)) +
                                  fy * ((1 - fx) * texel(x0, y0 + 1, c) + fx * texel(x0 + 1, y0 + 1, c));
            }
        }
    return out;
}

} // namespace QuelmReference
