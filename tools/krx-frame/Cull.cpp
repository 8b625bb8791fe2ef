// krx-frame cull: a scene text culled by the engine's culling systems.
#include <cstdio>

#include "tools/krx-frame/KrxFrame.h"

namespace KrxFrame {

int cull(const IKRXComponentManager*, const std::vector<std::string>&)
{
    std::fprintf(stderr, "krx-frame: cull needs the engine's culling systems, which are not available yet\n");
    return 1;
}

} // namespace KrxFrame
