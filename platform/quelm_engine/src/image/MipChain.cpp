/*
 * Builds a chain of halved images and picks a level from it. Each level is reduced from the one
 * before it, not from the base, so integer rounding carries from level to level. build
 * instantiates reduceMipLevel by storage format, and mipSpan decides which source texels each
 * result averages. A built chain holds at least its base, which nearestLevel relies on.
 */
#include "platform/quelm_engine/src/image/MipChain.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Vornik::QuelmCpu {

namespace {

// Source span [first, last] of reduced texel i on an axis of sourceSize texels.
struct MipSpan {
    // Both ends are inclusive, so a length is last - first + 1.
    uint32_t first;
    uint32_t last;
};

MipSpan mipSpan(uint32_t i, uint32_t sourceSize, uint32_t targetSize)
{
    if (sourceSize == 1)
        return {0, 0};
    const uint32_t first = 2 * i;
    // The last target texel runs to the source's end. Five texels reduced to two give spans [0, 1]
    // and [2, 4]; three reduced to one give [0, 2].
    return {first, i + 1 == targetSize ? sourceSize - 1 : first + 1};
}

template <typename Component>
Component mipLoad(const uint8_t* at)
{
    Component v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Integer components: the exact sum, divided with rounding half up.
template <typename Component, typename Sum>
void reduceMipLevel(const NodeImage& source, NodeImage& target)
{
    const uint32_t channels = source.channels();
    for (uint32_t y = 0; y < target.height(); ++y) {
        const MipSpan sy = mipSpan(y, source.height(), target.height());
        for (uint32_t x = 0; x < target.width(); ++x) {
            const MipSpan sx = mipSpan(x, source.width(), target.width());
            // Ranges from 1 to 9; nine arises where both axes end on an odd texel.
            const uint32_t count = (sy.last - sy.first + 1) * (sx.last - sx.first + 1);
            for (uint32_t c = 0; c < channels; ++c) {
                // Even nine 16-bit texels sum to 589815, so the doubled sum below still fits in 32
                // bits.
                Sum sum = 0;
                for (uint32_t j = sy.first; j <= sy.last; ++j)
                    for (uint32_t i = sx.first; i <= sx.last; ++i)
                        sum += mipLoad<Component>(source.row(j) + (std::size_t(i) * channels + c) * sizeof(Component));
                Component mean;
                if constexpr (std::is_floating_point_v<Component>)
                    mean = static_cast<Component>(sum / static_cast<Sum>(count));
                else
                    mean = static_cast<Component>((2 * sum + count) / (2 * count));
                std::memcpy(target.row(y) + (std::size_t(x) * channels + c) * sizeof(Component), &mean, sizeof mean);
            }
        }
    }
}

} // namespace

uint32_t MipChain::levelCountFor(uint32_t width, uint32_t height)
{
    const uint32_t larger = width > height ? width : height;
    // The bit width counts the halvings down to 1: a larger side of 5 has width 3, for sides 5, 2,
    // 1.
    return larger == 0 ? 0 : static_cast<uint32_t>(std::bit_width(larger));
}

std::optional<MipChain> MipChain::build(NodeImage base)
{
    MipChain chain;
    const uint32_t count = levelCountFor(base.width(), base.height());
    // Reserving the full count keeps push_back from relocating the levels already stored.
    chain.levels_.reserve(count);
    chain.levels_.push_back(std::move(base));
    for (uint32_t k = 1; k < count; ++k) {
        const NodeImage& source = chain.levels_.back();
        const uint32_t w = source.width() > 1 ? source.width() / 2 : 1;
        const uint32_t h = source.height() > 1 ? source.height() / 2 : 1;
        auto target = NodeImage::create(w, h, source.format());
        // A partial chain is never returned; the levels built so far are freed with it.
        if (!target)
            return std::nullopt;
        switch (source.format()) {
        case StorageFormat::RGBA8: reduceMipLevel<uint8_t, uint32_t>(source, *target); break;
        case StorageFormat::Gray16: reduceMipLevel<uint16_t, uint32_t>(source, *target); break;
        // Float stores sum in double, so the mean is narrowed to float just once.
        default: reduceMipLevel<float, double>(source, *target); break;
        }
        chain.levels_.push_back(std::move(*target));
    }
    return chain;
}

const NodeImage& MipChain::nearestLevel(float level) const
{
    const float rounded = std::floor(level + 0.5f);
    if (!(rounded > 0.0f)) // NaN and negative levels read level 0
        return levels_.front();
    const std::size_t last = levels_.size() - 1;
    // Compared as floats before the cast, since infinity or a huge level has no valid integer
    // conversion. In a chain of 3, level 1.5 gives 2 and level 9 also gives 2.
    return rounded >= static_cast<float>(last) ? levels_[last] : levels_[static_cast<std::size_t>(rounded)];
}

} // namespace Vornik::QuelmCpu
