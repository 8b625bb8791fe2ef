#include "image/png/DeflateJoin.h"

#include "image/LsbBitReader.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Zelk::Image::Codec {

namespace {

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

// Literal/length entries: the code and a length's extra bits, whether the symbol ends the
// block or a distance follows it, and for a length its code's bits and its base.
constexpr uint32_t endOfBlock = 1u << 8, distanceFollows = 1u << 9;
constexpr unsigned codeBitsShift = 10, lengthBaseShift = 16;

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
        const unsigned base = index < 8 ? 3 + index : index == 28 ? 258 : ((4 + (index & 3)) << extra) + 3;
        return (length + extra) | distanceFollows | length << codeBitsShift | base << lengthBaseShift;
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

// Walks the symbols of a Huffman block, counting the bytes they inflate to, up to its
// end-of-block code or to the first symbol that starts at or past `stop` inflated bytes.
enum class SymbolsEnd { endOfBlock, stop, fault };

SymbolsEnd walkSymbols(LsbBitReader& reader, const HuffmanTable& literals, const HuffmanTable& distances,
                       std::size_t& inflated, std::size_t stop)
{
    for (;;) {
        if (inflated >= stop)
            return SymbolsEnd::stop;
        const uint64_t peeked = reader.peek(); // 57 bits: a length's 20 and a distance's 28
        const uint32_t symbol = literals.lookup(peeked);
        const unsigned symbolBits = symbol & 0xFF;
        if (symbolBits == 0)
            return SymbolsEnd::fault;
        if (symbol & endOfBlock) {
            reader.skip(symbolBits);
            return SymbolsEnd::endOfBlock;
        }
        if (symbol & distanceFollows) {
            const unsigned codeBits = (symbol >> codeBitsShift) & 0xF;
            const uint32_t extra = uint32_t(peeked >> codeBits) & ((1u << (symbolBits - codeBits)) - 1);
            inflated += (symbol >> lengthBaseShift) + extra;
            const uint32_t distance = distances.lookup(peeked >> symbolBits);
            if (distance == 0)
                return SymbolsEnd::fault;
            reader.skip(symbolBits + (distance & 0xFF));
        } else {
            ++inflated;
            reader.skip(symbolBits);
        }
        if (reader.overran())
            return SymbolsEnd::fault;
    }
}

// The code lengths of a dynamic block's header into its two tables.
bool readDynamicTables(LsbBitReader& reader, HuffmanTable& literals, HuffmanTable& distances)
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

// A stream's blocks one after another. A block is walked to its end, or to the first symbol
// (or stored byte) that starts at or past `stop` inflated bytes, where the walk of that block
// may be resumed to its end.
struct DeflateBlock
{
    std::size_t headerBit = 0, bodyBit = 0; // where its symbols or stored bytes start
    std::size_t endBit = 0; // past it, or where the walk stopped in it
    std::size_t storedBytes = 0;
    bool final = false, stored = false, stopped = false;
};

class BlockWalk
{
public:
    BlockWalk(const uint8_t* bytes, std::size_t size) : reader_(bytes, size) {}

    std::optional<DeflateBlock> next(std::size_t stop = SIZE_MAX)
    {
        static const FixedTables fixed;
        DeflateBlock block;
        block.headerBit = reader_.position();
        block.final = reader_.take(1) != 0;
        const unsigned type = reader_.take(2);
        block.stored = type == 0;
        if (type == 0) {
            reader_.alignToByte();
            const uint32_t length = reader_.take(16), complement = reader_.take(16);
            if ((length ^ complement) != 0xFFFF)
                return std::nullopt;
            block.bodyBit = reader_.position(), block.storedBytes = length;
            block.stopped = inflated_ + length > stop || (length > 0 && inflated_ >= stop);
            const std::size_t into = block.stopped ? (stop > inflated_ ? stop - inflated_ : 0) : length;
            reader_.skip(into * 8);
            inflated_ += into;
        } else if (type == 1 || type == 2) {
            if (type == 2 && !readDynamicTables(reader_, literals_, distances_))
                return std::nullopt;
            current_ = type == 1 ? &fixed.literals : &literals_;
            currentDistances_ = type == 1 ? &fixed.distances : &distances_;
            block.bodyBit = reader_.position();
            const SymbolsEnd end = walkSymbols(reader_, *current_, *currentDistances_, inflated_, stop);
            if (end == SymbolsEnd::fault)
                return std::nullopt;
            block.stopped = end == SymbolsEnd::stop;
        } else {
            return std::nullopt;
        }
        if (reader_.overran())
            return std::nullopt;
        block.endBit = reader_.position();
        return block;
    }

    // The end of a block the walk stopped in.
    std::optional<std::size_t> resume(const DeflateBlock& block)
    {
        if (block.stored) {
            const std::size_t left = block.bodyBit + block.storedBytes * 8 - reader_.position();
            reader_.skip(left);
            inflated_ += left / 8;
        } else if (walkSymbols(reader_, *current_, *currentDistances_, inflated_, SIZE_MAX) != SymbolsEnd::endOfBlock) {
            return std::nullopt;
        }
        return reader_.overran() ? std::nullopt : std::optional(reader_.position());
    }

