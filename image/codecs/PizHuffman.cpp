#include "image/codecs/PizHuffman.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace Zelk::Image::Codec {

namespace {

constexpr uint32_t huffmanValueRange = 1u << 16;
// A tree node's key: its count above its value (the pseudo-value 2^16 at most).
constexpr unsigned huffmanKeyValueBits = 17;
// The longest code a length-table entry can say.
constexpr unsigned longestHuffmanCode = 58;
// Counts below this are sorted by counting, the few above it by comparison.
constexpr uint32_t countingSortLimit = 4096;
// The length table's runs of absent values: 59 to 62 say 2 to 5 of them, 63 and a byte 6 to 261.
constexpr unsigned shortZeroRun = 59;
constexpr unsigned longZeroRun = 63;
constexpr uint32_t shortestLongRun = 6;
constexpr uint32_t longestLongRun = 255 + shortestLongRun;

// The length table's code of each run of absent values up to the longest: code << 5 | its bits.
constexpr auto absentRunCodes = [] {
    std::array<uint32_t, longestLongRun + 1> codes{};
    for (uint32_t run = 1; run <= longestLongRun; ++run)
        codes[run] = run >= shortestLongRun ? (longZeroRun << 8 | (run - shortestLongRun)) << 5 | 14
                     : run >= 2             ? (shortZeroRun + run - 2) << 5 | 6
                                            : 6;
    return codes;
}();

// Bits most significant first into bytes: a 64-bit accumulator, 32 bits stored at a time.
class HuffmanBitWriter
{
public:
    explicit HuffmanBitWriter(uint8_t* out)
        : m_start(out),
          m_out(out)
    {
    }

    void put(unsigned length, uint64_t bits)
    {
        if (length > 32) [[unlikely]] {
            putWord(length - 32, bits >> 32);
            bits &= 0xffffffffu;
            length = 32;
        }
        putWord(length, bits);
    }
    // A code of the table: code << 6 | length.
    void putCode(uint64_t code) { put(unsigned(code & 63), code >> 6); }

    // Writes the last bits, the final byte's low bits zero; returns the bits written.
    uint64_t finish()
    {
        for (; m_pendingBits >= 8; m_pendingBits -= 8)
            *m_out++ = uint8_t(m_pending >> (m_pendingBits - 8));
        const uint64_t bits = uint64_t(m_out - m_start) * 8 + m_pendingBits;
        if (m_pendingBits > 0)
            *m_out++ = uint8_t(m_pending << (8 - m_pendingBits));
        m_pendingBits = 0;
        return bits;
    }
    std::size_t bytes() const { return std::size_t(m_out - m_start); }

private:
    // At most 32 bits: the pending bits stay below 32 between calls.
    void putWord(unsigned length, uint64_t bits)
    {
        m_pending = (m_pending << length) | bits;
        m_pendingBits += length;
        if (m_pendingBits >= 32) {
            m_pendingBits -= 32;
            const uint32_t word = __builtin_bswap32(uint32_t(m_pending >> m_pendingBits));
            std::memcpy(m_out, &word, 4);
            m_out += 4;
        }
    }

    uint8_t* m_start;
    uint8_t* m_out;
    uint64_t m_pending = 0;
    unsigned m_pendingBits = 0;
};

} // namespace

PizHuffmanEncoder::PizHuffmanEncoder()
    : m_counts(huffmanValueRange, 0),
      m_values(std::make_unique_for_overwrite<uint32_t[]>(huffmanValueRange + 1)),
      m_codes(std::make_unique_for_overwrite<uint64_t[]>(huffmanValueRange + 1))
{
}

std::size_t PizHuffmanEncoder::bound(std::size_t count)
{
    // The five words; the length table's at most six bits an entry; the data, never longer than
    // 17 bits a value (the optimal code is no longer than one of 16 and 17 bits for every value,
    // and a run's short form is taken only where it is shorter).
    return 20 + (std::size_t(huffmanValueRange + 1) * 6 + 7) / 8 + ((count + 1) * 17 + 7) / 8;
}

