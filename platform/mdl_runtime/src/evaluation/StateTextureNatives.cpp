// ::state in the baking frame and ::tex on 2D textures for the evaluator.

#include "platform/mdl_runtime/src/evaluation/NativeSupport.h"

#include "platform/mdl_runtime/src/compilation/TextureSet.h"

#include <cmath>
#include <map>

namespace mdlrt {
namespace natives {
namespace {

using Args = std::vector<EvalValue>;

// Integer texel index i of a window of n texels after wrapping.
int wrapIndex(int i, int n, int mode)
{
    switch (mode) {
    // The remainder of a negative index is negative in C++, hence the added n: with n = 4, -1
    // gives -1 + 4 = 3.
    case WrapRepeat: return ((i % n) + n) % n;
    case WrapMirroredRepeat: {
        // The pattern has a period of 2n, its second half running backwards: with n = 4, index 4
        // gives 2 * 4 - 1 - 4 = 3, and -1 becomes 7 and then 0, so the border texel is met twice
        // in a row.
        const int m = ((i % (2 * n)) + 2 * n) % (2 * n);
        return m < n ? m : 2 * n - 1 - m;
    }
    // Clip lands here too: lookup() has already answered positions outside [0, 1], and the
    // neighbour of a border texel is that texel itself.
    default: return i < 0 ? 0 : (i >= n ? n - 1 : i);
    }
}

// Texel index i of a window of n texels and the one after it, after wrapping: inside the window
// every mode leaves them as they are.
void wrapPair(int i, int n, int mode, int& first, int& second)
{
    if (i >= 0 && i + 1 < n) {
        first = i;
        second = i + 1;
        return;
    }
    first = wrapIndex(i, n, mode);
    second = wrapIndex(i + 1, n, mode);
}

// The crop window [c0, c1] of `size` texels as a first texel and a count (at least 1).
void window(const double crop[2], mi::Uint32 size, int& first, int& count)
{
    if (crop[0] == 0.0 && crop[1] == 1.0) { // the whole texture, as most lookups read it
        first = 0;
        count = static_cast<int>(size);
        return;
    }
    // Rounded outwards, so a texel the crop only partly covers belongs to the window: 0.25 to 0.55
    // of 10 texels gives lo = 2 and hi = 6, texels 2 to 5. An empty or reversed crop still yields
    // one texel.
    const double lo = std::floor(std::fmin(std::fmax(crop[0], 0.0), 1.0) * size);
    const double hi = std::ceil(std::fmin(std::fmax(crop[1], 0.0), 1.0) * size);
    first = static_cast<int>(lo);
    count = hi > lo ? static_cast<int>(hi - lo) : 1;
    // A crop starting at 1.0 gives lo = size, one past the last texel.
    if (first >= static_cast<int>(size))
        first = static_cast<int>(size) - 1;
}

void fetch(const TexturePixels& t, int x, int yFromBottom, float* rgba)
{
    // The callers count rows from the bottom, as v does, while read() is given them counted from
    // the other end: row 0 of a texture 8 high is read as row 7.
    t.read(static_cast<std::size_t>(x), t.height - 1 - static_cast<std::size_t>(yFromBottom), rgba);
}

} // namespace

// Bilinear lookup: the position is scaled to the crop window, the four texels around it are found
// by wrapping inside that window, and they are blended by the distance to their centres. What
// cannot be looked up leaves rgba at zero.
void lookup(const TexturePixels* texture, double u, double v, int wrapU, int wrapV, const double cropU[2],
            const double cropV[2], float rgba[4])
{
    for (int c = 0; c < 4; ++c)
        rgba[c] = 0.0f;
    // Rejecting NaN and infinity here is what allows the floor results below to be converted to
    // int.
    if (!texture || texture->width == 0 || texture->height == 0 || !std::isfinite(u) || !std::isfinite(v))
        return;
    // Both ends are inclusive, so a clipped lookup at exactly 0 or 1 still reads the border
    // texels.
    if ((wrapU == WrapClip && (u < 0.0 || u > 1.0)) || (wrapV == WrapClip && (v < 0.0 || v > 1.0)))
        return;
    int x0 = 0, nx = 1, y0 = 0, ny = 1;
    window(cropU, texture->width, x0, nx);
    window(cropV, texture->height, y0, ny);
    // Texel centres sit at half-integer positions.
    const double px = u * nx - 0.5;
    // With 4 texels, a coordinate of 0.5 gives 1.5, an even blend of texels 1 and 2. A coordinate
    // of 0 gives -0.5, so the pair is -1 and 0: repeat blends texels 3 and 0, clamp reads texel 0
    // twice.
    const double py = v * ny - 0.5;
    const double fx = std::floor(px);
    const double fy = std::floor(py);
    const double wx = px - fx;
    const double wy = py - fy;
    // Bounded so that i + 1 stays an int (fx and fy are finite, as u and v are).
    auto bounded = [](double f) { return static_cast<int>(f < -1e9 ? -1e9 : (f > 1e9 ? 1e9 : f)); };
    const int ix = bounded(fx);
    const int iy = bounded(fy);
    float a[4], b[4], c[4], d[4];
    int xa = 0, xb = 0, ya = 0, yb = 0;
    wrapPair(ix, nx, wrapU, xa, xb);
    wrapPair(iy, ny, wrapV, ya, yb);
    // The window's origin is added after wrapping, so a repeated crop tiles its own texels and
    // never reads those beside it.
    fetch(*texture, x0 + xa, y0 + ya, a);
    fetch(*texture, x0 + xb, y0 + ya, b);
    fetch(*texture, x0 + xa, y0 + yb, c);
    fetch(*texture, x0 + xb, y0 + yb, d);
    // Blended in double and rounded to float once, at the end; rounding in between could change
    // the last bits of the result.
    for (int k = 0; k < 4; ++k) {
        const double bottom = a[k] * (1.0 - wx) + b[k] * wx;
        const double top = c[k] * (1.0 - wx) + d[k] * wx;
        rgba[k] = static_cast<float>(bottom * (1.0 - wy) + top * wy);
    }
}

void texel(const TexturePixels* texture, int x, int y, float rgba[4])
{
    for (int c = 0; c < 4; ++c)
        rgba[c] = 0.0f;
    // No wrapping here: an index outside the texture reads as zero in all four components. y
    // counts from the bottom, as in lookup().
    if (!texture || x < 0 || y < 0 || x >= static_cast<int>(texture->width) || y >= static_cast<int>(texture->height))
        return;
    fetch(*texture, x, y, rgba);
}

// A texture without a set has just the tile (0, 0) and ignores the frame; other tiles of it are
// null, which lookup() and texel() turn into zeros.
const TexturePixels* textureAt(const EvalContext& ctx, int index, double frame, int u, int v)
{
    // A sequence's frames are each one tile (0, 0).
    if (const TextureSet* set = ctx.textureSet(index))
        return set->find(frame, u, v);
    return u == 0 && v == 0 ? ctx.texture(index) : nullptr;
}

void lookupTexture(const EvalContext& ctx, int index, double u, double v, int wrapU, int wrapV, const double cropU[2],
                   const double cropV[2], double frame, float rgba[4])
{
    const TextureSet* set = ctx.textureSet(index);
    if (!set || !set->uvTiles) {
        // Sets that are not uv-tiled take this path too, with the frame choosing the texture and
        // the caller's wrap modes and crops applied.
        lookup(textureAt(ctx, index, frame, 0, 0), u, v, wrapU, wrapV, cropU, cropV, rgba);
        return;
    }
    // The integer part picks the tile and the remainder is the position in it: u = 1.25 reads tile
    // 1 at 0.25, and u = -0.25 reads tile -1 at 0.75, since floor rounds down, not towards zero.
    const double tileU = std::floor(u);
    const double tileV = std::floor(v);
    // Keeps the casts to int in range; the comparison is also false for NaN and infinity, which
    // then read as zeros.
    const bool inRange = std::fabs(tileU) < 2147483647.0 && std::fabs(tileV) < 2147483647.0;
    static const double whole[2] = {0.0, 1.0};
    // The caller's wrap modes and crops play no part with uv tiles. Clamping makes filtering at a
    // tile's edge repeat its border texel instead of blending in the neighbouring tile.
    lookup(inRange ? set->find(frame, static_cast<int>(tileU), static_cast<int>(tileV)) : nullptr, u - tileU, v - tileV,
           WrapClamp, WrapClamp, whole, whole, rgba);
}

namespace {

// The frame argument of a ::tex call, the last of its parameters; 0 where it has none.
double frameArgument(const Args& args, std::size_t at) { return args.size() > at ? args[at].n[0] : 0.0; }

// The first `count` components of rgba into a float, float2..4 or colour result.
void storeRgba(EvalValue& out, const float rgba[4])
{
    // The result's own size decides how much is copied, so one native serves the float, vector and
    // colour variants.
    const int count = out.count();
    for (int i = 0; i < count && i < 4; ++i)
        out.n[static_cast<std::size_t>(i)] = rgba[i];
}

bool texLookup(const EvalNode&, Args& args, EvalValue& out, EvalContext& ctx)
{
    // Arguments are taken by position: texture, coordinate, two wrap modes, two crops, then the
    // frame where the call has one.
    const double cropU[2] = {args[4].n[0], args[4].n[1]};
    const double cropV[2] = {args[5].n[0], args[5].n[1]};
    float rgba[4];
    lookupTexture(ctx, args[0].texture, args[1].n[0], args[1].n[1], static_cast<int>(args[2].n[0]),
                  static_cast<int>(args[3].n[0]), cropU, cropV, frameArgument(args, 6), rgba);
    storeRgba(out, rgba);
    return true;
}

// The tile of texel_ltype, width and height: (tex, coord, uv_tile, frame) and (tex, uv_tile, frame).
const TexturePixels* tileOf(const Args& args, std::size_t tileAt, EvalContext& ctx)
{
    // A call without a tile argument reads tile (0, 0), and one without a frame reads frame 0, so
    // the shorter signatures work through the same code.
    const bool tiled = args.size() > tileAt;
    return textureAt(ctx, args[0].texture, frameArgument(args, tileAt + 1),
                     tiled ? static_cast<int>(args[tileAt].n[0]) : 0, tiled ? static_cast<int>(args[tileAt].n[1]) : 0);
}

bool texTexel(const EvalNode&, Args& args, EvalValue& out, EvalContext& ctx)
{
    float rgba[4];
    texel(tileOf(args, 2, ctx), static_cast<int>(args[1].n[0]), static_cast<int>(args[1].n[1]), rgba);
    storeRgba(out, rgba);
    return true;
}

bool texWidth(const EvalNode&, Args& args, EvalValue& out, EvalContext& ctx)
{
    const TexturePixels* t = tileOf(args, 1, ctx);
    // A tile that is not found has width 0, not a failure.
    out.n[0] = t ? t->width : 0;
    return true;
}

bool texHeight(const EvalNode&, Args& args, EvalValue& out, EvalContext& ctx)
{
    const TexturePixels* t = tileOf(args, 1, ctx);
    out.n[0] = t ? t->height : 0;
    return true;
}

bool texFirstFrame(const EvalNode&, Args& args, EvalValue& out, EvalContext& ctx)
{
    const TextureSet* set = ctx.textureSet(args[0].texture);
    // A texture that is not a set reports frame 0 as its first and, below, as its last.
    out.n[0] = set ? set->firstFrame() : 0;
    return true;
}

bool texLastFrame(const EvalNode&, Args& args, EvalValue& out, EvalContext& ctx)
{
    const TextureSet* set = ctx.textureSet(args[0].texture);
    out.n[0] = set ? set->lastFrame() : 0;
    return true;
}

bool texValid(const EvalNode&, Args& args, EvalValue& out, EvalContext& ctx)
{
    out.n[0] = ctx.texture(args[0].texture) ? 1 : 0;
    return true;
}

// Writes nothing, so the result is what out held on entry; it has to come in already zeroed.
bool zero(const EvalNode&, Args&, EvalValue&, EvalContext&) { return true; }

bool uvPosition(const EvalNode&, Args&, EvalValue& out, EvalContext& ctx)
{
    setFloatVector(out, {ctx.state.u, ctx.state.v, 0.0});
    return true;
}

bool upNormal(const EvalNode&, Args&, EvalValue& out, EvalContext&)
{
    setFloatVector(out, {0.0, 0.0, 1.0});
    return true;
}

bool tangentU(const EvalNode&, Args&, EvalValue& out, EvalContext&)
{
    setFloatVector(out, {1.0, 0.0, 0.0});
    return true;
}

bool tangentV(const EvalNode&, Args&, EvalValue& out, EvalContext&)
{
    setFloatVector(out, {0.0, 1.0, 0.0});
    return true;
}

bool viewDirection(const EvalNode&, Args&, EvalValue& out, EvalContext&)
{
    setFloatVector(out, {0.0, 0.0, -1.0});
    return true;
}

bool identity(const EvalNode&, Args&, EvalValue& out, EvalContext&)
{
    // Only the diagonal is written; the other components keep what out held on entry. With 4 rows,
    // the indices are 0, 5, 10 and 15.
    for (int c = 0; c < out.size; ++c)
        out.n[static_cast<std::size_t>(c * out.rows + c)] = 1.0;
    return true;
}

// transform_point/vector/normal/scale: object, world and internal space are one here.
bool unchanged(const EvalNode&, Args& args, EvalValue& out, EvalContext&)
{
    // The first two arguments, the spaces, are not looked at; the third is the value to transform.
    out = args[2];
    return true;
}

bool one(const EvalNode&, Args&, EvalValue& out, EvalContext&)
{
    out.n[0] = 1;
    return true;
}

bool metersPerSceneUnit(const EvalNode&, Args&, EvalValue& out, EvalContext& ctx)
{
    out.n[0] = ctx.metersPerSceneUnit();
    return true;
}

bool sceneUnitsPerMeter(const EvalNode&, Args&, EvalValue& out, EvalContext& ctx)
{
    // The division is done in double, so it is rounded to float precision before being stored, as
    // the result is a float.
    out.n[0] = rounded(EvalValue::Float, 1.0 / ctx.metersPerSceneUnit());
    return true;
}

bool wavelengthMin(const EvalNode&, Args&, EvalValue& out, EvalContext& ctx)
{
    out.n[0] = ctx.wavelengthMin();
    return true;
}

bool wavelengthMax(const EvalNode&, Args&, EvalValue& out, EvalContext& ctx)
{
    out.n[0] = ctx.wavelengthMax();
    return true;
}

bool wavelengthBase(const EvalNode&, Args&, EvalValue& out, EvalContext& ctx)
{
    // Each element gets the middle of the range: limits of 400 and 700 would give 550.
    for (EvalValue& w : out.parts)
        w.n[0] = rounded(EvalValue::Float, 0.5 * (ctx.wavelengthMin() + ctx.wavelengthMax()));
    return true;
}

} // namespace

// Looks up a ::state function by name. The two flags are set only when it is found, so a caller
// must not rely on them after a null result.
NativeFunction findState(const std::string& name, bool& varying, bool& readsPosition)
{
    struct Entry {
        NativeFunction f;
        bool varying;
    };
    // The flag belongs to the name, not the native: motion and object_id share zero(), yet only
    // motion is marked varying.
    static const std::map<std::string, Entry> table = {
        {"position", {uvPosition, true}}, {"texture_coordinate", {uvPosition, true}},
        {"normal", {upNormal, true}}, {"geometry_normal", {upNormal, true}},
        {"rounded_corner_normal", {upNormal, true}}, {"motion", {zero, true}},
        {"texture_tangent_u", {tangentU, true}}, {"geometry_tangent_u", {tangentU, true}},
        {"texture_tangent_v", {tangentV, true}}, {"geometry_tangent_v", {tangentV, true}},
        {"tangent_space", {identity, true}}, {"direction", {viewDirection, true}},
        {"animation_time", {zero, true}}, {"transform", {identity, false}},
        {"transform_point", {unchanged, true}}, {"transform_vector", {unchanged, true}},
        {"transform_normal", {unchanged, true}}, {"transform_scale", {unchanged, true}},
        {"texture_space_max", {one, false}}, {"object_id", {zero, false}},
        {"meters_per_scene_unit", {metersPerSceneUnit, false}}, {"scene_units_per_meter", {sceneUnitsPerMeter, false}},
        {"wavelength_min", {wavelengthMin, false}}, {"wavelength_max", {wavelengthMax, false}},
        {"wavelength_base", {wavelengthBase, false}},
    };
    const auto it = table.find(name);
    if (it == table.end())
        return nullptr;
    varying = it->second.varying;
    // Told by the native itself, so every name mapped to uvPosition counts as reading the
    // position; a new native that reads ctx.state.u or v has to be added to this test.
    readsPosition = it->second.f == uvPosition;
    return it->second.f;
}

NativeFunction findTex(const std::string& name, const DefinitionData& definition)
{
    // Only 2D textures: the evaluator has no 3D, cube or Ptex lookups.
    const TypeHandle first = definition.parameters.empty() ? TypeHandle()
                                                           : types::skipAliases(definition.parameters[0].type.get());
    // Aliases were stripped above, so a renamed texture type is still recognised; a function
    // without parameters ends here as well, its handle being empty.
    if (!first || first->get_kind() != nl::IType::TK_TEXTURE
        || static_cast<const nl::IType_texture*>(first.get())->get_shape() != nl::IType_texture::TS_2D)
        return nullptr;
    // A match at position 0 is a prefix test: it takes in every result type of the family, as
    // storeRgba() adapts to the result's size.
    if (name.rfind("lookup_", 0) == 0)
        return texLookup;
    if (name.rfind("texel_", 0) == 0)
        return texTexel;
    static const std::map<std::string, NativeFunction> table = {
        {"width", texWidth},           {"height", texHeight},
        {"texture_isvalid", texValid}, {"first_frame", texFirstFrame},
        {"last_frame", texLastFrame},
    };
    const auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

// A bake has no scene: no data is there, and a lookup gives its default value.
bool sceneDataAbsent(const EvalNode&, Args&, EvalValue& out, EvalContext&)
{
    out.n[0] = 0;
    return true;
}

bool sceneDefault(const EvalNode&, Args& args, EvalValue& out, EvalContext&)
{
    // The second argument is the default, after the name of the data.
    out = args[1];
    return true;
}

NativeFunction findScene(const std::string& name)
{
    // Compared whole, whereas the lookups below are matched by prefix, whatever type their name
    // ends in; other names give null.
    if (name == "data_isvalid")
        return sceneDataAbsent;
    return name.rfind("data_lookup_", 0) == 0 ? sceneDefault : nullptr;
}

} // namespace natives
} // namespace mdlrt
