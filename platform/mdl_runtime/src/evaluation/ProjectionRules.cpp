// The rule of ::base::coordinate_projection: the frame's coordinate projected onto a plane, a
// cube's faces, a cylinder or a sphere, each step rounded as the module body rounds it.

#include "platform/mdl_runtime/src/evaluation/BaseRuleSupport.h"

#include <cmath>
#include <cstring>
#include <map>

namespace mdlrt::natives {
namespace {

// ::base::projection_mode's values.
enum Projection {
    ProjectionCubic = 1,
    ProjectionSpherical = 2,
    ProjectionCylindrical = 3,
    ProjectionInfiniteCylindrical = 4,
    ProjectionSphericalNormalized = 6,
    ProjectionCylindricalNormalized = 7,
    ProjectionInfiniteCylindricalNormalized = 8,
    ProjectionTriPlanar = 9
};

// The module's face matrices, column by column as its constructors list them.
constexpr Matrix faceZ = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr Matrix mirrorU = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr Matrix faceX = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
constexpr Matrix faceMinusX = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
constexpr Matrix faceY = {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
constexpr Matrix faceMinusY = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
constexpr Matrix faceMinusZ = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};

// math::dot as its native sums it: from zero, in double, rounded once.
float nativeDot(Float3 a, Float3 b)
{
    double s = 0;
    s += double(a.x) * b.x;
    s += double(a.y) * b.y;
    s += double(a.z) * b.z;
    return toFloat(s);
}

float length2(float x, float y) { return mathLength({x, y, 0.0f}); }

bool isCylindrical(int mode)
{
    return mode == ProjectionCylindrical || mode == ProjectionCylindricalNormalized ||
           mode == ProjectionInfiniteCylindrical || mode == ProjectionInfiniteCylindricalNormalized;
}

// compute_cubic_transform: the face of the normal's major axis in the projector's space (ties
// to x, then y), u mirrored.
Matrix cubicTransform(const Matrix& projector, Float3 normal)
{
    const Float3 n = transformed(projector, normal, 0.0f);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const Matrix* face = nullptr;
    if (ax >= ay && ax >= az)
        face = n.x >= 0.0f ? &faceX : &faceMinusX;
    else if (ay >= az)
        face = n.y >= 0.0f ? &faceY : &faceMinusY;
    else
        face = n.z >= 0.0f ? &faceZ : &faceMinusZ;
    return matrixProduct(matrixProduct(mirrorU, *face), projector);
}

// compute_cylindric_transform's cap: whether a capped cylinder projects the face of this normal
// onto its cap, and the cap's projection (that of the projector, mirrored as a cubic face).
bool facesCap(const Matrix& projector, Float3 normal)
{
    const Float3 n = transformed(projector, normal, 0.0f);
    return std::fabs(n.z) > length2(n.x, n.y);
}

Matrix capTransform(const Matrix& projector, Float3 normal)
{
    const Float3 n = transformed(projector, normal, 0.0f);
    return matrixProduct(mirrorU, n.z >= 0.0f ? projector : matrixProduct(faceMinusZ, projector));
}

// compute_cylindric_transform around the z axis, linearised at the position: u along the
// circumference, v along z.
Matrix cylinderSide(const Matrix& projector, Float3 position, Float3 tangentU, bool normalized)
{
    const Float3 p = transformed(projector, position, 1.0f);
    const float radius = length2(p.x, p.y);
    const Float3 around = radius > 0.0f ? Float3{-p.y / radius, p.x / radius, 0.0f} : mathNormalize(tangentU);
    const float angle = toFloat(std::atan2(double(p.y), double(p.x)));
    const float u = normalized ? angle / Pi : angle * radius;
    const float scale = normalized ? (radius > 0.0f ? 1.0f / (Pi * radius) : 0.0f) : 1.0f;
    const Float3 du = around * scale;
    const Float3 outward{around.y, -around.x, 0.0f};
    const float offset = u - nativeDot(du, p), depth = -nativeDot(outward, p);
    const Matrix local = {du.x, 0, outward.x, 0, du.y, 0, outward.y, 0, du.z, 1, outward.z, 0, offset, 0, depth, 1};
    return matrixProduct(local, projector);
}

struct Projected {
    Float3 position, tangentU, tangentV;
};

// spherical_projection: u along the longitude, v along the latitude.
Projected spherical(const Matrix& projector, Float3 position, bool normalized)
{
    const Float3 p = transformed(projector, position, 1.0f);
    const float r = mathLength(p);
    const float rho = length2(p.x, p.y);
    const float longitude = toFloat(std::atan2(double(p.y), double(p.x)));
    const float latitude = r > 0.0f ? toFloat(std::asin(double(mathClamp(p.z / r, -1.0f, 1.0f)))) : 0.0f;
    Projected result;
    result.position =
        normalized ? Float3{longitude / Pi, latitude / Pi, 0.0f} : Float3{longitude * r, latitude * r, 0.0f};
    result.tangentU = rho > 0.0f ? Float3{-p.y / rho, p.x / rho, 0.0f} : Float3{1.0f, 0.0f, 0.0f};
    result.tangentV = r > 0.0f ? mathNormalize(mathCross(p / r, result.tangentU)) : Float3{0.0f, 1.0f, 0.0f};
    return result;
}

// The projection's matrix where the position does not change it (the planar and cubic ones, a
// cylinder's cap) and the tangents it projects. A bake's texels share the projector and the
// frame's directions, so the last is kept per thread, keyed by the bits it is computed from.
class FixedProjection {
public:
    bool computedFor(int mode, const Matrix& projector, const FrameState& state) const
    {
        return m_valid && mode == m_mode && same(projector, m_projector) && same(state.normal, m_normal) &&
               same(state.tangentU, m_tangentU) && same(state.tangentV, m_tangentV);
    }

