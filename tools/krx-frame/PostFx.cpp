// krx-frame postfx: an image through the engine's post effects on its Vulkan device.
#include <cstdio>

#include "tools/krx-frame/KrxFrame.h"

namespace KrxFrame {

int postfx(const IKRXComponentManager*, const std::vector<std::string>&)
{
    std::fprintf(stderr, "krx-frame: postfx needs the engine's post effects, which are not available yet\n");
    return 1;
}

} // namespace KrxFrame
