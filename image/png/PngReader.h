#pragma once
// Our PNG reader: decodes the layouts FreeImage's PNG plug-in decodes, to the same pixels.

#include "image/surfaces/Surface.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace Zelk::Image::Codec {

class SurfaceCodecOptions;

// Decodes the PNG files it can decode exactly as FreeImage's PNG plug-in does (the same
// pixel format, alpha format, rows and codec options), top row first: non-interlaced 8-bit
// grey, RGB, RGBA and palette (with tRNS), and 16-bit grey, RGB and RGBA, without gamma,
// colour or compressed text chunks. False, with nothing set, for every other file, damaged
// ones included: the caller reads those through FreeImage, which decides and reports.
// On true, *consumed (when given) is the length of the file up to its end chunk. Memory that
// cannot be had for the pixels throws std::bad_alloc: it is no fault of the file.
bool readPng(const unsigned char* data, size_t size, std::shared_ptr<Surfaces::Surface>& surface,
             SurfaceCodecOptions* options, size_t* consumed = nullptr);

// The header of a file that readPng decodes itself (every chunk checked as it does; nullopt
// for the files it leaves to FreeImage): its size, bit depth and colour type.
struct PngLayout
{
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned bitDepth = 0;
    unsigned colourType = 0;
};
std::optional<PngLayout> pngLayout(const unsigned char* data, size_t size);

// The rows of a file that readPng decodes, read top to bottom a band at a time into rows of
// readPng's surface, with its pixels: the whole image never exists. The file's image data is
// inflated as it is asked for, so a damaged stream may be found only at a later band or at
// the end, where readPng would have refused the file whole.
class PngSurfaceRows
{
public:
    virtual ~PngSurfaceRows() = default;

    // Nothing for every file readPng does not decode itself (as pngLayout). The bytes must
    // stay while the rows are read.
    static std::unique_ptr<PngSurfaceRows> open(const unsigned char* data, size_t size);
    // readPng's surface for the whole file: format, width, height and row length; its alpha
    // format is known once the rows are finished.
    virtual const Surfaces::SurfaceDesc& desc() const = 0;
    // The next `rows` rows into the first rows of band (rows of desc's format and width);
    // false for a damaged stream.
    virtual bool read(const Surfaces::Surface& band, uint32_t rows) = 0;
    // After the last row: whether the stream ends there and its check sum holds, as readPng
    // checks; the alpha format readPng gives is then desc's.
    virtual bool finish() = 0;
};

} // namespace Zelk::Image::Codec