std::size_t PizHuffmanEncoder::encode(const uint16_t* values, std::size_t count, uint8_t* out)
{
    collectValues(values, count);
    sortLeaves(count);
    buildLengths();
    assignCodes();
    const std::size_t tableBytes = packLengths(out + 20);
    uint64_t bits = 0;
    const std::size_t dataBytes = encodeValues(values, count, out + 20 + tableBytes, bits);
    qToLittleEndian(m_values[0], out);
    qToLittleEndian(m_values[m_leaves - 1], out + 4);
    qToLittleEndian(uint32_t(tableBytes), out + 8);
    qToLittleEndian(uint32_t(bits), out + 12);
    qToLittleEndian(uint32_t(0), out + 16);
    return 20 + tableBytes + dataBytes;
}

// The values present, rising, each with its count, the pseudo-value after them counted once;
// the count table is left zero again.
void PizHuffmanEncoder::collectValues(const uint16_t* values, std::size_t count)
{
    uint32_t* counts = m_counts.data();
    for (std::size_t i = 0; i < count; ++i)
        ++counts[values[i]];
    uint32_t* present = m_values.get();
    std::size_t n = 0;
    for (uint32_t value = 0; value < huffmanValueRange; ++value) {
        present[n] = value;
        n += counts[value] != 0;
    }
    m_valueCounts.resize(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        m_valueCounts[i] = counts[present[i]];
        counts[present[i]] = 0;
    }
    present[n] = present[n - 1] + 1;
    m_valueCounts[n] = 1;
    m_leaves = n + 1;
}

// The leaves by (count, value): a stable counting sort of the rising values by count, the
// counts past its table sorted apart and placed after.
void PizHuffmanEncoder::sortLeaves(std::size_t count)
{
    const std::size_t n = m_leaves;
    const uint32_t buckets = uint32_t(std::min<std::size_t>(count + 2, countingSortLimit));
    m_buckets.assign(buckets + 1, 0);
    m_leafOrder.resize(n);
    std::size_t large = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t c = m_valueCounts[i];
        if (c < buckets)
            ++m_buckets[c + 1];
        else
            ++large;
    }
    for (uint32_t b = 1; b <= buckets; ++b)
        m_buckets[b] += m_buckets[b - 1];
    std::size_t largeAt = n - large;
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t c = m_valueCounts[i];
        m_leafOrder[c < buckets ? m_buckets[c]++ : largeAt++] = uint32_t(i);
    }
    std::sort(m_leafOrder.begin() + std::ptrdiff_t(n - large), m_leafOrder.end(), [this](uint32_t a, uint32_t b) {
        return m_valueCounts[a] < m_valueCounts[b] || (m_valueCounts[a] == m_valueCounts[b] && a < b);
    });
    m_leafKeys.resize(n + 1);
    for (std::size_t k = 0; k < n; ++k) {
        const uint32_t i = m_leafOrder[k];
        m_leafKeys[k] = uint64_t(m_valueCounts[i]) << huffmanKeyValueBits | m_values[i];
    }
    m_leafKeys[n] = UINT64_MAX;
}

