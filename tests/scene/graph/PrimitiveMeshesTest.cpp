// The built-in preview shapes as triangle lists, checked against the shapes' formulas
// recomputed here in double precision.
#include "scene/graph/PrimitiveMeshes.h"
#include "scene/graph/SceneGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace Zelk::SceneGraph;

namespace {

constexpr double pi = std::numbers::pi;

struct Vec {
    double x, y, z;
};

// Widened to double before the subtraction, so that rounding here doesn't add to the error the
// tolerances measure.
Vec sub(const GfVec3f& a, const GfVec3f& b)
{
    return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]};
}

Vec cross(const Vec& a, const Vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double length(const Vec& a)
{
    return std::sqrt(dot(a, a));
}

::testing::AssertionResult near(const GfVec3f& actual, Vec expected, double tolerance = 1e-5)
{
    const Vec d{actual[0] - expected.x, actual[1] - expected.y, actual[2] - expected.z};
    // The tolerance bounds the distance between the points, not each coordinate. A NaN in the
    // actual point makes the comparison false and so counts as a failure.
    if (length(d) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual[0] << ", " << actual[1] << ", " << actual[2]
                                         << ") is not (" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ")";
}

::testing::AssertionResult near(const GfVec2f& actual, double u, double v)
{
    if (std::abs(actual[0] - u) <= 1e-6 && std::abs(actual[1] - v) <= 1e-6)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual[0] << ", " << actual[1] << ") is not (" << u << ", " << v
                                         << ")";
}

// Counts the degenerate triangles and checks that every other one winds counter-clockwise
// seen from outside: its normal by the right-hand rule points along the outward direction at
// its centroid.
std::size_t checkWinding(const PrimitiveMeshData& mesh, const std::function<Vec(const Vec&)>& outwardAt,
                         const char* shape)
{
    std::size_t degenerate = 0;
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
        const GfVec3f& a = mesh.points[3 * t];
        const GfVec3f& b = mesh.points[3 * t + 1];
        const GfVec3f& c = mesh.points[3 * t + 2];
        const Vec normal = cross(sub(b, a), sub(c, a));
        const double scale = std::max({length(sub(b, a)), length(sub(c, a)), 1e-30});
        // The cross product grows with the square of the size, so the limit does too, and a sphere
        // of radius 50 is judged like one of radius 1. Edges of 3 and 4 at a right angle give a
        // normal of length 12 against a limit of 1.6e-5.
        if (length(normal) <= 1e-6 * scale * scale) {
            ++degenerate;
            continue;
        }
        const Vec centroid{(double(a[0]) + b[0] + c[0]) / 3, (double(a[1]) + b[1] + c[1]) / 3,
                           (double(a[2]) + b[2] + c[2]) / 3};
        EXPECT_GT(dot(normal, outwardAt(centroid)), 0.0) << shape << " triangle " << t << " winds inwards";
    }
    return degenerate;
}

// The direction of segment j of n around Y.
Vec ring(unsigned j, unsigned n)
{
    // Needs j <= n, since n - j is unsigned. For n = 4, j = 0 gives the angle 3 * pi / 2, which is
    // -Z, and j = 1 gives pi, which is -X; j = n comes back to -Z and closes the ring.
    const double a = 2 * pi * double(n - j) / n - pi / 2;
    return {std::cos(a), 0.0, std::sin(a)};
}

} // namespace

