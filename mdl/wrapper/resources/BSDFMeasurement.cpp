/*
 * Resets the runtime element to the named file and returns the runtime's code.
 */
#include "mdl/wrapper/resources/BSDFMeasurement.h"

namespace Zelk::IRay {

mi::Sint32 BSDFMeasurement::load(mi::neuraylib::IBsdf_measurement& target, const char* name) const
{
    return target.reset_file(name);
}

} // namespace Zelk::IRay
