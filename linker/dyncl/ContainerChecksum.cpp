#include "linker/dyncl/ContainerChecksum.h"

#include <array>
#include <cstring>

namespace Dyx::Linker::Detail::DynCl {

namespace {

void putChecksumWord(uint8_t* p, uint32_t v)
{
    for (uint32_t i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t rotateLeft(uint32_t v, uint32_t n)
{
    return (v << n) | (v >> (32 - n));
}

// MD5's block function (RFC 1321, 3.4) over one 64-byte block, words little-endian. Ours
// rather than libmd's: a library loaded by every run for the few that link D3D shaders.
void md5Block(uint32_t state[4], const uint8_t* block)
{
    static constexpr uint32_t shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    static constexpr uint32_t sines[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    uint32_t words[16];
    for (uint32_t i = 0; i < 16; ++i)
        words[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
                   uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t round = i / 16;
        uint32_t f = 0, g = 0;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d), g = i;
            break;
        case 1:
            f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d, g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d), g = (7 * i) % 16;
            break;
        }
        const uint32_t next = b + rotateLeft(a + f + sines[i] + words[g], shifts[round][i % 4]);
        a = d, d = c, c = b, b = next;
    }
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

} // namespace

void containerChecksum(uint8_t out[16], const uint8_t* data, uint32_t n)
{
    uint32_t state[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    const uint32_t bits = n * 8u;
    const uint32_t tail = n % 64;
    const uint32_t k = (bits >> 2) | 1;
    for (uint32_t offset = 0; offset < n - tail; offset += 64)
        md5Block(state, data + offset);
    const uint8_t* rest = data + (n - tail);
    std::array<uint8_t, 64> block{};
    if (tail < 56) {
        // One final block: the bit count, the tail, 0x80, zeros, k.
        putChecksumWord(block.data(), bits);
        if (tail > 0)
            std::memcpy(block.data() + 4, rest, tail);
        block[4 + tail] = 0x80;
        putChecksumWord(block.data() + 60, k);
        md5Block(state, block.data());
    } else {
        // The tail with 0x80 fills one block; the counts take a second.
        std::memcpy(block.data(), rest, tail);
        block[tail] = 0x80;
        md5Block(state, block.data());
        block.fill(0);
        putChecksumWord(block.data(), bits);
        putChecksumWord(block.data() + 60, k);
        md5Block(state, block.data());
    }
    for (uint32_t i = 0; i < 4; ++i)
        putChecksumWord(out + 4 * i, state[i]);
}

} // namespace Dyx::Linker::Detail::DynCl
