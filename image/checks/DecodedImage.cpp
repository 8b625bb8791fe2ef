/*
 * Allocates a decoded image's pixel buffer within the decode budget and tells grey-ramp palettes
 * from coloured ones.
 */
#include "image/checks/DecodedImage.h"

#include "image/checks/DecodeBudget.h"

#include <new>

namespace Zelk::Image::Checks {

std::size_t DecodedImage::bytesPerPixel() const
{
    switch (samples) {
    case DecodedSamples::Grey8: return 1;
    case DecodedSamples::Bgra8: return 4;
    case DecodedSamples::RgbFloat: return 12;
    }
    return 0;
}

std::string allocatePixels(DecodedImage& image, uint32_t width, uint32_t height, std::size_t bytesPerPixel)
{
    // Widened before multiplying: 70000 x 70000 already exceeds 32 bits.
    const uint64_t bytes = uint64_t(width) * height * bytesPerPixel;
    if (std::string reason = decodeBudgetRefusal(bytes, width, height); !reason.empty())
        return reason;
    try {
        image.pixels.assign(std::size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
        return "no memory for the decoded image";
    }
    // Set only once the buffer exists, so a refused or failed allocation leaves the earlier width
    // and height.
    image.width = width;
    image.height = height;
    return {};
}

DecodedColour paletteColour(const uint32_t* entries, unsigned count)
{
    bool rising = true;
    for (unsigned i = 0; i < 256; ++i) {
        // Entries past count read as the grey of their own index, so the two-entry palette
        // 0x000000, 0x010101 gives MinIsBlack.
        const uint32_t entry = i < count ? entries[i] : i * 0x010101u;
        const uint32_t blue = entry & 0xFF, green = (entry >> 8) & 0xFF, red = (entry >> 16) & 0xFF;
        if (red != green || red != blue)
            return DecodedColour::Palette;
        if (red != i) {
            // A grey off the rising ramp must lie on the falling one: entry 1 may be 1 or 254, and
            // 100 there means Palette.
            if (red != 255 - i)
                return DecodedColour::Palette;
            rising = false;
        }
    }
    return rising ? DecodedColour::MinIsBlack : DecodedColour::MinIsWhite;
}

} // namespace Zelk::Image::Checks
