#pragma once
// The pixels of the textures an export made, read for the resource graph tests.

#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/resources/Texture.h"

#include <array>
#include <memory>

namespace ResourceGraphsTest {

using Rgb = std::array<int, 3>;

// The 8-bit colour of a pixel (row 0 on top) of the canvas a texture's image holds;
// {-1, -1, -1} when there is no such 8-bit pixel.
inline Rgb pixel(const std::shared_ptr<Zelk::IRay::Texture>& texture, unsigned x, unsigned y)
{
    const auto image = texture ? texture->getImage() : nullptr;
    const auto canvas = image ? image->getCanvas() : nullptr;
    if (!canvas || !canvas->data || x >= canvas->width || y >= canvas->height ||
        (canvas->pixelType != Zelk::IRay::PT_RGB && canvas->pixelType != Zelk::IRay::PT_RGBA))
        return {-1, -1, -1};
    const unsigned char* p = canvas->data + (y * canvas->width + x) * Zelk::IRay::pixelTypeSize(canvas->pixelType);
    return {p[0], p[1], p[2]};
}

} // namespace ResourceGraphsTest
