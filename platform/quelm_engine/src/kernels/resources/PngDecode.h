#pragma once
// PNG files carried by bitmap records: header read and rows inflated and unfiltered one by one.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Vornik::QuelmCpu {

// A PNG file carried by a bitmap record: 8-bit grey (colour type 0), grey and alpha (4), RGB
// (2) or RGBA (6), not interlaced.
struct PngFile {
    const uint8_t* bytes = nullptr;
    std::size_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t colourType = 0;
};

// Reads the signature and the header chunk; false with a message for any other file.
bool readPngHeader(const uint8_t* bytes, std::size_t size, PngFile& file, std::string& error);

// Decodes the file's rows into out (the file's size; RGBA8, or Gray16 for a grey file),
// inflating the image data chunk
// by chunk into one row at a time (zlib's raw inflate; the zlib header and the Adler-32 of the
// rows are checked here): grey goes to red, green and blue, alpha is 255 where the file has
// none; into Gray16 grey v becomes the value the linker's conversion of 8-bit grey gives. False with a message for a damaged file, or one with bytes after its stream.
// After each band of rows, `passed` (when given) hears how many bytes from the file's start
// the decode will not read again, so that a caller may give them back as it goes.
bool decodePngInto(const PngFile& file, NodeImage& out, std::string& error,
                   const std::function<void(std::size_t)>& passed = {});

} // namespace Vornik::QuelmCpu
