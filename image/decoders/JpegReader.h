#pragma once
// Decodes a JPEG file through the system's libjpeg, as FreeImage's loader does.

#include "image/decoders/DecodedImage.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Zelk::Image::Checks {

struct JpegReadOptions
{
    // libjpeg's exact integer transform and smooth upsampling (FreeImage's JPEG_ACCURATE), else
    // its fast transform and plain upsampling (FreeImage's default).
    bool accurate = false;
    // Turn the image upright by its Exif orientation (FreeImage's JPEG_EXIFROTATE).
    bool exifRotate = false;
};

// Decodes a whole JPEG file through the system's libjpeg after its header check, as
// FreeImage's loader does with the same options: grey as Grey8 (MinIsBlack), colour as Bgra8
// opaque (CMYK as red = K * C / 255 ...), the resolution of the JFIF header, the ICC profile
// of the APP2 segments (not kept when the Exif orientation turns the image by a quarter or half
// turn, as FreeImage's rotation drops it). The pixels take at most the decode budget,
// libjpeg's coefficient buffers included. Why it failed; none on success.
[[nodiscard]] std::optional<std::string> readJpeg(const unsigned char* bytes, std::size_t size,
                                                  const JpegReadOptions& options, DecodedImage& image);

} // namespace Zelk::Image::Checks
