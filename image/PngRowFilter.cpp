#include "image/PngRowFilter.h"

#include <emmintrin.h>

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

// The predictions of 16 bytes from their left (a), upper (b) and upper-left (c) neighbours.
template <int Type>
inline __m128i predictVector(__m128i a, __m128i b, __m128i c)
{
    if constexpr (Type == 1) {
        return a;
    } else if constexpr (Type == 2) {
        return b;
    } else if constexpr (Type == 3) {
        // _mm_avg_epu8 rounds halves up; the filter rounds them down.
        return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    } else if constexpr (Type == 4) {
        const __m128i zero = _mm_setzero_si128();
        const auto half = [](__m128i a16, __m128i b16, __m128i c16) {
            const auto absolute = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
            const __m128i bc = _mm_sub_epi16(b16, c16), ac = _mm_sub_epi16(a16, c16);
            const __m128i pa = absolute(bc), pb = absolute(ac), pc = absolute(_mm_add_epi16(bc, ac));
            const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
            const __m128i notB = _mm_cmpgt_epi16(pb, pc);
            const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b16), _mm_and_si128(notB, c16));
            return _mm_or_si128(_mm_andnot_si128(notA, a16), _mm_and_si128(notA, bOrC));
        };
        const __m128i low = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
        const __m128i high = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
        return _mm_packus_epi16(low, high);
    } else {
        return _mm_setzero_si128();
    }
}

// Writes filter type and filtered bytes of one filter to out; returns the row's weight. The
// first pixel has no left neighbour (a = c = 0), so it is its own loop; the bytes after it go
// 16 at a time (a byte's weight min(v, 256 - v) is the unsigned minimum of v and -v).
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
    std::size_t i = first;
    const __m128i zero = _mm_setzero_si128();
    __m128i weights = zero;
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; i + 16 <= rowBytes; i += 16) {
        const __m128i v = _mm_sub_epi8(load(row + i), predictVector<Type>(load(row + i - bpp), load(prev + i),
                                                                         load(prev + i - bpp)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(filtered + i), v);
        weights = _mm_add_epi64(weights, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
    }
    sum += std::size_t(_mm_cvtsi128_si64(weights)) + std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(weights, weights)));
    for (; i < rowBytes; ++i) {
        const uint8_t v = uint8_t(row[i] - predictor<Type>(row[i - bpp], prev[i], prev[i - bpp]));
        filtered[i] = v;
        sum += weight(v);
    }
    return sum;
}

// Every filter of Types in one pass over the row: the neighbours of each 16 bytes are loaded
// once for all of them. The first type's row goes to out, the others' to rooms[k - 1]; sums[k]
// is the weight of type k of Types.
template <int... Types>
void applyFilters(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bpp, uint8_t* out,
                  uint8_t* const* rooms, std::size_t* sums)
{
    constexpr std::size_t count = sizeof...(Types);
    constexpr int types[count] = {Types...};
    uint8_t* filtered[count];
    filtered[0] = out + 1;
    for (std::size_t k = 1; k < count; ++k)
        filtered[k] = rooms[k - 1] + 1;
    for (std::size_t k = 0; k < count; ++k) {
        filtered[k][-1] = uint8_t(types[k]);
        sums[k] = 0;
    }
    const auto scalar = [&](std::size_t i, int a, int b, int c) {
        std::size_t k = 0;
        ((filtered[k][i] = uint8_t(row[i] - predictor<Types>(a, b, c)), sums[k] += weight(filtered[k][i]), ++k), ...);
    };
    const std::size_t first = std::min<std::size_t>(bpp, rowBytes);
    for (std::size_t i = 0; i < first; ++i)
        scalar(i, 0, prev[i], 0);
    std::size_t i = first;
    const __m128i zero = _mm_setzero_si128();
    __m128i weights[count];
    for (auto& w : weights)
        w = zero;
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; i + 16 <= rowBytes; i += 16) {
        const __m128i x = load(row + i), a = load(row + i - bpp), b = load(prev + i), c = load(prev + i - bpp);
        std::size_t k = 0;
        ((void)[&] {
             const __m128i v = _mm_sub_epi8(x, predictVector<Types>(a, b, c));
             _mm_storeu_si128(reinterpret_cast<__m128i*>(filtered[k] + i), v);
             weights[k] = _mm_add_epi64(weights[k], _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
             ++k;
         }(),
         ...);
    }
    for (std::size_t k = 0; k < count; ++k)
        sums[k] += std::size_t(_mm_cvtsi128_si64(weights[k])) +
                   std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(weights[k], weights[k])));
    for (; i < rowBytes; ++i)
        scalar(i, row[i - bpp], prev[i], prev[i - bpp]);
}

// The least-sum choice among Types in one pass; ties go to the earlier type.
template <int... Types>
void chooseFilter(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bpp, uint8_t* out)
{
    constexpr std::size_t count = sizeof...(Types);
    thread_local std::vector<uint8_t> trials;
    if (trials.size() < (count - 1) * (rowBytes + 1))
        trials.resize((count - 1) * (rowBytes + 1));
    uint8_t* rooms[count - 1];
    for (std::size_t k = 0; k + 1 < count; ++k)
        rooms[k] = trials.data() + k * (rowBytes + 1);
    std::size_t sums[count];
    applyFilters<Types...>(row, prev, rowBytes, bpp, out, rooms, sums);
    std::size_t best = 0;
    for (std::size_t k = 1; k < count; ++k)
        if (sums[k] < sums[best])
            best = k;
    if (best != 0)
        std::memcpy(out, rooms[best - 1], rowBytes + 1);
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
    // The writer's two choices, each in one pass over the row.
    if (filters == (PngFilterNone | PngFilterSub | PngFilterPaeth))
        return chooseFilter<0, 1, 4>(row, prev, rowBytes, bytesPerPixel, out);
    if (filters == PngFilterAll)
        return chooseFilter<0, 1, 2, 3, 4>(row, prev, rowBytes, bytesPerPixel, out);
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
