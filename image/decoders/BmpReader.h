#pragma once
// Decodes a BMP file FreeImage's loader refuses, as that loader lays out the ones it reads.

#include "image/decoders/DecodedImage.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Zelk::Image::Checks {

// Whether the BMP file whose first `headSize` bytes are given is one the system's FreeImage
// refuses as invalid: of an info header of the later kinds (52, 56, 64, 108 or 124 bytes: the V2
// to V5 headers, the last ImageMagick's default), or run-length of the 40-byte one (ImageMagick
// closes the last row before the end of image, which FreeImage refuses); the other core and
// 40-byte files are left to FreeImage.
bool isBmpOfOurReader(const unsigned char* head, std::size_t headSize);

// Decodes a whole BMP file after its header check (1, 4 and 8 bits through a palette, raw or
// run-length; 16 and 32 bits by their channel masks, 5-5-5 and the bytes blue, green, red by
// default; 24 bits), as FreeImage lays out the files it reads: a palette of greys rising from
// black as Grey8, everything else as Bgra8, top row first whatever the file's row order. Alpha
// comes from an alpha mask only (without one the fourth byte of 32 bits is unused, so opaque),
// and makes the image RgbAlpha unless every alpha is 255; a V5 header's embedded colour
// profile is kept. Why it failed; none on success.
[[nodiscard]] std::optional<std::string> readBmp(const unsigned char* bytes, std::size_t size, DecodedImage& image);

} // namespace Zelk::Image::Checks
