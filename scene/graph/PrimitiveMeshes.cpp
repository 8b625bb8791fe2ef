/*
 * Generates discs, cylinder sides, boxes, planes, spheres and capped cylinders as flat lists of
 * triangle corners. Each shape is cut into cells of two triangles, and a position and a texture
 * coordinate, plus a normal on request, are written together for each corner so the arrays stay
 * parallel. The box, plane and sphere size their arrays first and fill them by index, while the
 * disc and cylinder side append, which lets the cylinder builder join three pieces in one mesh.
 * The order in which corners are emitted fixes the side a triangle faces.
 */
#include "scene/graph/PrimitiveMeshes.h"

#include <cmath>
#include <numbers>

namespace Zelk::SceneGraph {

namespace {

// The two triangles of every cell of a columns x rows grid, column by column, as the vertices
// (column, row) of their corners: (c, r), (c + 1, r), (c, r + 1), then (c, r + 1), (c + 1, r),
// (c + 1, r + 1).
template <typename Vertex>
void emitQuadGrid(unsigned columns, unsigned rows, Vertex&& vertex)
{
    // Corner indices run up to and including columns and rows, so the callback must accept one
    // more than the last cell index. It is called exactly 6 * columns * rows times, which callers
    // that fill presized arrays rely on.
    for (unsigned c = 0; c < columns; ++c)
        for (unsigned r = 0; r < rows; ++r) {
            vertex(c, r);
            vertex(c + 1, r);
            vertex(c, r + 1);
            vertex(c, r + 1);
            vertex(c + 1, r);
            vertex(c + 1, r + 1);
        }
}

constexpr double pi = std::numbers::pi;

// The direction of segment j of n around the Y axis, as (x, z).
std::pair<float, float> ringDirection(unsigned j, unsigned n)
{
    // j must not exceed n, because n - j is unsigned and would wrap. With n = 4, j = 1 gives
    // 2*pi*3/4 - pi/2 = pi, hence the direction (-1, 0).
    const float angle = float(2.0 * pi * double(n - j) / double(n) - pi / 2.0);
    return {std::cos(angle), std::sin(angle)};
}

// A 3x3 float rotation acting on column vectors.
struct Rotation3f
{
    float m[3][3];

    static Rotation3f aboutAxis(int axis, float degrees)
    {
        const double radians = double(degrees) * pi / 180.0;
        const float c = float(std::cos(radians));
        const float s = float(std::sin(radians));
        Rotation3f r{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        // The two axes that turn, taken cyclically so that a positive angle is counter-clockwise
        // about the third for every axis. For axis 1, a is 2 and b is 0, so +Z turns towards +X.
        const int a = (axis + 1) % 3, b = (axis + 2) % 3;
        r.m[a][a] = c;
        r.m[a][b] = -s;
        r.m[b][a] = s;
        r.m[b][b] = c;
        return r;
    }

    Rotation3f operator*(const Rotation3f& o) const
    {
        Rotation3f r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
        return r;
    }

    GfVec3f apply(const GfVec3f& p) const
    {
        return GfVec3f(m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2], m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2],
                       m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2]);
    }
};

GfVec3f plus(const GfVec3f& a, const GfVec3f& b)
{
    return GfVec3f(a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}

} // namespace

void PrimitiveMeshData::addDisc(float radius, unsigned angularSegments, unsigned rings, const GfVec3f& translation,
                                const GfVec3f& rotationDegrees, bool withNormals)
{
    // Vectors are columns, so the rightmost factor acts first; swapping factors changes the result
    // whenever more than one angle is non-zero.
    const Rotation3f rotation = Rotation3f::aboutAxis(0, rotationDegrees[0]) *
                                Rotation3f::aboutAxis(1, rotationDegrees[1]) *
                                Rotation3f::aboutAxis(2, rotationDegrees[2]);
    auto vertex = [&](unsigned j, unsigned k) {
        const auto [c, s] = ringDirection(j, angularSegments);
        // k = 0 collapses to the centre for every j, so the first triangle of each innermost cell
        // has no area and the second one fills the wedge.
        const float r = float(k) / float(rings) * radius;
        points.push_back(plus(translation, rotation.apply(GfVec3f(r * c, 0.0f, r * s))));
        uvs.push_back(GfVec2f(float(j) / float(angularSegments), -(float(k) / float(rings))));
    };
    for (unsigned j = 0; j < angularSegments; ++j)
        for (unsigned k = 0; k < rings; ++k) {
            // The second and third corners are swapped compared with emitQuadGrid. Here the radius
            // grows outwards in a flat plane, and this order makes the unrotated disc face +Y, in
            // agreement with the normal below; the grid helper's order would face it to -Y.
            vertex(j, k);
            vertex(j, k + 1);
            vertex(j + 1, k);
            vertex(j + 1, k);
            vertex(j, k + 1);
            vertex(j + 1, k + 1);
        }
    if (withNormals) {
        const GfVec3f normal = rotation.apply(GfVec3f(0.0f, 1.0f, 0.0f));
        // One normal for each of the six corners per cell appended above, all equal because the
        // disc is flat. Only this disc's count is added, so normals already in the mesh keep their
        // places.
        for (std::size_t i = 0; i < std::size_t(6) * angularSegments * rings; ++i)
            normals.push_back(normal);
    }
}

