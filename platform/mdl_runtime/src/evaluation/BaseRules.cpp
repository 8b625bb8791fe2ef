// Evaluation rules of ::base functions, in the baking frame (object, world and texture space
// coincide: a position is the texture coordinate (u, v, 0)).

#include "platform/mdl_runtime/src/evaluation/BaseRuleSupport.h"

#include <cmath>
#include <map>

namespace mdlrt::natives {
namespace {

using Args = RuleArgs;

enum Mono { MonoAlpha = 0, MonoAverage = 1, MonoLuminance = 2, MonoMaximum = 3 };

double mono(const float rgba[4], int mode)
{
    switch (mode) {
    case MonoAlpha: return rgba[3];
    case MonoAverage:
        return rounded(EvalValue::Float,
                       (double(rgba[0]) + rgba[1] + rgba[2]) / 3.0); // summed in double, as math::average
    case MonoLuminance: return rounded(EvalValue::Float, 0.212671 * rgba[0] + 0.715160 * rgba[1] + 0.072169 * rgba[2]);
    default: return std::fmax(rgba[0], std::fmax(rgba[1], rgba[2]));
    }
}

void setFloat3(EvalValue& v, double x, double y, double z)
{
    v.n[0] = rounded(EvalValue::Float, x);
    v.n[1] = rounded(EvalValue::Float, y);
    v.n[2] = rounded(EvalValue::Float, z);
}

bool outsideUnitSquare(const EvalValue& p) { return p.n[0] < 0.0 || p.n[0] > 1.0 || p.n[1] < 0.0 || p.n[1] > 1.0; }

// The texture_coordinate_info fields in declaration order.
const EvalValue& infoField(const EvalValue& info, std::size_t index) { return info.parts[index]; }

// coordinate_source(coordinate_system, texture_space) -> {position, tangent_u, tangent_v}
bool coordinateSource(const EvalNode& node, Args&, EvalValue& out, EvalContext& ctx)
{
    const FrameState state = frameState(ctx);
    setFloat3(ruleField(node, out, 0), state.position);
    setFloat3(ruleField(node, out, 1), state.tangentU);
    setFloat3(ruleField(node, out, 2), state.tangentV);
    return true;
}

// transform_coordinate(transform, coordinate): the position times the matrix.
bool transformCoordinate(const EvalNode& node, Args& args, EvalValue& out, EvalContext&)
{
    const EvalValue& m = ruleArg(node, args, 0);
    out = ruleArg(node, args, 1);
    setFloat3(out.parts[0], transformed(m.n, float3Of(out.parts[0]), 1.0f));
    return true;
}

// rotation_translation_scale(rotation, translation, scaling): the coordinate scaled, translated,
// then turned by -rotation (z, y, x) about (0.5, 0.5, 0.5), as the module's own definition.
bool rotationTranslationScale(const EvalNode& node, Args& args, EvalValue& out, EvalContext&)
{
    const EvalValue& rotation = ruleArg(node, args, 0);
    const EvalValue& translation = ruleArg(node, args, 1);
    const EvalValue& scaling = ruleArg(node, args, 2);
    auto sine = [](double x) { return -rounded(EvalValue::Float, std::sin(x)); };
    auto cosine = [](double x) { return rounded(EvalValue::Float, std::cos(x)); };
    const double sx = sine(rotation.n[0]), cx = cosine(rotation.n[0]);
    const double sy = sine(rotation.n[1]), cy = cosine(rotation.n[1]);
    const double sz = sine(rotation.n[2]), cz = cosine(rotation.n[2]);
    const Matrix rx = {1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1};
    const Matrix ry = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
    const Matrix rz = {cz, sz, 0, 0, -sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Matrix sc = {scaling.n[0], 0, 0, 0, 0, scaling.n[1], 0, 0, 0, 0, scaling.n[2], 0, 0, 0, 0, 1};
    const Matrix toCentre = {1,
                             0,
                             0,
                             0,
                             0,
                             1,
                             0,
                             0,
                             0,
                             0,
                             1,
                             0,
                             rounded(EvalValue::Float, translation.n[0] - 0.5),
                             rounded(EvalValue::Float, translation.n[1] - 0.5),
                             rounded(EvalValue::Float, translation.n[2] - 0.5),
                             1};
    const Matrix fromCentre = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0.5, 0.5, 1};
    const Matrix m =
        matrixProduct(matrixProduct(matrixProduct(matrixProduct(matrixProduct(fromCentre, rx), ry), rz), toCentre), sc);
    for (std::size_t i = 0; i < 16; ++i)
        out.n[i] = rounded(EvalValue::Float, m[i]);
    return true;
}

void lookupAt(const EvalNode& node, Args& args, EvalContext& ctx, const EvalValue& position, std::size_t first,
              float rgba[4])
{
    // Parameters from `first`: texture, crop_u, crop_v, wrap_u, wrap_v.
    const EvalValue& cropU = ruleArg(node, args, first + 1);
    const EvalValue& cropV = ruleArg(node, args, first + 2);
    const double cu[2] = {cropU.n[0], cropU.n[1]};
    const double cv[2] = {cropV.n[0], cropV.n[1]};
    lookupTexture(ctx, ruleArg(node, args, first).texture, position.n[0], position.n[1],
                  static_cast<int>(ruleArg(node, args, first + 3).n[0]),
                  static_cast<int>(ruleArg(node, args, first + 4).n[0]), cu, cv, 0.0, rgba);
}

// file_texture: colour offset and scale on the lookup, the mono channel from it.
bool fileTexture(const EvalNode& node, Args& args, EvalValue& out, EvalContext& ctx)
{
    const EvalValue& uvw = ruleArg(node, args, 8);
    const EvalValue& position = infoField(uvw, 0);
    if (ruleArg(node, args, 9).n[0] != 0 && outsideUnitSquare(position))
        return true;
    float rgba[4];
    lookupAt(node, args, ctx, position, 0, rgba);
    const EvalValue& offset = ruleArg(node, args, 5);
    const EvalValue& scale = ruleArg(node, args, 6);
    EvalValue& tint = ruleField(node, out, 0);
    for (std::size_t c = 0; c < 3; ++c)
        tint.n[c] = rounded(EvalValue::Float, rounded(EvalValue::Float, rgba[c] * scale.n[c]) + offset.n[c]);
    ruleField(node, out, 1).n[0] = mono(rgba, static_cast<int>(ruleArg(node, args, 7).n[0]));
    return true;
}

// tangent_space_normal_texture: the map's vector in the frame of the coordinate's tangents; the
// surface's normal for a texture without pixels or a factor of 0.
bool tangentSpaceNormal(const EvalNode& node, Args& args, EvalValue& out, EvalContext& ctx)
{
    const EvalValue& uvw = ruleArg(node, args, 8);
    const EvalValue& position = infoField(uvw, 0);
    const TexturePixels* t = ctx.texture(ruleArg(node, args, 0).texture);
    const float factor = toFloat(ruleArg(node, args, 5).n[0]);
    if (!t || t->width == 0 || t->height == 0 || factor == 0.0f ||
        (ruleArg(node, args, 9).n[0] != 0 && outsideUnitSquare(position))) {
        setFloat3(out, 0.0, 0.0, 1.0);
        return true;
    }
    float rgba[4];
    lookupAt(node, args, ctx, position, 0, rgba);
    const float scale = toFloat(ruleArg(node, args, 10).n[0]);
    const float offset = toFloat(ruleArg(node, args, 11).n[0]);
    // The texel (after the format's scale and offset) encodes the vector in [0, 1]: decoded
    // to [-1, 1], so that a flat texel (0.5, 0.5, 1) gives the surface normal. Each operation
    // in float, as the body.
    const Float3 texel{rgba[0], rgba[1], rgba[2]};
    Float3 tn = (texel * scale + Float3{offset, offset, offset} - Float3{0.5f, 0.5f, 0.5f}) * 2.0f;
    if (ruleArg(node, args, 6).n[0] != 0)
        tn.x = -tn.x;
    if (ruleArg(node, args, 7).n[0] != 0)
        tn.y = -tn.y;
    const Float3 n = float3Of(infoField(uvw, 1)) * (tn.x * factor) + float3Of(infoField(uvw, 2)) * (tn.y * factor) +
                     Float3{0.0f, 0.0f, 1.0f} * tn.z;
    setFloat3(out, mathNormalize(n));
    return true;
}

// file_bump_texture: finite differences of the mono channel, one texel apart; the factor scales
// the height step between neighbouring texels (not a slope per unit of texture space).
bool fileBump(const EvalNode& node, Args& args, EvalValue& out, EvalContext& ctx)
{
    const EvalValue& uvw = ruleArg(node, args, 7);
    const EvalValue& normal = ruleArg(node, args, 8);
    const EvalValue& position = infoField(uvw, 0);
    const TexturePixels* t = ctx.texture(ruleArg(node, args, 0).texture);
    out = normal;
    if (!t || t->width == 0 || t->height == 0 || (ruleArg(node, args, 9).n[0] != 0 && outsideUnitSquare(position)))
        return true;
    const int mode = static_cast<int>(ruleArg(node, args, 6).n[0]);
    float rgba[4];
    lookupAt(node, args, ctx, position, 0, rgba);
    const float h0 = toFloat(mono(rgba, mode));
    EvalValue shifted = position;
    shifted.n[0] = toFloat(position.n[0] + toFloat(1.0 / static_cast<float>(t->width)));
    lookupAt(node, args, ctx, shifted, 0, rgba);
    const float hu = toFloat(mono(rgba, mode));
    shifted.n[0] = position.n[0];
    shifted.n[1] = toFloat(position.n[1] + toFloat(1.0 / static_cast<float>(t->height)));
    lookupAt(node, args, ctx, shifted, 0, rgba);
    const float hv = toFloat(mono(rgba, mode));
    // As the body: each operation in float, the length of the normalisation in double.
    const float factor = toFloat(ruleArg(node, args, 5).n[0]);
    const Float3 slope = (hu - h0) * float3Of(infoField(uvw, 1)) + (hv - h0) * float3Of(infoField(uvw, 2));
    setFloat3(out, mathNormalize(float3Of(normal) - factor * slope));
    return true;
}

// texel_average / _alpha / _luminance / _maximum (tex, pos) and texel_lookup (tex, pos, mode).
template <int Mode>
bool texelMono(const EvalNode& node, Args& args, EvalValue& out, EvalContext& ctx)
{
    float rgba[4];
    const EvalValue& pos = ruleArg(node, args, 1);
    texel(ctx.texture(ruleArg(node, args, 0).texture), static_cast<int>(pos.n[0]), static_cast<int>(pos.n[1]), rgba);
    out.n[0] = mono(rgba, Mode >= 0 ? Mode : static_cast<int>(ruleArg(node, args, 2).n[0]));
    return true;
}

// interpolate_texspace_l(tex, st, pos, mode): bilinear between the texels (pos.x, pos.y) ..
// (pos.z, pos.w) with the weights st.xy.
bool interpolateTexspace(const EvalNode& node, Args& args, EvalValue& out, EvalContext& ctx)
{
    const TexturePixels* t = ctx.texture(ruleArg(node, args, 0).texture);
    const EvalValue& st = ruleArg(node, args, 1);
    const EvalValue& pos = ruleArg(node, args, 2);
    const int mode = static_cast<int>(ruleArg(node, args, 3).n[0]);
    auto at = [&](double x, double y) {
        float rgba[4];
        texel(t, static_cast<int>(x), static_cast<int>(y), rgba);
        return mono(rgba, mode);
    };
    const double a = at(pos.n[0], pos.n[1]), b = at(pos.n[2], pos.n[1]);
    const double c = at(pos.n[0], pos.n[3]), d = at(pos.n[2], pos.n[3]);
    const double lower = a * (1.0 - st.n[0]) + b * st.n[0];
    const double upper = c * (1.0 - st.n[0]) + d * st.n[0];
    out.n[0] = rounded(EvalValue::Float, lower * (1.0 - st.n[1]) + upper * st.n[1]);
    return true;
}

} // namespace

const BaseRule* findBaseRule(const std::string& name)
{
    // Lookup parameters come first in a fixed order: texture, crop_u, crop_v, wrap_u, wrap_v.
    static const std::map<std::string, BaseRule> rules = {
        {"coordinate_source", {coordinateSource, {}, {"position", "tangent_u", "tangent_v"}, true}},
        {"transform_coordinate", {transformCoordinate, {"transform", "coordinate"}, {}, false, false}},
        {"rotation_translation_scale",
         {rotationTranslationScale, {"rotation", "translation", "scaling"}, {}, false, false}},
        {"file_texture",
         {fileTexture,
          {"texture", "crop_u", "crop_v", "wrap_u", "wrap_v", "color_offset", "color_scale", "mono_source", "uvw",
           "clip"},
          {"tint", "mono"},
          true}},
        {"tangent_space_normal_texture",
         {tangentSpaceNormal,
          {"texture", "crop_u", "crop_v", "wrap_u", "wrap_v", "factor", "flip_tangent_u", "flip_tangent_v", "uvw",
           "clip", "scale", "offset"},
          {},
          true}},
        {"file_bump_texture",
         {fileBump,
          {"texture", "crop_u", "crop_v", "wrap_u", "wrap_v", "factor", "bump_source", "uvw", "normal", "clip"},
          {},
          true}},
        {"texel_average", {texelMono<MonoAverage>, {"tex", "pos"}, {}, true}},
        {"texel_alpha", {texelMono<MonoAlpha>, {"tex", "pos"}, {}, true}},
        {"texel_luminance", {texelMono<MonoLuminance>, {"tex", "pos"}, {}, true}},
        {"texel_maximum", {texelMono<MonoMaximum>, {"tex", "pos"}, {}, true}},
        {"texel_lookup", {texelMono<-1>, {"tex", "pos", "mode"}, {}, true}},
        {"interpolate_texspace_l", {interpolateTexspace, {"tex", "st", "pos", "mode"}, {}, true}},
    };
    const auto it = rules.find(name);
    if (it != rules.end())
        return &it->second;
    for (const BaseRule* (*find)(const std::string&) :
         {findNoiseRule, findFlakeRule, findTileRule, findProjectionRule, findBlendRule})
        if (const BaseRule* rule = find(name))
            return rule;
    return findPatternRule(name);
}

} // namespace mdlrt::natives
