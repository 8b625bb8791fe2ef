#include "scene/graph/SceneGenerators.h"

#include <QObject>

#include <algorithm>
#include <cmath>

namespace Zelk::SceneGraph {

namespace {

float clampSize(float value)
{
    return std::isnan(value) ? 0.0f : std::max(value, 0.0f);
}

} // namespace

QString BoxGenerator::getDisplayName() const
{
    return QObject::tr("Box");
}

PrimitiveMeshData BoxGenerator::buildMeshData() const
{
    return buildBoxMeshData(size, center, true);
}

PlaneGenerator::PlaneGenerator(float width, float length, unsigned cellsX, unsigned cellsZ, const GfVec3f& first,
                               const GfVec3f& second)
    : width(clampSize(width)), length(clampSize(length)), cellsX(std::max(cellsX, 1u)), cellsZ(std::max(cellsZ, 1u)),
      first(first), second(second)
{
}

QString PlaneGenerator::getDisplayName() const
{
    return QObject::tr("Plane");
}

PrimitiveMeshData PlaneGenerator::buildMeshData() const
{
    return buildPlaneMeshData(width, length, cellsX, cellsZ, true);
}

SphereGenerator::SphereGenerator(float radius, unsigned latitudeBands, unsigned longitudeSegments,
                                 const GfVec3f& center)
    : radius(clampSize(radius)), latitudeBands(std::max(latitudeBands, 2u)),
      longitudeSegments(std::max(longitudeSegments, 3u)), center(center)
{
}

QString SphereGenerator::getDisplayName() const
{
    return QObject::tr("Sphere");
}

PrimitiveMeshData SphereGenerator::buildMeshData() const
{
    return buildSphereMeshData(radius, latitudeBands, longitudeSegments, center, true);
}

CylinderGenerator::CylinderGenerator(float radius, float height, const GfVec3f& center, unsigned heightSegments,
                                     unsigned angularSegments, unsigned capRings)
    : radius(clampSize(radius)), height(clampSize(height)), center(center), heightSegments(std::max(heightSegments, 1u)),
      angularSegments(std::max(angularSegments, 3u)), capRings(std::max(capRings, 1u))
{
}

QString CylinderGenerator::getDisplayName() const
{
    return QObject::tr("Cylinder");
}

PrimitiveMeshData CylinderGenerator::buildMeshData() const
{
    return buildCylinderMeshData(radius, height, heightSegments, angularSegments, capRings, center, true);
}

std::vector<PreviewSceneGenerator> getPreviewSceneGenerators()
{
    const double metersPerUnit = double(0.01f);
    const GfVec3f zero(0.0f, 0.0f, 0.0f);
    std::vector<PreviewSceneGenerator> list;
    list.reserve(5);
    auto add = [&](const char* id, std::shared_ptr<ISceneGenerator> generator, QString label) {
        generator->setMetersPerUnit(metersPerUnit);
        list.push_back({id, std::move(generator), std::move(label)});
    };
    add("cube", std::make_shared<BoxGenerator>(GfVec3f(100.0f, 100.0f, 100.0f), GfVec3f(0.0f, 50.0f, 0.0f)),
        QObject::tr("Cube"));
    add("cylinder", std::make_shared<CylinderGenerator>(50.0f, 200.0f, GfVec3f(0.0f, 100.0f, 0.0f), 50u, 72u, 1u),
        QObject::tr("Cylinder"));
    add("plane", std::make_shared<PlaneGenerator>(100.0f, 100.0f, 0u, 0u, zero, zero), QObject::tr("Plane"));
    add("plane_hires", std::make_shared<PlaneGenerator>(100.0f, 100.0f, 256u, 256u, zero, zero),
        QObject::tr("Plane (hi-res)"));
    add("sphere", std::make_shared<SphereGenerator>(50.0f, 72u, 40u, GfVec3f(0.0f, 50.0f, 0.0f)),
        QObject::tr("Sphere"));
    return list;
}

} // namespace Zelk::SceneGraph
