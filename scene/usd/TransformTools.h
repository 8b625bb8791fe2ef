#pragma once
// Prim visibility and transforms: decomposition and xform op names.

#include "scene/usdvalues/GfMatrix4d.h"
#include "scene/usdvalues/GfQuaternion.h"
#include "scene/usdvalues/GfVec.h"
#include "scene/usdvalues/TfToken.h"

#include <Eigen/Core>

#include <string>

namespace Zelk::USDTools {

using UsdValues::GfMatrix4d;
using UsdValues::GfQuaternion;
using UsdValues::GfVec3d;
using UsdValues::GfVec3f;
using UsdValues::TfToken;

// A prim's visibility by its token: "invisible", "inherited", and every other token visible.
enum Visibility : int { Visible = 0, Invisible = 1, Inherited = 2 };
Visibility toVisibility(const TfToken& token);

// A prim's own visibility and the one it ends up with.
struct PrimVisibility
{
    Visibility visibility = Inherited;
    Visibility effectiveVisibility = Visible;

    bool isVisible() const { return effectiveVisibility != Invisible; }
    bool isHidden() const { return effectiveVisibility == Invisible; }
};

struct TransformComponents
{
    GfQuaternion rotation;
    GfVec3d scale;
    GfVec3d translation;
};

// Scale first, then rotate, then translate (row vectors).
GfMatrix4d composeTransform(const GfQuaternion& rotation, const GfVec3f& scale, const GfVec3f& translation);
// The translation of row 3; the scale as the lengths of the upper 3x3 rows; the rotation of
// those rows divided by their scale (by safeInverse with 1e-6), orthonormalized, as a unit
// quaternion.
TransformComponents decomposeTransform(const GfMatrix4d& matrix);
// 1 / value, or epsilon itself when the value's magnitude is below epsilon.
double safeInverse(double value, double epsilon);

// The entities keep their transforms as 16 floats in storage order, which is the element
// order of GfMatrix4d: nothing is transposed.
GfMatrix4d toGfMatrix4d(const Eigen::Matrix4f& matrix);
Eigen::Matrix4f fromGfMatrix4d(const GfMatrix4d& matrix);

// The suffix of an xform op attribute name, after its second ':' ("xformOp:translate:pivot"
// gives "pivot"); empty without one.
std::string getXformOpNameSuffix(const std::string& attributeName);

} // namespace Zelk::USDTools
