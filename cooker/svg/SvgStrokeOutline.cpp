/*
 * Turns contours given in document space into a list of triangles covering their stroke. The
 * points are taken back into user space, where the pen's width is measured, and each contour is
 * laid out there as bands for its segments plus pieces for its joins and caps. Every piece goes
 * through one fan routine, which appends to the shared outline and watches the vertex limit. Only
 * once all contours are built are the vertices mapped to the document, so an uneven scale distorts
 * the stroke's width too.
 */
#include "cooker/svg/SvgStrokeOutline.h"

#include "cooker/svg/SvgPolygon.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Zelk::Cooker::Detail::Svg {

namespace {

// Triangle corners are stored as 16-bit indices, so the vertex count has to stay below this.
constexpr size_t strokeMaxVertices = 65535;

SvgVector2 strokeAdd(SvgVector2 a, SvgVector2 b)
{
    return {a.x + b.x, a.y + b.y};
}

SvgVector2 strokeScaled(SvgVector2 v, float s)
{
    return {v.x * s, v.y * s};
}

// Builds the triangles in user space; the vertices are mapped to the document at the end.
class StrokeBuilder
{
public:
    StrokeBuilder(const SvgPen& pen, float step, SvgStrokeOutline& outline)
        : m_pen(pen),
          m_half(pen.width * 0.5f),
          m_step(step),
          m_outline(outline)
    {
    }

    bool full() const { return m_outline.vertices.size() >= strokeMaxVertices; }

    // A convex polygon as a fan of triangles from its first corner.
    void fan(std::initializer_list<SvgVector2> corners) { fan(std::vector<SvgVector2>(corners)); }

    void fan(const std::vector<SvgVector2>& corners)
    {
        // Once the limit is reached, later pieces add nothing.
        if (full() || corners.size() < 3)
            return;
        const size_t first = m_outline.vertices.size();
        m_outline.vertices.insert(m_outline.vertices.end(), corners.begin(), corners.end());
        // The corners just added may have reached the limit. Leaving before the triangles are
        // written keeps the casts below from wrapping, and the full vertex list is what later
        // tells outlineStroke to fail.
        if (full())
            return;
        // Four corners starting at vertex 8 give the triangles 8, 9, 10 and 8, 10, 11.
        for (size_t i = 1; i + 1 < corners.size(); ++i)
            m_outline.triangles.insert(m_outline.triangles.end(),
                                       {uint16_t(first), uint16_t(first + i), uint16_t(first + i + 1)});
    }

    // The segment's band: its two ends moved by half the width to either side.
    void segment(SvgVector2 a, SvgVector2 b, SvgVector2 normal)
    {
        fan({strokeAdd(a, normal), strokeAdd(b, normal), strokeAdd(b, strokeScaled(normal, -1.0f)),
             strokeAdd(a, strokeScaled(normal, -1.0f))});
    }

    void disc(SvgVector2 centre)
    {
        constexpr double pi = 3.141592653589793;
        // The step is the longest arc wanted between two corners: a half width of 1 with a step of
        // 0.5 gives 12.57, so 13 corners.
        const int count = std::clamp(int(std::ceil(2.0 * pi * m_half / std::max(m_step, 1e-6f))), 8, 256);
        std::vector<SvgVector2> ring;
        ring.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const double angle = 2.0 * pi * i / count;
            ring.push_back({float(centre.x + m_half * std::cos(angle)), float(centre.y + m_half * std::sin(angle))});
        }
        fan(ring);
    }

    // The corner between the bands of two segments meeting at `p`, on the side they part.
    void join(SvgVector2 p, SvgVector2 inDirection, SvgVector2 outDirection)
    {
        const float cross = inDirection.x * outDirection.y - inDirection.y * outDirection.x;
        // Bands that run straight on leave no gap. A line that turns back on itself also has a
        // cross product near 0, but its negative dot product lets it through, so it still gets its
        // round join.
        if (std::fabs(cross) < 1e-6f && inDirection.x * outDirection.x + inDirection.y * outDirection.y > 0.0f)
            return;
        if (m_pen.join == SvgPen::RoundJoin) {
            disc(p);
            return;
        }
        // The gap is on the outside of the turn: from (1, 0) to (0, 1) the cross product is 1 and
        // the normals point into the turn, so they are flipped.
        const float side = cross > 0.0f ? -1.0f : 1.0f;
        const SvgVector2 first = strokeScaled(normalOf(inDirection), side);
        const SvgVector2 second = strokeScaled(normalOf(outDirection), side);
        const SvgVector2 sum = strokeAdd(first, second);
        const float length2 = (sum.x * sum.x + sum.y * sum.y) / (m_half * m_half);
        // The miter's length over the width is 2 / |u|, u the sum of the unit normals.
        if (m_pen.join == SvgPen::MiterJoin && length2 > 0.0f &&
            4.0f / length2 <= m_pen.miterLimit * m_pen.miterLimit) {
            // For a right angle with a half width of 1, the sum is (1, -1) and its squared length
            // 2, so the tip lies at p + (1, -1). The ratio is then about 1.41, which a miter limit
            // of 1 turns into the bevel below.
            const SvgVector2 tip = strokeAdd(p, strokeScaled(sum, 2.0f / length2));
            fan({p, strokeAdd(p, first), tip, strokeAdd(p, second)});
            return;
        }
        fan({p, strokeAdd(p, first), strokeAdd(p, second)});
    }

