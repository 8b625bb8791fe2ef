/*
 * Keeps a texture's tiles in one sorted vector: add inserts where a binary search points, and find
 * searches by the same key. Both depend on the animated flag, so it must be set before the first
 * add.
 */
#include "platform/mdl_runtime/src/compilation/TextureSet.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace mdlrt {
namespace {

std::tuple<mi::Sint32, mi::Sint32, mi::Sint32> keyOf(const TextureSet::Tile& tile)
{
    return {tile.frame, tile.u, tile.v};
}

} // namespace

void TextureSet::add(Tile tile)
{
    if (!animated)
        tile.frame = 0; // find reads frame 0 of a set that is no sequence
    // Among tiles with equal keys the one added first stays in front, and find returns that one.
    const auto at = std::upper_bound(m_tiles.begin(), m_tiles.end(), keyOf(tile),
                                     [](const auto& key, const Tile& t) { return key < keyOf(t); });
    m_tiles.insert(at, std::move(tile));
}

const TexturePixels* TextureSet::find(double frame, mi::Sint32 u, mi::Sint32 v) const
{
    // Frames are never negative: the integral part of -0.5 is frame 0, of -1 none.
    if (!std::isfinite(frame) || frame <= -1.0)
        return nullptr;
    // Clamped before the cast, which is undefined for a double beyond the integer's range; 2.7
    // gives frame 2.
    const auto number = animated ? static_cast<mi::Sint32>(std::min(std::trunc(frame), 2147483647.0)) : 0;
    const std::tuple<mi::Sint32, mi::Sint32, mi::Sint32> key{number, u, v};
    const auto at = std::lower_bound(m_tiles.begin(), m_tiles.end(), key,
                                     [](const Tile& t, const auto& k) { return keyOf(t) < k; });
    return at != m_tiles.end() && keyOf(*at) == key ? at->pixels.get() : nullptr;
}

// Frame leads the sort key, so the front tile has the lowest.
mi::Sint32 TextureSet::firstFrame() const { return animated && !m_tiles.empty() ? m_tiles.front().frame : 0; }

mi::Sint32 TextureSet::lastFrame() const { return animated && !m_tiles.empty() ? m_tiles.back().frame : 0; }

} // namespace mdlrt
