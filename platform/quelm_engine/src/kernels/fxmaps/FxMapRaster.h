#pragma once
// Drawing an FX-map's pattern instances over its background, tile by tile in parallel.

#include "platform/quelm_engine/src/EngineError.h"
#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/image/MipChain.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapBlend.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace Vornik::QuelmCpu {

// How a quadrant's image pattern reads its image: "imagefiltering" 0-2.
enum class FxImageFiltering : uint8_t { BilinearMipmaps = 0, Bilinear = 1, Nearest = 2 };

// One pattern drawn by an FX-map, in UV units of the output (row 0 at the top).
struct FxPatternInstance {
    float centreX = 0.0f;
    float centreY = 0.0f;
    float halfX = 0.0f;       // half the pattern size; negative mirrors the axis
    float halfY = 0.0f;
    float rotation = 0.0f;    // turns, from +x toward +y
    float variation = 0.0f;   // "patternsuppl"
    // Colour kinds: the four channels; gray kinds: lane 0.
    std::array<float, 4> colour{};
    bool image = false;       // an image pattern (else a shape)
    FxBlend blend = FxBlend::AddSub;
    bool imagePremultiplied = false;
    FxImageFiltering imageFiltering = FxImageFiltering::BilinearMipmaps;
    uint32_t shapeOrImage = 0; // shape number, or index into the raster's images
};

// An image that image patterns read; mips holds its chain when any pattern filters it with
// mipmaps (level 0 is then the image itself).
struct FxPatternImage {
    const NodeImage* image = nullptr;
    const MipChain* mips = nullptr;
};

struct FxMapRasterSettings {
    uint32_t tiling = 3;                              // 1 horizontal, 2 vertical, 3 both, 0 none
    std::array<float, 4> renderRegion{0.0f, 1.0f, 0.0f, 1.0f}; // left, right, top, bottom in UV
    std::array<float, 4> backgroundColour{};          // without a background image; gray: lane 0
    const NodeImage* background = nullptr;                // sampled bilinearly at the pixel's UV
    std::vector<FxPatternImage> images;
    // Asked between tiles; true ends the drawing with status Stopped.
    std::function<bool()> stopRequested;
};

// Draws the instances in list order over the background into output, in parallel by tiles
// of the output; each tile applies the instances that touch it in list order, so the result
// does not depend on the thread count. Add/sub adds the pattern value (negative colours
// subtract; nothing is clamped before the output's own quantisation), max takes the larger
// value per channel, alpha lays it over by its coverage (FxBlend). The value of a shape is shape(u, v) x colour, of an
// image the texel at
// ((u, v) + 1) / 2 (straight; premultiplied images are divided by their alpha) x colour,
// with (u, v) the pixel centre in the pattern's local square [-1, 1]^2: un-rotated about the
// centre and divided by the half size. Patterns wrap around the tiled axes; pixels whose
// centre lies outside the render region keep the background.
EngineError rasteriseFxMap(const std::vector<FxPatternInstance>& instances, const FxMapRasterSettings& settings,
                           NodeImage& output);

} // namespace Vornik::QuelmCpu
