/*
 * Computes MD5 either in one call or from pieces. md5 is a thin wrapper over Md5Stream, which
 * gathers input into 64-byte blocks, feeds them to md5Block in order, and pads the tail in finish.
 * The four state words carry everything from block to block, and md5StateBytes turns them into the
 * digest.
 */
#include "core/digest/Md5.h"

#include <algorithm>
#include <cstring>

namespace Zelk::Core {

namespace {

std::uint32_t rotateLeft(std::uint32_t v, std::uint32_t n)
{
    // n must be 1 to 31, as a shift by 32 is undefined; the shifts used here run from 4 to 23.
    return (v << n) | (v >> (32 - n));
}

void putWord(std::uint8_t* p, std::uint32_t v)
{
    for (std::uint32_t i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

} // namespace

void md5Block(std::array<std::uint32_t, 4>& state, const std::uint8_t* block)
{
    // One row per round; the four steps of a group take its entries in turn.
    static constexpr std::uint32_t shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    static constexpr std::uint32_t sines[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    // Built byte by byte, so the result depends on neither the host's byte order nor the block's
    // alignment.
    std::uint32_t words[16];
    for (std::uint32_t i = 0; i < 16; ++i)
        words[i] = std::uint32_t(block[4 * i]) | std::uint32_t(block[4 * i + 1]) << 8 |
                   std::uint32_t(block[4 * i + 2]) << 16 | std::uint32_t(block[4 * i + 3]) << 24;
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // A round's steps with its own function and word order, unrolled: the files a run writes
    // are hashed whole, and a step that chose its function at run time took five times as long.
    const auto step = [&](std::uint32_t i, std::uint32_t f, std::uint32_t g) {
        // Unsigned sums wrap modulo 2^32, which the algorithm relies on.
        const std::uint32_t next = b + rotateLeft(a + f + sines[i] + words[g], shifts[i / 16][i % 4]);
        a = d, d = c, c = b, b = next;
    };
#pragma GCC unroll 16
    for (std::uint32_t i = 0; i < 16; ++i)
        step(i, (b & c) | (~b & d), i);
#pragma GCC unroll 16
    // Words are taken five apart: i = 16 gives 81 % 16 = 1, i = 17 gives 6.
    for (std::uint32_t i = 16; i < 32; ++i)
        step(i, (d & b) | (~d & c), (5 * i + 1) % 16);
#pragma GCC unroll 16
    // Three apart from word 5: i = 32 gives 101 % 16 = 5, i = 33 gives 8.
    for (std::uint32_t i = 32; i < 48; ++i)
        step(i, b ^ c ^ d, (3 * i + 5) % 16);
#pragma GCC unroll 16
    // Seven apart from word 0: i = 48 gives 336 % 16 = 0, i = 49 gives 7.
    for (std::uint32_t i = 48; i < 64; ++i)
        step(i, c ^ (b | ~d), (7 * i) % 16);
    // The block's result is added to the state it started from, not stored over it.
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

Md5Digest md5StateBytes(const std::array<std::uint32_t, 4>& state)
{
    Md5Digest digest{};
    for (std::uint32_t i = 0; i < 4; ++i)
        putWord(digest.data() + 4 * i, state[i]);
    return digest;
}

Md5Digest md5(const void* data, std::size_t size)
{
    Md5Stream stream;
    stream.add(data, size);
    return stream.finish();
}

void Md5Stream::add(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_size += size;
    while (size > 0) {
        // Whole blocks are hashed straight from the caller's memory, but only while nothing is
        // buffered, since earlier bytes must go first.
        if (m_filled == 0 && size >= 64) {
            md5Block(m_state, bytes);
            bytes += 64, size -= 64;
            continue;
        }
        // After 36 buffered bytes, a piece of 40 gives 28 to complete the block and leaves 12
        // buffered.
        const std::size_t taken = std::min(size, 64 - m_filled);
        std::memcpy(m_block + m_filled, bytes, taken);
        m_filled += taken, bytes += taken, size -= taken;
        if (m_filled == 64) {
            md5Block(m_state, m_block);
            m_filled = 0;
        }
    }
}

Md5Digest Md5Stream::finish()
{
    // The tail, 0x80, zeros and the bit count (64 bits, little-endian) in the last eight bytes:
    // a second block when the tail leaves fewer than eight after the 0x80.
    std::uint8_t last[128] = {};
    // add empties a full buffer at once, so m_filled is at most 63 and the 0x80 always fits.
    std::memcpy(last, m_block, m_filled);
    last[m_filled] = 0x80;
    // A tail of 55 bytes just fits with the 0x80 and the count (55 + 1 + 8 = 64); 56 needs a
    // second block.
    const std::size_t blocks = m_filled < 56 ? 1 : 2;
    const std::uint64_t bits = m_size * 8;
    for (std::size_t i = 0; i < 8; ++i)
        last[64 * blocks - 8 + i] = std::uint8_t(bits >> (8 * i));
    // This changes m_state and leaves the buffer as it was, so a second finish would return
    // another digest.
    for (std::size_t i = 0; i < blocks; ++i)
        md5Block(m_state, last + 64 * i);
    return md5StateBytes(m_state);
}

} // namespace Zelk::Core
