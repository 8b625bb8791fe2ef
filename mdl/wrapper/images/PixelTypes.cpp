/*
 * Answers questions about pixel types from one table indexed by code. A code outside 0 to 13 has
 * no row, and each lookup then gives its own fallback: 0, null or "Rgb".
 */
#include "mdl/wrapper/images/PixelTypes.h"

#include <array>
#include <cstring>

namespace Zelk::IRay {

namespace {

struct PixelTypeRow
{
    const char* name;
    const char* canvasName;
    std::uint32_t size;
};

// Row n describes code n, so the order is fixed. A missing row would still compile and leave null
// names at the end. Sizes count full channels: "Rgb_16" has 3 of 2 bytes, hence 6.
constexpr std::array<PixelTypeRow, PIXEL_TYPE_NONE> PIXEL_TYPE_TABLE{{
    {"Sint8", "Sint8", 1},
    {"Sint32", "Sint32", 4},
    {"Rgb", "Rgb", 3},
    {"Rgba", "Rgba", 4},
    {"Rgbe", "Rgbe", 4},
    {"Rgbea", "Rgbea", 5},
    {"Rgb_16", "Rgb", 6},
    {"Rgba_16", "Rgba", 8},
    {"Rgb_fp", "Rgb_fp", 12},
    {"Float32", "Float32", 4},
    {"Float32<2>", "Float32<2>", 8},
    {"Float32<3>", "Float32<3>", 12},
    {"Float32<4>", "Float32<4>", 16},
    {"Color", "Color", 16},
}};

const PixelTypeRow* rowOf(int code)
{
    return code >= 0 && code < PIXEL_TYPE_NONE ? &PIXEL_TYPE_TABLE[std::size_t(code)] : nullptr;
}

} // namespace

std::uint32_t getPixelTypeSize(int code)
{
    const PixelTypeRow* row = rowOf(code);
    return row ? row->size : 0;
}

const char* getPixelTypeName(int code)
{
    const PixelTypeRow* row = rowOf(code);
    return row ? row->name : nullptr;
}

const char* getCanvasPixelTypeName(int code)
{
    const PixelTypeRow* row = rowOf(code);
    return row ? row->canvasName : "Rgb";
}

int getPixelTypeFromCanvasName(const char* name)
{
    if (!name)
        return PIXEL_TYPE_NONE;
    // Shared canvas names resolve to the lower code: "Rgb" gives 2, not 6, and "Rgba" gives 3, not
    // 7.
    for (int code = 0; code < PIXEL_TYPE_NONE; ++code)
        if (std::strcmp(PIXEL_TYPE_TABLE[std::size_t(code)].canvasName, name) == 0)
            return code;
    return PIXEL_TYPE_NONE;
}

} // namespace Zelk::IRay
