#pragma once
// Camera values between the camera component (millimetres, degrees) and USD cameras.

#include "scene/entities/LengthUnits.h"
#include "scene/usdvalues/UsdValues.h"

#include <cstdint>
#include <optional>

namespace Zelk::SceneGraph {

class Entity;

// Camera values between the camera component (millimetres, degrees) and USD cameras (lens
// lengths in tenths of the scene unit). Length conversions run in double precision through
// convertLength, which keeps values of an undefined unit.
float millimetersToLength(float value, LengthUnit unit);
float lengthToMillimeters(float value, LengthUnit unit);
float millimetersToUSDCameraLength(float value, LengthUnit unit);
float usdCameraLengthToMillimeters(float value, LengthUnit unit);
double fromUSDCameraLength(double value);
double toUSDCameraLength(double value);

// 2 atan2(width / 2, focal) in degrees: the arc tangent in single precision, the rest double.
float computeHorizontalFieldOfView(float apertureWidth, float focalLength);
// The inverse: width / (2 tan(fov / 2)), in double precision.
float computeFocalLength(float horizontalFieldOfView, float apertureWidth);
// The horizontal field of view divided by the ratio width / height (single precision).
float computeVerticalFieldOfView(float horizontalFieldOfView, std::uint32_t width, std::uint32_t height);
// width / height, or 1 when either is 0.
float computeAspectRatio(std::uint32_t width, std::uint32_t height);
float applyOrthographicZoom(float width, float zoom, bool orthographic);
// The zoomed width in tenths of the unit.
float computeUSDHorizontalAperture(float apertureWidthInMm, float zoom, bool orthographic, LengthUnit unit);
// The middle of the box; the origin for an empty box.
GfVec3f getBoundingBoxCenter(const GfRange3f& box);

// A camera with the transform, projection, apertures, focal length, clipping range (near
// to near + 1 when near is not below far), f-stop and focus distance.
GfCamera makeGfCamera(const GfMatrix4d& transform, bool orthographic, float aspectRatio, float horizontalFieldOfView,
                      float nearDistance, float farDistance, float horizontalAperture, float fStop,
                      float focusDistance);
// The entity's camera placed at its location; empty without a camera component.
std::optional<GfCamera> toGfCamera(const Entity& entity, std::optional<float> aspectRatio, LengthUnit unit);

} // namespace Zelk::SceneGraph
