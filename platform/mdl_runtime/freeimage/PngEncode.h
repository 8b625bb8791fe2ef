#pragma once
// A canvas's rows written as PNG through libpng where they lie: the bytes FreeImage's PNG save
// makes of the same pixels, without its bitmap copy of the image.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mdlrt::freeimage {

// How the rows of a canvas pixel type are laid out in PNG; no channels for a pixel type PNG
// does not hold (it takes Sint8, Rgb, Rgba, Rgb_16 and Rgba_16).
struct CanvasPngLayout {
    unsigned channels = 0;
    unsigned bitDepth = 0;
};
CanvasPngLayout canvasPngLayoutFor(std::string_view pixelType);

// Encodes width x height pixels of packed rows, top row first, into out as FreeImage's PNG save
// of them does: a pHYs of 72 dpi, zlib's default level, at 16 bits or more a pixel the
// filtered strategy with the none, sub and Paeth filters (else the default strategy and all
// filters), 16-bit samples from the machine's order, and 8-bit RGBA whose alpha is opaque
// everywhere as RGB. The rows are read where they lie (opaque RGBA through one row of RGB).
// False with the reason. rowsWritten, when set, hears the part of the rows written as they go
// (64 times an image at most); it changes no byte written.
bool encodePng(const unsigned char* rows, unsigned width, unsigned height, const CanvasPngLayout& layout,
               std::vector<unsigned char>& out, std::string& error, const std::function<void(float)>& rowsWritten = {});

} // namespace mdlrt::freeimage
