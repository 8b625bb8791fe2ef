/*
 * Enters the file endings of two MDL resource types into the shared format table when an
 * MDLResources is constructed.
 */
#include "control/mdl/resources/MDLResources.h"

#include "control/qlm/resources/ResourceFormats.h"

namespace Dyx::MDLDataControl {

// PackageResourceResolution.cpp compares resource types with these same strings. Static objects in
// other source files must not read them while they are being constructed.
const std::string LightProfileResourceType = "lightprofile";
const std::string BSDFMeasurementResourceType = "bsdfmeasurement";

MDLResources::MDLResources()
{
    using Zelk::Core::FileFilter;
    auto& formats = Zelk::QLMDataControl::ResourceFormats::instance();
    // Plain texts: the format names are not translated.
    formats.addReadableFormats(LightProfileResourceType,
                               {FileFilter(QStringLiteral("Light profile files"), {QStringLiteral("ies")})});
    formats.addReadableFormats(BSDFMeasurementResourceType,
                               {FileFilter(QStringLiteral("BSDF measurement files"), {QStringLiteral("mbsdf")})});
}

} // namespace Dyx::MDLDataControl
