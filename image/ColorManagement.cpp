/*
 * Builds one constant string on the first call and returns a reference to that same object from
 * then on.
 */
#include "image/ColorManagement.h"

namespace Zelk::ColorManagement {

const std::string& ColorManagementEngine::useEmbeddedProfileName()
{
    static const std::string name("[use_embedded_profile]");
    return name;
}

} // namespace Zelk::ColorManagement
