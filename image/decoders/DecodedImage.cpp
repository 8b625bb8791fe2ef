/*
 * Sizes a decoded image's pixel buffer and classifies palettes in FreeImage's terms. The budget is
 * tested before the allocation, so an oversized header costs no memory. Palette entries beyond the
 * given count come from defaultPaletteEntry.
 */
#include "image/decoders/DecodedImage.h"

#include "image/decoders/DecodeBudget.h"

#include <new>

namespace Zelk::Image::Checks {

std::size_t DecodedImage::bytesPerPixel() const
{
    switch (samples) {
    case DecodedSamples::Grey8: return 1;
    case DecodedSamples::Bgra8: return 4;
    case DecodedSamples::RgbFloat: return 12;
    case DecodedSamples::GreyFloat: return 4;
    case DecodedSamples::RgbaFloat: return 16;
    }
    return 0;
}

std::optional<std::string> allocatePixels(DecodedImage& image, uint32_t width, uint32_t height,
                                          std::size_t bytesPerPixel)
{
    // The cast makes the product 64 bits wide: 65536 x 65536 would wrap to 0 in 32.
    const uint64_t bytes = uint64_t(width) * height * bytesPerPixel;
    if (std::optional<std::string> reason = decodeBudgetRefusal(bytes, width, height))
        return reason;
    try {
        image.pixels.assign(std::size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
        return "no memory for the decoded image";
    }
    // Set only once the buffer exists, so a refusal leaves the earlier dimensions in place.
    image.width = width;
    image.height = height;
    return std::nullopt;
}

uint32_t defaultPaletteEntry(unsigned i, unsigned size)
{
    return size == 256 ? i * 0x010101u : 0;
}

DecodedColour paletteColour(const uint32_t* entries, unsigned count, unsigned size)
{
    // Masking off alpha here lets red be taken below by a plain shift.
    const auto entry = [&](unsigned i) { return (i < count ? entries[i] : defaultPaletteEntry(i, size)) & 0xFFFFFF; };
    if (size == 2)
        return entry(0) == 0 && entry(1) == 0xFFFFFF   ? DecodedColour::MinIsBlack
               : entry(0) == 0xFFFFFF && entry(1) == 0 ? DecodedColour::MinIsWhite
                                                       : DecodedColour::Palette;
    bool rising = true;
    for (unsigned i = 0; i < size; ++i) {
        const uint32_t blue = entry(i) & 0xFF, green = (entry(i) >> 8) & 0xFF, red = entry(i) >> 16;
        if (red != green || red != blue)
            return DecodedColour::Palette;
        // With 16 entries, entry 3 may be grey 3 or grey 12; a single 12 rules out rising for
        // good, while later entries may still match either ramp.
        if (red != i) {
            if (red != size - 1 - i)
                return DecodedColour::Palette;
            rising = false;
        }
    }
    return rising ? DecodedColour::MinIsBlack : DecodedColour::MinIsWhite;
}

} // namespace Zelk::Image::Checks
