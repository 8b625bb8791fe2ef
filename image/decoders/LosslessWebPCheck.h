#pragma once
// Whether a lossless WebP stream can hold the pixels its header declares, read before libwebp
// allocates for them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Zelk::Image::Checks {

// libwebp gives a lossless image its output and working buffers for the declared size before it
// reads a pixel, so 28 bytes declaring 13,312 x 13,312 pixels took 2 GB before the data ran
// out. This reads the VP8L chunk of `file` (a WebP file, as the muxer gives a frame's image) as
// the lossless bitstream defines it: the header, the transforms (their sub-images decoded
// symbol by symbol, no pixel kept), the colour cache, the meta prefix codes and every prefix
// code group. From the codes it takes the fewest bits a pixel can cost (a literal, a cache
// hit, or a backward reference of the longest length its prefix allows); when the bits left
// after the codes cannot make the declared pixels at that cost, or a sub-image runs past the
// data, the stream is damaged. Codes of one symbol cost no bits: such a stream decodes at any
// size, and is never refused. Why not, or none when the stream may hold its pixels (or is not
// lossless, or is of a form left to libwebp to judge).
[[nodiscard]] std::optional<std::string> checkLosslessWebP(const unsigned char* file, std::size_t size);

} // namespace Zelk::Image::Checks
