// Evaluation rules of the ::base tiles (tile_texture, tile_bump_texture): the module's bodies step
// for step, each operation rounded as the interpreter rounds it.

#include "platform/mdl_runtime/src/evaluation/LatticeNoise.h"

#include <map>
#include <optional>

namespace mdlrt::natives {
namespace {

// The module's tile_at: `mask` 1 on a tile and 0 on grout, `brightness` the tile's factor.
struct TileSample {
    float mask = 0, brightness = 1;
};

// Whether `index` is the last of each group of `every` (every > 1), counted from any sign.
bool lastOfGroup(int index, int every) { return addInt(index % every, every) % every == every - 1; }

// The tile parameters both rules take, in their order from number_of_rows.
// The cell hashes of the last row and the last tile, kept per thread: neighbouring texels share
// them.
struct RecentHashes {
    struct Entry {
        Int3 cell;
        int hash = 0;
        bool valid = false;
    };
    Entry entries[2];

    // Rows are cells (row, 0, 0), tiles (row, column, 1).
    int of(Int3 cell)
    {
        Entry& e = entries[cell.z == 1 ? 1 : 0];
        if (!e.valid || !(e.cell == cell))
            e = {cell, cellHash(cell), true};
        return e.hash;
    }
};

struct Tiles {
    float rows = 4, columns = 4;
    float groutWidth = 0.02f, groutHeight = 0.02f, groutRoughness = 0;
    float missing = 0, brightnessVariation = 0, seed = 2.284f;
    int specialRowIndex = 1;
    float specialRowWidthFactor = 1;
    int specialColumnIndex = 1;
    float specialColumnHeightFactor = 1, oddRowOffset = 0.5f, randomRowOffset = 0;
    // The lattice salt of the seed, int(floor(|seed| x 1000)) % 289, taken once a call.
    int salt = 0;

    TileSample at(Float3 position) const
    {
        RecentHashes& hashes = threadOwn<RecentHashes>();
        const float rows_ = mathMax(rows, 1.0f);
        const float y = position.y * rows_;
        const Floored yFloor = floored(y);
        const int row = yFloor.index;
        const float fy = y - yFloor.value;
        float columns_ = mathMax(columns, 1.0f);
        if (specialRowIndex > 1 && lastOfGroup(row, specialRowIndex))
            columns_ = columns_ / mathMax(specialRowWidthFactor, 0.01f);
        const float shift =
            (row % 2 != 0 ? oddRowOffset : 0.0f) + randomRowOffset * randomOf(hashes.of({row, 0, 0}), salt);
        const float x = position.x * columns_ + shift;
        const Floored xFloor = floored(x);
        const int column = xFloor.index;
        const float fx = x - xFloor.value;
        const int id = hashes.of({row, column, 1});
        if (randomOf(id, addInt(salt, 41)) < missing)
            return {0.0f, 1.0f};
        float tileHeight = 1.0f;
        if (specialColumnIndex > 1 && lastOfGroup(column, specialColumnIndex))
            tileHeight = mathClamp(specialColumnHeightFactor, 0.0f, 1.0f);
        auto groutAt = [&](float gw, float gh) { return fx < gw || fx > 1.0f - gw || fy < gh || fy > tileHeight - gh; };
        const float width = groutWidth * columns_, height = groutHeight * rows_;
        const Float3 q = position * 8.0f * columns_;
        if (const std::optional<bool> known = groutKnown(q, width, height, groutAt))
            return *known ? TileSample{0.0f, 1.0f} : TileSample{1.0f, brightnessOf(id, salt)};
        RecentCorners& corners = threadOwn<RecentCorners>();
        const float roughness = 1.0f + groutRoughness * gradientNoise(q, corners.of(latticeCell(q), salt));
        if (groutAt(width * roughness, height * roughness))
            return {0.0f, 1.0f};
        return {1.0f, brightnessOf(id, salt)};
    }

    float brightnessOf(int id, int salt) const { return 1.0f - brightnessVariation * randomOf(id, addInt(salt, 42)); }

