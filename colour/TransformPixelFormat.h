#pragma once
// The pixel layouts and alpha modes of the images a colour transform works on.

#include <cstdint>

namespace Zelk::ColorManagement {

// Pixel layouts of the images a transform works on (values 0 to 18; any larger value is
// left untouched by every operation). Components are little-endian and packed.
enum PixelFormat : uint32_t {
    Gray8 = 0,
    GrayAlpha8 = 1,
    RGB8 = 2,
    BGR8 = 3,
    RGBA8 = 4,
    BGRA8 = 5,
    BGRA8Alias = 6, // the layout of BGRA8, served by the same code
    Gray16 = 7,
    GrayAlpha16 = 8,
    RGB16 = 9,
    RGBA16 = 10,
    Gray16F = 11,
    GrayAlpha16F = 12,
    RGB16F = 13,
    RGBA16F = 14,
    Gray32F = 15,
    GrayAlpha32F = 16,
    RGB32F = 17,
    RGBA32F = 18,
};

constexpr uint32_t PixelFormatCount = 19;

// How colour relates to alpha in a buffer; every non-zero value counts as Premultiplied.
enum AlphaMode : uint32_t {
    Straight = 0,
    Premultiplied = 1,
};

// Bytes of one pixel; 0 for values above 18.
uint32_t bytesPerPixel(PixelFormat format);

} // namespace Zelk::ColorManagement
