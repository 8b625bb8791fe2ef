#pragma once
// The Adler-32 loop over blocks between reductions, shared by its SSE2 and AVX2 forms.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Zelk::Image::Codec::Adler32Blocks {

struct BlockSums
{
    uint64_t bytes = 0;    // sum b_i over the block
    uint64_t weighted = 0; // sum (L - i) b_i over its L bytes
};

// adler32Update over blocks of whole steps of `stepBytes`, as long as no 32-bit lane of
// `sumsOf(bytes, length)` (the block's sums on vector registers) can overflow; the bytes
// past the last step one by one.
template <std::size_t stepBytes, typename SumsOf>
uint32_t update(uint32_t adler, const uint8_t* bytes, std::size_t size, SumsOf sumsOf)
{
    constexpr uint32_t modulus = 65521;
    constexpr std::size_t blockBytes = 5552 / stepBytes * stepBytes;
    uint64_t s1 = adler & 0xFFFF;
    uint64_t s2 = adler >> 16;
    while (size >= stepBytes) {
        // Over a block of L bytes b_i: s1 += sum b_i, s2 += L s1 + sum (L - i) b_i.
        const std::size_t block = std::min(size, blockBytes) / stepBytes * stepBytes;
        const BlockSums sums = sumsOf(bytes, block);
        s2 = (s2 + block * s1 + sums.weighted) % modulus;
        s1 = (s1 + sums.bytes) % modulus;
        bytes += block;
        size -= block;
    }
    for (std::size_t i = 0; i < size; ++i) {
        s1 += bytes[i];
        s2 += s1;
    }
    return uint32_t(s2 % modulus) << 16 | uint32_t(s1 % modulus);
}

} // namespace Zelk::Image::Codec::Adler32Blocks
