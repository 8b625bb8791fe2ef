#pragma once
// Decodes a JPEG file through the system's libjpeg, as FreeImage's loader does.

#include "image/decoders/DecodedImage.h"

#include <cstddef>
#include <cstdint>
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

// Where the rows of a JPEG file go as they are decoded, in memory the caller holds.
class JpegRows
{
public:
    // The memory of `height` rows of `width` pixels, top row first and unpadded: red, green and
    // blue bytes, or one grey byte where `grey`. Null with the reason in `failure`.
    virtual unsigned char* rows(uint32_t width, uint32_t height, bool grey, std::string& failure) = 0;
    // `done` rows are decoded, rising to the height.
    virtual void decoded(uint32_t done) = 0;

protected:
    ~JpegRows() = default;
};

// The decode of readJpeg (its checks, budget and samples: `accurate` as its option) into the
// memory `rows` gives, colour as RGB; no Exif orientation is applied, and neither the resolution
// nor the colour profile is read. Why it failed; none on success.
[[nodiscard]] std::optional<std::string> readJpegInto(const unsigned char* bytes, std::size_t size, bool accurate,
                                                      JpegRows& rows);

} // namespace Zelk::Image::Checks