TEST(PrimitiveMeshes, CountsFollowTheShapesAndTheNormalsFlag)
{
    struct Case {
        const char* name;
        std::function<PrimitiveMeshData(bool)> build;
        std::size_t triangles;
    };
    const GfVec3f origin(0, 0, 0);
    // A grid cell is two triangles, so the sphere with 2 bands and 3 segments has 2 * 2 * 3 = 12,
    // including those that collapse at the poles. The first cylinder has 2 * (2 * 4 * 1 + 1 * 4) =
    // 24.
    const Case cases[] = {
        {"box", [&](bool n) { return buildBoxMeshData(GfVec3f(1, 2, 3), origin, n); }, 12},
        {"plane 1x1", [](bool n) { return buildPlaneMeshData(1, 1, 1, 1, n); }, 2},
        {"plane 2x3", [](bool n) { return buildPlaneMeshData(2, 4, 2, 3, n); }, 12},
        {"sphere 2x3", [&](bool n) { return buildSphereMeshData(1, 2, 3, origin, n); }, 12},
        {"sphere 8x16", [&](bool n) { return buildSphereMeshData(1, 8, 16, origin, n); }, 256},
        {"cylinder 1,4,1", [&](bool n) { return buildCylinderMeshData(1, 2, 1, 4, 1, origin, n); }, 24},
        // 2 * (2 * a * r + h * a)
        {"cylinder 3,8,2", [&](bool n) { return buildCylinderMeshData(1, 2, 3, 8, 2, origin, n); }, 2 * (2 * 8 * 2 + 3 * 8)},
        {"cylinder 50,72,1", [&](bool n) { return buildCylinderMeshData(50, 200, 50, 72, 1, origin, n); }, 7488},
    };
    for (const Case& c : cases)
        for (bool normals : {true, false}) {
            const PrimitiveMeshData mesh = c.build(normals);
            // The lists are not indexed: each triangle has its own three entries. UVs are there in
            // both cases, while the normals list stays empty when it isn't asked for.
            EXPECT_EQ(mesh.points.size(), 3 * c.triangles) << c.name;
            EXPECT_EQ(mesh.uvs.size(), 3 * c.triangles) << c.name;
            EXPECT_EQ(mesh.normals.size(), normals ? 3 * c.triangles : 0) << c.name << " normals " << normals;
        }
}