    // An open end at `p`, the line leaving it along `direction` (towards the line).
    void cap(SvgVector2 p, SvgVector2 direction)
    {
        if (m_pen.cap == SvgPen::RoundCap) {
            disc(p);
        } else if (m_pen.cap == SvgPen::SquareCap) {
            const SvgVector2 normal = normalOf(direction);
            const SvgVector2 back = strokeAdd(p, strokeScaled(direction, -m_half));
            segment(back, p, normal);
        }
    }

    // Expects a unit direction; the result is a quarter turn of it, half the pen's width long.
    SvgVector2 normalOf(SvgVector2 direction) const { return {-direction.y * m_half, direction.x * m_half}; }

    void contour(std::vector<SvgVector2> points, bool closed)
    {
        // Equal neighbours must go first: a segment of no length would divide by zero below.
        points.erase(std::unique(points.begin(), points.end()), points.end());
        if (closed && points.size() > 1 && points.front() == points.back())
            points.pop_back();
        if (points.size() == 1) {
            // A line of no length shows only by its caps.
            if (m_pen.cap != SvgPen::ButtCap)
                dot(points[0]);
            return;
        }
        // A closed contour of four points has four segments, the last returning to the first
        // point. With two points there is only one segment, and it is capped like an open line.
        const size_t segments = closed && points.size() > 2 ? points.size() : points.size() - 1;
        std::vector<SvgVector2> directions;
        for (size_t i = 0; i < segments; ++i) {
            const SvgVector2 a = points[i];
            const SvgVector2 b = points[(i + 1) % points.size()];
            const float length = std::hypot(b.x - a.x, b.y - a.y);
            directions.push_back({(b.x - a.x) / length, (b.y - a.y) / length});
            segment(a, b, normalOf(directions.back()));
        }
        for (size_t i = 1; i < segments; ++i)
            join(points[i], directions[i - 1], directions[i]);
        if (segments == points.size()) {
            join(points[0], directions.back(), directions.front());
        } else {
            cap(points.front(), directions.front());
            // The last direction points away from the line, so it is reversed for the cap.
            cap(points.back(), strokeScaled(directions.back(), -1.0f));
        }
    }

private:
    void dot(SvgVector2 p)
    {
        if (m_pen.cap == SvgPen::RoundCap) {
            disc(p);
            return;
        }
        fan({{p.x - m_half, p.y - m_half},
             {p.x + m_half, p.y - m_half},
             {p.x + m_half, p.y + m_half},
             {p.x - m_half, p.y + m_half}});
    }

    const SvgPen& m_pen;
    float m_half;
    float m_step;
    SvgStrokeOutline& m_outline;
};

} // namespace

// True with an empty outline when there is nothing to draw. On false the outline holds a partial
// result still in user space.
bool outlineStroke(const std::vector<SvgContour>& contours, const SvgMatrix3& toDocument, const SvgPen& pen, float step,
                   SvgStrokeOutline& outline)
{
    outline = {};
    // A shape its transform flattens shows no stroke.
    const std::optional<SvgMatrix3> toUser = toDocument.inverse();
    if (!toUser || !(pen.width > 0.0f))
        return true;
    StrokeBuilder builder(pen, step, outline);
    for (const SvgContour& contour : contours) {
        std::vector<SvgVector2> points;
        points.reserve(contour.points.size());
        for (const SvgVector2 point : contour.points)
            points.push_back(toUser->map(point));
        builder.contour(std::move(points), contour.closed);
    }
    if (builder.full())
        return false;
    for (SvgVector2& vertex : outline.vertices)
        vertex = toDocument.map(vertex);
    return true;
}

} // namespace Zelk::Cooker::Detail::Svg
