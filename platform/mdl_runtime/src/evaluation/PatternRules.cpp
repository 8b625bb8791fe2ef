// Evaluation rules of the ::base patterns (checker_texture, gradient3_texture, their bump forms)
// and of anisotropy_conversion: the module's bodies step for step, each operation rounded as the
// interpreter rounds it.

#include "platform/mdl_runtime/src/evaluation/BaseRuleSupport.h"

#include <map>

namespace mdlrt::natives {
namespace {

// A texture_return of a tint, its mono channel the tint's average.
void averagedResult(const EvalNode& node, EvalValue& out, Float3 tint)
{
    // Fields 0 and 1 follow the order of the result names "tint" and "mono" in the findPatternRule
    // table, so the two must change together.
    setFloat3(ruleField(node, out, 0), tint);
    ruleField(node, out, 1).n[0] = mathAverage(tint);
}

// ---- checker

float softStep(float edge, float x, float blur)
{
    // With blur the ramp is centred on the edge: edge 0.5 and blur 0.2 rise from 0.4 to 0.6.
    // Without it, x equal to the edge already counts as past it and gives 1.
    return blur > 0.0f ? mathSmoothstep(edge - 0.5f * blur, edge + 0.5f * blur, x) : (x < edge ? 0.0f : 1.0f);
}

// One axis of the pattern, repeating every unit: 0 from the start of a cell up to `position`, 1
// from there to its end.
float checkerAxis(float x, float position, float blur)
{
    const float t = x - std::floor(x);
    // The steps at 0 and 1 soften the cell's two borders so that neighbouring cells meet. With
    // blur 0.2 and position 0.5, t = 0 gives 0 - 0 + 1 - 0.5 = 0.5, and t close to 1 gives 1 - 0.5
    // + 1 - 1 = 0.5 as well. Without blur these terms cancel inside the cell and the step at
    // `position` remains.
    return softStep(position, t, blur) - softStep(1.0f, t, blur) + 1.0f - softStep(0.0f, t, blur);
}

struct Checker
{
    float position = 0.5f;
    float blur = 0;

    float value(Float3 p) const
    {
        const float a = checkerAxis(p.x, position, blur);
        const float b = checkerAxis(p.y, position, blur);
        const float c = checkerAxis(p.z, position, blur);
        // a + b - 2ab is exclusive or for 0 and 1, extended smoothly between them: 1 and 1 give 0,
        // 1 and 0 give 1. An axis at 0.5 makes the result 0.5 whatever the other holds.
        const float ab = a + b - 2.0f * a * b;
        return ab + c - 2.0f * ab * c;
    }
};

// checker_texture(uvw, color1, color2, blur, checker_position)
bool checkerTexture(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext&)
{
    // Checker is filled in field order, position then blur, while the arguments come as blur (3)
    // then position (4), hence the crossed indices.
    const Checker checker{toFloat(ruleArg(node, args, 4).n[0]), toFloat(ruleArg(node, args, 3).n[0])};
    const float t = checker.value(float3Of(ruleArg(node, args, 0).parts[0]));
    averagedResult(node, out, mathLerp(float3Of(ruleArg(node, args, 1)), float3Of(ruleArg(node, args, 2)), t));
    return true;
}

// checker_bump_texture(uvw, factor, blur, checker_position, normal)
bool checkerBump(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext&)
{
    const Checker checker{toFloat(ruleArg(node, args, 3).n[0]), toFloat(ruleArg(node, args, 2).n[0])};
    const EvalValue& uvw = ruleArg(node, args, 0);
    // The same step both offsets the samples and is handed to bumpedNormal as their spacing, so
    // the two uses must stay equal. At a hard edge a height change of 1 over 0.025 is a slope of
    // 40.
    const float delta = 0.025f;
    const Float3 p = float3Of(uvw.parts[0]);
    const float h0 = checker.value(p);
    const float hu = checker.value(p + delta * float3Of(uvw.parts[1]));
    const float hv = checker.value(p + delta * float3Of(uvw.parts[2]));
    setFloat3(out, bumpedNormal(float3Of(ruleArg(node, args, 4)), uvw, toFloat(ruleArg(node, args, 1).n[0]), h0, hu, hv,
                                delta));
    return true;
}

// ---- gradient3

enum GradientMode { Linear, Squared, Box, Diagonal, Degree90, Symmetric90, Radial, Degree360 };
// The values matter, not just the names: readGradient casts the argument to int and `eased`
// switches on it. A number outside the list is taken as linear.
enum Interpolation { InterpolateLinear, InterpolateOff, EaseIn, EaseOut, EaseInOut };

// Maps p to a place along the gradient from the fractions of x and y, so the pattern repeats every
// unit; an unlisted mode acts as Linear. Diagonal and Radial can exceed 1: Radial is 1 at the
// middle of a side and about 1.414 at a corner. colorAt handles such values by holding its last
// colour.
float gradientPosition(int mode, Float3 p)
{
    const float u = p.x - std::floor(p.x), v = p.y - std::floor(p.y);
    const float quarter = 0.5f * Pi;
    switch (mode) {
    case Squared: return u * u;
    case Box: return mathMax(std::fabs(2.0f * u - 1.0f), std::fabs(2.0f * v - 1.0f));
    case Diagonal: return 1.41421356f * std::fabs(u - v);
    case Degree90: return toFloat(std::atan2(double(u), double(v))) / quarter;
    // Folds the Degree90 value about its middle: 0 on both axes, 1 where u equals v.
    case Symmetric90: return 1.0f - std::fabs(1.0f - 2.0f * (toFloat(std::atan2(double(u), double(v))) / quarter));
    case Radial: return 2.0f * mathLength({u - 0.5f, v - 0.5f, 0.0f});
    case Degree360: {
        // atan2 yields -0.5 to 0.5 of a turn, and the negative half is moved up by 1. At u = 1, v
        // = 0.5 the turn is -0.25 and becomes 0.75.
        const float turn = toFloat(std::atan2(double(0.5f - u), double(v - 0.5f))) / TwoPi;
        return turn < 0.0f ? turn + 1.0f : turn;
    }
    default: return u;
    }
}

float eased(int mode, float f)
{
    switch (mode) {
    // A blend of 0 holds the segment's left colour until the next position.
    case InterpolateOff: return 0.0f;
    case EaseIn: return f * f;
    case EaseOut: return 1.0f - (1.0f - f) * (1.0f - f);
    // This curve moves fastest at the ends and slowest in the middle: f = 0.1 gives about 0.205
    // and f = 0.5 gives 0.5. The clamp keeps rounding from pushing the argument outside the domain
    // of acos.
    case EaseInOut: return toFloat(std::acos(double(mathClamp(1.0f - 2.0f * f, -1.0f, 1.0f)))) / Pi;
    default: return f;
    }
}

struct Gradient
{
    int mode = Linear;
    float positions[3] = {};
    Float3 colors[3];
    int interpolations[3] = {};
    float distortion = 0;

