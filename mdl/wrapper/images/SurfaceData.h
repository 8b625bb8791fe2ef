#pragma once
// The image surface of one baked canvas, its pixels copied or shared.

#include <memory>

namespace Zelk::Surfaces {
class Surface;
}

namespace Zelk::IRay {

class Canvas;

// The image of one baked canvas.
struct SurfaceData
{
    std::shared_ptr<Surfaces::Surface> surface;
    // Set only when the surface shares the canvas's pixels, to keep them alive.
    std::shared_ptr<Canvas> canvas;

    // Mode 0 copies the pixels, mode 1 shares them; any other mode, or no canvas, gives an
    // empty pointer. A copy whose sizes disagree with the canvas's holds no copied pixels.
    static std::shared_ptr<SurfaceData> create(const std::shared_ptr<Canvas>& canvas, int mode);
};

} // namespace Zelk::IRay