    void compute(int mode, const Matrix& projector, const FrameState& state)
    {
        m_valid = true;
        m_mode = mode;
        m_projector = projector;
        m_normal = state.normal;
        m_tangentU = state.tangentU;
        m_tangentV = state.tangentV;
        const bool capped = mode == ProjectionCylindrical || mode == ProjectionCylindricalNormalized;
        m_fixed = !isCylindrical(mode) || (capped && facesCap(projector, state.normal));
        if (!m_fixed)
            return;
        if (mode == ProjectionCubic || mode == ProjectionTriPlanar)
            m_matrix = cubicTransform(projector, state.normal);
        else if (capped)
            m_matrix = capTransform(projector, state.normal);
        else
            m_matrix = projector;
        m_projectedU = transformed(m_matrix, state.tangentU, 0.0f);
        m_projectedV = transformed(m_matrix, state.tangentV, 0.0f);
    }

    // Whether the position leaves the matrix as it is; then the projected coordinate.
    bool fixed() const { return m_fixed; }
    Projected at(Float3 position) const { return {transformed(m_matrix, position, 1.0f), m_projectedU, m_projectedV}; }

private:
    template <class T>
    static bool same(const T& a, const T& b)
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    bool m_valid = false;
    int m_mode = 0;
    Matrix m_projector{};
    Float3 m_normal, m_tangentU, m_tangentV;
    bool m_fixed = false;
    Matrix m_matrix{};
    Float3 m_projectedU, m_projectedV;
};

// coordinate_projection(projection_type, projection_transform): the state's coordinate (the
// coordinate system names a space of the frame, where all coincide) in the projector's space.
bool coordinateProjection(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext& ctx)
{
    const int mode = static_cast<int>(ruleArg(node, args, 0).n[0]);
    const Matrix& projector = ruleArg(node, args, 1).n;
    const FrameState state = frameState(ctx);
    Projected result;
    if (mode == ProjectionSpherical || mode == ProjectionSphericalNormalized) {
        result = spherical(projector, state.position, mode == ProjectionSphericalNormalized);
    } else {
        FixedProjection& last = threadOwn<FixedProjection>();
        if (!last.computedFor(mode, projector, state))
            last.compute(mode, projector, state);
        if (last.fixed()) {
            result = last.at(state.position);
        } else {
            const Matrix m = cylinderSide(projector, state.position, state.tangentU,
                                          mode == ProjectionCylindricalNormalized ||
                                              mode == ProjectionInfiniteCylindricalNormalized);
            result = {transformed(m, state.position, 1.0f), transformed(m, state.tangentU, 0.0f),
                      transformed(m, state.tangentV, 0.0f)};
        }
    }
    setFloat3(ruleField(node, out, 0), result.position);
    setFloat3(ruleField(node, out, 1), result.tangentU);
    setFloat3(ruleField(node, out, 2), result.tangentV);
    return true;
}

} // namespace

const BaseRule* findProjectionRule(const std::string& name)
{
    static const std::map<std::string, BaseRule> rules = {
        {"coordinate_projection",
         {coordinateProjection,
          {"projection_type", "projection_transform"},
          {"position", "tangent_u", "tangent_v"},
          true}},
    };
    const auto it = rules.find(name);
    return it == rules.end() ? nullptr : &it->second;
}

} // namespace mdlrt::natives
