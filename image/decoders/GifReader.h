#pragma once
// Decodes the first image of a GIF file through the system's giflib, as FreeImage's loader does.

#include "image/decoders/DecodedImage.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Zelk::Image::Checks {

// Decodes the first image of a GIF file (its own size, not the logical screen's) through the
// system's giflib after its header check, as FreeImage's loader does: only a file whose blocks
// are all whole up to its trailer (FreeImage walks them before it decodes), a bitmap of 1, 4 or 8
// bits by the size of its colour table (local, else global; none: 8 bits), FreeImage's default
// palette after the table's entries (a grey ramp of 8 bits, black of 4), the transparent index of the graphic control
// block before it as a transparency table. A grey ramp rising from black gives Grey8 (the index, 1 bit as 0 or 255),
// anything else Bgra8 through the palette with alpha 0 at the transparent index. Interlaced
// rows are put in their places; pixels past data that ends early are index 0, as FreeImage left
// them. Why it failed; none on success.
[[nodiscard]] std::optional<std::string> readGif(const unsigned char* bytes, std::size_t size, DecodedImage& image);

} // namespace Zelk::Image::Checks
