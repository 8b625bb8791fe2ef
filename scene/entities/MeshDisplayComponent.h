#pragma once
// The display of an entity that draws a mesh: its subdivision settings and the mesh's attributes.

#include "scene/entities/DisplayComponent.h"
#include "scene/entities/MeshSubdivisionOptions.h"

namespace Zelk::SceneGraph {

// The display of an entity that draws a mesh: the display's own subdivision settings and
// the four subdivision attributes of the USD mesh it was made from. Visibility changes are
// announced on the DisplayComponent signal, the mesh parameters on this class's own.
class MeshDisplayComponent : public DisplayComponent
{
    Q_OBJECT
public:
    enum ParameterId : int {
        All = 0,
        SubdivisionMethod = 1,
        SubdivisionLength = 2,
        SubdivisionNumber = 3,
        USDSubdivisionScheme = 4,
        USDInterpolateBoundaryMethod = 5,
        USDFaceVaryingLinearInterpolationMethod = 6,
        USDTriangleSubdivisionRule = 7,
    };

    MeshDisplayComponent() = default;

    int getSubdivisionMethod() const { return m_subdivisionMethod; }
    float getSubdivisionLength() const { return m_subdivisionLength; }
    int getSubdivisionNumber() const { return m_subdivisionNumber; }
    USDMeshSubdivisionScheme getUSDSubdivisionScheme() const { return m_scheme; }
    USDMeshInterpolateBoundary getUSDInterpolateBoundaryMethod() const { return m_boundary; }
    USDMeshFaceVaryingLinearInterpolation getUSDFaceVaryingLinearInterpolationMethod() const { return m_faceVarying; }
    USDMeshTriangleSubdivisionRule getUSDTriangleSubdivisionRule() const { return m_triangleRule; }

    void setSubdivisionMethod(int method);
    void setSubdivisionLength(float length);
    void setSubdivisionNumber(int number);
    void setUSDSubdivisionScheme(USDMeshSubdivisionScheme scheme);
    void setUSDInterpolateBoundaryMethod(USDMeshInterpolateBoundary method);
    void setUSDFaceVaryingLinearInterpolationMethod(USDMeshFaceVaryingLinearInterpolation method);
    void setUSDTriangleSubdivisionRule(USDMeshTriangleSubdivisionRule rule);

    static const char* getParameterName(ParameterId id);

    // Visibility from any display component, then the three display subdivision
    // parameters; the USD codes are neither copied nor hashed.
    void copyFrom(const EntityComponent& other) override;
    std::uint64_t hash() const override;
    void accept(SceneGraphVisitor& visitor) override;

signals:
    void parameterChanged(Zelk::SceneGraph::MeshDisplayComponent::ParameterId);

private:
    template<class T>
    void change(T& field, const T& value, ParameterId id)
    {
        if (storeIfChanged(field, value))
            emit parameterChanged(id);
    }

    int m_subdivisionMethod = 0;
    float m_subdivisionLength = 10.0f;
    int m_subdivisionNumber = 1;
    USDMeshSubdivisionScheme m_scheme = USDMeshSubdivisionScheme::None;
    USDMeshInterpolateBoundary m_boundary = USDMeshInterpolateBoundary::None;
    USDMeshFaceVaryingLinearInterpolation m_faceVarying = USDMeshFaceVaryingLinearInterpolation::None;
    USDMeshTriangleSubdivisionRule m_triangleRule = USDMeshTriangleSubdivisionRule::None;
};

} // namespace Zelk::SceneGraph