    // The grout's noise only moves the grout's edges: the roughness 1 + grout_roughness x noise
    // lies within 1 -/+ 2.01 |grout_roughness| (each corner's dot at most 2, the fade's weights
    // in [0, 1] but for rounding), and the widths and the test of the edges are monotonic in it.
    // Where the narrowest edges already take the texel, or the widest leave it, that tells
    // without the noise; otherwise (and for a non-finite point of the noise) nothing.
    template <class GroutAt>
    std::optional<bool> groutKnown(Float3 q, float width, float height, const GroutAt& groutAt) const
    {
        const float spread = std::fabs(groutRoughness) * 2.01f;
        const float low = 1.0f - spread, high = 1.0f + spread;
        const float w0 = width * low, w1 = width * high, h0 = height * low, h1 = height * high;
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(w0 + w1 + h0 + h1))
            return std::nullopt;
        if (groutAt(mathMin(w0, w1), mathMin(h0, h1)))
            return true;
        if (!groutAt(mathMax(w0, w1), mathMax(h0, h1)))
            return false;
        return std::nullopt;
    }
};

// The tile parameters from `first`: number_of_rows, number_of_columns, grout_width, grout_height,
// grout_roughness, missing_tile_amount, tile_brightness_variation, seed, special_row_index,
// special_row_width_factor, special_column_index, special_column_height_factor, odd_row_offset,
// random_row_offset.
Tiles readTiles(const EvalNode& node, RuleArgs& args, std::size_t first)
{
    auto real = [&](std::size_t k) { return toFloat(ruleArg(node, args, first + k).n[0]); };
    auto integer = [&](std::size_t k) { return static_cast<int>(ruleArg(node, args, first + k).n[0]); };
    Tiles tiles{real(0), real(1),    real(2), real(3),     real(4),  real(5),  real(6),
                real(7), integer(8), real(9), integer(10), real(11), real(12), real(13)};
    tiles.salt = floored(std::fabs(tiles.seed) * 1000.0f).index % 289;
    return tiles;
}

// tile_texture(uvw, tile_color, grout_color, ...): the tile's colour times its brightness, the
// grout's colour on grout; the mono the tile mask.
bool tileTexture(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext&)
{
    const TileSample t = readTiles(node, args, 3).at(float3Of(ruleArg(node, args, 0).parts[0]));
    setFloat3(ruleField(node, out, 0),
              t.mask > 0.0f ? float3Of(ruleArg(node, args, 1)) * t.brightness : float3Of(ruleArg(node, args, 2)));
    ruleField(node, out, 1).n[0] = t.mask;
    return true;
}

// tile_bump_texture(uvw, factor, ..., normal): the heights (mask x brightness) one step of the
// narrower grout width along each tangent, the normal tilted by a fifth of the factor per unit of
// slope in tile units.
bool tileBump(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext&)
{
    const Tiles tiles = readTiles(node, args, 2);
    const EvalValue& uvw = ruleArg(node, args, 0);
    const float delta = mathMax(mathMin(tiles.groutWidth, tiles.groutHeight), 0.0001f);
    const Float3 p = float3Of(uvw.parts[0]);
    const Float3 tangentU = float3Of(uvw.parts[1]), tangentV = float3Of(uvw.parts[2]);
    const TileSample t0 = tiles.at(p);
    const TileSample tu = tiles.at(p + delta * tangentU);
    const TileSample tv = tiles.at(p + delta * tangentV);
    const float h0 = t0.mask * t0.brightness;
    const float slopeU = (tu.mask * tu.brightness - h0) / (delta * mathMax(tiles.columns, 1.0f));
    const float slopeV = (tv.mask * tv.brightness - h0) / (delta * mathMax(tiles.rows, 1.0f));
    const float factor = toFloat(ruleArg(node, args, 1).n[0]);
    setFloat3(out, mathNormalize(float3Of(ruleArg(node, args, 16)) -
                                 0.2f * factor * (slopeU * tangentU + slopeV * tangentV)));
    return true;
}

} // namespace

const BaseRule* findTileRule(const std::string& name)
{
    static const std::vector<std::string> tileParameters = {"number_of_rows",
                                                            "number_of_columns",
                                                            "grout_width",
                                                            "grout_height",
                                                            "grout_roughness",
                                                            "missing_tile_amount",
                                                            "tile_brightness_variation",
                                                            "seed",
                                                            "special_row_index",
                                                            "special_row_width_factor",
                                                            "special_column_index",
                                                            "special_column_height_factor",
                                                            "odd_row_offset",
                                                            "random_row_offset"};
    auto with = [](std::vector<std::string> head, const std::vector<std::string>& rest, std::vector<std::string> tail) {
        head.insert(head.end(), rest.begin(), rest.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Pure functions of their arguments: the position comes in through `uvw`.
    static const std::map<std::string, BaseRule> rules = {
        {"tile_texture",
         {tileTexture, with({"uvw", "tile_color", "grout_color"}, tileParameters, {}), {"tint", "mono"}, false, false}},
        {"tile_bump_texture", {tileBump, with({"uvw", "factor"}, tileParameters, {"normal"}), {}, false, false}},
    };
    const auto it = rules.find(name);
    return it == rules.end() ? nullptr : &it->second;
}

} // namespace mdlrt::natives
