#pragma once
// A camera as a plain value: transform, projection, film back, focal length, clipping, focus.

#include "scene/usdvalues/GfMatrix4d.h"
#include "scene/usdvalues/GfRange.h"

namespace Zelk::UsdValues {

// A camera as a plain value: transform, projection, film back (apertures and their offsets),
// focal length, clipping range and the depth-of-field inputs. Apertures and the focal length
// are in tenths of a scene unit.
class GfCamera
{
public:
    enum Projection { Perspective = 0, Orthographic };
    enum FOVDirection { FOVHorizontal = 0, FOVVertical };

    static constexpr float APERTURE_UNIT = 0.1f;
    static constexpr float FOCAL_LENGTH_UNIT = 0.1f;
    static constexpr float DEFAULT_HORIZONTAL_APERTURE = 20.955f;
    static constexpr float DEFAULT_VERTICAL_APERTURE = 15.2908f;

    GfCamera() = default;

    void SetTransform(const GfMatrix4d& transform) { m_transform = transform; }
    void SetProjection(Projection projection) { m_projection = projection; }
    void SetHorizontalAperture(float value) { m_horizontalAperture = value; }
    void SetVerticalAperture(float value) { m_verticalAperture = value; }
    void SetHorizontalApertureOffset(float value) { m_horizontalApertureOffset = value; }
    void SetVerticalApertureOffset(float value) { m_verticalApertureOffset = value; }
    void SetFocalLength(float value) { m_focalLength = value; }
    void SetClippingRange(const GfRange1f& range) { m_clippingRange = range; }
    void SetFStop(float value) { m_fStop = value; }
    void SetFocusDistance(float value) { m_focusDistance = value; }

    // Perspective projection whose field of view (degrees) along the direction, with the
    // given aspect ratio, is the given one: the vertical aperture follows from the horizontal
    // one and the ratio, and the focal length from the aperture along the direction.
    void SetPerspectiveFromAspectRatioAndFieldOfView(float aspectRatio, float fieldOfView, FOVDirection direction,
                                                     float horizontalAperture = DEFAULT_HORIZONTAL_APERTURE);
    // Orthographic projection whose width (or height, by direction) in scene units is the size.
    void SetOrthographicFromAspectRatioAndSize(float aspectRatio, float orthographicSize, FOVDirection direction);

    const GfMatrix4d& GetTransform() const { return m_transform; }
    Projection GetProjection() const { return m_projection; }
    float GetHorizontalAperture() const { return m_horizontalAperture; }
    float GetVerticalAperture() const { return m_verticalAperture; }
    float GetHorizontalApertureOffset() const { return m_horizontalApertureOffset; }
    float GetVerticalApertureOffset() const { return m_verticalApertureOffset; }
    float GetFocalLength() const { return m_focalLength; }
    const GfRange1f& GetClippingRange() const { return m_clippingRange; }
    float GetFStop() const { return m_fStop; }
    float GetFocusDistance() const { return m_focusDistance; }
    float GetAspectRatio() const;
    // Degrees, from the aperture along the direction and the focal length.
    float GetFieldOfView(FOVDirection direction) const;

private:
    GfMatrix4d m_transform;
    Projection m_projection = Perspective;
    float m_horizontalAperture = DEFAULT_HORIZONTAL_APERTURE;
    float m_verticalAperture = DEFAULT_VERTICAL_APERTURE;
    float m_horizontalApertureOffset = 0.0f;
    float m_verticalApertureOffset = 0.0f;
    float m_focalLength = 50.0f;
    GfRange1f m_clippingRange{1.0f, 1000000.0f};
    float m_fStop = 0.0f;
    float m_focusDistance = 0.0f;
};

} // namespace Zelk::UsdValues
