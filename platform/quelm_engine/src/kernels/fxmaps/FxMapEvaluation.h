#pragma once
// The FX-map tree walked into pattern instances in drawing order, running quadrant functions.

#include "platform/quelm_engine/src/EngineError.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapRaster.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapTree.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace Vornik::QuelmCpu {

// The class-0 words a quadrant's functions read.
struct FxMapClassWords {
    float depth = 0.0f;      // $depth
    float depthPow2 = 1.0f;  // $depthpow2 = 2^depth
    float number = 0.0f;     // $number
    float posX = 0.5f;       // $pos: the quadrant's centre in UV
    float posY = 0.5f;
};

// Runs the tree's functions with the class-0 words set. seed comes in as the inherited seed
// and goes out as the seed after the function's seed segments (what the nodes below
// inherit); outputs receive the function's output words (a plain function's lanes in
// words 0-3, the compiled code of a quadrant every slot).
class FxMapFunctions {
public:
    virtual ~FxMapFunctions() = default;
    virtual EngineError run(FunctionRef function, FunctionPurpose purpose, const FxMapClassWords& words,
                            uint32_t& seed, std::array<uint32_t, FxSlot::count>& outputs) = 0;
};

struct FxMapEvaluationSettings {
    bool color = true;
    float hurst = 1.0f;              // "hurst": the colour is scaled by hurst^depth
    float opacityMultiplier = 1.0f;  // "opacitymult"
    std::array<float, 4> tilingRegion{0.0f, 1.0f, 0.0f, 1.0f}; // left, right, top, bottom in UV
    bool culling = false;            // drop patterns whose centre lies outside the tiling region
    uint32_t imageCount = 0;         // kept image inputs; larger indices draw nothing
    uint32_t seed = 0;               // seed inherited by the root
    // Refusals of trees that expand beyond what can be drawn.
    uint32_t maxInstances = 1u << 22;
    uint64_t maxVisits = uint64_t(1) << 26;
    std::function<bool()> stopRequested;
};

// Walks the tree from its root into the list of pattern instances, in drawing order. The
// root quadrant is the tiling region at depth 0; a quadrant draws its pattern, then its
// children in the sub-quadrants top-left, top-right, bottom-left, bottom-right at depth + 1
// (a single child is repeated into all four). A quadrant's functions see $depth,
// $depthpow2 = 2^depth, $number = the cell's index in its level (row-major over
// 2^depth x 2^depth; under an iteration: the instance number) and $pos = the cell's centre.
// Pattern centre = cell centre + branch offsets of the quadrant and its ancestors + frame
// offset; size = cell size x "patternsize"; colour = "opacity" x hurst^depth x "opacitymult"
// (in colour by Alpha Blend only its alpha is scaled, the coverage it is laid over by).
// Switches draw the child their selector picks; an iteration draws its first child count
// times (instance i with $number = i and the seed jenkins(seed, i)), then its second once.
// Seeds: every function starts from the seed its node inherits; the seed after a node's
// functions (in slot order) is what its children inherit.
EngineError evaluateFxMap(const FxMapTree& tree, const FxMapEvaluationSettings& settings, FxMapFunctions& functions,
                          std::vector<FxPatternInstance>& instances);

// Jenkins' one-at-a-time hash of the seed and one word, as the per-pixel random state mixes
// in the pixel position: h = seed; h += h << 10; h ^= h >> 6; h += i; h += h << 10;
// h ^= h >> 6; h += h << 3; h ^= h >> 11; h += h << 15.
uint32_t fxIterationSeed(uint32_t seed, uint32_t instance);

} // namespace Vornik::QuelmCpu
