/*
 * Works out the bloom chain's numbers: how many mips it has, the constants for each, and a
 * composite factor that offsets the growth of the sum as levels are added.
 */
#include "krx/postfx/PostFXBloomLevels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Zelk::KRX::PostFX {

uint32_t halfResolutionMipCount(uint32_t width, uint32_t height)
{
    const uint32_t largest = std::max({width / 2, height / 2, 1u});
    return static_cast<uint32_t>(std::bit_width(largest));
}

namespace {

float bloomFalloff(const KRXPostFX_BloomDesc& bloom)
{
    return std::clamp(bloom.falloff, 0.0f, 1.0f);
}

} // namespace

void fillBloomLevels(const KRXPostFX_BloomDesc& bloom, uint32_t levelCount, BloomLevelBlock* blocks)
{
    for (uint32_t k = 0; k < levelCount; ++k) {
        BloomLevelBlock& block = blocks[k];
        std::memset(&block, 0, sizeof block);
        // Level 0 alone gets the threshold, being the one level that reads the chain's colour.
        block.softThreshold = k == 0 ? bloom.softThreshold : 0.0f;
        block.intensity = bloomFalloff(bloom);
        block.colorShift = (1.0f - bloom.colorShift) * static_cast<float>(levelCount);
        block.miplvl = k == 0 ? 0.0f : static_cast<float>(k - 1);
    }
}

float bloomCompositeIntensity(const KRXPostFX_BloomDesc& bloom, uint32_t levelCount)
{
    const float f = bloomFalloff(bloom);
    const float n = static_cast<float>(levelCount);
    // The reciprocal of 1 + f + … + f^(n−1): f = 0.5 and n = 3 sum to 1.75, so t is about 0.571.
    // At f = 1 the quotient would be 0 / 0, hence the switch to 1 / n just below it.
    const float t = f > 0.99f ? 1.0f / n : (f - 1.0f) / (std::pow(f, n) - 1.0f);
    return bloom.level * 0.1f * t;
}

} // namespace Zelk::KRX::PostFX