    Float3 colorAt(float t) const
    {
        // The end tests come first, so t outside the positions takes an end colour and is not
        // extrapolated.
        if (t <= positions[0])
            return colors[0];
        if (t >= positions[2])
            return colors[2];
        // A t equal to the middle position starts the second segment. With positions 0, 0.5, 1, t
        // = 0.75 gives i = 1 and f = 0.5, eased by the mode stored at the segment's left position.
        const int i = t < positions[1] ? 0 : 1;
        const float width = positions[i + 1] - positions[i];
        const float f = width > 0.0f ? (t - positions[i]) / width : 1.0f;
        return mathLerp(colors[i], colors[i + 1], eased(interpolations[i], f));
    }
    // Distortion is added after the wrap to one unit, so the sum is not wrapped again: 0.9 + 0.2
    // stays 1.1.
    Float3 value(Float3 p) const { return colorAt(gradientPosition(mode, p) + distortion); }
};

// The parameters both gradient rules lead with: mode, gradient_positions, gradient_colors,
// interpolation_modes, then distortion at `distortionAt`. False when an array is short.
bool readGradient(const EvalNode& node, RuleArgs& args, std::size_t distortionAt, Gradient& g, EvalContext& ctx)
{
    const EvalValue& positions = ruleArg(node, args, 1);
    const EvalValue& colors = ruleArg(node, args, 2);
    const EvalValue& modes = ruleArg(node, args, 3);
    // Must precede the loop, which indexes three elements of each array; further elements are
    // ignored.
    if (positions.parts.size() < 3 || colors.parts.size() < 3 || modes.parts.size() < 3)
        return ctx.fail("'" + node.name + "' is given an array of fewer than 3 elements");
    g.mode = static_cast<int>(ruleArg(node, args, 0).n[0]);
    for (std::size_t i = 0; i < 3; ++i) {
        g.positions[i] = toFloat(positions.parts[i].n[0]);
        g.colors[i] = float3Of(colors.parts[i]);
        g.interpolations[i] = static_cast<int>(modes.parts[i].n[0]);
    }
    g.distortion = toFloat(ruleArg(node, args, distortionAt).n[0]);
    return true;
}

// gradient3_texture(mode, gradient_positions, gradient_colors, interpolation_modes, uvw, distortion)
bool gradientTexture(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext& ctx)
{
    Gradient gradient;
    if (!readGradient(node, args, 5, gradient, ctx))
        return false;
    averagedResult(node, out, gradient.value(float3Of(ruleArg(node, args, 4).parts[0])));
    return true;
}

// gradient3_bump_texture(..., uvw, distortion, scale, normal): the heights one step along u and v
// of the texture space itself, the normal tilted up the slope.
bool gradientBump(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext& ctx)
{
    Gradient gradient;
    if (!readGradient(node, args, 5, gradient, ctx))
        return false;
    const EvalValue& uvw = ruleArg(node, args, 4);
    const float delta = 0.001f;
    const Float3 p = float3Of(uvw.parts[0]);
    const float h0 = mathAverage(gradient.value(p));
    // The offset sample is wrapped like any other: in Linear mode u = 0.9995 steps to 0.0005, so
    // the height difference there spans the gradient's two ends.
    const float hu = mathAverage(gradient.value(p + Float3{delta, 0.0f, 0.0f}));
    const float hv = mathAverage(gradient.value(p + Float3{0.0f, delta, 0.0f}));
    // The scale is negated here, unlike the factor in checkerBump, which sets the direction of the
    // tilt.
    setFloat3(out, bumpedNormal(float3Of(ruleArg(node, args, 7)), uvw, -toFloat(ruleArg(node, args, 6).n[0]), h0, hu,
                                hv, delta));
    return true;
}

// ---- anisotropy

// anisotropy_conversion(roughness, anisotropy, anisotropy_rotation, tangent_u,
// mia_anisotropy_semantic) -> {roughness_u, roughness_v, tangent_u}; the tangent turned about the
// bake frame's normal (0, 0, 1).
bool anisotropyConversion(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext&)
{
    const float roughness = toFloat(ruleArg(node, args, 0).n[0]);
    const float anisotropy = toFloat(ruleArg(node, args, 1).n[0]);
    const float rotation = toFloat(ruleArg(node, args, 2).n[0]);
    const Float3 tangent = float3Of(ruleArg(node, args, 3));
    float u = roughness, v = roughness;
    // A nonzero flag treats anisotropy as a ratio and changes v: roughness 0.2 with 0.5 gives v =
    // 0.4. A ratio of 0 or below leaves both equal.
    if (ruleArg(node, args, 4).n[0] != 0) {
        v = anisotropy > 0.0f ? roughness / anisotropy : roughness;
    } else {
        const float a = mathClamp(anisotropy, 0.0f, 1.0f);
        // Here u grows instead: roughness 0.2 with a = 0.5 gives 0.4. The floor of 0.01 limits the
        // growth to 100 times, and a = 1 returns the plain roughness.
        u = a < 1.0f ? roughness / mathMax(1.0f - a, 0.01f) : roughness;
    }
    ruleField(node, out, 0).n[0] = u;
    ruleField(node, out, 1).n[0] = v;
    const Float3 n{0.0f, 0.0f, 1.0f};
    // Rotation counts whole turns, so 0.25 is a quarter turn.
    const float angle = TwoPi * rotation;
    const float c = toFloat(std::cos(double(angle)));
    const float s = toFloat(std::sin(double(angle)));
    // Rodrigues' rotation about n: a quarter turn takes (1, 0, 0) to (0, 1, 0). Any part of the
    // tangent along n is kept, and normalizing afterwards removes the input's length.
    const Float3 t = tangent * c + mathCross(n, tangent) * s + n * (mathDot(n, tangent) * (1.0f - c));
    setFloat3(ruleField(node, out, 2), mathNormalize(t));
    return true;
}

} // namespace

// The table is built on the first call and lives until the program ends, so the returned pointer
// stays valid; an unknown name gives nullptr. Each parameter list is in the order of the ruleArg
// indices its rule uses.
const BaseRule* findPatternRule(const std::string& name)
{
    // Shared by both gradient rules, which puts the bump form's added "scale" and "normal" at 6
    // and 7.
    static const std::vector<std::string> gradientParameters = {
        "mode", "gradient_positions", "gradient_colors", "interpolation_modes", "uvw", "distortion"};
    // `head` is taken by value, so the shared list stays unchanged.
    auto plus = [](std::vector<std::string> head, std::initializer_list<std::string> tail) {
        head.insert(head.end(), tail);
        return head;
    };
    // The patterns are pure functions of their arguments; the conversion reads the normal.
    static const std::map<std::string, BaseRule> rules = {
        {"checker_texture",
         {checkerTexture, {"uvw", "color1", "color2", "blur", "checker_position"}, {"tint", "mono"}, false, false}},
        {"checker_bump_texture",
         {checkerBump, {"uvw", "factor", "blur", "checker_position", "normal"}, {}, false, false}},
        {"gradient3_texture", {gradientTexture, gradientParameters, {"tint", "mono"}, false, false}},
        {"gradient3_bump_texture", {gradientBump, plus(gradientParameters, {"scale", "normal"}), {}, false, false}},
        {"anisotropy_conversion",
         {anisotropyConversion,
          {"roughness", "anisotropy", "anisotropy_rotation", "tangent_u", "mia_anisotropy_semantic"},
          {"roughness_u", "roughness_v", "tangent_u"},
          true,
          false}},
    };
    const auto it = rules.find(name);
    return it == rules.end() ? nullptr : &it->second;
}

} // namespace mdlrt::natives
