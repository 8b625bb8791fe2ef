#pragma once
// Decodes a Targa file, as FreeImage's loader lays it out.

#include "image/decoders/DecodedImage.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Zelk::Image::Checks {

// Decodes a whole Targa file (colour-mapped, true-colour and grey, raw or run-length) after
// its header check, as FreeImage's loader lays it out: grey and grey-ramp maps as Grey8,
// everything else as Bgra8 (15- and 16-bit pixels widened as v * 255 / 31, the attribute bit
// ignored; a 32-bit map gives a transparency table; 32-bit pixels RgbAlpha unless every alpha
// is 255), top row first whatever the file's origin. Why it failed; none on success.
[[nodiscard]] std::optional<std::string> readTarga(const unsigned char* bytes, std::size_t size, DecodedImage& image);

} // namespace Zelk::Image::Checks
