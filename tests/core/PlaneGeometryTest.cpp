// Segment crossings and distance ordering in the plane.
#include "core/PlaneGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zelk::Geometry;

TEST(PlaneGeometryTest, SegmentCrossings)
{
    const Point2 untouched{-7.0, -7.0};
    struct Case
    {
        const char* what;
        Point2 a1, a2, b1, b2;
        int result;
        Point2 crossing; // the untouched marker when nothing is written
    };
    const Case cases[] = {
        {"crossing inside both", {0, 0}, {2, 0}, {1, -1}, {1, 1}, 1, {1, 0}},
        {"beyond the end of A", {0, 0}, {1, 0}, {2, -1}, {2, 1}, 2, {2, 0}},
        {"before the start of B", {0, 0}, {2, 0}, {1, 1}, {1, 3}, 2, {1, 0}},
        {"touching at an end point", {0, 0}, {1, 1}, {1, 1}, {2, 0}, 1, {1, 1}},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, 0, untouched},
        {"collinear and overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 0, untouched},
        {"a denominator beyond the float range", {0, 0}, {1e20, 0}, {0, -1}, {0, 1e20}, 0, untouched},
        {"a grid line through two points", {0.25, 0.5}, {1.75, 0.5}, {1, 0}, {1, 1}, 1, {1, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Point2 crossing = untouched;
        EXPECT_EQ(intersectSegments(c.a1, c.a2, c.b1, c.b2, &crossing), c.result);
        EXPECT_DOUBLE_EQ(crossing.x, c.crossing.x);
        EXPECT_DOUBLE_EQ(crossing.y, c.crossing.y);
    }
    EXPECT_EQ(intersectSegments({0, 0}, {2, 0}, {1, -1}, {1, 1}, nullptr), 1);
}

TEST(PlaneGeometryTest, PointsSortByDistance)
{
    std::vector<DistancePoint> none;
    sortByDistance(none, {0, 0});
    EXPECT_TRUE(none.empty());

    std::vector<DistancePoint> points = {{3, 0, 0}, {1, 1, 0}, {-2, 0, 0}, {0, 0.5, 0}};
    sortByDistance(points, {1, 0});
    const double expected[][3] = {{1, 1, 1}, {0, 0.5, 1.25}, {3, 0, 4}, {-2, 0, 9}};
    ASSERT_EQ(points.size(), 4u);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x, expected[i][0]) << i;
        EXPECT_EQ(points[i].y, expected[i][1]) << i;
        EXPECT_EQ(points[i].distance, expected[i][2]) << i;
    }
}
