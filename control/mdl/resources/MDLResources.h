#pragma once
// The MDL resource types (light profiles, measured BSDFs) and their registration as formats.

#include <QObject>

#include <string>

namespace Dyx::MDLDataControl {

// Package resource types of the MDL resources, compared byte for byte with a resource's type.
extern const std::string LightProfileResourceType;     // "lightprofile"
extern const std::string BSDFMeasurementResourceType;  // "bsdfmeasurement"

// Makes the MDL resource types known to the table of resource file formats (light profiles
// as .ies, measured BSDFs as .mbsdf), once, when constructed at start-up. The formats stay
// registered after it goes.
class MDLResources : public QObject
{
    Q_OBJECT

public:
    MDLResources();
};

} // namespace Dyx::MDLDataControl
