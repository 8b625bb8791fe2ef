/*
 * Solves a1 + t * dA = b1 + u * dB with cross products, and orders points by squared distance,
 * which ranks them as the true distance would without a square root.
 */
#include "core/PlaneGeometry.h"

#include <algorithm>

namespace Zelk::Geometry {

namespace {

// The largest finite single-precision value: denominators beyond it count as no crossing.
constexpr double kLargestFloat = 3.4028234663852886e38;

} // namespace

int intersectSegments(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2, Point2* crossing)
{
    const Point2 dA = a2 - a1;
    const Point2 dB = b2 - b1;
    const Point2 e = a1 - b1;
    // Segments (0,0)-(2,2) and (0,2)-(2,0) give 8 here, then t = u = 4 / 8 = 0.5: the crossing is
    // (1,1) and the result 1.
    const double denominator = dB.x * dA.y - dB.y * dA.x;
    if (denominator == 0.0 || denominator <= -kLargestFloat || denominator >= kLargestFloat)
        return 0;
    const double inverse = 1.0 / denominator;
    const double t = (e.x * dB.y - e.y * dB.x) * inverse;
    // Stored before the range tests, because result 2 has to deliver the point as well.
    if (crossing)
        *crossing = a1 + dA * t;
    if (t < 0.0 || t > 1.0)
        return 2;
    const double u = (e.x * dA.y - e.y * dA.x) * inverse;
    return u < 0.0 || u > 1.0 ? 2 : 1;
}

void sortByDistance(std::vector<DistancePoint>& points, const Point2& reference)
{
    for (DistancePoint& p : points)
        p.distance = (p.y - reference.y) * (p.y - reference.y) + (p.x - reference.x) * (p.x - reference.x);
    std::sort(points.begin(), points.end(),
              [](const DistancePoint& a, const DistancePoint& b) { return a.distance < b.distance; });
}

} // namespace Zelk::Geometry
