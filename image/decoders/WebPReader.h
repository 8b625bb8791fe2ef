#pragma once
// Decodes the first frame of a WebP file through the system's libwebp, as FreeImage's loader does.

#include "image/decoders/DecodedImage.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Zelk::Image::Checks {

// Decodes the first frame of a WebP file (lossy or lossless, with alpha or not; of an
// animation the frame's own image at its own size) through the system's libwebp after its
// header check, as FreeImage's loader does: the container read by libwebpmux (a file it refuses
// is refused), Bgra8, RgbAlpha when an alpha value is below 255, the ICC profile of its ICCP
// chunk when the extended header announces one. The decode takes at most the decode budget, libwebp's own buffers
// included. Why it failed; none on success.
[[nodiscard]] std::optional<std::string> readWebP(const unsigned char* bytes, std::size_t size, DecodedImage& image);

} // namespace Zelk::Image::Checks
