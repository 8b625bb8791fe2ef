#include "scene/usdvalues/GfMatrix3d.h"

#include "core/log/Log.h"

#include <algorithm>
#include <cmath>

namespace Zelk::UsdValues {

namespace {

const Zelk::Core::Log::ChannelLogger matrixLog("SceneGraph");

} // namespace

double GfMatrix3d::GetDeterminant() const
{
    const GfMatrix3d& m = *this;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

GfMatrix3d GfMatrix3d::GetTranspose() const
{
    GfMatrix3d result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result[r][c] = (*this)[c][r];
    return result;
}

GfMatrix3d GfMatrix3d::operator*(const GfMatrix3d& other) const
{
    GfMatrix3d result(*this);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += (*this)[r][k] * other[k][c];
            result[r][c] = sum;
        }
    return result;
}

bool GfMatrix3d::Orthonormalize(bool issueWarning)
{
    // Newton's iteration for the polar decomposition: M <- (M + M^-T) / 2 converges
    // quadratically to the orthogonal factor of a non-singular M.
    constexpr int maxIterations = 30;
    constexpr double tolerance = 1e-12;
    GfMatrix3d m = *this;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        const double det = m.GetDeterminant();
        if (std::abs(det) < 1e-300 || !std::isfinite(det))
            break;
        // The inverse transpose is the cofactor matrix over the determinant.
        GfMatrix3d next;
        double change = 0.0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                const double cofactor = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
                next[r][c] = 0.5 * (m[r][c] + cofactor / det);
                change = std::max(change, std::abs(next[r][c] - m[r][c]));
            }
        m = next;
        if (change <= tolerance) {
            *this = m;
            return true;
        }
    }
    if (issueWarning)
        matrixLog.warning(QStringLiteral("Orthonormalize did not converge."));
    return false;
}

GfQuaternion GfMatrix3d::ExtractRotationQuaternion() const
{
    // Row vectors: the matrix is the transpose of the column-vector rotation.
    const GfMatrix3d& m = *this;
    const double trace = m[0][0] + m[1][1] + m[2][2];
    double w, x, y, z;
    if (trace > 0.0) {
        const double s = 0.5 / std::sqrt(trace + 1.0);
        w = 0.25 / s;
        x = (m[1][2] - m[2][1]) * s;
        y = (m[2][0] - m[0][2]) * s;
        z = (m[0][1] - m[1][0]) * s;
    } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + m[0][0] - m[1][1] - m[2][2]));
        w = (m[1][2] - m[2][1]) / s;
        x = 0.25 * s;
        y = (m[1][0] + m[0][1]) / s;
        z = (m[2][0] + m[0][2]) / s;
    } else if (m[1][1] >= m[2][2]) {
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + m[1][1] - m[0][0] - m[2][2]));
        w = (m[2][0] - m[0][2]) / s;
        x = (m[0][1] + m[1][0]) / s;
        y = 0.25 * s;
        z = (m[2][1] + m[1][2]) / s;
    } else {
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + m[2][2] - m[0][0] - m[1][1]));
        w = (m[0][1] - m[1][0]) / s;
        x = (m[0][2] + m[2][0]) / s;
        y = (m[1][2] + m[2][1]) / s;
        z = 0.25 * s;
    }
    return GfQuaternion(w, GfVec3d(x, y, z));
}

} // namespace Zelk::UsdValues
