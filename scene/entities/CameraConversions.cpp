/*
 * Converts camera values between the component's millimetres and degrees and the units of USD
 * cameras, and builds a GfCamera from them. toGfCamera reads an entity's camera record and
 * location, scales the aperture and hands everything to makeGfCamera, which picks the projection
 * and sets the lens values. The functions keep no state of their own.
 */
#include "scene/entities/CameraConversions.h"

#include "scene/entities/CameraComponent.h"
#include "scene/entities/Entity.h"
#include "scene/entities/LocationComponent.h"
#include "scene/usd/TransformTools.h"

#include <cmath>
#include <numbers>

namespace Zelk::SceneGraph {

float millimetersToLength(float value, LengthUnit unit)
{
    return float(convertLength(value, Millimeter, unit));
}

float lengthToMillimeters(float value, LengthUnit unit)
{
    return float(convertLength(value, unit, Millimeter));
}

float millimetersToUSDCameraLength(float value, LengthUnit unit)
{
    // The unit conversion comes first, then the factor of ten: 36 mm in a centimetre scene is 3.6
    // units, stored as 36.
    return float(toUSDCameraLength(convertLength(value, Millimeter, unit)));
}

float usdCameraLengthToMillimeters(float value, LengthUnit unit)
{
    return float(convertLength(fromUSDCameraLength(value), unit, Millimeter));
}

double fromUSDCameraLength(double value)
{
    return value / 10.0;
}

double toUSDCameraLength(double value)
{
    return value * 10.0;
}

float computeHorizontalFieldOfView(float apertureWidth, float focalLength)
{
    // atan2 accepts a zero focal length without dividing; a positive width then gives 180 degrees.
    // A width of 36 at focal length 24 gives 2 atan(0.75), about 73.7 degrees.
    return float(2.0 * double(std::atan2(apertureWidth * 0.5f, focalLength)) * 180.0 / std::numbers::pi);
}

float computeFocalLength(float horizontalFieldOfView, float apertureWidth)
{
    // Width and result share one unit: 90 degrees with a width of 36 gives 36 / (2 tan 45°) = 18.
    return float(double(apertureWidth) / (2.0 * std::tan(double(horizontalFieldOfView) * std::numbers::pi / 180.0 * 0.5)));
}

float computeVerticalFieldOfView(float horizontalFieldOfView, std::uint32_t width, std::uint32_t height)
{
    // The angle itself is divided, not its tangent: 90 degrees at 1920 by 1080 gives 50.625.
    return horizontalFieldOfView / (float(width) / float(height));
}

float computeAspectRatio(std::uint32_t width, std::uint32_t height)
{
    return width > 0 && height > 0 ? float(width) / float(height) : 1.0f;
}

float applyOrthographicZoom(float width, float zoom, bool orthographic)
{
    return orthographic ? width * zoom : width;
}

float computeUSDHorizontalAperture(float apertureWidthInMm, float zoom, bool orthographic, LengthUnit unit)
{
    return float(convertLength(applyOrthographicZoom(apertureWidthInMm, zoom, orthographic), Millimeter, unit) * 10.0);
}

GfVec3f getBoundingBoxCenter(const GfRange3f& box)
{
    return box.IsEmpty() ? GfVec3f(0.0f, 0.0f, 0.0f) : box.GetMidpoint();
}

GfCamera makeGfCamera(const GfMatrix4d& transform, bool orthographic, float aspectRatio, float horizontalFieldOfView,
                      float nearDistance, float farDistance, float horizontalAperture, float fStop,
                      float focusDistance)
{
    GfCamera camera;
    camera.SetTransform(transform);
    // Only the perspective branch uses the field of view; the focal length follows from it and the
    // aperture.
    if (orthographic)
        camera.SetOrthographicFromAspectRatioAndSize(aspectRatio, horizontalAperture, GfCamera::FOVHorizontal);
    else
        camera.SetPerspectiveFromAspectRatioAndFieldOfView(aspectRatio, horizontalFieldOfView, GfCamera::FOVHorizontal,
                                                           horizontalAperture);
    // Equal, reversed or NaN distances fail the comparison, so near 5 with far 5 becomes the range
    // 5 to 6.
    camera.SetClippingRange(nearDistance < farDistance ? GfRange1f(nearDistance, farDistance)
                                                       : GfRange1f(nearDistance, nearDistance + 1.0f));
    camera.SetFStop(fStop);
    camera.SetFocusDistance(focusDistance);
    return camera;
}

std::optional<GfCamera> toGfCamera(const Entity& entity, std::optional<float> aspectRatio, LengthUnit unit)
{
    const CameraComponent* component = entity.getCameraComponent();
    if (!component)
        return std::nullopt;
    LocationComponent* location = entity.getLocationComponent();
    const GfMatrix4d transform = location ? Zelk::USDTools::toGfMatrix4d(location->getGlobalTransform(true)) : GfMatrix4d();
    const CameraComponent::Parameters& p = component->getParameters();
    const float aperture = float(convertLength(p.apertureWidthInMm, Millimeter, unit) * 10.0);
    // Without a given ratio the camera is square. Clip and focus distances pass unconverted
    // because they are already scene units, unlike the aperture.
    return makeGfCamera(transform, p.projectionType != CameraComponent::Perspective, aspectRatio.value_or(1.0f),
                        p.getHorizontalFieldOfView(), p.nearClipPlane, p.farClipPlane, aperture, p.fStop,
                        p.lensFocusDist);
}

} // namespace Zelk::SceneGraph