void PrimitiveMeshData::addCylinderSide(float radius, float height, const GfVec3f& bottomCenter,
                                        unsigned heightSegments, unsigned angularSegments, bool withNormals)
{
    auto vertex = [&](unsigned j, unsigned p) {
        const auto [c, s] = ringDirection(j, angularSegments);
        const float level = float(p) / float(heightSegments);
        points.push_back(GfVec3f(bottomCenter[0] + radius * c, bottomCenter[1] + level * height,
                                 bottomCenter[2] + radius * s));
        uvs.push_back(GfVec2f(float(j) / float(angularSegments), level));
        // Built from the ring offset alone, without bottomCenter, so it points straight out from
        // the axis wherever the cylinder stands.
        if (withNormals)
            normals.push_back(GfVec3f(radius * c, 0.0f, radius * s).GetNormalized());
    };
    emitQuadGrid(angularSegments, heightSegments, vertex);
}

PrimitiveMeshData buildBoxMeshData(const GfVec3f& size, const GfVec3f& center, bool withNormals)
{
    // Corner of the box by the sign of each axis.
    auto corner = [&](int sx, int sy, int sz) {
        const int signs[3] = {sx, sy, sz};
        GfVec3f p;
        // Computed in double and narrowed once at the end. With size 3 and centre 1 on an axis,
        // the signs give -0.5 and 2.5.
        for (int i = 0; i < 3; ++i)
            p[i] = float(double(center[i]) + signs[i] * (double(size[i]) * 0.5));
        return p;
    };
    struct Face {
        int q[4][3];
        GfVec3f normal;
    };
    // Seen from outside, the corners of each face go lower left, lower right, upper left, upper
    // right, matching cornerUVs by index. Reordering a row would shift its texture and could turn
    // its triangles inwards.
    const Face faces[6] = {
        {{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1}}, GfVec3f(-1.0f, 0.0f, 0.0f)},
        {{{-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}}, GfVec3f(0.0f, 0.0f, 1.0f)},
        {{{1, -1, 1}, {1, -1, -1}, {1, 1, 1}, {1, 1, -1}}, GfVec3f(1.0f, 0.0f, 0.0f)},
        {{{1, -1, -1}, {-1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}, GfVec3f(0.0f, 0.0f, -1.0f)},
        {{{-1, 1, 1}, {1, 1, 1}, {-1, 1, -1}, {1, 1, -1}}, GfVec3f(0.0f, 1.0f, 0.0f)},
        {{{-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, 1}}, GfVec3f(0.0f, -1.0f, 0.0f)},
    };
    const GfVec2f cornerUVs[4] = {GfVec2f(0.0f, 0.0f), GfVec2f(1.0f, 0.0f), GfVec2f(0.0f, 1.0f), GfVec2f(1.0f, 1.0f)};
    // Two triangles sharing the diagonal between corners 1 and 2, both with the same winding.
    const int order[6] = {0, 1, 2, 2, 1, 3};
    PrimitiveMeshData mesh;
    // 6 faces * 2 triangles * 3 corners = 36.
    mesh.points = VtArray<GfVec3f>(36);
    mesh.uvs = VtArray<GfVec2f>(36);
    if (withNormals)
        mesh.normals = VtArray<GfVec3f>(36);
    std::size_t at = 0;
    for (const Face& face : faces)
        for (int q : order) {
            mesh.points[at] = corner(face.q[q][0], face.q[q][1], face.q[q][2]);
            mesh.uvs[at] = cornerUVs[q];
            if (withNormals)
                mesh.normals[at] = face.normal;
            ++at;
        }
    return mesh;
}

