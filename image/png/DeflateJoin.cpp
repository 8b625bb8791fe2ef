#include "image/png/DeflateJoin.h"

#include <array>
#include <cstring>
#include <vector>

namespace Zelk::Image::Codec {

namespace {

// Bits of the stream from an absolute position, least significant first; past the end the
// stream reads as zeros, and the walk fails once its position is beyond the last byte.
class BitReader
{
public:
    BitReader(const uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    // At least 57 bits from the position.
    uint64_t peek() const
    {
        const std::size_t at = position_ >> 3;
        uint64_t word = 0;
        if (at + 8 <= size_)
            std::memcpy(&word, bytes_ + at, 8);
        else if (at < size_)
            std::memcpy(&word, bytes_ + at, size_ - at);
        return word >> (position_ & 7); // little-endian, as the processors we run on
    }
    uint32_t take(unsigned count)
    {
        const uint32_t value = uint32_t(peek() & ((uint64_t{1} << count) - 1));
        position_ += count;
        return value;
    }
    void skip(std::size_t count) { position_ += count; }
    void alignToByte() { position_ = (position_ + 7) & ~std::size_t{7}; }
    std::size_t position() const { return position_; }
    bool overran() const { return position_ > size_ * 8; }

private:
    const uint8_t* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// A canonical Huffman code as a table of every value of its longest code's bits: each entry
// the bits its symbol takes (the code and, where the table was given them, the extra bits
// after it) in its low 8 bits and a value above; 0 where no code starts.
struct HuffmanTable
{
    std::vector<uint32_t> entries;
    unsigned bits = 0;

    uint32_t lookup(uint64_t peeked) const { return entries[peeked & ((uint64_t{1} << bits) - 1)]; }
};

constexpr unsigned maxCodeBits = 15;

// Builds the table of code lengths `lengths` (0: no code); entryOf(symbol, length) gives the
// entry of a symbol. False for an oversubscribed code; an incomplete one leaves zeros.
template <typename EntryOf>
bool buildTable(const uint8_t* lengths, unsigned count, HuffmanTable& table, EntryOf entryOf)
{
    std::array<unsigned, maxCodeBits + 1> perLength{};
    unsigned longest = 0;
    for (unsigned s = 0; s < count; ++s) {
        ++perLength[lengths[s]];
        longest = std::max<unsigned>(longest, lengths[s]);
    }
    perLength[0] = 0;
    std::array<unsigned, maxCodeBits + 2> next{};
    unsigned code = 0;
    int left = 1;
    for (unsigned length = 1; length <= maxCodeBits; ++length) {
        left = 2 * left - int(perLength[length]);
        if (left < 0)
            return false;
        code = (code + perLength[length - 1]) << 1;
        next[length] = code;
    }
    table.bits = std::max(longest, 1u);
    table.entries.assign(std::size_t{1} << table.bits, 0);
    for (unsigned s = 0; s < count; ++s) {
        const unsigned length = lengths[s];
        if (length == 0)
            continue;
        const unsigned c = next[length]++;
        unsigned reversed = 0;
        for (unsigned b = 0; b < length; ++b)
            reversed |= ((c >> b) & 1u) << (length - 1 - b);
        const uint32_t entry = entryOf(s, length);
        for (std::size_t i = reversed; i < table.entries.size(); i += std::size_t{1} << length)
            table.entries[i] = entry;
    }
    return true;
}

// Literal/length entries: the code and a length's extra bits, and whether the symbol ends the
// block or a distance follows it.
constexpr uint32_t endOfBlock = 1u << 8, distanceFollows = 1u << 9;

bool buildLiteralTable(const uint8_t* lengths, unsigned count, HuffmanTable& table)
{
    return buildTable(lengths, count, table, [](unsigned symbol, unsigned length) -> uint32_t {
        if (symbol < 256)
            return length;
        if (symbol == 256)
            return length | endOfBlock;
        if (symbol > 285)
            return 0; // no such length: a stream that uses it is refused
        const unsigned index = symbol - 257;
        const unsigned extra = index < 8 || index == 28 ? 0 : (index - 4) >> 2;
        return (length + extra) | distanceFollows;
    });
}

bool buildDistanceTable(const uint8_t* lengths, unsigned count, HuffmanTable& table)
{
    return buildTable(lengths, count, table, [](unsigned symbol, unsigned length) -> uint32_t {
        if (symbol > 29)
            return 0;
        return length + (symbol < 4 ? 0 : (symbol >> 1) - 1);
    });
}

// Skips the symbols of a Huffman block up to its end-of-block code.
bool skipSymbols(BitReader& reader, const HuffmanTable& literals, const HuffmanTable& distances)
{
    for (;;) {
        const uint64_t peeked = reader.peek(); // 57 bits: a length's 20 and a distance's 28
        const uint32_t symbol = literals.lookup(peeked);
        const unsigned symbolBits = symbol & 0xFF;
        if (symbolBits == 0)
            return false;
        if (symbol & endOfBlock) {
            reader.skip(symbolBits);
            return true;
        }
        if (symbol & distanceFollows) {
            const uint32_t distance = distances.lookup(peeked >> symbolBits);
            if (distance == 0)
                return false;
            reader.skip(symbolBits + (distance & 0xFF));
        } else {
            reader.skip(symbolBits);
        }
        if (reader.overran())
            return false;
    }
}

// The code lengths of a dynamic block's header into its two tables.
bool readDynamicTables(BitReader& reader, HuffmanTable& literals, HuffmanTable& distances)
{
    const unsigned literalCount = reader.take(5) + 257, distanceCount = reader.take(5) + 1;
    const unsigned lengthCodes = reader.take(4) + 4;
    if (literalCount > 286 || distanceCount > 30)
        return false;
    static constexpr uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t codeLengths[19] = {};
    for (unsigned i = 0; i < lengthCodes; ++i)
        codeLengths[order[i]] = uint8_t(reader.take(3));
    HuffmanTable lengthTable;
    if (!buildTable(codeLengths, 19, lengthTable, [](unsigned s, unsigned length) { return s << 8 | length; }))
        return false;
    uint8_t lengths[286 + 30] = {};
    const unsigned total = literalCount + distanceCount;
    for (unsigned i = 0; i < total;) {
        const uint32_t entry = lengthTable.lookup(reader.peek());
        if ((entry & 0xFF) == 0)
            return false;
        reader.skip(entry & 0xFF);
        const unsigned symbol = entry >> 8;
        unsigned repeat = 1;
        uint8_t value = uint8_t(symbol);
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + reader.take(2);
        } else if (symbol == 17) {
            value = 0, repeat = 3 + reader.take(3);
        } else if (symbol == 18) {
            value = 0, repeat = 11 + reader.take(7);
        }
        if (i + repeat > total)
            return false;
        std::memset(lengths + i, value, repeat);
        i += repeat;
    }
    if (lengths[256] == 0)
        return false;
    return buildLiteralTable(lengths, literalCount, literals) &&
           buildDistanceTable(lengths + literalCount, distanceCount, distances);
}

// The tables of the fixed Huffman codes, built once.
struct FixedTables
{
    HuffmanTable literals, distances;
    FixedTables()
    {
        uint8_t lengths[288];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        buildLiteralTable(lengths, 288, literals);
        uint8_t distanceLengths[30];
        std::memset(distanceLengths, 5, sizeof distanceLengths);
        buildDistanceTable(distanceLengths, 30, distances);
    }
};

} // namespace

std::optional<DeflateStreamEnd> deflateStreamEnd(const uint8_t* bytes, std::size_t size)
{
    static const FixedTables fixed;
    BitReader reader(bytes, size);
    HuffmanTable literals, distances;
    for (;;) {
        const std::size_t header = reader.position();
        const bool final = reader.take(1) != 0;
        const unsigned type = reader.take(2);
        if (type == 0) {
            reader.alignToByte();
            const uint32_t length = reader.take(16), complement = reader.take(16);
            if ((length ^ complement) != 0xFFFF)
                return std::nullopt;
            reader.skip(std::size_t(length) * 8);
        } else if (type == 1) {
            if (!skipSymbols(reader, fixed.literals, fixed.distances))
                return std::nullopt;
        } else if (type == 2) {
            if (!readDynamicTables(reader, literals, distances) || !skipSymbols(reader, literals, distances))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (reader.overran())
            return std::nullopt;
        if (final)
            return DeflateStreamEnd{header, reader.position()};
    }
}

std::size_t continueDeflateStream(uint8_t* bytes, std::size_t size)
{
    const std::optional<DeflateStreamEnd> end = deflateStreamEnd(bytes, size);
    if (!end)
        return 0;
    bytes[end->finalHeaderBit >> 3] &= uint8_t(~(1u << (end->finalHeaderBit & 7)));
    // The stored block's header (final bit 0, type 00) in the three bits after the end, the
    // rest of its byte padding: the lengths start at the next byte boundary past those bits.
    std::size_t at = end->endBit >> 3;
    const unsigned offset = unsigned(end->endBit & 7);
    if (offset > 0)
        bytes[at++] &= uint8_t((1u << offset) - 1);
    if (offset == 0 || offset > 5)
        bytes[at++] = 0;
    static constexpr uint8_t emptyLengths[4] = {0x00, 0x00, 0xFF, 0xFF};
    std::memcpy(bytes + at, emptyLengths, sizeof emptyLengths);
    return at + sizeof emptyLengths;
}

} // namespace Zelk::Image::Codec
