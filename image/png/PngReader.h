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

} // namespace Zelk::Image::Codec
