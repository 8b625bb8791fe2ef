#include "platform/mdl_runtime/src/compilation/TextureSet.h"

#include <algorithm>
#include <cmath>

namespace mdlrt {

const TexturePixels* TextureSet::find(double frame, mi::Sint32 u, mi::Sint32 v) const
{
    // Frames are never negative: the integral part of -0.5 is frame 0, of -1 none.
    if (!std::isfinite(frame) || frame <= -1.0)
        return nullptr;
    const auto number = animated ? static_cast<mi::Sint32>(std::min(std::trunc(frame), 2147483647.0)) : 0;
    for (const Tile& tile : tiles)
        if ((!animated || tile.frame == number) && tile.u == u && tile.v == v)
            return tile.pixels.get();
    return nullptr;
}

mi::Sint32 TextureSet::firstFrame() const { return animated && !tiles.empty() ? tiles.front().frame : 0; }

mi::Sint32 TextureSet::lastFrame() const { return animated && !tiles.empty() ? tiles.back().frame : 0; }

} // namespace mdlrt
