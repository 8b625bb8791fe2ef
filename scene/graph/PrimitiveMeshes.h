#pragma once
// The geometry of the built-in preview shapes as unindexed triangle lists.

#include "scene/usdvalues/UsdValues.h"

namespace Zelk::SceneGraph {

// The geometry of the built-in preview shapes as unindexed triangle lists in a Y-up,
// right-handed frame: three vertices of its own per triangle, one texture coordinate (and,
// when asked for, one normal) per vertex. Triangles wind counter-clockwise seen from outside,
// except the degenerate ones at the sphere's poles and the cap centres. Authoring the
// arrays into a mesh prim needs a stage and is not part of this library.
//
// Around the Y axis, segment j of n points along (cos a, 0, sin a) with
// a = 2*pi*(n - j)/n - pi/2 taken in double and its cosine and sine in float: index 0
// points to -Z, rising indices turn through -X, +Z and +X, and index n closes the ring with
// a texture seam (u 0 and 1) at -Z.
struct PrimitiveMeshData
{
    VtArray<GfVec3f> points;
    VtArray<GfVec2f> uvs;
    // Empty unless normals were asked for.
    VtArray<GfVec3f> normals;

    std::size_t triangleCount() const { return points.size() / 3; }

    // A disc in y = 0 of rings x segments cells, turned by rotationDegrees (z first, then y,
    // then x) and moved by translation; the texture's second coordinate runs from 0 at the
    // centre to -1 at the rim. Appends 2 * segments * rings triangles.
    void addDisc(float radius, unsigned angularSegments, unsigned rings, const GfVec3f& translation,
                 const GfVec3f& rotationDegrees, bool withNormals);
    // The side of a cylinder standing on bottomCenter, texture v from 0 at the bottom to 1 at
    // the top. Appends 2 * heightSegments * angularSegments triangles.
    void addCylinderSide(float radius, float height, const GfVec3f& bottomCenter, unsigned heightSegments,
                         unsigned angularSegments, bool withNormals);
};

// 12 triangles, two per face, faces in the order -X, +Z, +X, -Z, +Y, -Y.
PrimitiveMeshData buildBoxMeshData(const GfVec3f& size, const GfVec3f& center, bool withNormals);
// In y = 0 around the origin, facing +Y: 2 * cellsX * cellsZ triangles.
PrimitiveMeshData buildPlaneMeshData(float width, float length, unsigned cellsX, unsigned cellsZ, bool withNormals);
// 2 * latitudeBands * longitudeSegments triangles from the south pole up; the first
// triangle of each southernmost cell and the second of each northernmost are degenerate.
PrimitiveMeshData buildSphereMeshData(float radius, unsigned latitudeBands, unsigned longitudeSegments,
                                      const GfVec3f& center, bool withNormals);
// Top cap, side, bottom cap: 2 * (2 * angularSegments * capRings + heightSegments *
// angularSegments) triangles.
PrimitiveMeshData buildCylinderMeshData(float radius, float height, unsigned heightSegments, unsigned angularSegments,
                                        unsigned capRings, const GfVec3f& center, bool withNormals);

} // namespace Zelk::SceneGraph
