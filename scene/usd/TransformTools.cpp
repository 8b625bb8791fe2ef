/*
 * Reads visibility tokens, builds and splits transforms, converts matrices to and from Eigen, and
 * parses xform op names. composeTransform and decomposeTransform use the same row vector
 * convention.
 */
#include "scene/usd/TransformTools.h"

#include <cmath>

namespace Zelk::USDTools {

Visibility toVisibility(const TfToken& token)
{
    static const TfToken invisible("invisible", TfToken::Immortal{});
    static const TfToken inherited("inherited", TfToken::Immortal{});
    if (token == invisible)
        return Invisible;
    if (token == inherited)
        return Inherited;
    return Visible;
}

GfMatrix4d composeTransform(const GfQuaternion& rotation, const GfVec3f& scale, const GfVec3f& translation)
{
    GfMatrix4d scaleMatrix;
    scaleMatrix.SetScale(GfVec3d(scale[0], scale[1], scale[2]));
    UsdValues::GfRotation turn;
    turn.SetQuat(UsdValues::GfQuatd(rotation.GetReal(), rotation.GetImaginary()));
    // The order keeps the scale off the translation: with scale 2 and translation 10 the result
    // still moves by 10, where the reverse product would move by 20.
    return scaleMatrix * GfMatrix4d(turn, GfVec3d(translation[0], translation[1], translation[2]));
}

TransformComponents decomposeTransform(const GfMatrix4d& matrix)
{
    TransformComponents components;
    components.translation = matrix.ExtractTranslation();
    UsdValues::GfMatrix3d block = matrix.ExtractRotationMatrix();
    for (int r = 0; r < 3; ++r) {
        // A row (0, 2, 0) gives scale 2 and becomes (0, 1, 0). A length has no sign, so the scale
        // is never negative.
        const double length = std::sqrt(block[r][0] * block[r][0] + block[r][1] * block[r][1] + block[r][2] * block[r][2]);
        components.scale[r] = length;
        // A row of length 0 gets the factor 1e-6 instead of a division by zero, so the block stays
        // finite.
        const double inverse = safeInverse(length, 1e-6);
        for (int c = 0; c < 3; ++c)
            block[r][c] *= inverse;
    }
    // Unit rows can still be skewed against each other, and the quaternion needs perpendicular
    // ones. The argument false turns off the warning when this does not converge.
    block.Orthonormalize(false);
    components.rotation = block.ExtractRotationQuaternion().GetNormalized(1e-10);
    return components;
}

double safeInverse(double value, double epsilon)
{
    return std::abs(value) < epsilon ? epsilon : 1.0 / value;
}

GfMatrix4d toGfMatrix4d(const Eigen::Matrix4f& matrix)
{
    GfMatrix4d result;
    // Eigen stores columns first by default, so its translation column, elements 12 to 14, lands
    // in row 3 of the result.
    for (int i = 0; i < 16; ++i)
        result.data()[i] = double(matrix.data()[i]);
    return result;
}

Eigen::Matrix4f fromGfMatrix4d(const GfMatrix4d& matrix)
{
    Eigen::Matrix4f result;
    // Narrowing to float drops digits, so a round trip from double is not exact.
    for (int i = 0; i < 16; ++i)
        result.data()[i] = float(matrix.GetArray()[i]);
    return result;
}

std::string getXformOpNameSuffix(const std::string& attributeName)
{
    const std::size_t first = attributeName.find(':');
    if (first == std::string::npos || first + 1 == attributeName.size())
        return {};
    // Only the second ':' matters: "xformOp:translate" gives nothing, and "xformOp:translate:a:b"
    // gives "a:b".
    const std::size_t second = attributeName.find(':', first + 1);
    if (second == std::string::npos)
        return {};
    return attributeName.substr(second + 1);
}

} // namespace Zelk::USDTools
