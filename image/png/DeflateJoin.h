#pragma once
// Joins raw deflate streams made independently into one stream.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Zelk::Image::Codec {

// Where a complete raw deflate stream ends, in bits from its first byte (least significant bit
// first): the header of its final block, and the bit after that block's end-of-block code.
struct DeflateStreamEnd
{
    std::size_t finalHeaderBit = 0;
    std::size_t endBit = 0;
};

// Walks the blocks of a raw deflate stream (stored, fixed and dynamic Huffman; the symbols of
// the Huffman blocks decoded and skipped, nothing inflated) up to its final block's end;
// nullopt when the bytes are no complete deflate stream.
std::optional<DeflateStreamEnd> deflateStreamEnd(const uint8_t* bytes, std::size_t size);

// The most bytes continueDeflateStream adds.
constexpr std::size_t deflateContinuationBytes = 5;

// Makes a complete raw deflate stream of `size` bytes the start of a longer one: its final
// block's final bit is cleared and an empty stored block follows its end (the byte-aligned
// boundary a sync flush leaves: the bits 000, padding, then 00 00 FF FF), so that another raw
// deflate stream can be appended as it is. Needs deflateContinuationBytes of room past size;
// the new size, or 0 when the bytes are no complete deflate stream.
std::size_t continueDeflateStream(uint8_t* bytes, std::size_t size);

} // namespace Zelk::Image::Codec
