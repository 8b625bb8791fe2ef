/*
 * Files the contours' edges into a uniform grid and tests only pairs that share a cell, which
 * spares most of the work of comparing every edge with every other. Two budgets limit the memory
 * and the time; passing either gives up with no value, which callers must tell apart from a count
 * of 0.
 */
#include "cooker/svg/SvgCrossings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Zelk::Cooker::Detail::Svg {

namespace {

// What one count may spend: grid entries (an edge per cell it covers) and edge pairs tested.
constexpr std::size_t svgCrossingGridEntries = std::size_t(1) << 22;
constexpr std::size_t svgCrossingPairTests = std::size_t(1) << 25;

struct SvgEdge
{
    SvgVector2 a;
    SvgVector2 b;
};

// The cross product of the two offsets from `origin`: its sign tells the side of the line on which
// `point` lies, and 0 means on the line. Doubles keep the differences of float coordinates from
// losing digits.
double svgCrossingSide(SvgVector2 origin, SvgVector2 to, SvgVector2 point)
{
    return (double(to.x) - origin.x) * (double(point.y) - origin.y) -
           (double(to.y) - origin.y) * (double(point.x) - origin.x);
}

// Where two edges cross strictly inside both; none for edges that touch, share an end or lie
// along one line.
std::optional<SvgVector2> svgProperCrossing(const SvgEdge& p, const SvgEdge& q)
{
    const double d1 = svgCrossingSide(p.a, p.b, q.a);
    const double d2 = svgCrossingSide(p.a, p.b, q.b);
    const double d3 = svgCrossingSide(q.a, q.b, p.a);
    const double d4 = svgCrossingSide(q.a, q.b, p.b);
    // Each edge must have its ends strictly on opposite sides of the other. A zero fails both
    // comparisons, which excludes touching edges and neighbours in a contour; so does a value that
    // is not a number.
    if (!((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) || !((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0)))
        return std::nullopt;
    // d3 and d4 are in proportion to the distances of p's ends from q's line, with opposite signs,
    // so the divisor is not zero. With 3 and -1 the crossing lies at 0.75 of p.
    const double t = d3 / (d3 - d4);
    return SvgVector2{float(p.a.x + t * (double(p.b.x) - p.a.x)), float(p.a.y + t * (double(p.b.y) - p.a.y))};
}

} // namespace

std::optional<std::size_t> countCrossings(const std::vector<std::vector<SvgVector2>>& contours, std::size_t bound)
{
    std::vector<SvgEdge> edges;
    SvgVector2 low{INFINITY, INFINITY};
    SvgVector2 high{-INFINITY, -INFINITY};
    for (const std::vector<SvgVector2>& points : contours)
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The modulo joins the last point to the first. A contour of one point gives an edge
            // of no length, which crosses nothing.
            edges.push_back({points[i], points[(i + 1) % points.size()]});
            low = {std::min(low.x, points[i].x), std::min(low.y, points[i].y)};
            high = {std::max(high.x, points[i].x), std::max(high.y, points[i].y)};
        }
    // Three edges at most form one triangle, whose sides meet only at their ends.
    if (edges.size() < 4 || bound == 0)
        return std::size_t(0);
    // A square grid of about one cell per edge; an edge is entered in every cell its box covers.
    const int side = std::clamp(int(std::sqrt(double(edges.size()))), 1, 1024);
    // The lower limit avoids a division by zero when all points share one coordinate.
    const double width = std::max(double(high.x) - low.x, 1e-30) / side;
    const double height = std::max(double(high.y) - low.y, 1e-30) / side;
    // The highest coordinate would land one past the last cell: with four cells of width 10 from
    // 0, x = 40 gives 4 and is clamped to 3.
    const auto cellX = [&](double x) { return std::clamp(int((x - low.x) / width), 0, side - 1); };
    const auto cellY = [&](double y) { return std::clamp(int((y - low.y) / height), 0, side - 1); };
    std::vector<std::vector<std::uint32_t>> cells(std::size_t(side) * std::size_t(side));
    std::size_t entries = 0;
    for (std::size_t index = 0; index < edges.size(); ++index) {
        const SvgEdge& edge = edges[index];
        const int x0 = cellX(std::min(edge.a.x, edge.b.x));
        const int x1 = cellX(std::max(edge.a.x, edge.b.x));
        const int y0 = cellY(std::min(edge.a.y, edge.b.y));
        const int y1 = cellY(std::max(edge.a.y, edge.b.y));
        // The cells are counted before the edge is entered, so the limit holds before the memory
        // is spent.
        entries += std::size_t(x1 - x0 + 1) * std::size_t(y1 - y0 + 1);
        if (entries > svgCrossingGridEntries)
            return std::nullopt;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                cells[std::size_t(y) * std::size_t(side) + std::size_t(x)].push_back(std::uint32_t(index));
    }
    std::size_t crossings = 0;
    std::size_t tests = 0;
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        const std::vector<std::uint32_t>& here = cells[cell];
        for (std::size_t i = 0; i < here.size(); ++i)
            for (std::size_t j = i + 1; j < here.size(); ++j) {
                // Repeats of a pair in other cells count too, since they cost the same time.
                if (++tests > svgCrossingPairTests)
                    return std::nullopt;
                const std::optional<SvgVector2> at = svgProperCrossing(edges[here[i]], edges[here[j]]);
                // A pair met in several cells is counted in the cell of its crossing.
                if (!at || std::size_t(cellY(at->y)) * std::size_t(side) + std::size_t(cellX(at->x)) != cell)
                    continue;
                if (++crossings >= bound)
                    return bound;
            }
    }
    return crossings;
}

} // namespace Zelk::Cooker::Detail::Svg
