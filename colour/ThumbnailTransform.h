#pragma once
// A colour transform baked into a 256-entry byte table for 8-bit previews.

#include "colour/ColorSpaceTransform.h"

#include <memory>

namespace Zelk::ColorManagement {

// A transform baked into a 256-entry byte table for cheap 8-bit previews: entry i is the
// red result of the grey i/255. Built from a no-op transform it holds no table and changes
// nothing.
class ThumbnailTransform
{
public:
    explicit ThumbnailTransform(const ColorSpaceTransform& transform);

    // Maps the colour bytes of Gray8, RGB8, RGBA8 (alpha kept) and BGRA8Alias (first byte
    // kept) through the table; leaves every other format unchanged.
    void apply(uint32_t width, uint32_t height, PixelFormat format, int64_t stride, unsigned char* pixels) const;

    // The table, or null when built from a no-op transform.
    const unsigned char* table() const { return m_table.get(); }

private:
    std::unique_ptr<unsigned char[]> m_table;
};

} // namespace Zelk::ColorManagement
