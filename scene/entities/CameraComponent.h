#pragma once
// The camera component of an entity: nineteen viewing parameters checked before they are set.

#include "module/ValueRecords.h"
#include "scene/entities/EntityComponent.h"

#include <cstdint>

namespace Zelk::SceneGraph {

// The sRGB transfer function: x / 12.92 up to 0.04045 (and for NaN), else
// ((x + 0.055) / 1.055)^2.4, in single precision.
float srgbToLinear(float x);

// Makes an entity a camera: nineteen viewing parameters in one record. Values that break a
// rule (near beyond far, negative lengths, a zero zoom, an invalid projection) are refused
// with a warning on "SceneGraph/Camera" and change nothing. Lens lengths ending in "InMm"
// are millimetres; clip and focus distances are scene units.
class CameraComponent : public EntityComponent
{
    Q_OBJECT
public:
    // Scoped: the enumerator ProjectionType would hide the type of that name.
    enum class ParameterId : int {
        All = 0,
        ProjectionType = 1,
        AutomaticClipPlanes = 2,
        NearClipPlane = 3,
        FarClipPlane = 4,
        BackplateType = 5,
        ClearColor = 6,
        DistToTarget = 7,
        OrthographicZoomFactor = 8,
        FocalDistanceInMm = 9,
        ApertureWidthInMm = 10,
        ApertureHeightInMm = 11,
        LensFocusDist = 12,
        LensRadius = 13,
        FStop = 14,
        Exposure = 15,
        OverrideRenderResolution = 16,
        UseWindowResolution = 17,
        Resolution = 18,
        ResolutionScalePercent = 19,
    };
    // 0 and 1 are the projections of a USD camera; Count ends the list and is never stored.
    enum ProjectionType : int { Perspective = 0, Orthographic = 1, Count = 2 };

    struct Size {
        std::int32_t width = 1920;
        std::int32_t height = 1080;
        bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    };

    // The record; its setters check, store and answer whether the record changed.
    struct Parameters {
        ProjectionType projectionType = Perspective;
        bool automaticClipPlanes = true;
        float nearClipPlane = 0.01f;
        float farClipPlane = 1000.0f;
        std::int32_t backplateType = 0;
        Zelk::Module::ColorRGBA clearColor = defaultClearColor();
        float distToTarget = 1.0f;
        float orthographicZoomFactor = 1.0f;
        float focalDistanceInMm = 24.0f;
        float apertureWidthInMm = 36.0f;
        float apertureHeightInMm = 24.0f;
        bool overrideRenderResolution = false;
        bool useWindowResolution = true;
        Size resolution;
        std::int32_t resolutionScalePercent = 100;
        float lensFocusDist = 100.0f;
        float lensRadius = 0.0f;
        float fStop = 0.0f;
        float exposure = 0.0f;

        // (0.014443846, 0.014443846, 0.014443846, 1): sRGB grey 32/255 in linear light.
        static const Zelk::Module::ColorRGBA& defaultClearColor();

        bool setProjectionType(ProjectionType value);
        bool setAutomaticClipPlanes(bool value);
        bool setNearClipPlane(float value);
        bool setFarClipPlane(float value);
        bool setClipPlanes(float nearValue, float farValue);
        bool setBackplateType(std::int32_t value);
        bool setClearColor(const Zelk::Module::ColorRGBA& value);
        bool setDistToTarget(float value);
        bool setOrthographicZoomFactor(float value);
        bool setFocalDistanceInMm(float value);
        bool setApertureWidthInMm(float value);
        bool setApertureHeightInMm(float value);
        bool setLensFocusDist(float value);
        bool setLensRadius(float value);
        bool setFStop(float value);
        bool setExposure(float value);
        bool setOverrideRenderResolution(bool value);
        bool setUseWindowResolution(bool value);
        bool setResolution(const Size& value);
        bool setResolutionScalePercent(std::int32_t value);

        // Degrees, from the aperture width and the focal distance.
        float getHorizontalFieldOfView() const;
        // The horizontal field of view divided by the viewport's aspect ratio.
        float getVerticalFieldOfView(std::uint32_t width, std::uint32_t height) const;

        // All nineteen fields, floats by floating-point equality.
        bool operator==(const Parameters& other) const;
        std::uint64_t hash() const;
    };

    CameraComponent() = default;

    const Parameters& getParameters() const { return m_parameters; }
    float getHorizontalFieldOfView() const { return m_parameters.getHorizontalFieldOfView(); }

    bool setProjectionType(ProjectionType value);
    bool setAutomaticClipPlanes(bool value);
    bool setNearClipPlane(float value);
    bool setFarClipPlane(float value);
    // Refused when near >= far; otherwise both are stored and both announced, near first.
    bool setClipPlanes(float nearValue, float farValue);
    bool setBackplateType(std::int32_t value);
    bool setClearColor(const Zelk::Module::ColorRGBA& value);
    bool setDistToTarget(float value);
    bool setOrthographicZoomFactor(float value);
    bool setFocalDistanceInMm(float value);
    bool setApertureWidthInMm(float value);
    bool setApertureHeightInMm(float value);
    bool setLensFocusDist(float value);
    bool setLensRadius(float value);
    bool setFStop(float value);
    bool setExposure(float value);
    bool setOverrideRenderResolution(bool value);
    bool setUseWindowResolution(bool value);
    bool setResolution(const Size& value);
    bool setResolutionScalePercent(std::int32_t value);
    // The whole record, announced once as All when anything differs.
    bool setParameters(const Parameters& parameters);
    bool reset() { return setParameters(Parameters()); }
    // Sets the focal distance that gives this horizontal field of view (degrees).
    bool setFieldOfView(float degrees);

    static const char* getParameterName(ParameterId id);

    void copyFrom(const EntityComponent& other) override;
    std::uint64_t hash() const override { return m_parameters.hash(); }

signals:
    void parameterChanged(Zelk::SceneGraph::CameraComponent::ParameterId);

private:
    bool announce(bool changed, ParameterId id);

    Parameters m_parameters;
};

} // namespace Zelk::SceneGraph