    std::size_t inflated() const { return inflated_; }

private:
    LsbBitReader reader_;
    HuffmanTable literals_, distances_;
    const HuffmanTable* current_ = nullptr;
    const HuffmanTable* currentDistances_ = nullptr;
    std::size_t inflated_ = 0;
};

// Bits appended least significant first, as deflate packs them.
class BitWriter
{
public:
    BitWriter(uint8_t* bytes, std::size_t room) : bytes_(bytes), room_(room) {}

    void put(uint32_t value, unsigned count) // count at most 32
    {
        pending_ |= uint64_t(value) << pendingBits_;
        pendingBits_ += count;
        while (pendingBits_ >= 8) {
            if (at_ < room_)
                bytes_[at_] = uint8_t(pending_);
            ++at_;
            pending_ >>= 8, pendingBits_ -= 8;
        }
    }
    void copy(const uint8_t* from, std::size_t size, std::size_t firstBit, std::size_t count)
    {
        LsbBitReader reader(from, size);
        reader.skip(firstBit);
        for (; count >= 32; count -= 32)
            put(reader.take(32), 32);
        if (count > 0)
            put(reader.take(unsigned(count)), unsigned(count));
    }
    void storedBlock(const uint8_t* data, std::size_t size, bool final)
    {
        put(final ? 1 : 0, 3);
        if (pendingBits_ > 0)
            put(0, 8 - pendingBits_);
        put(uint32_t(size), 16);
        put(uint32_t(size) ^ 0xFFFF, 16);
        for (std::size_t i = 0; i < size; ++i)
            put(data[i], 8);
    }
    std::size_t bit() const { return at_ * 8 + pendingBits_; }
    // The bytes written, the last padded; 0 when they did not fit the room.
    std::size_t finish()
    {
        if (pendingBits_ > 0)
            put(0, 8 - pendingBits_);
        return at_ <= room_ ? at_ : 0;
    }

private:
    uint8_t* bytes_;
    std::size_t room_, at_ = 0;
    uint64_t pending_ = 0;
    unsigned pendingBits_ = 0;
};

} // namespace

std::optional<DeflateStreamEnd> deflateStreamEnd(const uint8_t* bytes, std::size_t size)
{
    BlockWalk walk(bytes, size);
    for (;;) {
        const std::optional<DeflateBlock> block = walk.next();
        if (!block)
            return std::nullopt;
        if (block->final)
            return DeflateStreamEnd{block->headerBit, block->endBit};
    }
}

std::size_t dropInflatedPrefix(const uint8_t* bytes, std::size_t size, const uint8_t* inflated, std::size_t prefix,
                               uint8_t* out, std::size_t room, DeflateStreamEnd* end)
{
    BlockWalk walk(bytes, size);
    std::optional<DeflateBlock> block;
    do {
        block = walk.next(prefix);
        if (!block || (block->final && !block->stopped))
            return 0; // no stream, or nothing after the prefix
    } while (!block->stopped);
    BitWriter writer(out, room);
    // The end of a match that began in the prefix, as its bytes.
    if (walk.inflated() > prefix)
        writer.storedBlock(inflated + prefix, walk.inflated() - prefix, false);
    const std::size_t from = block->endBit;
    const std::optional<std::size_t> blockEnd = walk.resume(*block);
    if (!blockEnd)
        return 0;
    // The rest of the block where the prefix ends, behind its header again; the blocks after it
    // as they are, their bits moved, but stored ones with their bytes aligned anew.
    std::size_t headerBit = writer.bit();
    if (block->stored) {
        writer.storedBlock(bytes + from / 8, (*blockEnd - from) / 8, block->final);
    } else {
        writer.put(block->final ? 1 : 0, 1);
        writer.copy(bytes, size, block->headerBit + 1, block->bodyBit - block->headerBit - 1);
        writer.copy(bytes, size, from, *blockEnd - from);
    }
    while (!block->final) {
        block = walk.next();
        if (!block)
            return 0;
        headerBit = writer.bit();
        if (block->stored)
            writer.storedBlock(bytes + block->bodyBit / 8, block->storedBytes, block->final);
        else
            writer.copy(bytes, size, block->headerBit, block->endBit - block->headerBit);
    }
    if (end)
        *end = {headerBit, writer.bit()};
    return walk.inflated() > prefix ? writer.finish() : 0;
}

std::size_t continueDeflateStream(uint8_t* bytes, std::size_t size)
{
    const std::optional<DeflateStreamEnd> end = deflateStreamEnd(bytes, size);
    return end ? continueDeflateStream(bytes, *end) : 0;
}

std::size_t continueDeflateStream(uint8_t* bytes, const DeflateStreamEnd& end)
{
    bytes[end.finalHeaderBit >> 3] &= uint8_t(~(1u << (end.finalHeaderBit & 7)));
    // The stored block's header (final bit 0, type 00) in the three bits after the end, the
    // rest of its byte padding: the lengths start at the next byte boundary past those bits.
    std::size_t at = end.endBit >> 3;
    const unsigned offset = unsigned(end.endBit & 7);
    if (offset > 0)
        bytes[at++] &= uint8_t((1u << offset) - 1);
    if (offset == 0 || offset > 5)
        bytes[at++] = 0;
    static constexpr uint8_t emptyLengths[4] = {0x00, 0x00, 0xFF, 0xFF};
    std::memcpy(bytes + at, emptyLengths, sizeof emptyLengths);
    return at + sizeof emptyLengths;
}

} // namespace Zelk::Image::Codec
