/*
 * Holds how a mesh is subdivided for display, including the USD subdivision options. Each setter
 * passes its field, the new value and the parameter id to change. copyFrom carries the subdivision
 * method, length and number over through the setters, and hash folds the same three after the base
 * class hash. accept hands the component to a visitor.
 */
#include "scene/entities/MeshDisplayComponent.h"

#include "scene/entities/Hashing.h"
#include "scene/entities/SceneGraphVisitor.h"

namespace Zelk::SceneGraph {

void MeshDisplayComponent::setSubdivisionMethod(int method) { change(m_subdivisionMethod, method, SubdivisionMethod); }
void MeshDisplayComponent::setSubdivisionLength(float length) { change(m_subdivisionLength, length, SubdivisionLength); }
void MeshDisplayComponent::setSubdivisionNumber(int number) { change(m_subdivisionNumber, number, SubdivisionNumber); }
// The USD options are typed enumerations, while the subdivision method above is a plain int that
// can carry any code.
void MeshDisplayComponent::setUSDSubdivisionScheme(USDMeshSubdivisionScheme scheme)
{
    change(m_scheme, scheme, USDSubdivisionScheme);
}
void MeshDisplayComponent::setUSDInterpolateBoundaryMethod(USDMeshInterpolateBoundary method)
{
    change(m_boundary, method, USDInterpolateBoundaryMethod);
}
void MeshDisplayComponent::setUSDFaceVaryingLinearInterpolationMethod(USDMeshFaceVaryingLinearInterpolation method)
{
    change(m_faceVarying, method, USDFaceVaryingLinearInterpolationMethod);
}
void MeshDisplayComponent::setUSDTriangleSubdivisionRule(USDMeshTriangleSubdivisionRule rule)
{
    change(m_triangleRule, rule, USDTriangleSubdivisionRule);
}

const char* MeshDisplayComponent::getParameterName(ParameterId id)
{
    // Names are matched by id value, not by position, so the order of the cases does not matter.
    // An unknown id falls through to the empty string.
    switch (id) {
    // All has a name, though none of the setters above passes it to change.
    case All: return "all";
    case SubdivisionMethod: return "subdivision_method";
    case SubdivisionLength: return "subdivision_length";
    case SubdivisionNumber: return "subdivision_number";
    case USDSubdivisionScheme: return "usd_subdivision_scheme";
    case USDInterpolateBoundaryMethod: return "usd_interpolate_boundary_method";
    case USDFaceVaryingLinearInterpolationMethod: return "usd_face_varying_linear_interpolation_method";
    case USDTriangleSubdivisionRule: return "usd_triangle_subdivision_rule";
    }
    return "";
}

void MeshDisplayComponent::copyFrom(const EntityComponent& other)
{
    // Called before the cast so that the base copy also runs for a display component of another
    // kind.
    DisplayComponent::copyFrom(other);
    const auto* mesh = dynamic_cast<const MeshDisplayComponent*>(&other);
    if (!mesh)
        return;
    setSubdivisionMethod(mesh->m_subdivisionMethod);
    setSubdivisionLength(mesh->m_subdivisionLength);
    setSubdivisionNumber(mesh->m_subdivisionNumber);
}

std::uint64_t MeshDisplayComponent::hash() const
{
    std::uint64_t seed = 0;
    hashCombineInto(seed, DisplayComponent::hash());
    // The method code goes into the fold directly, while the number below is first hashed over its
    // four bytes. The two helpers give different results for the same integer, so swapping them
    // changes the hash.
    hashCombineInto(seed, hashEnum(m_subdivisionMethod));
    hashCombineInto(seed, hashFloat(m_subdivisionLength));
    hashCombineInto(seed, hashInt32(m_subdivisionNumber));
    return seed;
}

void MeshDisplayComponent::accept(SceneGraphVisitor& visitor)
{
    // Passes a non-const reference, so a visitor may call the setters during its visit.
    visitor.visitMeshDisplayComponent(*this);
}

} // namespace Zelk::SceneGraph
