/*
 * Filters PNG rows one at a time. filterPngRow first hands the mask to a one-pass chooser, in AVX2
 * lanes where the processor has them and SSE2 otherwise; a mask the chooser declines falls through
 * to trying its filters in turn. Both routes end in the applyFilters template, and both settle
 * ties by filter order. pngFiltersFor trims a mask to the image size beforehand and never returns
 * an empty one.
 */
#include "image/png/PngRowFilter.h"

#include "image/png/PngRowFilterChoice.h"
#include "image/png/PngRowFilterImpl.h"
#include "image/png/PngRowFilterLanes.h"
#include "image/ProcessorFeatures.h"

#include <cstring>
#include <vector>

namespace Zelk::Image::Codec {

namespace {

using namespace RowFilterLanes;

// One filter's row and its weight.
template <int Type>
std::size_t applyFilter(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bpp, uint8_t* out)
{
    std::size_t sum = 0;
    // With a single type, applyFilters never reads rooms, so null will do; the type byte is not in
    // the sum.
    applyFilters<Sse2, Type>(row, prev, rowBytes, bpp, out, nullptr, &sum);
    return sum;
}

} // namespace

unsigned pngFiltersFor(unsigned filters, uint32_t width, uint32_t height)
{
    // PngFilterAll (0xF8) becomes 0x18, None and Sub, for a single row; a width of 1 then leaves
    // 0x08, None alone.
    if (height == 1)
        filters &= ~unsigned(PngFilterUp | PngFilterAvg | PngFilterPaeth);
    if (width == 1)
        filters &= ~unsigned(PngFilterSub | PngFilterAvg | PngFilterPaeth);
    return filters & PngFilterAll ? filters & PngFilterAll : unsigned(PngFilterNone);
}

bool choosePngFilterSse2(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bytesPerPixel,
                         unsigned filters, uint8_t* out)
{
    return choosePngFilter<Sse2>(row, prev, rowBytes, bytesPerPixel, filters, out);
}

void filterPngRow(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bytesPerPixel,
                  unsigned filters, uint8_t* out)
{
    // Kept per thread so that rows reuse the memory. zeros is only read after it is filled, so it
    // stays all zero.
    thread_local std::vector<uint8_t> zeros, trial;
    if (!prev) {
        if (zeros.size() < rowBytes)
            zeros.assign(rowBytes, 0);
        prev = zeros.data();
    }
    using Filter = std::size_t (*)(const uint8_t*, const uint8_t*, std::size_t, unsigned, uint8_t*);
    static constexpr struct {
        unsigned mask;
        Filter apply;
    } order[] = {{PngFilterNone, applyFilter<0>}, {PngFilterSub, applyFilter<1>}, {PngFilterUp, applyFilter<2>},
                 {PngFilterAvg, applyFilter<3>}, {PngFilterPaeth, applyFilter<4>}};
    // The writer's two choices, each in one pass over the row.
    if (processorHasAvx2() ? choosePngFilterAvx2(row, prev, rowBytes, bytesPerPixel, filters, out)
                : choosePngFilterSse2(row, prev, rowBytes, bytesPerPixel, filters, out))
        return;
    // Clearing the lowest set bit leaves 0 for 0x10, but 0x10 for 0x18.
    if ((filters & (filters - 1)) == 0) { // one filter: nothing to choose
        for (const auto& filter : order)
            if (filters == filter.mask)
                filter.apply(row, prev, rowBytes, bytesPerPixel, out);
        return;
    }
    // The best row so far sits in out; a later filter is tried in trial and kept only when
    // strictly lighter, so ties go to the earlier filter.
    trial.resize(rowBytes + 1);
    // Needed because best starts at 0, which no sum could beat.
    bool chosen = false;
    std::size_t best = 0;
    for (const auto& filter : order) {
        if (!(filters & filter.mask))
            continue;
        const std::size_t sum = filter.apply(row, prev, rowBytes, bytesPerPixel, chosen ? trial.data() : out);
        if (!chosen) {
            best = sum;
            chosen = true;
        } else if (sum < best) {
            best = sum;
            std::memcpy(out, trial.data(), rowBytes + 1);
        }
    }
}

} // namespace Zelk::Image::Codec
