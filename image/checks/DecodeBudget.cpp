/*
 * Estimates the memory a decode takes and words the refusal when it exceeds the budget.
 */
#include "image/checks/DecodeBudget.h"

#include <algorithm>

namespace Zelk::Image::Checks {

// For 1000 pixels at 24 bits: 3000 bytes plus 4000 for being under 32 bits makes 7000, or 14000
// for WebP. Depths under 8 bits count as 8.
uint64_t freeImageDecodeBytes(ImageFileKind kind, uint64_t width, uint64_t height, unsigned bitsPerPixel)
{
    const uint64_t pixels = width * height;
    uint64_t bytes = pixels * std::max(bitsPerPixel, 8u) / 8;
    if (bitsPerPixel < 32)
        bytes += pixels * 4;
    if (kind == ImageFileKind::WebP)
        bytes += pixels * 7;
    return bytes;
}

// An empty string means accepted, and exactly kMaxDecodeBytes still passes.
std::string decodeBudgetRefusal(uint64_t bytes, uint64_t width, uint64_t height)
{
    if (bytes <= kMaxDecodeBytes)
        return {};
    return "decoding " + std::to_string(width) + "x" + std::to_string(height) + " pixels takes " +
           std::to_string(bytes >> 20) + " MiB, over the budget of " + std::to_string(kMaxDecodeBytes >> 20) + " MiB";
}

} // namespace Zelk::Image::Checks
