#include "scene/usdvalues/GfCamera.h"

#include <cmath>
#include <numbers>

namespace Zelk::UsdValues {

void GfCamera::SetPerspectiveFromAspectRatioAndFieldOfView(float aspectRatio, float fieldOfView,
                                                           FOVDirection direction, float horizontalAperture)
{
    m_projection = Perspective;
    m_horizontalAperture = horizontalAperture;
    m_verticalAperture = horizontalAperture / aspectRatio;
    const double tangent = std::tan(0.5 * double(fieldOfView) * std::numbers::pi / 180.0);
    const double aperture = direction == FOVHorizontal ? m_horizontalAperture : m_verticalAperture;
    // A zero angle has no finite focal length; the focal length keeps its value then.
    if (tangent != 0.0)
        m_focalLength = float(aperture / (2.0 * tangent));
}

void GfCamera::SetOrthographicFromAspectRatioAndSize(float aspectRatio, float orthographicSize,
                                                     FOVDirection direction)
{
    m_projection = Orthographic;
    // Apertures are tenths of a scene unit.
    const float aperture = orthographicSize / APERTURE_UNIT;
    if (direction == FOVHorizontal) {
        m_horizontalAperture = aperture;
        m_verticalAperture = aspectRatio != 0.0f ? aperture / aspectRatio : aperture;
    } else {
        m_verticalAperture = aperture;
        m_horizontalAperture = aperture * aspectRatio;
    }
}

float GfCamera::GetAspectRatio() const
{
    return m_verticalAperture != 0.0f ? m_horizontalAperture / m_verticalAperture : 0.0f;
}

float GfCamera::GetFieldOfView(FOVDirection direction) const
{
    const double aperture = direction == FOVHorizontal ? m_horizontalAperture : m_verticalAperture;
    return float(2.0 * std::atan(aperture / (2.0 * double(m_focalLength))) * 180.0 / std::numbers::pi);
}

} // namespace Zelk::UsdValues
