/*
 * Gives a compiled assembly its 32-bit content id, either by hashing the finished bytes or from a
 * uid draw. Both ways use the same constant, as hash seed or as XOR mask.
 */
#include "cooker/writers/ContentId.h"

#include "package/content/identifiers/Uids.h"

#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

// r must lie within 1 to 31: at 0 the right shift would be by 32, which is undefined.
uint32_t rotl(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

uint32_t finalMix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

} // namespace

uint32_t murmurHash3x86_32(const void* data, size_t length, uint32_t seed)
{
    constexpr uint32_t c1 = 0xCC9E2D51u;
    constexpr uint32_t c2 = 0x1B873593u;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t blocks = length / 4;
    uint32_t h = seed;
    for (size_t i = 0; i < blocks; ++i) {
        // Blocks are read little-endian whatever the host order.
        const uint8_t* p = bytes + 4 * i;
        uint32_t k = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        k *= c1;
        k = rotl(k, 15);
        k *= c2;
        h ^= k;
        h = rotl(h, 13);
        h = h * 5 + 0xE6546B64u;
    }
    // The last one to three bytes form a partial word: with length 7, blocks is 1, tail starts at
    // byte 4 and case 3 falls through to take all three. A length divisible by 4 matches no case
    // and reads no tail.
    const uint8_t* tail = bytes + 4 * blocks;
    uint32_t k = 0;
    switch (length & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = rotl(k, 15);
        k *= c2;
        h ^= k;
    }
    h ^= uint32_t(length);
    return finalMix(h);
}

uint32_t deterministicContentId(const void* data, size_t length)
{
    return murmurHash3x86_32(data, length, ContentIdConstant);
}

uint32_t clockContentId()
{
    return QLMData::drawUidStep() ^ ContentIdConstant;
}

} // namespace Zelk::Cooker::Detail
