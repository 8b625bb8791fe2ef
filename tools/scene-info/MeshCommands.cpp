/*
 * Builds primitive meshes and lists UV tiles from command-line words, writing the results to
 * standard output. For a mesh, the last word is first checked for the dump switch, then the kind
 * selects a fixed argument order that ArgumentReader consumes word by word. Every branch reads all
 * its values, calls end() to reject leftovers, and only then builds, so bad input throws
 * UsageError before any geometry is made. The tile command skips the reader and turns its
 * coordinate pairs into the face arrays that computeUVTiles takes.
 */
#include "MeshCommands.h"

#include "Text.h"

#include "scene/graph/PrimitiveMeshes.h"
#include "scene/graph/UVTiles.h"

#include <iostream>

using namespace Zelk::SceneGraph;

namespace SceneInfo {

namespace {

// Larger meshes are refused before they are built.
constexpr long long largestCount = 65536;
// Each count can be within its own limit while their product is far too large, so triangles have a
// separate limit of 16777216. A plane of 4096 by 2048 cells gives 2 * 4096 * 2048, exactly that
// number, and still passes.
constexpr long long largestTriangleCount = 1 << 24;

// Reads the builder's arguments in order.
class ArgumentReader
{
public:
    ArgumentReader(const std::vector<std::string>& args, const std::string& usage) : m_args(args), m_usage(usage) {}

