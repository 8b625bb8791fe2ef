#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The pixels of an image file decoded by one of our own readers, described the way FreeImage
// describes the bitmap it decodes (colour type and transparency), so that the program's codec
// and the MDL runtime's image plug-in turn it into their surfaces by the same tables as
// FreeImage's bitmaps.
namespace Zelk::Image::Checks {

// FreeImage's colour types (FIC_*) of the bitmaps our readers stand in for.
enum class DecodedColour
{
    MinIsWhite, // a palette of greys falling from white
    MinIsBlack, // a palette of greys rising from black: the samples are the grey values
    Rgb,
    Palette,
    RgbAlpha,
};

enum class DecodedSamples
{
    Grey8,    // one byte per pixel
    Bgra8,    // blue, green, red, alpha bytes
    RgbFloat, // three floats per pixel
};

constexpr uint32_t kDefaultDotsPerMeter = 2835;

struct DecodedImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    DecodedSamples samples = DecodedSamples::Bgra8;
    DecodedColour colour = DecodedColour::Rgb;
    bool transparent = false; // the file carries a transparency table (FreeImage_IsTransparent)
    std::vector<unsigned char> pixels; // rows top first, without padding
    // FreeImage's resolution of a bitmap whose file gives none is 72 dots per inch.
    uint32_t dotsPerMeterX = kDefaultDotsPerMeter;
    uint32_t dotsPerMeterY = kDefaultDotsPerMeter;
    std::vector<unsigned char> iccProfile; // the file's embedded colour profile, if any

    std::size_t bytesPerPixel() const;
};

// Sizes the pixels of a width x height image of `bytesPerPixel`; empty when it fits the
// decode budget (DecodeBudget.h), else why not.
std::string allocatePixels(DecodedImage& image, uint32_t width, uint32_t height, std::size_t bytesPerPixel);

// FreeImage's colour type of an 8-bit bitmap whose palette starts with `count` entries
// (blue | green << 8 | red << 16 words, alpha ignored) and holds a grey ramp after them, as
// FreeImage allocates it: rising from black (every entry i is grey i), falling from white
// (every entry grey i or 255 - i, at least one not i) or a palette.
DecodedColour paletteColour(const uint32_t* entries, unsigned count);

} // namespace Zelk::Image::Checks
