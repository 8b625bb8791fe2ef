#pragma once
// The MD5-based checksum of a Direct3D shader container, for the DXBC and GLSL blobs.

#include <cstdint>

namespace Dyx::Linker::Detail::DynCl {

// The 16-byte checksum of a shader container: the MD5 block function over the data, with
// the tail of a Direct3D shader container instead of MD5's padding (the bit count in the
// first word of the final block, (bits >> 2) | 1 in its last word). out receives the four
// state words, little-endian. Used by the DXBC and the GLSL blob writers.
void containerChecksum(uint8_t out[16], const uint8_t* data, uint32_t n);

} // namespace Dyx::Linker::Detail::DynCl