    // Returns a reference into the caller's vector and moves on one word. Running out of words
    // gives the usage text of the mesh kind being read.
    const std::string& next()
    {
        if (m_at >= m_args.size())
            throw UsageError("usage: scene-info " + m_usage);
        return m_args[m_at++];
    }
    float size() { return float(parseNumber(next())); }
    unsigned count()
    {
        const std::string& text = next();
        const long long value = parseInteger(text);
        if (value < 0 || value > largestCount)
            throw UsageError("count out of range 0.." + std::to_string(largestCount) + ": " + text);
        return unsigned(value);
    }
    GfVec3f vector()
    {
        // The three reads are separate declarators because those are evaluated left to right. As
        // constructor arguments their order would be unspecified, and x, y and z could be swapped.
        const float x = size(), y = size(), z = size();
        return GfVec3f(x, y, z);
    }
    bool normals()
    {
        const std::string& text = next();
        if (text != "normals" && text != "nonormals")
            throw UsageError("expected normals or nonormals: " + text);
        return text == "normals";
    }
    // Must follow the last read. It turns surplus words into a usage error instead of ignoring
    // them.
    void end() const
    {
        if (m_at != m_args.size())
            throw UsageError("usage: scene-info " + m_usage);
    }

private:
    // A reference, so the vector must outlive the reader. The usage text below is copied instead,
    // since callers pass a literal whose temporary string ends with the constructor call.
    const std::vector<std::string>& m_args;
    std::string m_usage;
    std::size_t m_at = 0;
};

// Takes long long because two counts at their limit give 2 * 65536 * 65536 = 8589934592, beyond 32
// bits. Callers start the product with 2LL so that it is already computed in the wide type.
void checkTriangleCount(long long triangles)
{
    if (triangles > largestTriangleCount)
        throw UsageError("mesh too large: " + std::to_string(triangles) + " triangles");
}

PrimitiveMeshData buildMesh(const std::string& kind, const std::vector<std::string>& args)
{
    if (kind == "box") {
        ArgumentReader in(args, "mesh box SX SY SZ CX CY CZ normals|nonormals [--dump]");
        const GfVec3f size = in.vector(), center = in.vector();
        const bool normals = in.normals();
        in.end();
        return buildBoxMeshData(size, center, normals);
    }
    if (kind == "plane") {
        ArgumentReader in(args, "mesh plane WIDTH LENGTH CELLS_X CELLS_Z normals|nonormals [--dump]");
        const float width = in.size(), length = in.size();
        const unsigned cellsX = in.count(), cellsZ = in.count();
        const bool normals = in.normals();
        in.end();
        checkTriangleCount(2LL * cellsX * cellsZ);
        return buildPlaneMeshData(width, length, cellsX, cellsZ, normals);
    }
    if (kind == "sphere") {
        ArgumentReader in(args, "mesh sphere RADIUS BANDS SEGMENTS CX CY CZ normals|nonormals [--dump]");
        const float radius = in.size();
        const unsigned bands = in.count(), segments = in.count();
        const GfVec3f center = in.vector();
        const bool normals = in.normals();
        in.end();
        checkTriangleCount(2LL * bands * segments);
        return buildSphereMeshData(radius, bands, segments, center, normals);
    }
    if (kind == "cylinder") {
        ArgumentReader in(args, "mesh cylinder RADIUS HEIGHT HEIGHT_SEGMENTS ANGULAR_SEGMENTS CAP_RINGS CX CY CZ "
                                "normals|nonormals [--dump]");
        const float radius = in.size(), height = in.size();
        const unsigned heightSegments = in.count(), angularSegments = in.count(), capRings = in.count();
        const GfVec3f center = in.vector();
        const bool normals = in.normals();
        in.end();
        // Both caps and the side are counted, two triangles per cell. With 8 angular segments, 1
        // cap ring and 2 height segments this is 2 * (2 * 8 * 1 + 2 * 8) = 64.
        checkTriangleCount(2LL * (2LL * angularSegments * capRings + (long long)heightSegments * angularSegments));
        return buildCylinderMeshData(radius, height, heightSegments, angularSegments, capRings, center, normals);
    }
    throw UsageError("unknown mesh kind " + kind + " (box, plane, sphere, cylinder)");
}

} // namespace

int meshCommand(const std::vector<std::string>& args)
{
    if (args.empty())
        throw UsageError("usage: scene-info mesh box|plane|sphere|cylinder ARGS... [--dump]");
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // The switch counts only as the last word and is removed before parsing, otherwise the
    // reader's end() would reject it.
    const bool dump = !rest.empty() && rest.back() == "--dump";
    if (dump)
        rest.pop_back();
    const PrimitiveMeshData mesh = buildMesh(args[0], rest);
    std::cout << "triangles " << mesh.triangleCount() << " points " << mesh.points.size() << " uvs "
              << mesh.uvs.size() << " normals " << mesh.normals.size() << '\n';
    if (!dump)
        return 0;
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        const GfVec3f& p = mesh.points[i];
        const GfVec2f& t = mesh.uvs[i];
        std::cout << "p " << number(p[0]) << ' ' << number(p[1]) << ' ' << number(p[2]) << " uv " << number(t[0])
                  << ' ' << number(t[1]);
        // Normals are either absent altogether or indexed in step with the points, as the UVs are.
        if (!mesh.normals.empty()) {
            const GfVec3f& n = mesh.normals[i];
            std::cout << " n " << number(n[0]) << ' ' << number(n[1]) << ' ' << number(n[2]);
        }
        std::cout << '\n';
    }
    return 0;
}

int uvTilesCommand(const std::vector<std::string>& args)
{
    if (args.size() % 6 != 0)
        throw UsageError("usage: scene-info uvtiles U0 V0 U1 V1 U2 V2 ... (three coordinate pairs a triangle)");
    VtArray<GfVec2f> uvs;
    VtArray<int> counts, map, offsets;
    // Every corner gets its own UV entry, so the map is simply 0, 1, 2 and so on, with no sharing
    // between triangles. Twelve words give six UVs, two faces of three corners, and offsets 0 and
    // 3.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        map.push_back(int(uvs.size()));
        uvs.push_back(GfVec2f(float(parseNumber(args[i])), float(parseNumber(args[i + 1]))));
    }
    for (std::size_t face = 0; face < uvs.size() / 3; ++face) {
        counts.push_back(3);
        offsets.push_back(int(3 * face));
    }
    for (const Zelk::Core::UVTileCoordinate& tile : computeUVTiles({}, counts, map, offsets, uvs))
        std::cout << tile.u << ' ' << tile.v << '\n';
    return 0;
}

} // namespace SceneInfo
