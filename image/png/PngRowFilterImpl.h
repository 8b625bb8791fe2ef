// The row filters' loops over lanes of one width, for PngRowFilter.cpp (16 bytes, SSE2) and
// PngRowFilterAvx2.cpp (32 bytes); included by those two files only.
#pragma once

#include "image/png/PngRowFilter.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Internal linkage: the AVX2 file compiles these for another processor, and the linker must
// not take its copies for the baseline file's.
namespace Zelk::Image::Codec::RowFilterLanes {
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

// The predictions of L::bytes bytes from their left (a), upper (b) and upper-left (c)
// neighbours. Paeth widens to 16 bits within each 128-bit lane and packs back in the same
// order.
template <class L, int Type>
inline typename L::Vector predictVector(typename L::Vector a, typename L::Vector b, typename L::Vector c)
{
    using V = typename L::Vector;
    if constexpr (Type == 1) {
        return a;
    } else if constexpr (Type == 2) {
        return b;
    } else if constexpr (Type == 3) {
        // The average instruction rounds halves up; the filter rounds them down.
        return L::sub8(L::avg8(a, b), L::andBits(L::xorBits(a, b), L::ones8()));
    } else if constexpr (Type == 4) {
        const auto half = [](V a16, V b16, V c16) {
            const auto absolute = [](V v) { return L::max16(v, L::sub16(L::zero(), v)); };
            const V bc = L::sub16(b16, c16), ac = L::sub16(a16, c16);
            const V pa = absolute(bc), pb = absolute(ac), pc = absolute(L::add16(bc, ac));
            const V notA = L::orBits(L::greater16(pa, pb), L::greater16(pa, pc));
            const V notB = L::greater16(pb, pc);
            const V bOrC = L::orBits(L::andNot(notB, b16), L::andBits(notB, c16));
            return L::orBits(L::andNot(notA, a16), L::andBits(notA, bOrC));
        };
        const V low = half(L::lowWords(a), L::lowWords(b), L::lowWords(c));
        const V high = half(L::highWords(a), L::highWords(b), L::highWords(c));
        return L::pack16(low, high);
    } else {
        return L::zero();
    }
}

// Every filter of Types in one pass over the row: the neighbours of each L::bytes bytes are
// loaded once for all of them. The first type's row goes to out, the others' to rooms[k - 1];
// sums[k] is the weight of type k of Types (a byte's weight min(v, 256 - v) is the unsigned
// minimum of v and -v). The first pixel has no left neighbour (a = c = 0): its own loop.
template <class L, int... Types>
void applyFilters(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bpp, uint8_t* out,
                  uint8_t* const* rooms, std::size_t* sums)
{
    using V = typename L::Vector;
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
    V weights[count];
    for (auto& w : weights)
        w = L::zero();
    for (; i + L::bytes <= rowBytes; i += L::bytes) {
        const V x = L::load(row + i), a = L::load(row + i - bpp), b = L::load(prev + i), c = L::load(prev + i - bpp);
        std::size_t k = 0;
        ((void)[&] {
             const V v = L::sub8(x, predictVector<L, Types>(a, b, c));
             L::store(filtered[k] + i, v);
             weights[k] = L::add64(weights[k], L::weightSums(v));
             ++k;
         }(),
         ...);
    }
    for (std::size_t k = 0; k < count; ++k)
        sums[k] += L::total(weights[k]);
    for (; i < rowBytes; ++i)
        scalar(i, row[i - bpp], prev[i], prev[i - bpp]);
}

// The least-sum choice among Types in one pass; ties go to the earlier type.
template <class L, int... Types>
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
    applyFilters<L, Types...>(row, prev, rowBytes, bpp, out, rooms, sums);
    std::size_t best = 0;
    for (std::size_t k = 1; k < count; ++k)
        if (sums[k] < sums[best])
            best = k;
    if (best != 0)
        std::memcpy(out, rooms[best - 1], rowBytes + 1);
}

// The writer's two choices (None, Sub and Paeth, or all five) in lanes of L; false, with
// nothing written, for any other mask.
template <class L>
bool choosePngFilter(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bpp, unsigned filters,
                     uint8_t* out)
{
    if (filters == (PngFilterNone | PngFilterSub | PngFilterPaeth))
        chooseFilter<L, 0, 1, 4>(row, prev, rowBytes, bpp, out);
    else if (filters == PngFilterAll)
        chooseFilter<L, 0, 1, 2, 3, 4>(row, prev, rowBytes, bpp, out);
    else
        return false;
    return true;
}

} // namespace
} // namespace Zelk::Image::Codec::RowFilterLanes
