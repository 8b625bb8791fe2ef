#pragma once
// One UV tile and its text form "<u>x<v>", with the reserved "no tile" and "all tiles".

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace Zelk::Core {

// One UV tile, written "<u>x<v>"; two reserved values stand for "no tile" and "all tiles".
struct UVTileCoordinate
{
    int32_t u = 0;
    int32_t v = 0;

    static const UVTileCoordinate invalid;
    static const UVTileCoordinate all;

    auto operator<=>(const UVTileCoordinate&) const = default;

    std::string toString() const;

    // Never throws: malformed text gives the invalid value.
    static UVTileCoordinate fromString(const std::string& text);
    // Space-separated list; malformed tokens are skipped, but a part that is no number
    // throws std::invalid_argument and one out of range std::out_of_range.
    static std::vector<UVTileCoordinate> parseList(const std::string& text);
    static std::string listToString(const std::vector<UVTileCoordinate>& tiles);
};

inline constexpr UVTileCoordinate UVTileCoordinate::invalid{2147483647, 2147483647};
inline constexpr UVTileCoordinate UVTileCoordinate::all{-2147483647, -2147483647};

} // namespace Zelk::Core
