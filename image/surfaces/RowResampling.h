#pragma once
// FreeImage's resize a row at a time: the rows of a source resized with the box or the bilinear
// filter as they come, to the values FreeImage_Rescale gives for the whole source, so that the
// source is never whole. Surface::rescale resizes with it.

#include "image/surfaces/Surface.h"

#include <deque>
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

// Resizes the rows of a source of 8-bit, 16-bit or float components (1, 3 or 4 of them) given
// top to bottom. As FreeImage does: the horizontal pass first where the width shrinks, else the
// vertical one; each pass sums in double in the table's order and rounds its result to the
// component (8 and 16 bits: to nearest, halves up, clamped; float: to float). Holds, besides
// the target, the rows of one window of the vertical pass and of the rows last given.
class RowResampling
{
public:
    // Whether the rows of `format` are resized here (those FreeImage resizes directly).
    static bool takes(SurfaceFormat format);

    // source: the whole source's description (its height counts the rows to come). Throws
    // std::bad_alloc.
    RowResampling(const SurfaceDesc& source, uint32_t width, uint32_t height, RescaleFilter filter);

    // Runs job(0) to job(count - 1), each once, on any threads, and returns when all ended.
    using Jobs = std::function<void(unsigned count, const std::function<void(unsigned)>& job)>;

    // The next row of the source, in its format.
    void add(const unsigned char* row);
    // The next rows of the source: their passes run as jobs, each row's and each target row's
    // alone, so that the values do not depend on how the jobs are spread.
    void add(const Surface& rows, const Jobs& jobs);
    // The target, once every row of the source was given.
    Surface take();
    // The bytes held besides the target and the rows last given: one window of the vertical
    // pass's rows and one row more.
    static uint64_t windowBytes(const SurfaceDesc& source, uint32_t width, uint32_t height, RescaleFilter filter);

private:
    // The target rows whose windows are in, as jobs.
    void finishRows(const Jobs& jobs);
    void finishRow(uint32_t y, std::vector<double>& sums, std::vector<unsigned char>& between) const;

    SurfaceDesc source_;
    ResamplingAxis horizontal_, vertical_;
    bool horizontalFirst_;
    size_t rowBytes_ = 0; // of the rows the vertical pass reads
    std::deque<std::vector<unsigned char>> window_; // those rows from windowFirst_ on
    uint32_t windowFirst_ = 0, added_ = 0;
    std::vector<double> sums_; // of the vertical pass, for one row at a time
    std::vector<unsigned char> between_;
    Surface target_;
    uint32_t targetRow_ = 0;
};

} // namespace Zelk::Surfaces
