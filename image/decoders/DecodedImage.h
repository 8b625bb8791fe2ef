#pragma once
// The pixels of an image file decoded by our own readers, described as FreeImage describes them.

#include <cstdint>
#include <optional>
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
    GreyFloat, // one float per pixel
    RgbaFloat, // red, green, blue, alpha floats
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

// Sizes the pixels of a width x height image of `bytesPerPixel`; why not when they do not
// fit the decode budget (DecodeBudget.h) or memory, none when they are sized.
[[nodiscard]] std::optional<std::string> allocatePixels(DecodedImage& image, uint32_t width, uint32_t height,
                                                        std::size_t bytesPerPixel);

// FreeImage's colour type of a bitmap of `size` palette entries (256 for 8 bits, 16 for 4, 2 for
// 1) whose palette starts with `count` entries (blue | green << 8 | red << 16 words, alpha
// ignored) and holds FreeImage's default palette after them (`defaultPaletteEntry`): rising
// from black (every entry i is grey i; of 1 bit: black, white), falling from white (every entry
// grey i or size - 1 - i, at least one not i; of 1 bit: white, black) or a palette.
DecodedColour paletteColour(const uint32_t* entries, unsigned count, unsigned size = 256);

// Entry i of the palette FreeImage allocates for a bitmap of `size` entries: a grey ramp of
// 8-bit bitmaps (grey i), black for fewer bits.
uint32_t defaultPaletteEntry(unsigned i, unsigned size);

} // namespace Zelk::Image::Checks