// The code lengths: each leaf's depth in the tree, below 40 for the 2^25 values a block holds at
// most (a leaf k deep needs a total count of the (k + 2)-th Fibonacci number), within the 58 a
// length can say. A node is known by its key, its count above its value, so that one comparison
// orders two. The merges come out in order of count (each sums two nodes no smaller than the
// last taken) and, among those of one count, of value: two merges of count c both sum two nodes
// of count c / 2, taken in order of value, and a merge takes the larger's. So the merged nodes
// wait in a queue of their own, its first the smallest; both queues end in a key above all.
void PizHuffmanEncoder::buildLengths()
{
    const std::size_t n = m_leaves;
    m_mergedKeys.resize(n);
    m_parents.resize(2 * n - 1);
    const uint64_t* leafKeys = m_leafKeys.data();
    const uint32_t* leafIds = m_leafOrder.data();
    uint64_t* mergedKeys = m_mergedKeys.data();
    mergedKeys[0] = UINT64_MAX;
    std::size_t leafAt = 0;
    std::size_t mergedAt = 0;
    const auto take = [&](uint64_t& key) {
        const bool leaf = leafKeys[leafAt] < mergedKeys[mergedAt];
        key = leaf ? leafKeys[leafAt] : mergedKeys[mergedAt];
        const uint32_t id = leaf ? leafIds[leafAt] : uint32_t(n + mergedAt);
        leafAt += leaf;
        mergedAt += !leaf;
        return id;
    };
    for (std::size_t merge = 0; merge + 1 < n; ++merge) {
        uint64_t smaller;
        uint64_t larger;
        const uint32_t smallerId = take(smaller);
        const uint32_t largerId = take(larger);
        m_parents[smallerId] = m_parents[largerId] = uint32_t(n + merge);
        mergedKeys[merge] = ((smaller >> huffmanKeyValueBits) << huffmanKeyValueBits) + larger;
        mergedKeys[merge + 1] = UINT64_MAX;
    }
    // A node's parent is made after it: from the root down, each depth is known before its children's.
    m_depths.resize(2 * n - 1);
    m_depths[2 * n - 2] = 0;
    for (std::size_t id = 2 * n - 2; id-- > 0;)
        m_depths[id] = uint8_t(m_depths[m_parents[id]] + 1);
    m_lengths.assign(m_depths.begin(), m_depths.begin() + std::ptrdiff_t(n));
}

void PizHuffmanEncoder::assignCodes()
{
    uint64_t next[longestHuffmanCode + 1] = {};
    for (const uint8_t length : m_lengths)
        ++next[length];
    // The lowest code of each length, the longest codes starting at zero.
    uint64_t code = 0;
    for (unsigned length = longestHuffmanCode; length > 0; --length) {
        const uint64_t following = (code + next[length]) >> 1;
        next[length] = code;
        code = following;
    }
    for (std::size_t i = 0; i < m_leaves; ++i)
        m_codes[m_values[i]] = (next[m_lengths[i]]++ << 6) | m_lengths[i];
}

// The lengths of every value from the smallest present to the pseudo-value, six bits each, the
// absent ones in runs: each value's length with the run of absent values before it, one write.
std::size_t PizHuffmanEncoder::packLengths(uint8_t* out) const
{
    HuffmanBitWriter writer(out);
    for (std::size_t i = 0; i < m_leaves; ++i) {
        uint32_t absent = i == 0 ? 0 : m_values[i] - m_values[i - 1] - 1;
        for (; absent > longestLongRun; absent -= longestLongRun)
            writer.put(14, longZeroRun << 8 | (longestLongRun - shortestLongRun));
        const uint32_t run = absentRunCodes[absent];
        writer.put((run & 31) + 6, (run >> 5) << 6 | m_lengths[i]);
    }
    writer.finish();
    return writer.bytes();
}

// The values in order, a value repeated r more times (up to 255) sent as the value, the
// pseudo-value's code and r in a byte where that is shorter than r + 1 codes.
std::size_t PizHuffmanEncoder::encodeValues(const uint16_t* values, std::size_t count, uint8_t* out,
                                            uint64_t& bits) const
{
    const uint64_t* codes = m_codes.get();
    const uint64_t runCode = codes[m_values[m_leaves - 1]];
    const uint64_t runCodeLength = runCode & 63;
    HuffmanBitWriter writer(out);
    const auto send = [&](uint32_t value, uint32_t repeats) {
        const uint64_t code = codes[value];
        const uint64_t length = code & 63;
        if (length + runCodeLength + 8 < length * repeats) {
            writer.putCode(code);
            writer.putCode(runCode);
            writer.put(8, repeats);
            return;
        }
        for (uint32_t r = 0; r <= repeats; ++r)
            writer.putCode(code);
    };
    uint32_t value = values[0];
    uint32_t repeats = 0;
    for (std::size_t i = 1; i < count; ++i) {
        if (values[i] == value && repeats < 255) {
            ++repeats;
            continue;
        }
        send(value, repeats);
        value = values[i];
        repeats = 0;
    }
    send(value, repeats);
    bits = writer.finish();
    return writer.bytes();
}

} // namespace Zelk::Image::Codec
