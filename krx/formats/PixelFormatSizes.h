#pragma once
// Texture sizes from a format's block record (unsigned arithmetic throughout): the renderer
// sizes whole-texture buffers with these, the back ends size uploads and copies. A record
// without geometry (KRX_FORMAT_UNDEFINED) measures 0 instead of dividing by zero.
#include <cstdint>

#include "krx/formats/PixelFormat.h"

constexpr uint32_t KRX_TEXTURE_TYPE_CUBE = 3;

inline uint32_t krxMipExtent(uint32_t extent, uint32_t level)
{
    const uint32_t shifted = level < 32 ? extent >> level : 0;
    return shifted ? shifted : 1;
}

inline uint32_t krxRowPitch(uint32_t width, const KRXPixelFormatBlockInfo& block)
{
    if (block.blockWidth == 0)
        return 0;
    return (width + block.blockWidth - 1) / block.blockWidth * block.bytesPerBlock;
}

inline uint64_t krxSliceSize(uint64_t rowPitch, uint32_t height, const KRXPixelFormatBlockInfo& block)
{
    if (block.blockHeight == 0)
        return 0;
    return rowPitch * ((height + block.blockHeight - 1) / block.blockHeight);
}

inline uint64_t krxLevelSize(uint32_t width, uint32_t height, const KRXPixelFormatBlockInfo& block)
{
    return krxSliceSize(krxRowPitch(width, block), height, block);
}

inline uint64_t krxTextureSize(uint32_t textureType, uint32_t width, uint32_t height, uint32_t depth,
                               uint32_t layers, uint32_t levelCount, const KRXPixelFormatBlockInfo& block)
{
    uint64_t size = 0;
    for (uint32_t level = 0; level < levelCount; ++level)
        size += krxLevelSize(krxMipExtent(width, level), krxMipExtent(height, level), block) *
                krxMipExtent(depth, level);
    size *= layers;
    return textureType == KRX_TEXTURE_TYPE_CUBE ? size * 6 : size;
}

inline uint32_t krxNextPowerOfTwo(uint32_t v)
{
    if (v == 0)
        return 0;
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}
