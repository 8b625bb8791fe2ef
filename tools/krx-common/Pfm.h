#pragma once
// Portable float maps: "PF" (RGB) and "Pf" (greyscale) files, the image rows stored bottom row
// first, little- or big-endian by the sign of the scale. In memory the rows run top row first.
#include <cstdint>
#include <string>
#include <vector>

namespace KrxTools {

struct PfmImage {
    uint32_t width = 0, height = 0;
    uint32_t channels = 3; // 3 (RGB) or 1 (greyscale)
    std::vector<float> pixels; // width * height * channels floats, the top row first
};

// False with a one-line reason in `error` for a file that cannot be read, is not a PFM file, or is
// truncated.
bool readPfm(const std::string& path, PfmImage* out, std::string* error);
// Writes little-endian (scale -1.0); false with a one-line reason in `error`.
bool writePfm(const std::string& path, const PfmImage& image, std::string* error);

} // namespace KrxTools
