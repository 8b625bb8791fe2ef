#pragma once
// FreeImage's resize a row at a time, on rows of bytes alone: the arithmetic RowResampling
// (the surfaces' form) and the render engine's PNG reader share. Qt-free and surface-free.

#include "image/surfaces/RescaleFilter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Zelk::Surfaces {

// The weights of one axis: output texel u takes `count[u]` source texels from `first[u]`, with
// the weights from `offset[u]`.
struct ResamplingAxis
{
    std::vector<uint32_t> first, count;
    std::vector<size_t> offset;
    std::vector<double> weights;
};

// FreeImage's table for `source` texels to `target` with `filter`. The filter is stretched by
// 1 / scale on a reduction; output texel u is centred on (u + 0.5) / scale, computed as
// u / scale + 0.5 / scale, takes the texels from floor(centre - width + 0.5) to below
// floor(centre + width + 0.5), each weighed by the filter at its distance from the centre,
// and the weights are divided by their sum.
ResamplingAxis resamplingAxis(uint32_t source, uint32_t target, RescaleFilter filter);

// The component of the rows resized.
enum class ResampledComponent : uint8_t { U8, U16, F32 };

// What a resize reads and makes: rows of `channels` (1, 3 or 4) components.
struct ResampledShape
{
    ResampledComponent component = ResampledComponent::U8;
    unsigned channels = 4;
    uint32_t sourceWidth = 0, sourceHeight = 0, width = 0, height = 0;
    RescaleFilter filter = RESCALE_BOX;

    size_t pixelBytes() const;
};

// Resizes the rows of a source given top to bottom. As FreeImage does: the horizontal pass
// first where the width shrinks, else the vertical one; each pass sums in double in the
// table's order and rounds its result to the component (8 and 16 bits: to nearest, halves up,
// clamped; float: to float). Holds the rows of one window of the vertical pass and of the rows
// added at once in a ring made at the start, with each run's sums; each target row goes where
// its caller says, as soon as its window is in.
class RowResampler
{
public:
    // rowsAtOnce: the most source rows whose passes run as jobs at once (a larger add is taken
    // that many rows at a time). Throws std::bad_alloc.
    RowResampler(const ResampledShape& shape, uint32_t rowsAtOnce);

    // Runs job(0) to job(count - 1), each once, on any threads, and returns when all ended.
    using Jobs = std::function<void(unsigned count, const std::function<void(unsigned)>& job)>;
    // Where target row y is written (asked on the adding thread, before the rows' jobs run).
    using TargetRow = std::function<unsigned char*(uint32_t y)>;

    // The next `count` rows of the source, row(i) the i-th of them: their passes run as jobs,
    // each row's and each target row's alone, so that the values do not depend on how the
    // jobs are spread.
    void add(uint32_t count, const std::function<const unsigned char*(uint32_t)>& row, const Jobs& jobs,
             const TargetRow& target);
    // The target rows written so far.
    uint32_t rowsDone() const { return targetRow_; }
    // The bytes a resampler of `shape` holds: its ring of rows and each run's sums and row
    // between the passes.
    static uint64_t windowBytes(const ResampledShape& shape, uint32_t rowsAtOnce);

    // Jobs run one after another on the calling thread.
    static void inTurn(unsigned count, const std::function<void(unsigned)>& job);

private:
    // Target rows are finished in at most this many runs at once, each with its own sums.
    static constexpr unsigned finishRuns = 8;

    void addRows(uint32_t count, const std::function<const unsigned char*(uint32_t)>& row, const Jobs& jobs,
                 const TargetRow& target);
    void finishRows(const Jobs& jobs, const TargetRow& target);
    void finishRow(uint32_t y, unsigned char* out, unsigned run);
    // Where source row y of the vertical pass lies in the ring.
    unsigned char* windowRow(uint32_t y) { return ring_.data() + size_t(y % slots_) * slotBytes_; }

    ResampledShape shape_;
    ResamplingAxis horizontal_, vertical_;
    bool horizontalFirst_;
    uint32_t rowsAtOnce_;
    size_t rowBytes_ = 0;  // of the rows the vertical pass reads
    size_t slotBytes_ = 0; // a ring slot: rowBytes_ rounded up to 16 for the components' loads
    uint32_t slots_ = 1;
    std::vector<unsigned char> ring_; // rows from the window's first on, row y in slot y % slots_
    uint32_t added_ = 0;
    std::vector<double> sums_;          // finishRuns rows of the vertical pass's sums
    std::vector<unsigned char> between_; // finishRuns rows between the passes, where both run after the vertical
    std::vector<unsigned char*> targets_;
    uint32_t targetRow_ = 0;
};

} // namespace Zelk::Surfaces
