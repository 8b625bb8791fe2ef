#pragma once
// The Adler-32 checksum of zlib streams, sixteen bytes a step in SSE2, thirty-two in AVX2.

#include <cstddef>
#include <cstdint>

namespace Zelk::Image::Codec {

// The Adler-32 checksum (RFC 1950) of bytes, continued from adler (1 for none yet): the value
// zlib's adler32 gives, sixteen bytes a step in SSE2 (zlib's own loop was a third of a large
// PNG file's decoding, and a twentieth of writing one), thirty-two in AVX2 where the processor
// has it (Adler32Avx2.h; 1.7 times the SSE2 loop's speed on rows in cache). Qt-free: the render engine's PNG
// decoding sums with it too.
uint32_t adler32Update(uint32_t adler, const uint8_t* bytes, std::size_t size);

} // namespace Zelk::Image::Codec
