#include "mdl/wrapper/resources/LightProfile.h"

namespace Zelk::IRay {

mi::Sint32 LightProfile::load(mi::neuraylib::ILightprofile& target, const char* name) const
{
    // The file's own angles, linear interpolation, counter-clockwise.
    return target.reset_file(name, 0, 0, mi::neuraylib::LIGHTPROFILE_HERMITE_BASE_1,
                             mi::neuraylib::LIGHTPROFILE_COUNTER_CLOCKWISE);
}

} // namespace Zelk::IRay