TEST(PrimitiveMeshes, BoxCornersFacesAndNormals)
{
    const PrimitiveMeshData box = buildBoxMeshData(GfVec3f(2, 4, 6), GfVec3f(0, 0, 0), true);
    EXPECT_TRUE(near(box.points[0], {-1, -2, -3}));
    EXPECT_TRUE(near(box.points[35], {1, -2, 3}));
    // UVs of the two triangles of a face. Entries 3 and 4 repeat 2 and 1, since those corners are
    // the shared diagonal.
    const double corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
    for (std::size_t i = 0; i < 36; ++i)
        EXPECT_TRUE(near(box.uvs[i], corners[i % 6][0], corners[i % 6][1])) << i;
    const Vec faceNormals[6] = {{-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
    for (std::size_t i = 0; i < 36; ++i) {
        EXPECT_TRUE(near(box.normals[i], faceNormals[i / 6], 0.0)) << i;
        // every vertex of a face lies on the face's plane
        const Vec n = faceNormals[i / 6];
        // Measured along the face's own normal, the distance is the positive half extent on both
        // sides: -1 * -1 = 1 on the -X face. A face built on the wrong side would give a negative
        // number.
        const Vec half{1, 2, 3};
        EXPECT_DOUBLE_EQ(dot(sub(box.points[i], GfVec3f(0, 0, 0)), n), std::abs(dot(half, n))) << i;
    }
    EXPECT_EQ(checkWinding(box, [](const Vec& p) { return p; }, "box"), 0u);

    const GfVec3f center(10, -5, 0.5f);
    const PrimitiveMeshData moved = buildBoxMeshData(GfVec3f(2, 4, 6), center, false);
    for (std::size_t i = 0; i < 36; ++i)
        EXPECT_TRUE(near(moved.points[i], {box.points[i][0] + 10.0, box.points[i][1] - 5.0, box.points[i][2] + 0.5}))
            << i;
}

TEST(PrimitiveMeshes, PlaneCellsRunFromPlusXAndMinusZ)
{
    const float W = 2, L = 4;
    const unsigned C = 2, R = 3;
    const PrimitiveMeshData plane = buildPlaneMeshData(W, L, C, R, true);
    // The first cell starts at +X and -Z, where the UVs are 1, 1, and the last of the 2 * 3 * 6 =
    // 36 vertices is the opposite corner.
    EXPECT_TRUE(near(plane.points[0], {1, 0, -2}));
    EXPECT_TRUE(near(plane.uvs[0], 1, 1));
    EXPECT_TRUE(near(plane.points[35], {-1, 0, 2}));
    EXPECT_TRUE(near(plane.uvs[35], 0, 0));
    std::size_t at = 0;
    for (unsigned v = 0; v < C; ++v)
        for (unsigned i = 0; i < R; ++i) {
            // x falls as v grows and z rises with i. With W = 2 and C = 2 the first column spans x
            // from 1 to 0; with L = 4 and R = 3 its first cell spans z from -2 to -2/3.
            const double x0 = W / 2.0 - v * (1.0 / C) * W, x1 = x0 - (1.0 / C) * W;
            const double z0 = -L / 2.0 + i * (1.0 / R) * L, z1 = z0 + (1.0 / R) * L;
            const double u0 = 1 - double(v) / C, u1 = 1 - double(v + 1) / C;
            const double t0 = 1 - double(i) / R, t1 = 1 - double(i + 1) / R;
            const Vec p[4] = {{x0, 0, z0}, {x1, 0, z0}, {x0, 0, z1}, {x1, 0, z1}};
            const double t[4][2] = {{u0, t0}, {u1, t0}, {u0, t1}, {u1, t1}};
            // Both triangles share the diagonal from corner 1 to corner 2. Because x falls while z
            // rises, the order 0, 1, 2 has its normal along +Y.
            for (int q : {0, 1, 2, 2, 1, 3}) {
                EXPECT_TRUE(near(plane.points[at], p[q])) << at;
                EXPECT_TRUE(near(plane.uvs[at], t[q][0], t[q][1])) << at;
                ++at;
            }
        }
    for (const GfVec3f& n : plane.normals)
        EXPECT_EQ(n, GfVec3f(0, 1, 0));
    EXPECT_EQ(checkWinding(plane, [](const Vec&) { return Vec{0, 1, 0}; }, "plane"), 0u);
}

TEST(PrimitiveMeshes, SphereBandsPolesAndSeam)
{
    struct Case {
        float radius;
        unsigned bands, segments;
        GfVec3f center;
    };
    for (const Case& c : {Case{1, 2, 3, GfVec3f(0, 0, 0)}, Case{2.5f, 8, 16, GfVec3f(1, 2, 3)},
                          Case{50, 72, 40, GfVec3f(0, 50, 0)}}) {
        const PrimitiveMeshData sphere = buildSphereMeshData(c.radius, c.bands, c.segments, c.center, true);
        const Vec centre{c.center[0], c.center[1], c.center[2]};
        auto vertex = [&](unsigned d, unsigned i) {
            // d turns from -Z towards -X: with 16 segments, d = 4 gives theta = 0, which is -X. i
            // climbs from the bottom pole at phi = 0 to the top pole at phi = pi.
            const double theta = 2 * pi * d / c.segments - pi / 2, phi = pi * i / c.bands;
            return Vec{centre.x + c.radius * -std::cos(theta) * std::sin(phi), centre.y + c.radius * -std::cos(phi),
                       centre.z + c.radius * std::sin(theta) * std::sin(phi)};
        };
        std::size_t at = 0;
        for (unsigned d = 0; d < c.segments; ++d)
            for (unsigned i = 0; i < c.bands; ++i) {
                const unsigned cell[6][2] = {{d, i}, {d + 1, i}, {d, i + 1}, {d, i + 1}, {d + 1, i}, {d + 1, i + 1}};
                for (const auto& [vd, vi] : cell) {
                    // ASSERT ends the test at the first misplaced vertex instead of reporting
                    // thousands. The tolerance grows with the radius because the rounding error of
                    // a float grows with its value.
                    ASSERT_TRUE(near(sphere.points[at], vertex(vd, vi), 1e-5 * c.radius)) << at;
                    EXPECT_TRUE(near(sphere.uvs[at], double(vd) / c.segments, double(vi) / c.bands)) << at;
                    const Vec radial = sub(sphere.points[at], c.center);
                    EXPECT_TRUE(near(sphere.normals[at], {radial.x / length(radial), radial.y / length(radial),
                                                          radial.z / length(radial)}))
                        << at;
                    ++at;
                }
            }
        const std::size_t degenerate =
            checkWinding(sphere, [&](const Vec& p) { return Vec{p.x - centre.x, p.y - centre.y, p.z - centre.z}; },
                         "sphere");
        // In the lowest band the two corners with index i meet in the pole, in the highest band
        // the two with i + 1 do. So one triangle of each of these cells has no area; 3 segments
        // give 6.
        EXPECT_EQ(degenerate, 2u * c.segments) << "one at each pole for each segment";
        EXPECT_TRUE(near(sphere.points[0], {centre.x, centre.y - c.radius, centre.z}));
        EXPECT_TRUE(near(sphere.points[1], {centre.x, centre.y - c.radius, centre.z}));
        // The seam at -Z: the last segment's far edge meets the first segment's near edge.
        const std::size_t lastCell = 6 * std::size_t(c.segments - 1) * c.bands + 6 * (c.bands / 2);
        // lastCell is the first vertex of the last segment's middle cell; for 2 bands and 3
        // segments it is 6 * 2 * 2 + 6 = 30. The next vertex is the corner d + 1, which lies on
        // the starting edge again but carries u = 1 instead of 0, so a texture doesn't run
        // backwards across the last segment.
        EXPECT_TRUE(near(sphere.points[lastCell + 1], vertex(0, c.bands / 2), 1e-5 * c.radius));
        EXPECT_FLOAT_EQ(sphere.uvs[lastCell + 1][0], 1.0f);
        EXPECT_LT(sphere.points[lastCell + 1][2], centre.z) << "the seam lies towards -Z";
    }
    // A radius of 0 draws the points together but keeps their count.
    const PrimitiveMeshData point = buildSphereMeshData(0, 2, 3, GfVec3f(1, 1, 1), true);
    EXPECT_EQ(point.triangleCount(), 12u);
    for (const GfVec3f& p : point.points)
        EXPECT_EQ(p, GfVec3f(1, 1, 1));
}

TEST(PrimitiveMeshes, CylinderCapsThenSideThenBottomCap)
{
    struct Case {
        float radius, height;
        unsigned heightSegments, angular, rings;
        GfVec3f center;
    };
    for (const Case& c : {Case{1, 2, 1, 4, 1, GfVec3f(0, 0, 0)}, Case{0.5f, 3, 3, 8, 2, GfVec3f(1, 2, -1)},
                          Case{50, 200, 50, 72, 1, GfVec3f(0, 100, 0)}}) {
        const PrimitiveMeshData cylinder =
            buildCylinderMeshData(c.radius, c.height, c.heightSegments, c.angular, c.rings, c.center, true);
        // Six vertices per cell. For 1, 4, 1 a cap and the side have 24 each, so the bottom cap
        // starts at 48.
        const std::size_t cap = 6 * std::size_t(c.angular) * c.rings;
        const std::size_t side = 6 * std::size_t(c.heightSegments) * c.angular;
        ASSERT_EQ(cylinder.points.size(), 2 * cap + side);
        const double top = c.center[1] + c.height / 2.0, bottom = c.center[1] - c.height / 2.0;
        const double tolerance = 1e-5 * std::max(c.radius, c.height);
        for (std::size_t i = 0; i < cap; ++i) {
            EXPECT_NEAR(cylinder.points[i][1], top, tolerance) << i;
            EXPECT_NEAR(cylinder.points[cap + side + i][1], bottom, tolerance) << i;
            EXPECT_TRUE(near(cylinder.normals[i], {0, 1, 0}));
            EXPECT_TRUE(near(cylinder.normals[cap + side + i], {0, -1, 0}));
            for (std::size_t at : {i, cap + side + i}) {
                const float v = cylinder.uvs[at][1];
                EXPECT_TRUE(v <= 0.0f && v >= -1.0f) << at;
            }
        }
        // The side, from the formula.
        std::size_t at = cap;
        for (unsigned j = 0; j < c.angular; ++j)
            for (unsigned p = 0; p < c.heightSegments; ++p) {
                const unsigned step[6][2] = {{j, p}, {j + 1, p}, {j, p + 1}, {j, p + 1}, {j + 1, p}, {j + 1, p + 1}};
                for (const auto& [sj, sp] : step) {
                    // sj reaches c.angular in the last column, where ring returns the first
                    // direction again while u is 1.
                    const Vec d = ring(sj, c.angular);
                    // Rows climb from the bottom: a height of 3 around y = 2 with 3 segments puts
                    // them at 0.5, 1.5, 2.5 and 3.5.
                    EXPECT_TRUE(near(cylinder.points[at], {c.center[0] + c.radius * d.x,
                                                           bottom + double(sp) / c.heightSegments * c.height,
                                                           c.center[2] + c.radius * d.z},
                                     tolerance))
                        << at;
                    EXPECT_TRUE(near(cylinder.uvs[at], double(sj) / c.angular, double(sp) / c.heightSegments)) << at;
                    EXPECT_TRUE(near(cylinder.normals[at], d)) << "horizontal, of its own angular index: " << at;
                    ++at;
                }
            }
        const Vec centre{c.center[0], c.center[1], c.center[2]};
        const std::size_t degenerate = checkWinding(
            cylinder,
            [&](const Vec& p) {
                // The centroid of a cap triangle lies in the cap's plane, while that of a side
                // triangle is a third of a row or more away, far beyond the tolerance. So the
                // height alone tells which part a triangle belongs to.
                if (std::abs(p.y - top) < tolerance)
                    return Vec{0, 1, 0};
                if (std::abs(p.y - bottom) < tolerance)
                    return Vec{0, -1, 0};
                return Vec{p.x - centre.x, 0, p.z - centre.z};
            },
            "cylinder");
        // More rings don't raise this number: only the innermost ring has two corners in the
        // centre.
        EXPECT_EQ(degenerate, 2u * c.angular) << "one at each cap centre for each segment";
    }
    // The four-segment cylinder: segment 0 points to -Z, 1 to -X; the cap's rim has v -1.
    const PrimitiveMeshData c = buildCylinderMeshData(1, 2, 1, 4, 1, GfVec3f(0, 0, 0), false);
    EXPECT_TRUE(near(c.points[1], {0, 1, -1}));
    EXPECT_TRUE(near(c.uvs[1], 0, -1));
    EXPECT_TRUE(near(c.points[5], {-1, 1, 0}));
    EXPECT_TRUE(near(c.points[48 + 1], {0, -1, -1}));
    // On top the rim goes from -Z to -X, below from -Z to +X. Seen from below this is again
    // counter-clockwise, which the winding check above needs.
    EXPECT_TRUE(near(c.points[48 + 5], {1, -1, 0})) << "the bottom cap is mirrored in X";
}

TEST(PrimitiveMeshes, DiscAppendsToWhatIsThere)
{
    PrimitiveMeshData data;
    // One row of three cells, 18 vertices without normals; the disc adds 6 * 3 * 2 = 36. The lists
    // then differ in length, and normals[0] belongs to points[18].
    data.addCylinderSide(1, 1, GfVec3f(0, 0, 0), 1, 3, false);
    data.addDisc(2, 3, 2, GfVec3f(0, 5, 0), GfVec3f(90, 0, 0), true);
    ASSERT_EQ(data.points.size(), 18u + 36u);
    EXPECT_EQ(data.normals.size(), 36u) << "only the disc asked for normals";
    // Turned 90 degrees about X, the disc faces +Z.
    EXPECT_TRUE(near(data.normals[0], {0, 0, 1}));
    EXPECT_TRUE(near(data.points[18], {0, 5, 0}));
}

TEST(PreviewSceneGenerators, ConstructorsClampAndBuildWithNormals)
{
    const float nan = std::nanf("");
    // Negative and NaN lengths become 0 and cell counts of 0 become 1, so even this plane builds
    // two triangles, both without area.
    const PlaneGenerator plane(-1, nan, 0, 0, GfVec3f(1, 2, 3), GfVec3f(4, 5, 6));
    EXPECT_EQ(plane.width, 0.0f);
    EXPECT_EQ(plane.length, 0.0f);
    EXPECT_EQ(plane.cellsX, 1u);
    EXPECT_EQ(plane.cellsZ, 1u);
    EXPECT_EQ(plane.second, GfVec3f(4, 5, 6));
    EXPECT_EQ(plane.buildMeshData().triangleCount(), 2u);

    // Counts below 2 bands and 3 segments are raised to these, the fewest that enclose a volume: 2
    // * 2 * 3 = 12 triangles.
    const SphereGenerator sphere(nan, 1, 2, GfVec3f(0, 0, 0));
    EXPECT_EQ(sphere.radius, 0.0f);
    EXPECT_EQ(sphere.latitudeBands, 2u);
    EXPECT_EQ(sphere.longitudeSegments, 3u);
    EXPECT_EQ(sphere.buildMeshData().triangleCount(), 12u);

    const CylinderGenerator cylinder(-2, -3, GfVec3f(0, 0, 0), 0, 0, 0);
    EXPECT_EQ(cylinder.radius, 0.0f);
    EXPECT_EQ(cylinder.height, 0.0f);
    EXPECT_EQ(cylinder.heightSegments, 1u);
    EXPECT_EQ(cylinder.angularSegments, 3u);
    EXPECT_EQ(cylinder.capRings, 1u);
    EXPECT_EQ(cylinder.buildMeshData().normals.size(), 3u * 2 * (2 * 3 * 1 + 1 * 3));

    // Unlike the three shapes above, the box does no clamping, so a negative or NaN size reaches
    // whoever reads it.
    const BoxGenerator box(GfVec3f(-1, nan, 2), GfVec3f(nan, 0, 0));
    EXPECT_EQ(box.size[0], -1.0f) << "the box stores what it is given";
    EXPECT_TRUE(std::isnan(box.size[1]));
    EXPECT_TRUE(std::isnan(box.center[0]));
    EXPECT_EQ(box.getMetersPerUnit(), 1.0);
    EXPECT_EQ(box.getPrimName(), "box");
    EXPECT_EQ(box.getDisplayName(), "Box");
}

TEST(PreviewSceneGenerators, TheFiveBuiltInShapes)
{
    // Both lists stay alive, so two generators can't have the same address through reuse of freed
    // memory, and the pointer comparison below means something.
    const std::vector<PreviewSceneGenerator> first = getPreviewSceneGenerators();
    const std::vector<PreviewSceneGenerator> second = getPreviewSceneGenerators();
    struct Expected {
        const char* id;
        const char* label;
        std::size_t triangles;
    };
    // Twice the number of grid cells: 131072 is 2 * 65536 and 5760 is 2 * 2880. The order counts
    // too, as the loop compares by index.
    const Expected expected[] = {{"cube", "Cube", 12},
                                 {"cylinder", "Cylinder", 7488},
                                 {"plane", "Plane", 2},
                                 {"plane_hires", "Plane (hi-res)", 131072},
                                 {"sphere", "Sphere", 5760}};
    ASSERT_EQ(first.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(first[i].id, expected[i].id);
        EXPECT_EQ(first[i].label, expected[i].label);
        EXPECT_EQ(second[i].id, first[i].id);
        EXPECT_NE(second[i].generator, first[i].generator) << "new generators every call";
        // This is 0.01f widened to double, one centimetre per unit. The comparison is exact, so
        // 0.01 written as a double would fail.
        EXPECT_EQ(first[i].generator->getMetersPerUnit(), 0.009999999776482582) << expected[i].id;
        const PrimitiveMeshData mesh = first[i].generator->buildMeshData();
        EXPECT_EQ(mesh.triangleCount(), expected[i].triangles) << expected[i].id;
        float lowest = 1e30f;
        for (const GfVec3f& p : mesh.points)
            lowest = std::min(lowest, p[1]);
        EXPECT_NEAR(lowest, 0.0f, 1e-3) << expected[i].id << " rests on y = 0";
    }
    const auto* plane = dynamic_cast<const PlaneGenerator*>(first[2].generator.get());
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->cellsX, 1u);
    EXPECT_EQ(plane->cellsZ, 1u);
}
