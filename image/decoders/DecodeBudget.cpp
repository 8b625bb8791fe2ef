/*
 * Estimates a decode's memory, reads the process's limit from the environment and words a refusal
 * when the estimate exceeds it. decodeBudgetRefusal takes the estimate from its caller and the
 * limit from maxDecodeBytes.
 */
#include "image/decoders/DecodeBudget.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace Zelk::Image::Checks {

uint64_t freeImageDecodeBytes(ImageFileKind kind, uint64_t width, uint64_t height, unsigned bitsPerPixel)
{
    const uint64_t pixels = width * height;
    // Depths under 8 bits count as a whole byte, so a 4-bit image takes 1 + 4 = 5 bytes per pixel.
    uint64_t bytes = pixels * std::max(bitsPerPixel, 8u) / 8;
    if (bitsPerPixel < 32)
        bytes += pixels * 4;
    if (kind == ImageFileKind::WebP)
        bytes += pixels * 7;
    return bytes;
}

uint64_t decodeBudgetFrom(const char* mebibytes)
{
    if (!mebibytes)
        return kDefaultDecodeBytes;
    const char* const end = mebibytes + std::strlen(mebibytes);
    uint64_t value = 0;
    const auto [stop, error] = std::from_chars(mebibytes, end, value);
    // Trailing text, as in 512MB, leaves stop short of end. The upper bound, 2048, also keeps the
    // shift below from overflowing.
    if (error != std::errc() || stop != end || value == 0 || value >= kDefaultDecodeBytes >> 20)
        return kDefaultDecodeBytes;
    return value << 20;
}

uint64_t maxDecodeBytes()
{
    return decodeBudgetFrom(std::getenv(kDecodeBudgetVariable));
}

bool memoryAvailable(uint64_t bytes)
{
    void* probe = std::malloc(std::size_t(bytes));
    std::free(probe);
    return probe != nullptr;
}

std::optional<std::string> decodeBudgetRefusal(uint64_t bytes, uint64_t width, uint64_t height)
{
    const uint64_t budget = maxDecodeBytes();
    if (bytes <= budget)
        return std::nullopt;
    return "decoding " + std::to_string(width) + "x" + std::to_string(height) + " pixels takes " +
           std::to_string(bytes >> 20) + " MiB, over the budget of " + std::to_string(budget >> 20) + " MiB";
}

} // namespace Zelk::Image::Checks
