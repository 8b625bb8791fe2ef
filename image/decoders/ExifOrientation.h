#pragma once
// The Exif orientation of a JPEG file, and the turn that puts its pixels upright.

#include "image/decoders/DecodedImage.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Zelk::Image::Checks {

// The orientation (tag 274 of the first image directory) of an Exif block (the APP1 segment's
// data, starting "Exif\0\0"); 0 when the block is not Exif or names none.
unsigned exifOrientation(const unsigned char* block, std::size_t size);

// Turns the pixels upright as FreeImage's Exif rotation of JPEG files does: 2 mirrors, 3 turns
// half round, 4 flips, 5 transposes, 6 turns clockwise, 7 transverses, 8 turns
// counter-clockwise; other values leave the image. Why it failed; none on success.
[[nodiscard]] std::optional<std::string> orientImage(DecodedImage& image, unsigned orientation);

} // namespace Zelk::Image::Checks
