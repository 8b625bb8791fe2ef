#pragma once
// An image and its box-filtered reductions down to 1 x 1, in the image's own storage format.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <optional>
#include <vector>

namespace Vornik::QuelmCpu {

// Level 0 and its box-filtered reductions down to 1 x 1. Level k + 1 has the sizes
// max(1, floor(w / 2)) x max(1, floor(h / 2)); its texel (x, y) is the mean of the source
// texels [2x, 2x + 1] x [2y, 2y + 1], where the last column (row) also takes the source's
// odd one out so that no texel is dropped, and an axis already at 1 keeps its single
// texel. Channels are averaged straight (alpha like the others), in the level's own
// storage format: integer stores round the exact mean half up, float stores keep it.
class MipChain {
public:
    static uint32_t levelCountFor(uint32_t width, uint32_t height);

    // nullopt when a level's memory cannot be had.
    static std::optional<MipChain> build(NodeImage base);

    std::size_t levelCount() const { return levels_.size(); }
    const NodeImage& level(std::size_t index) const { return levels_[index]; }
    // The level nearest to a fractional one (halves round up), clamped into the chain.
    const NodeImage& nearestLevel(float level) const;

private:
    std::vector<NodeImage> levels_;
};

} // namespace Vornik::QuelmCpu
