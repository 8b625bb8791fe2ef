#pragma once
// The pixel processor kernel: the node's function run once per pixel on copies of its block.

#include "platform/quelm_engine/src/EngineError.h"
#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"

#include <cstdint>
#include <functional>
#include <span>

namespace Vornik::QuelmCpu {

struct PixelProcessorSettings {
    // The node's seed (what its seed function gave; 0 without one): each pixel's random
    // state mixes it with $pos.
    uint32_t seed = 0;
    // The master parameter block after the node's parameter function. Rows run on copies,
    // and every pixel starts from the master's words again: per-pixel writes to classes 1
    // to 3 stay local, are discarded, and never reach another pixel.
    std::span<const uint32_t> parameterBlock;
    // Checked between rows; null when nothing can stop the render.
    std::function<bool()> stopRequested;
};

// Runs the function once per pixel (x, y) of the output with the class-0 words
//   $size = (W, H) (words 1-2), $sizelog2 = (log2 W, log2 H) (words 3-4),
//   $pos = ((x + 0.5) / W, (y + 0.5) / H) (words 8-9), $time as the block holds it (word 0),
// and writes its result: gray outputs lane 0, colour outputs lanes 0-3 (an unwritten lane
// reads as (x, y, 0, 1)); a lane of all one bits (a boolean true) reads as 1. Integer
// stores quantise on write (NaN as 0). A failing call (function programs only) ends the
// render with its error; a stop request ends it with status Stopped.
EngineError renderPixelProcessor(const BoundFunction& function, const PixelProcessorSettings& settings, NodeImage& output);

} // namespace Vornik::QuelmCpu
