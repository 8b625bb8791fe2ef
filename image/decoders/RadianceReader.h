#pragma once
// Decodes a Radiance RGBE file, as FreeImage's loader does.

#include "image/decoders/DecodedImage.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Zelk::Image::Checks {

// Decodes a whole Radiance RGBE file after its header check, as FreeImage's loader does: the
// header must name FORMAT=32-bit_rle_rgbe, the resolution -Y <height> +X <width>; scan lines
// flat or run-length encoded (a line that does not start as one makes the rest of the file
// flat), each pixel (r, g, b, e) as r, g, b * 2^(e - 136), or zero when e is 0. RgbFloat
// samples, top row first. Why it failed; none on success.
[[nodiscard]] std::optional<std::string> readRadiance(const unsigned char* bytes, std::size_t size,
                                                      DecodedImage& image);

} // namespace Zelk::Image::Checks
