#pragma once
// A plain version of the FX-map rasteriser, for comparison.

#include "platform/quelm_engine/src/kernels/fxmaps/FxMapEvaluation.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapRaster.h"
#include "tests/platform/quelm_engine/reference/ReferenceImage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace QuelmReference {

// What the plain FX-map rasteriser draws on: the output size and kind, the background,
// the render region, the tiling mode and the images of image patterns (their values).
struct FxRasterScene {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 4;
    uint32_t tiling = 3;
    std::array<double, 4> renderRegion{0.0, 1.0, 0.0, 1.0};
    std::array<double, 4> backgroundColour{};
    std::vector<RefImage> images;
};

// The instances drawn one after the other over the whole image, every pixel against every
// instance and every wrapped copy, in double precision. Pixels closer than 1e-4 (local
// units) to a discontinuity of an instance (the pattern square's border, the half bell's
// cut, the jump of the gradation with offset, texel borders of nearest image sampling) are
// marked in `unsteady`: there a float kernel may fall on either side.
RefImage referenceFxMapRaster(const std::vector<Vornik::QuelmCpu::FxPatternInstance>& instances,
                              const FxRasterScene& scene, std::vector<uint8_t>& unsteady);

// The shape values of the FX-map patterns in double precision; pixel = one pixel in local units.
double referenceFxShape(uint32_t shape, double u, double v, double variation, double pixel);

// A function of the tree as a test gives it: the class-0 words and the inherited seed in,
// the output words and the seed after it out.
using FxReferenceFunction = std::function<std::array<uint32_t, 16>(const Vornik::QuelmCpu::FxMapClassWords&,
                                                                   uint32_t& seed)>;

// The tree walked recursively as the design describes it (quadtree cells, branch offsets,
// switches, iterations), functions looked up by their offset.
std::vector<Vornik::QuelmCpu::FxPatternInstance>
referenceFxMapWalk(const Vornik::QuelmCpu::FxMapTree& tree, const Vornik::QuelmCpu::FxMapEvaluationSettings& settings,
                   const std::function<FxReferenceFunction(uint32_t offset)>& functions);

} // namespace QuelmReference