PrimitiveMeshData buildPlaneMeshData(float width, float length, unsigned cellsX, unsigned cellsZ, bool withNormals)
{
    // Widened to size_t before multiplying, so large cell counts do not overflow unsigned
    // arithmetic.
    const std::size_t count = std::size_t(6) * cellsX * cellsZ;
    PrimitiveMeshData mesh;
    mesh.points = VtArray<GfVec3f>(count);
    mesh.uvs = VtArray<GfVec2f>(count);
    std::size_t at = 0;
    const float stepX = 1.0f / float(cellsX) * width;
    const float stepZ = 1.0f / float(cellsZ) * length;
    for (unsigned v = 0; v < cellsX; ++v)
        for (unsigned i = 0; i < cellsZ; ++i) {
            // Columns run from +X to -X while rows run from -Z to +Z; this pairing makes the
            // shared corner order face +Y. With width 4 and two columns, column 0 spans x from 2
            // to 0 and u from 1 to 0.5.
            const float x0 = width / 2.0f - float(v) * stepX;
            const float x1 = x0 - stepX;
            const float z0 = -length / 2.0f + float(i) * stepZ;
            const float z1 = z0 + stepZ;
            const float u0 = 1.0f - float(v) / float(cellsX);
            const float u1 = 1.0f - float(v + 1) / float(cellsX);
            const float t0 = 1.0f - float(i) / float(cellsZ);
            const float t1 = 1.0f - float(i + 1) / float(cellsZ);
            const GfVec3f p[4] = {GfVec3f(x0, 0.0f, z0), GfVec3f(x1, 0.0f, z0), GfVec3f(x0, 0.0f, z1),
                                  GfVec3f(x1, 0.0f, z1)};
            const GfVec2f t[4] = {GfVec2f(u0, t0), GfVec2f(u1, t0), GfVec2f(u0, t1), GfVec2f(u1, t1)};
            for (int q : {0, 1, 2, 2, 1, 3}) {
                mesh.points[at] = p[q];
                mesh.uvs[at] = t[q];
                ++at;
            }
        }
    if (withNormals) {
        mesh.normals = VtArray<GfVec3f>(count);
        for (GfVec3f& n : mesh.normals)
            n = GfVec3f(0.0f, 1.0f, 0.0f);
    }
    return mesh;
}

PrimitiveMeshData buildSphereMeshData(float radius, unsigned latitudeBands, unsigned longitudeSegments,
                                      const GfVec3f& center, bool withNormals)
{
    const std::size_t count = std::size_t(6) * latitudeBands * longitudeSegments;
    PrimitiveMeshData mesh;
    mesh.points = VtArray<GfVec3f>(count);
    mesh.uvs = VtArray<GfVec2f>(count);
    if (withNormals)
        mesh.normals = VtArray<GfVec3f>(count);
    std::size_t at = 0;
    auto vertex = [&](unsigned d, unsigned i) {
        // Together with the negated cosine below, this gives the same ring as ringDirection: d = 0
        // lies at -Z and a quarter turn at -X.
        const float theta = float(2.0 * pi * double(d) / double(longitudeSegments) - pi / 2.0);
        // Runs from 0 at the south pole to pi at the north, so the height -cos(phi) rises with i
        // and so does the second texture coordinate.
        const float phi = float(pi * double(i) / double(latitudeBands));
        const GfVec3f offset(radius * (-std::cos(theta) * std::sin(phi)), radius * -std::cos(phi),
                             radius * (std::sin(theta) * std::sin(phi)));
        mesh.points[at] = plus(center, offset);
        mesh.uvs[at] = GfVec2f(float(d) / float(longitudeSegments), float(i) / float(latitudeBands));
        if (withNormals) {
            // Reads back the point just stored, so it must follow that write and come before the
            // index advances.
            const GfVec3f& p = mesh.points[at];
            mesh.normals[at] = GfVec3f(p[0] - center[0], p[1] - center[1], p[2] - center[2]).GetNormalized();
        }
        ++at;
    };
    emitQuadGrid(longitudeSegments, latitudeBands, vertex);
    return mesh;
}

PrimitiveMeshData buildCylinderMeshData(float radius, float height, unsigned heightSegments, unsigned angularSegments,
                                        unsigned capRings, const GfVec3f& center, bool withNormals)
{
    // Each of the two caps has 2 * angularSegments * capRings triangles, hence the factor 2 inside
    // the outer 2. With 8 angular segments, one ring and one height segment that is 2 * (16 + 8) =
    // 48 triangles, or 144 corners.
    const std::size_t triangles =
        std::size_t(2) * (std::size_t(2) * angularSegments * capRings + std::size_t(heightSegments) * angularSegments);
    PrimitiveMeshData mesh;
    mesh.points.reserve(3 * triangles);
    mesh.uvs.reserve(3 * triangles);
    if (withNormals)
        mesh.normals.reserve(3 * triangles);
    const GfVec3f top(center[0], center[1] + height / 2.0f, center[2]);
    const GfVec3f bottom(center[0], center[1] - height / 2.0f, center[2]);
    mesh.addDisc(radius, angularSegments, capRings, top, GfVec3f(0.0f, 0.0f, 0.0f), withNormals);
    mesh.addCylinderSide(radius, height, bottom, heightSegments, angularSegments, withNormals);
    // Half a turn about Z maps y to -y, so both the winding and the normal of this cap face down.
    mesh.addDisc(radius, angularSegments, capRings, bottom, GfVec3f(0.0f, 0.0f, 180.0f), withNormals);
    return mesh;
}

} // namespace Zelk::SceneGraph
