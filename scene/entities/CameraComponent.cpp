/*
 * Stores a camera's settings and announces their changes. Each component setter hands its value to
 * the matching setter of the parameter block, which checks it where a range applies and reports
 * whether anything was stored; only then is parameterChanged emitted. Replacing the whole block,
 * directly or by copying from another camera, emits a single signal for all parameters. Fields of
 * view are not stored but computed from aperture width and focal distance, so setting an angle
 * really sets the focal distance.
 */
#include "scene/entities/CameraComponent.h"

#include "core/log/Log.h"
#include "scene/entities/CameraConversions.h"
#include "scene/entities/Hashing.h"
#include "scene/entities/LightingComponent.h"

#include <cmath>

namespace Zelk::SceneGraph {

namespace {

const Zelk::Core::Log::ChannelLogger cameraLog("SceneGraph/Camera");

// Logs the message with the number put in place of %1, and returns false so that a setter can
// return the call directly. The caller then sees the same result as for an unchanged value, and
// announce emits nothing. The number is the violated limit for a single clip plane, otherwise a
// value that was passed in.
bool refuse(const char* message, double value)
{
    cameraLog.warning(QString::fromLatin1(message).arg(value));
    return false;
}

} // namespace

float srgbToLinear(float x)
{
    // Written as a negated comparison so that NaN takes the linear branch along with small and
    // negative values. Above the threshold the power curve applies: 0.5 gives (0.555 / 1.055)^2.4,
    // about 0.214.
    if (!(x > 0.04045f))
        return x / 12.92f;
    return std::pow((x + 0.055f) / 1.055f, 2.4f);
}

const Zelk::Module::ColorRGBA& CameraComponent::Parameters::defaultClearColor()
{
    // Evaluates to about 0.0144 for red, green and blue. Both statics are initialised on the first
    // call, so the returned reference stays valid and the power is computed once.
    static const float c = std::pow(0.17108077f, 2.4f);
    static const Zelk::Module::ColorRGBA color{c, c, c, 1.0f};
    return color;
}

bool CameraComponent::Parameters::setProjectionType(ProjectionType value)
{
    // Count is the exclusive upper bound, so it is refused like any integer cast to the enum from
    // outside the range.
    if (value < Perspective || value >= Count) {
        cameraLog.warning(QString("Invalid projection type (%1)").arg(int(value)));
        return false;
    }
    return storeIfChanged(projectionType, value);
}

bool CameraComponent::Parameters::setAutomaticClipPlanes(bool value) { return storeIfChanged(automaticClipPlanes, value); }

bool CameraComponent::Parameters::setNearClipPlane(float value)
{
    // Equal planes are refused too, which keeps near strictly below far. The check uses the stored
    // far plane, so the order of single calls matters: with planes 1 and 10, moving to 20 and 30
    // must set far first, or near = 20 is refused. setClipPlanes avoids this.
    if (value >= farClipPlane)
        return refuse("Can't set a Near Clip distance higher than Far Clip distance (Far=%1)", farClipPlane);
    return storeIfChanged(nearClipPlane, value);
}

bool CameraComponent::Parameters::setFarClipPlane(float value)
{
    if (value <= nearClipPlane)
        return refuse("Can't set a Far Clip distance lower than Near Clip distance (Near=%1)", nearClipPlane);
    return storeIfChanged(farClipPlane, value);
}

bool CameraComponent::Parameters::setClipPlanes(float nearValue, float farValue)
{
    // Compares the two new values with each other and not with the stored ones, so a range can
    // move anywhere in one call, for example from 1..10 straight to 20..30. Nothing is written
    // unless the pair is valid, so a refusal leaves both old planes in place.
    if (nearValue >= farValue)
        return refuse("Can't set a Far Clip distance lower than Near Clip distance (Near=%1)", nearValue);
    if (nearClipPlane == nearValue && farClipPlane == farValue)
        return false;
    nearClipPlane = nearValue;
    farClipPlane = farValue;
    return true;
}

bool CameraComponent::Parameters::setBackplateType(std::int32_t value) { return storeIfChanged(backplateType, value); }

bool CameraComponent::Parameters::setClearColor(const Zelk::Module::ColorRGBA& value)
{
    if (clearColor == value)
        return false;
    clearColor = value;
    return true;
}

bool CameraComponent::Parameters::setDistToTarget(float value)
{
    // Zero is accepted here, unlike for the zoom factor below, which must be strictly positive.
    if (value < 0.0f)
        return refuse("Can't set a negative dist to target (%1)", value);
    return storeIfChanged(distToTarget, value);
}

bool CameraComponent::Parameters::setOrthographicZoomFactor(float value)
{
    if (value <= 0.0f)
        return refuse("Can't set a negative or null zoom factor (%1)", value);
    return storeIfChanged(orthographicZoomFactor, value);
}

bool CameraComponent::Parameters::setFocalDistanceInMm(float value)
{
    if (value < 0.0f)
        return refuse("Can't set a negative focale dist (%1)", value);
    return storeIfChanged(focalDistanceInMm, value);
}

bool CameraComponent::Parameters::setApertureWidthInMm(float value)
{
    if (value < 0.0f)
        return refuse("Can't set a negative aperture width (%1)", value);
    return storeIfChanged(apertureWidthInMm, value);
}

bool CameraComponent::Parameters::setApertureHeightInMm(float value)
{
    if (value < 0.0f)
        return refuse("Can't set a negative aperture height (%1)", value);
    return storeIfChanged(apertureHeightInMm, value);
}

bool CameraComponent::Parameters::setLensFocusDist(float value) { return storeIfChanged(lensFocusDist, value); }
bool CameraComponent::Parameters::setLensRadius(float value) { return storeIfChanged(lensRadius, value); }
bool CameraComponent::Parameters::setFStop(float value) { return storeIfChanged(fStop, value); }
bool CameraComponent::Parameters::setExposure(float value) { return storeIfChanged(exposure, value); }
bool CameraComponent::Parameters::setOverrideRenderResolution(bool value)
{
    return storeIfChanged(overrideRenderResolution, value);
}
bool CameraComponent::Parameters::setUseWindowResolution(bool value) { return storeIfChanged(useWindowResolution, value); }

bool CameraComponent::Parameters::setResolution(const Size& value)
{
    if (resolution == value)
        return false;
    resolution = value;
    return true;
}

bool CameraComponent::Parameters::setResolutionScalePercent(std::int32_t value)
{
    return storeIfChanged(resolutionScalePercent, value);
}

float CameraComponent::Parameters::getHorizontalFieldOfView() const
{
    return computeHorizontalFieldOfView(apertureWidthInMm, focalDistanceInMm);
}

// Derived from the horizontal angle and the given image size; the stored aperture height plays no
// part, so changing that height leaves this result as it was.
float CameraComponent::Parameters::getVerticalFieldOfView(std::uint32_t width, std::uint32_t height) const
{
    return computeVerticalFieldOfView(getHorizontalFieldOfView(), width, height);
}

// Compares floats exactly, without tolerance, so the smallest difference makes setParameters store
// and announce the block. A field added to the block must be added here as well, or a change to it
// alone would be taken for no change.
bool CameraComponent::Parameters::operator==(const Parameters& o) const
{
    return projectionType == o.projectionType && automaticClipPlanes == o.automaticClipPlanes &&
           nearClipPlane == o.nearClipPlane && farClipPlane == o.farClipPlane && backplateType == o.backplateType &&
           clearColor == o.clearColor && distToTarget == o.distToTarget &&
           orthographicZoomFactor == o.orthographicZoomFactor && focalDistanceInMm == o.focalDistanceInMm &&
           apertureWidthInMm == o.apertureWidthInMm && apertureHeightInMm == o.apertureHeightInMm &&
           overrideRenderResolution == o.overrideRenderResolution && useWindowResolution == o.useWindowResolution &&
           resolution == o.resolution && resolutionScalePercent == o.resolutionScalePercent &&
           lensFocusDist == o.lensFocusDist && lensRadius == o.lensRadius && fStop == o.fStop &&
           exposure == o.exposure;
}

std::uint64_t CameraComponent::Parameters::hash() const
{
    // Width and height are combined into one value first, so the resolution enters the sequence
    // below as a single item. That sequence covers the same fields as operator==, and the two must
    // be kept in step.
    std::uint64_t size = 0;
    hashCombineInto(size, hashInt32(resolution.width));
    hashCombineInto(size, hashInt32(resolution.height));
    std::uint64_t seed = 0;
    for (std::uint64_t h : {hashEnum(projectionType), hashBool(automaticClipPlanes), hashFloat(nearClipPlane),
                            hashFloat(farClipPlane), hashEnum(backplateType), hashColor(clearColor),
                            hashFloat(distToTarget), hashFloat(orthographicZoomFactor), hashFloat(focalDistanceInMm),
                            hashFloat(apertureWidthInMm), hashFloat(apertureHeightInMm),
                            hashBool(overrideRenderResolution), hashBool(useWindowResolution), size,
                            hashInt32(resolutionScalePercent), hashFloat(lensFocusDist), hashFloat(lensRadius),
                            hashFloat(fStop), hashFloat(exposure)})
        hashCombineInto(seed, h);
    return seed;
}

// The argument is evaluated before this body runs, so the new value is already stored when the
// signal goes out and a directly connected listener reads it from the component. The flag is
// handed back for the setter to return.
bool CameraComponent::announce(bool changed, ParameterId id)
{
    if (changed)
        emit parameterChanged(id);
    return changed;
}

bool CameraComponent::setProjectionType(ProjectionType v) { return announce(m_parameters.setProjectionType(v), ParameterId::ProjectionType); }
bool CameraComponent::setAutomaticClipPlanes(bool v) { return announce(m_parameters.setAutomaticClipPlanes(v), ParameterId::AutomaticClipPlanes); }
bool CameraComponent::setNearClipPlane(float v) { return announce(m_parameters.setNearClipPlane(v), ParameterId::NearClipPlane); }
bool CameraComponent::setFarClipPlane(float v) { return announce(m_parameters.setFarClipPlane(v), ParameterId::FarClipPlane); }
bool CameraComponent::setBackplateType(std::int32_t v) { return announce(m_parameters.setBackplateType(v), ParameterId::BackplateType); }
bool CameraComponent::setClearColor(const Zelk::Module::ColorRGBA& v) { return announce(m_parameters.setClearColor(v), ParameterId::ClearColor); }
bool CameraComponent::setDistToTarget(float v) { return announce(m_parameters.setDistToTarget(v), ParameterId::DistToTarget); }
bool CameraComponent::setOrthographicZoomFactor(float v)
{
    return announce(m_parameters.setOrthographicZoomFactor(v), ParameterId::OrthographicZoomFactor);
}
bool CameraComponent::setFocalDistanceInMm(float v) { return announce(m_parameters.setFocalDistanceInMm(v), ParameterId::FocalDistanceInMm); }
bool CameraComponent::setApertureWidthInMm(float v) { return announce(m_parameters.setApertureWidthInMm(v), ParameterId::ApertureWidthInMm); }
bool CameraComponent::setApertureHeightInMm(float v) { return announce(m_parameters.setApertureHeightInMm(v), ParameterId::ApertureHeightInMm); }
bool CameraComponent::setLensFocusDist(float v) { return announce(m_parameters.setLensFocusDist(v), ParameterId::LensFocusDist); }
bool CameraComponent::setLensRadius(float v) { return announce(m_parameters.setLensRadius(v), ParameterId::LensRadius); }
bool CameraComponent::setFStop(float v) { return announce(m_parameters.setFStop(v), ParameterId::FStop); }
bool CameraComponent::setExposure(float v) { return announce(m_parameters.setExposure(v), ParameterId::Exposure); }
bool CameraComponent::setOverrideRenderResolution(bool v)
{
    return announce(m_parameters.setOverrideRenderResolution(v), ParameterId::OverrideRenderResolution);
}
bool CameraComponent::setUseWindowResolution(bool v) { return announce(m_parameters.setUseWindowResolution(v), ParameterId::UseWindowResolution); }
bool CameraComponent::setResolution(const Size& v) { return announce(m_parameters.setResolution(v), ParameterId::Resolution); }
bool CameraComponent::setResolutionScalePercent(std::int32_t v)
{
    return announce(m_parameters.setResolutionScalePercent(v), ParameterId::ResolutionScalePercent);
}

bool CameraComponent::setClipPlanes(float nearValue, float farValue)
{
    if (!m_parameters.setClipPlanes(nearValue, farValue))
        return false;
    // Both planes are stored before the first signal, so its listeners already see the complete
    // new range. Both signals are sent even if just one plane changed.
    emit parameterChanged(ParameterId::NearClipPlane);
    emit parameterChanged(ParameterId::FarClipPlane);
    return true;
}

bool CameraComponent::setParameters(const Parameters& parameters)
{
    // Equal blocks end here without a signal, which stops two cameras that copy from each other on
    // every change from signalling endlessly.
    if (m_parameters == parameters)
        return false;
    m_parameters = parameters;
    emit parameterChanged(ParameterId::All);
    return true;
}

// Converts the angle to a focal distance using the current aperture width and goes through that
// setter, so listeners receive FocalDistanceInMm and a negative result is refused. The angle
// itself is not kept: changing the aperture width later changes the field of view.
bool CameraComponent::setFieldOfView(float degrees)
{
    return setFocalDistanceInMm(computeFocalLength(degrees, m_parameters.apertureWidthInMm));
}

const char* CameraComponent::getParameterName(ParameterId id)
{
    // Indexed by the integer value of the id, so the order must follow the enum, and a new id
    // needs its name at the same position.
    static const char* const names[] = {"all",
                                        "projection_type",
                                        "automatic_clip_planes",
                                        "near_clip_plane",
                                        "far_clip_plane",
                                        "backplate_type",
                                        "clear_color",
                                        "dist_to_target",
                                        "orthographic_zoom_factor",
                                        "focal_distance_in_mm",
                                        "aperture_width_in_mm",
                                        "aperture_height_in_mm",
                                        "lens_focus_dist",
                                        "lens_radius",
                                        "fstop",
                                        "exposure",
                                        "override_render_resolution",
                                        "use_window_resolution",
                                        "resolution",
                                        "resolution_scale_percent"};
    // The table has 20 entries, so 3 gives "near_clip_plane", while 20 or a negative id gives an
    // empty string instead of reading outside the array.
    return int(id) >= 0 && int(id) < int(std::size(names)) ? names[int(id)] : "";
}

void CameraComponent::copyFrom(const EntityComponent& other)
{
    // A component of another type fails the cast and leaves this camera untouched. Going through
    // setParameters means that copying equal settings emits nothing.
    if (const auto* camera = dynamic_cast<const CameraComponent*>(&other))
        setParameters(camera->m_parameters);
}

} // namespace Zelk::SceneGraph
