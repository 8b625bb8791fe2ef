#pragma once
// A rotation as an axis and an angle in degrees.

#include "scene/usdvalues/GfQuaternion.h"
#include "scene/usdvalues/GfVec.h"

namespace Zelk::UsdValues {

// A rotation as an axis and an angle in degrees (counter-clockwise about the axis, seen
// from its tip). The default rotation is the identity: 0 degrees about +X.
class GfRotation
{
public:
    GfRotation() = default;
    // The axis is stored normalized.
    GfRotation(const GfVec3d& axis, double angleInDegrees) { SetAxisAngle(axis, angleInDegrees); }

    GfRotation& SetAxisAngle(const GfVec3d& axis, double angleInDegrees);
    // The rotation of a quaternion of any non-zero length; the identity for one without an
    // imaginary part.
    GfRotation& SetQuat(const GfQuatd& quat);
    GfRotation& SetIdentity() { return SetAxisAngle(GfVec3d(1.0, 0.0, 0.0), 0.0); }

    const GfVec3d& GetAxis() const { return m_axis; }
    double GetAngle() const { return m_angle; }
    // The unit quaternion (cos(a/2), axis * sin(a/2)).
    GfQuatd GetQuat() const;

private:
    GfVec3d m_axis{1.0, 0.0, 0.0};
    double m_angle = 0.0;
};

} // namespace Zelk::UsdValues
