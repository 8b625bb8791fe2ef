#pragma once
// Small double-precision plane geometry: segment crossings and points ordered by distance.

#include <vector>

// Small double-precision plane geometry: where two segments (or their lines) cross, and
// points ordered by their distance to a reference point.
namespace Zelk::Geometry {

struct Point2
{
    double x = 0.0;
    double y = 0.0;

    Point2 operator-(const Point2& other) const { return {x - other.x, y - other.y}; }
    Point2 operator+(const Point2& other) const { return {x + other.x, y + other.y}; }
    Point2 operator*(double scale) const { return {x * scale, y * scale}; }
    double squaredLength() const { return x * x + y * y; }
};

struct DistancePoint
{
    double x = 0.0;
    double y = 0.0;
    double distance = 0.0; // squared distance, filled in by sortByDistance
};

// 0: the lines do not cross (parallel, collinear, or a denominator beyond the float range);
// 1: the segments cross, end points included; 2: the lines cross outside at least one
// segment. For 1 and 2 the crossing of the lines is written to crossing when it is given.
int intersectSegments(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2, Point2* crossing);

// Fills in each point's squared distance to reference and sorts by it, nearest first; points
// at equal distance end in no particular order.
void sortByDistance(std::vector<DistancePoint>& points, const Point2& reference);

} // namespace Zelk::Geometry
