#pragma once
// Whether the processor runs AVX2, for the codecs' loops that have an AVX2 form.

namespace Zelk::Image::Codec {

// Whether the processor runs AVX2, asked once at the first call (not at start-up) for the
// codecs' loops that have an AVX2 form (the *Avx2.cpp files).
bool processorHasAvx2();

} // namespace Zelk::Image::Codec
