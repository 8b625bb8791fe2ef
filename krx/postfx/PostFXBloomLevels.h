#pragma once
// Bloom's level chain at half resolution: the level count, the per-level constant blocks and
// the composite intensity that normalises the sum of the levels.
#include <cstdint>

#include "krx/postfx/PostFXDescs.h"

namespace Zelk::KRX::PostFX {

// One level's `DataBlock`; the blocks lie 256 bytes apart in one constant buffer.
struct BloomLevelBlock {
    float softThreshold;
    float intensity;
    float colorShift;
    float miplvl;
    uint8_t padding[240];
};
static_assert(sizeof(BloomLevelBlock) == 256);

// ⌊log2 m⌋ + 1 with m = max(⌊w/2⌋, ⌊h/2⌋, 1): the full mip chain of a half-size texture.
uint32_t halfResolutionMipCount(uint32_t width, uint32_t height);
// Fills `levelCount` blocks.
void fillBloomLevels(const KRXPostFX_BloomDesc& bloom, uint32_t levelCount, BloomLevelBlock* blocks);
// level × 0.1 over the geometric sum of the level strengths.
float bloomCompositeIntensity(const KRXPostFX_BloomDesc& bloom, uint32_t levelCount);

} // namespace Zelk::KRX::PostFX
