/*
 * Runs a colour transform once over a grey ramp and keeps the 256 results, so that recolouring a
 * preview costs one lookup per byte. The same table serves each mapped channel.
 */
#include "colour/ThumbnailTransform.h"

namespace Zelk::ColorManagement {

ThumbnailTransform::ThumbnailTransform(const ColorSpaceTransform& transform)
{
    if (transform.isNoOp())
        return;
    m_table.reset(new unsigned char[256]);
    for (int i = 0; i < 256; ++i)
        m_table[i] = static_cast<unsigned char>(i);
    // Byte i is overwritten in place with its own result, so the identity ramp must be filled
    // before this call.
    transform.applyToImage(256, 1, Gray8, Straight, 256, m_table.get());
}

void ThumbnailTransform::apply(uint32_t width, uint32_t height, PixelFormat format, int64_t stride,
                               unsigned char* pixels) const
{
    if (!m_table)
        return;
    // Bytes per pixel and the first and last mapped byte of each pixel.
    uint32_t step = 0, first = 0, last = 0;
    switch (format) {
    case Gray8: step = 1, first = 0, last = 0; break;
    case RGB8: step = 3, first = 0, last = 2; break;
    case RGBA8: step = 4, first = 0, last = 2; break;
    case BGRA8Alias: step = 4, first = 1, last = 3; break;
    default: return;
    }
    const unsigned char* table = m_table.get();
    unsigned char* row = pixels;
    // The signed stride lets rows run upwards; size_t(x) keeps the byte index from wrapping at 32
    // bits.
    for (uint32_t y = 0; y < height; ++y, row += stride)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t b = first; b <= last; ++b)
                row[size_t(x) * step + b] = table[row[size_t(x) * step + b]];
}

} // namespace Zelk::ColorManagement
