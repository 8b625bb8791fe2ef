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
// The same where the stream's end is known (no walk of its blocks).
std::size_t continueDeflateStream(uint8_t* bytes, const DeflateStreamEnd& end);

// The most bytes dropInflatedPrefix adds to a stream: the end of a match that began in the
// prefix as a stored block, and a block's header again.
constexpr std::size_t deflateDropBytes = 264;

// A complete raw deflate stream of `size` bytes that inflates to `inflated` made into the
// stream of what follows its first `prefix` bytes, for an inflater that has those bytes before
// it (what the stream's matches reach back to): its symbols from the first that starts at or
// past the prefix, behind the header of their block, the rest of a match that began in the
// prefix as a stored block before them. So a band deflated with the rows before it in front
// (libdeflate has no dictionary) starts with a window of them where it joins the stream before.
// The new size in `out` (room for size + deflateDropBytes), 0 when the bytes are no complete
// deflate stream or inflate to no more than the prefix; `end`, when given, hears where the new
// stream ends, for continueDeflateStream.
std::size_t dropInflatedPrefix(const uint8_t* bytes, std::size_t size, const uint8_t* inflated, std::size_t prefix,
                               uint8_t* out, std::size_t room, DeflateStreamEnd* end = nullptr);

} // namespace Zelk::Image::Codec
