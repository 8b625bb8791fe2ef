#include "image/PngRowFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Zelk::Image::Codec {

namespace {

inline std::size_t weight(uint8_t v)
{
    return v < 128 ? v : 256u - v;
}

inline int paethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

template <int Type>
inline int predictor(int a, int b, int c)
{
    if constexpr (Type == 1)
        return a;
    else if constexpr (Type == 2)
        return b;
    else if constexpr (Type == 3)
        return (a + b) / 2;
    else if constexpr (Type == 4)
        return paethPredictor(a, b, c);
    else
        return 0;
}

// Writes filter type and filtered bytes of one filter to out; returns the row's weight. The
// first pixel has no left neighbour (a = c = 0), so it is its own loop.
template <int Type>
std::size_t applyFilter(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bpp, uint8_t* out)
{
    out[0] = uint8_t(Type);
    uint8_t* filtered = out + 1;
    std::size_t sum = 0;
    const std::size_t first = std::min<std::size_t>(bpp, rowBytes);
    for (std::size_t i = 0; i < first; ++i) {
        const uint8_t v = uint8_t(row[i] - predictor<Type>(0, prev[i], 0));
        filtered[i] = v;
        sum += weight(v);
    }
    for (std::size_t i = first; i < rowBytes; ++i) {
        const uint8_t v = uint8_t(row[i] - predictor<Type>(row[i - bpp], prev[i], prev[i - bpp]));
        filtered[i] = v;
        sum += weight(v);
    }
    return sum;
}

} // namespace

unsigned pngFiltersFor(unsigned filters, uint32_t width, uint32_t height)
{
    if (height == 1)
        filters &= ~unsigned(PngFilterUp | PngFilterAvg | PngFilterPaeth);
    if (width == 1)
        filters &= ~unsigned(PngFilterSub | PngFilterAvg | PngFilterPaeth);
    return filters & PngFilterAll ? filters & PngFilterAll : unsigned(PngFilterNone);
}

void filterPngRow(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bytesPerPixel,
                  unsigned filters, uint8_t* out)
{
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
    if ((filters & (filters - 1)) == 0) { // one filter: nothing to choose
        for (const auto& filter : order)
            if (filters == filter.mask)
                filter.apply(row, prev, rowBytes, bytesPerPixel, out);
        return;
    }
    // The best row so far sits in out; a later filter is tried in trial and kept only when
    // strictly lighter, so ties go to the earlier filter.
    trial.resize(rowBytes + 1);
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
