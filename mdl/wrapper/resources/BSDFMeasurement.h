#pragma once
// A "Bsdf_measurement" element loaded from a measured BSDF file.

#include "mdl/wrapper/resources/ResourceElement.h"

namespace Zelk::IRay {

// A "Bsdf_measurement" element loaded from a measured BSDF file.
class BSDFMeasurement : public ResourceElement<mi::neuraylib::IBsdf_measurement>
{
public:
    using ResourceElement::ResourceElement;

protected:
    mi::Sint32 load(mi::neuraylib::IBsdf_measurement& target, const char* name) const override;
};

class BSDFMeasurementMgr
{
public:
    explicit BSDFMeasurementMgr(Context* context) : elements(context, "bsdf_measurement") {}
    virtual ~BSDFMeasurementMgr() = default;

    std::shared_ptr<BSDFMeasurement> getBSDFMeasurement(const std::string& path) { return elements.get(path); }
    bool hasBSDFMeasurement(const std::string& path) const { return elements.has(path); }

private:
    ResourceElementMgr<BSDFMeasurement> elements;
};

} // namespace Zelk::IRay
