#pragma once
// The Adler-32 checksum thirty-two bytes a step, for processors that run AVX2.

#include <cstddef>
#include <cstdint>

namespace Zelk::Image::Codec {

// adler32Update's sum (Adler32.h), compiled for AVX2: called only where the processor has it.
uint32_t adler32UpdateAvx2(uint32_t adler, const uint8_t* bytes, std::size_t size);

} // namespace Zelk::Image::Codec
