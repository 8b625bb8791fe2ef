/*
 * Hashes a byte message to 128 bits, either in one call or piece by piece through init(), update()
 * and final(). Messages under 192 bytes go through shortHash() with a four-word state; longer ones
 * are mixed in 96-byte blocks into a twelve-word state and closed with a padded last block. The
 * incremental path buffers input until it knows which of the two applies, then follows the same
 * steps as hash128(). That is why a change to the mixing, padding or threshold has to keep both
 * paths in step.
 */
#include "colour/SpookyHash.h"

#include <cstring>

// Written from the algorithm's public description. Words are read little-endian, as the
// published reference values assume; this code runs on little-endian machines only.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

namespace Zelk::ColorManagement {

namespace {

// Fills the state words that the two seeds do not cover. Changing it changes the hashes.
constexpr uint64_t SpookyConst = 0xdeadbeefdeadbeefULL;

// k has to stay between 1 and 63, since a shift by 64 is undefined; the calls here use 5 to 63.
inline uint64_t spookyRot(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

// The copy through memcpy allows p to have any alignment, which a direct 64-bit read would not.
inline uint64_t spookyWord(const unsigned char* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

inline uint32_t spookyWord32(const unsigned char* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

struct SpookyState
{
    uint64_t h[12];
};

// Absorbs one 96-byte block, one word per row. The rows depend on each other: each one uses state
// words that earlier rows have just changed, so neither the rows nor the statements within them
// can be reordered.
inline void spookyMix(const unsigned char* data, SpookyState& st)
{
    uint64_t* s = st.h;
    uint64_t d[12];
    std::memcpy(d, data, sizeof d);
    s[0] += d[0];   s[2] ^= s[10];  s[11] ^= s[0];  s[0] = spookyRot(s[0], 11);   s[11] += s[1];
    s[1] += d[1];   s[3] ^= s[11];  s[0] ^= s[1];   s[1] = spookyRot(s[1], 32);   s[0] += s[2];
    s[2] += d[2];   s[4] ^= s[0];   s[1] ^= s[2];   s[2] = spookyRot(s[2], 43);   s[1] += s[3];
    s[3] += d[3];   s[5] ^= s[1];   s[2] ^= s[3];   s[3] = spookyRot(s[3], 31);   s[2] += s[4];
    s[4] += d[4];   s[6] ^= s[2];   s[3] ^= s[4];   s[4] = spookyRot(s[4], 17);   s[3] += s[5];
    s[5] += d[5];   s[7] ^= s[3];   s[4] ^= s[5];   s[5] = spookyRot(s[5], 28);   s[4] += s[6];
    s[6] += d[6];   s[8] ^= s[4];   s[5] ^= s[6];   s[6] = spookyRot(s[6], 39);   s[5] += s[7];
    s[7] += d[7];   s[9] ^= s[5];   s[6] ^= s[7];   s[7] = spookyRot(s[7], 57);   s[6] += s[8];
    s[8] += d[8];   s[10] ^= s[6];  s[7] ^= s[8];   s[8] = spookyRot(s[8], 55);   s[7] += s[9];
    s[9] += d[9];   s[11] ^= s[7];  s[8] ^= s[9];   s[9] = spookyRot(s[9], 54);   s[8] += s[10];
    s[10] += d[10]; s[0] ^= s[8];   s[9] ^= s[10];  s[10] = spookyRot(s[10], 22); s[9] += s[11];
    s[11] += d[11]; s[1] ^= s[9];   s[10] ^= s[11]; s[11] = spookyRot(s[11], 46); s[10] += s[0];
}

// One closing round, which takes no input and only spreads the state words into each other. Its
// order matters as in spookyMix().
inline void spookyEndPartial(SpookyState& st)
{
    uint64_t* h = st.h;
    h[11] += h[1]; h[2] ^= h[11];  h[1] = spookyRot(h[1], 44);
    h[0] += h[2];  h[3] ^= h[0];   h[2] = spookyRot(h[2], 15);
    h[1] += h[3];  h[4] ^= h[1];   h[3] = spookyRot(h[3], 34);
    h[2] += h[4];  h[5] ^= h[2];   h[4] = spookyRot(h[4], 21);
    h[3] += h[5];  h[6] ^= h[3];   h[5] = spookyRot(h[5], 38);
    h[4] += h[6];  h[7] ^= h[4];   h[6] = spookyRot(h[6], 33);
    h[5] += h[7];  h[8] ^= h[5];   h[7] = spookyRot(h[7], 10);
    h[6] += h[8];  h[9] ^= h[6];   h[8] = spookyRot(h[8], 13);
    h[7] += h[9];  h[10] ^= h[7];  h[9] = spookyRot(h[9], 38);
    h[8] += h[10]; h[11] ^= h[8];  h[10] = spookyRot(h[10], 53);
    h[9] += h[11]; h[0] ^= h[9];   h[11] = spookyRot(h[11], 42);
    h[10] += h[0]; h[1] ^= h[10];  h[0] = spookyRot(h[0], 54);
}

// Reads a full 96 bytes, so the caller must pass a padded block. The block is added without
// spookyMix(); the three rounds after it do the spreading.
inline void spookyEnd(const unsigned char* data, SpookyState& st)
{
    for (size_t i = 0; i < 12; ++i)
        st.h[i] += spookyWord(data + 8 * i);
    spookyEndPartial(st);
    spookyEndPartial(st);
    spookyEndPartial(st);
}

inline void spookyShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = spookyRot(h2, 50); h2 += h3; h0 ^= h2;
    h3 = spookyRot(h3, 52); h3 += h0; h1 ^= h3;
    h0 = spookyRot(h0, 30); h0 += h1; h2 ^= h0;
    h1 = spookyRot(h1, 41); h1 += h2; h3 ^= h1;
    h2 = spookyRot(h2, 54); h2 += h3; h0 ^= h2;
    h3 = spookyRot(h3, 48); h3 += h0; h1 ^= h3;
    h0 = spookyRot(h0, 38); h0 += h1; h2 ^= h0;
    h1 = spookyRot(h1, 37); h1 += h2; h3 ^= h1;
    h2 = spookyRot(h2, 62); h2 += h3; h0 ^= h2;
    h3 = spookyRot(h3, 34); h3 += h0; h1 ^= h3;
    h0 = spookyRot(h0, 5);  h0 += h1; h2 ^= h0;
    h1 = spookyRot(h1, 36); h1 += h2; h3 ^= h1;
}

inline void spookyShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2; h2 = spookyRot(h2, 15); h3 += h2;
    h0 ^= h3; h3 = spookyRot(h3, 52); h0 += h3;
    h1 ^= h0; h0 = spookyRot(h0, 26); h1 += h0;
    h2 ^= h1; h1 = spookyRot(h1, 51); h2 += h1;
    h3 ^= h2; h2 = spookyRot(h2, 28); h3 += h2;
    h0 ^= h3; h3 = spookyRot(h3, 9);  h0 += h3;
    h1 ^= h0; h0 = spookyRot(h0, 47); h1 += h0;
    h2 ^= h1; h1 = spookyRot(h1, 54); h2 += h1;
    h3 ^= h2; h2 = spookyRot(h2, 32); h3 += h2;
    h0 ^= h3; h3 = spookyRot(h3, 25); h0 += h3;
    h1 ^= h0; h0 = spookyRot(h0, 63); h1 += h0;
}

} // namespace

// hash1 and hash2 carry the seeds in and the result out. The length has to fit in one byte, which
// holds because both callers stay below 192.
void SpookyHash::shortHash(const void* message, size_t length, uint64_t& hash1, uint64_t& hash2)
{
    const auto* p = static_cast<const unsigned char*>(message);
    size_t remainder = length % 32;
    uint64_t a = hash1, b = hash2, c = SpookyConst, d = SpookyConst;
    // Whole 32-byte groups come first, then one 16-byte half if there is one, so at most 15 bytes
    // reach the switch. For 55 bytes the loop runs once and leaves 23, the half takes 16, and 7
    // remain.
    if (length > 15) {
        const unsigned char* end = p + (length / 32) * 32;
        for (; p < end; p += 32) {
            c += spookyWord(p);
            d += spookyWord(p + 8);
            spookyShortMix(a, b, c, d);
            a += spookyWord(p + 16);
            b += spookyWord(p + 24);
        }
        if (remainder >= 16) {
            c += spookyWord(p);
            d += spookyWord(p + 8);
            spookyShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }
    // The last 0 to 15 bytes, and the length in the top byte.
    d += uint64_t(length) << 56;
    // The cases fall through to gather the tail bytes at their little-endian places, bytes 0 to 7
    // in c and the rest in d. Byte 14 ends at bit 55, so the tail does not overlap the length in
    // the top byte. With 7 left, bytes 6, 5 and 4 are added one by one and bytes 0 to 3 as one
    // word.
    switch (remainder) {
    case 15: d += uint64_t(p[14]) << 48; [[fallthrough]];
    case 14: d += uint64_t(p[13]) << 40; [[fallthrough]];
    case 13: d += uint64_t(p[12]) << 32; [[fallthrough]];
    case 12:
        d += spookyWord32(p + 8);
        c += spookyWord(p);
        break;
    case 11: d += uint64_t(p[10]) << 16; [[fallthrough]];
    case 10: d += uint64_t(p[9]) << 8; [[fallthrough]];
    case 9: d += uint64_t(p[8]); [[fallthrough]];
    case 8: c += spookyWord(p); break;
    case 7: c += uint64_t(p[6]) << 48; [[fallthrough]];
    case 6: c += uint64_t(p[5]) << 40; [[fallthrough]];
    case 5: c += uint64_t(p[4]) << 32; [[fallthrough]];
    case 4: c += spookyWord32(p); break;
    case 3: c += uint64_t(p[2]) << 16; [[fallthrough]];
    case 2: c += uint64_t(p[1]) << 8; [[fallthrough]];
    case 1: c += uint64_t(p[0]); break;
    // Reached for an empty message too, in which case p is not read at all.
    case 0:
        c += SpookyConst;
        d += SpookyConst;
        break;
    }
    spookyShortEnd(a, b, c, d);
    hash1 = a;
    hash2 = b;
}

void SpookyHash::hash128(const void* message, size_t length, uint64_t& hash1, uint64_t& hash2)
{
    if (length < BufSize) {
        shortHash(message, length, hash1, hash2);
        return;
    }
    SpookyState st;
    // The pattern seed, seed, constant repeats four times to fill the twelve words. update() has
    // to start its state the same way.
    for (size_t i = 0; i < 12; i += 3) {
        st.h[i] = hash1;
        st.h[i + 1] = hash2;
        st.h[i + 2] = SpookyConst;
    }
    const auto* p = static_cast<const unsigned char*>(message);
    // For 200 bytes, two blocks are mixed and 8 bytes are left over.
    const unsigned char* end = p + (length / BlockSize) * BlockSize;
    for (; p < end; p += BlockSize)
        spookyMix(p, st);
    // The last partial block, zero-padded, with its length in the final byte.
    const size_t remainder = length - size_t(end - static_cast<const unsigned char*>(message));
    unsigned char last[BlockSize] = {};
    std::memcpy(last, end, remainder);
    // The remainder is at most 95, so this byte is still padding and no message byte is
    // overwritten. For a multiple of 96 the closing block is all zeros.
    last[BlockSize - 1] = static_cast<unsigned char>(remainder);
    spookyEnd(last, st);
    hash1 = st.h[0];
    hash2 = st.h[1];
}

// Uses the seed for both halves and keeps the low 32 bits of the first result word.
uint32_t SpookyHash::hash32(const void* message, size_t length, uint32_t seed)
{
    uint64_t hash1 = seed, hash2 = seed;
    hash128(message, length, hash1, hash2);
    return static_cast<uint32_t>(hash1);
}

// Sets just the two seed words; update() fills the other ten when it first mixes a block. Clearing
// both counters also lets a used hasher start a new message.
void SpookyHash::init(uint64_t seed1, uint64_t seed2)
{
    m_length = 0;
    m_remainder = 0;
    m_state[0] = seed1;
    m_state[1] = seed2;
}

void SpookyHash::update(const void* message, size_t length)
{
    auto* buffer = reinterpret_cast<unsigned char*>(m_data);
    const auto* p = static_cast<const unsigned char*>(message);
    const size_t newLength = length + m_remainder;
    // Below 192 bytes in the buffer nothing is mixed, because the message may still turn out short
    // enough for shortHash().
    if (newLength < BufSize) {
        std::memcpy(buffer + m_remainder, p, length);
        m_length += length;
        m_remainder = newLength;
        return;
    }
    SpookyState st;
    // A total below 192 means no block has been mixed yet, so m_state holds only the seeds.
    // Afterwards it holds all twelve words. The test has to come before m_length grows, or the
    // first mixing would take the seeds for a full state.
    if (m_length < BufSize) {
        for (size_t i = 0; i < 12; i += 3) {
            st.h[i] = m_state[0];
            st.h[i + 1] = m_state[1];
            st.h[i + 2] = SpookyConst;
        }
    } else {
        std::memcpy(st.h, m_state, sizeof st.h);
    }
    m_length += length;
    // Buffered bytes come earlier in the message, so they are topped up to two full blocks and
    // mixed first. With 100 bytes held, 92 are taken from the new input; the check above ensures
    // that it has that many.
    if (m_remainder) {
        const size_t prefix = BufSize - m_remainder;
        std::memcpy(buffer + m_remainder, p, prefix);
        spookyMix(buffer, st);
        spookyMix(buffer + BlockSize, st);
        p += prefix;
        length -= prefix;
    }
    const unsigned char* end = p + (length / BlockSize) * BlockSize;
    const size_t remainder = length - size_t(end - p);
    for (; p < end; p += BlockSize)
        spookyMix(p, st);
    // Right after mixing fewer than 96 bytes are held, but later small updates can raise that to
    // 191. final() therefore has to expect up to one whole block and a part.
    m_remainder = remainder;
    std::memcpy(buffer, end, remainder);
    std::memcpy(m_state, st.h, sizeof st.h);
}

// Works on copies of the state and buffer, so the hasher stays unchanged and can take more input
// afterwards.
void SpookyHash::final(uint64_t& hash1, uint64_t& hash2) const
{
    const auto* buffer = reinterpret_cast<const unsigned char*>(m_data);
    // Nothing has been mixed so far, so the buffer holds the whole message and m_state still
    // starts with the seeds.
    if (m_length < BufSize) {
        hash1 = m_state[0];
        hash2 = m_state[1];
        shortHash(buffer, m_length, hash1, hash2);
        return;
    }
    SpookyState st;
    std::memcpy(st.h, m_state, sizeof st.h);
    unsigned char last[BufSize];
    std::memcpy(last, buffer, BufSize);
    const unsigned char* data = last;
    size_t remainder = m_remainder;
    // With 150 bytes left, one block of 96 is mixed here and 54 go into the padded block below,
    // whose last byte becomes 54. hash128() ends the same way, which keeps the results equal.
    if (remainder >= BlockSize) {
        spookyMix(data, st);
        data += BlockSize;
        remainder -= BlockSize;
    }
    unsigned char block[BlockSize] = {};
    std::memcpy(block, data, remainder);
    block[BlockSize - 1] = static_cast<unsigned char>(remainder);
    spookyEnd(block, st);
    hash1 = st.h[0];
    hash2 = st.h[1];
}

} // namespace Zelk::ColorManagement
