#pragma once
// The non-finite values of a float image under a box mean, which prefix sums cannot carry.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/image/ImageSampler.h"
#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Vornik::QuelmCpu {

// A box mean by prefix sums subtracts a sum before the window from one after it: past an
// infinity both are infinite, and inf - inf made every later window NaN (one inf texel blurred
// a whole image to NaN). So the means are taken of the image with its non-finite values as 0,
// and a window that covers any part of one gives what its sum holds: NaN where it covers a NaN
// or infinities of both signs, else that infinity. Every window without one is the mean of
// its finite values, as if the image held none.
class NonFiniteTexels
{
public:
    // The non-finite values of the input read in `channels` (1 or 4); nullopt when it holds
    // none, which integer stores never do.
    static std::optional<NonFiniteTexels> find(const NodeImage& input, uint32_t channels);

    // The input in `channels` with each non-finite value 0, for the means to be taken of.
    const NodeImage& finiteInput() const { return *finite_; }
    // Each value's mark spread to the windows of radii (in texels) that reach its texel: those
    // of the texels within ceil(r) of it, across a wrapping axis's edge, cut at a clamped one
    // (whose extended edge texel a window beyond the edge covers too). Once, before apply.
    void spread(double radiusX, double radiusY, SampleAddressing addressing);
    // The means of rows [firstRow, firstRow + rows), floats [first, first + count) of each row,
    // `stride` floats apart, given the non-finite values their windows reach.
    void apply(uint32_t firstRow, uint32_t rows, std::size_t first, uint32_t count, float* values,
               std::size_t stride) const;

private:
    NonFiniteTexels() = default;
    void spreadAxis(std::size_t start, std::size_t step, uint32_t n, uint32_t reach, bool wrap,
                    std::vector<uint8_t>& scratch);

    FloatPlane plane_;
    std::optional<NodeImage> finite_;
    std::vector<uint8_t> marks_; // per value: 1 +inf, 2 -inf, 4 NaN
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t channels_ = 1;
};

} // namespace Vornik::QuelmCpu
