#pragma once
// The 16-bit Huffman coding that ends OpenEXR's PIZ compression, with the code lengths
// OpenEXR's table build gives, so that a block codes to OpenEXR's bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Zelk::Image::Codec {

// Codes blocks of 16-bit values one after the other. The tree is OpenEXR's: every value present
// and a run-length pseudo-value (one past the largest value, counted once) are leaves, and the
// two smallest nodes by (count, value) merge, the merged node taking the larger one's value,
// until one is left. A value's code is canonical for its length: the longer codes numerically
// lower, codes of one length rising with the value. The scratch is the encoder's own, kept
// between blocks: one encoder a thread.
class PizHuffmanEncoder
{
public:
    PizHuffmanEncoder();

    // The most bytes encode() writes for `count` values.
    static std::size_t bound(std::size_t count);
    // Writes the coded form of the `count` (> 0) values to `out` (bound(count) bytes): the
    // smallest value, the pseudo-value, the packed length table's bytes and the data's bits as
    // 32-bit little-endian words, a zero word, the table, the data. Returns the bytes written.
    std::size_t encode(const uint16_t* values, std::size_t count, uint8_t* out);

private:
    void collectValues(const uint16_t* values, std::size_t count);
    void sortLeaves(std::size_t count);
    void buildLengths();
    void assignCodes();
    std::size_t packLengths(uint8_t* out) const;
    std::size_t encodeValues(const uint16_t* values, std::size_t count, uint8_t* out, uint64_t& bits) const;

    // The arrays held as unique_ptr are left uninitialised, read only where written, so that only
    // the pages used count.
    std::vector<uint32_t> m_counts; // by value, all zero between blocks
    // The values present, rising, the pseudo-value last (m_leaves of them), with their counts and
    // code lengths.
    std::unique_ptr<uint32_t[]> m_values;
    std::size_t m_leaves = 0;
    std::vector<uint32_t> m_valueCounts;
    std::vector<uint8_t> m_lengths;
    std::vector<uint32_t> m_buckets;
    std::vector<uint32_t> m_leafOrder;  // leaves by (count, value), as positions among the values
    std::vector<uint64_t> m_leafKeys;   // their keys: count << 17 | value
    std::vector<uint64_t> m_mergedKeys; // merges in the order they were made
    std::vector<uint32_t> m_parents;    // by node id: leaves first, then merges
    std::vector<uint8_t> m_depths;
    std::unique_ptr<uint64_t[]> m_codes; // by value: code << 6 | length, current for the values present
};

} // namespace Zelk::Image::Codec
