#pragma once
// What every spatial kernel needs besides its settings: tiling mode and pixel-size pair.

#include "platform/quelm_engine/src/image/ImageSampler.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// What every spatial kernel needs besides its own settings: how the node's axes are
// addressed (its tiling mode) and the pixel-size pair (Cx, Cy) of its record.
struct SpatialFrame {
    SampleAddressing addressing;
    double pixelSizeX = 1.0;
    double pixelSizeY = 1.0;

    // Pixels per reference unit (1/256 of the image side): Px = (W / 256) Cx, Py = (H / 256) Cy.
    double pixelsPerUnitX(uint32_t width) const { return width / 256.0 * pixelSizeX; }
    double pixelsPerUnitY(uint32_t height) const { return height / 256.0 * pixelSizeY; }
};

} // namespace Vornik::QuelmCpu
