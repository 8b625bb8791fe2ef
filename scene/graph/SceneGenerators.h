#pragma once
// The built-in preview scenes: one shape each, held as the parameters its mesh is built from.

#include "scene/graph/PrimitiveMeshes.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace Zelk::SceneGraph {

// A built-in preview scene: one shape, held as the parameters its mesh is built from. The
// constructors clamp sizes to at least 0 (not-a-number to 0) and counts to their minimum.
// Building the in-memory stage that holds the mesh needs a stage and is not part of this
// library; a generator gives the mesh it would put there, always with normals.
class ISceneGenerator
{
public:
    virtual ~ISceneGenerator() = default;

    // The name of the mesh prim ("box", "plane", "sphere", "cylinder").
    virtual std::string getPrimName() const = 0;
    // The translated display text of the mesh prim.
    virtual QString getDisplayName() const = 0;
    virtual PrimitiveMeshData buildMeshData() const = 0;

    double getMetersPerUnit() const { return m_metersPerUnit; }
    void setMetersPerUnit(double metersPerUnit) { m_metersPerUnit = metersPerUnit; }

private:
    double m_metersPerUnit = 1.0;
};

class BoxGenerator final : public ISceneGenerator
{
public:
    // Both stored unchanged.
    BoxGenerator(const GfVec3f& size, const GfVec3f& center) : size(size), center(center) {}

    std::string getPrimName() const override { return "box"; }
    QString getDisplayName() const override;
    PrimitiveMeshData buildMeshData() const override;

    const GfVec3f size;
    const GfVec3f center;
};

class PlaneGenerator final : public ISceneGenerator
{
public:
    // The two vectors are kept; building does not read them.
    PlaneGenerator(float width, float length, unsigned cellsX, unsigned cellsZ, const GfVec3f& first,
                   const GfVec3f& second);

    std::string getPrimName() const override { return "plane"; }
    QString getDisplayName() const override;
    PrimitiveMeshData buildMeshData() const override;

    const float width;
    const float length;
    const unsigned cellsX;
    const unsigned cellsZ;
    const GfVec3f first;
    const GfVec3f second;
};

class SphereGenerator final : public ISceneGenerator
{
public:
    SphereGenerator(float radius, unsigned latitudeBands, unsigned longitudeSegments, const GfVec3f& center);

    std::string getPrimName() const override { return "sphere"; }
    QString getDisplayName() const override;
    PrimitiveMeshData buildMeshData() const override;

    const float radius;
    const unsigned latitudeBands;
    const unsigned longitudeSegments;
    const GfVec3f center;
};

class CylinderGenerator final : public ISceneGenerator
{
public:
    CylinderGenerator(float radius, float height, const GfVec3f& center, unsigned heightSegments,
                      unsigned angularSegments, unsigned capRings);

    std::string getPrimName() const override { return "cylinder"; }
    QString getDisplayName() const override;
    PrimitiveMeshData buildMeshData() const override;

    const float radius;
    const float height;
    const GfVec3f center;
    const unsigned heightSegments;
    const unsigned angularSegments;
    const unsigned capRings;
};

// One built-in preview shape: the identifier that a "scene_primitive" resource names, its
// generator and its translated label.
struct PreviewSceneGenerator
{
    std::string id;
    std::shared_ptr<ISceneGenerator> generator;
    QString label;
};

// "cube", "cylinder", "plane", "plane_hires" and "sphere", sized in centimetres (0.01f metres
// per unit, widened to double), resting on y = 0. Every call makes new generators.
std::vector<PreviewSceneGenerator> getPreviewSceneGenerators();

} // namespace Zelk::SceneGraph
