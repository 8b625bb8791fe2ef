// Evaluation rule of ::base::blend_color_layers: the module's body (blend_channel, the hue,
// saturation and value conversions, blend_layer) step for step, each operation rounded as the
// interpreter rounds it. It reads its arguments where they lie, so that a layer array is not
// copied into a frame at every sample, and takes a flat region's blend again.

#include "platform/mdl_runtime/src/evaluation/BaseRuleSupport.h"

#include <array>
#include <bit>
#include <cstdint>
#include <map>

namespace mdlrt::natives {
namespace {

// color_layer_mode's and mono_mode's values in declaration order.
enum class LayerMode {
    Blend,
    Add,
    Multiply,
    Screen,
    Overlay,
    Brightness,
    Colour,
    Exclusion,
    Average,
    Lighten,
    Darken,
    Sub,
    Negation,
    Difference,
    Softlight,
    ColourDodge,
    Reflect,
    ColourBurn,
    Phoenix,
    Hardlight,
    Pinlight,
    Hardmix,
    LinearDodge,
    LinearBurn,
    Spotlight,
    SpotlightBlend,
    Hue,
    Saturation
};
enum class MonoSource { Alpha, Average, Luminance, Maximum };

float safeDivide(float a, float b) { return b != 0.0f ? a / b : 1.0f; }

// One channel of a mode, the layer (top) over the colour below (bottom).
float blendChannel(LayerMode mode, float top, float bottom)
{
    using enum LayerMode;
    switch (mode) {
    case Add: return top + bottom;
    case Multiply: return top * bottom;
    case Screen: return 1.0f - (1.0f - top) * (1.0f - bottom);
    case Overlay: return bottom < 0.5f ? 2.0f * top * bottom : 1.0f - 2.0f * (1.0f - top) * (1.0f - bottom);
    case Exclusion: return bottom + top - 2.0f * bottom * top;
    case Average: return 0.5f * (top + bottom);
    case Lighten: return mathMax(top, bottom);
    case Darken: return mathMin(top, bottom);
    case Sub: return bottom + top - 1.0f;
    case Negation: return 1.0f - std::fabs(1.0f - (bottom + top));
    case Difference: return std::fabs(top - bottom);
    case Softlight:
        return top < 0.5f ? 2.0f * top * bottom + bottom * bottom * (1.0f - 2.0f * top)
                          : 2.0f * bottom * (1.0f - top) + mathSqrt(mathMax(bottom, 0.0f)) * (2.0f * top - 1.0f);
    case ColourDodge: return mathMin(safeDivide(bottom, 1.0f - top), 1.0f);
    case Reflect: return mathMin(safeDivide(bottom * bottom, 1.0f - top), 1.0f);
    case ColourBurn: return mathMax(1.0f - safeDivide(1.0f - bottom, top), 0.0f);
    case Phoenix: return mathMin(top, bottom) - mathMax(top, bottom) + 1.0f;
    case Hardlight: return top > 0.5f ? 2.0f * (top + bottom - top * bottom - 0.5f) : top * bottom * 2.0f;
    case Pinlight: return top < 0.5f ? mathMin(bottom, top) : mathMax(bottom, top);
    case Hardmix: return top + bottom >= 1.0f ? 1.0f : 0.0f;
    case LinearDodge: return mathMin(top + bottom, 1.0f);
    case LinearBurn: return mathMax(bottom + top - 1.0f, 0.0f);
    case Spotlight: return 2.0f * top * bottom;
    case SpotlightBlend: return top * bottom + bottom;
    default: return top;
    }
}

float maxComponent(Float3 c) { return mathMax(mathMax(c.x, c.y), c.z); }
float minComponent(Float3 c) { return mathMin(mathMin(c.x, c.y), c.z); }

// Hue (in [0, 1)), saturation and value of an RGB colour, and back.
Float3 rgbToHsv(Float3 c)
{
    const float high = maxComponent(c);
    const float delta = high - minComponent(c);
    float hue = 0.0f;
    if (delta > 0.0f) {
        if (high == c.x)
            hue = (c.y - c.z) / delta;
        else if (high == c.y)
            hue = 2.0f + (c.z - c.x) / delta;
        else
            hue = 4.0f + (c.x - c.y) / delta;
        hue = hue / 6.0f;
        hue = hue - std::floor(hue);
    }
    return {hue, high > 0.0f ? delta / high : 0.0f, high};
}

Float3 hsvToRgb(Float3 hsv)
{
    const float h = (hsv.x - std::floor(hsv.x)) * 6.0f;
    const Float3 k{std::fabs(h - 3.0f), std::fabs(h - 2.0f), std::fabs(h - 4.0f)};
    const Float3 rgb{mathClamp(k.x - 1.0f, 0.0f, 1.0f), mathClamp(2.0f - k.y, 0.0f, 1.0f),
                     mathClamp(2.0f - k.z, 0.0f, 1.0f)};
    const Float3 one{1.0f, 1.0f, 1.0f};
    return hsv.z * (one - hsv.y * (one - rgb));
}

Float3 blendLayer(LayerMode mode, Float3 top, Float3 bottom)
{
    using enum LayerMode;
    if (mode == Brightness || mode == Colour || mode == Hue || mode == Saturation) {
        const Float3 t = rgbToHsv(top);
        const Float3 b = rgbToHsv(bottom);
        switch (mode) {
        case Brightness: return hsvToRgb({b.x, b.y, t.z});
        case Colour: return hsvToRgb({t.x, t.y, b.z});
        case Hue: return hsvToRgb({t.x, b.y, b.z});
        default: return hsvToRgb({b.x, t.y, b.z});
        }
    }
    return {blendChannel(mode, top.x, bottom.x), blendChannel(mode, top.y, bottom.y),
            blendChannel(mode, top.z, bottom.z)};
}

float monoOf(Float3 c, MonoSource mode)
{
    switch (mode) {
    case MonoSource::Alpha: return 1.0f;
    case MonoSource::Average: return mathAverage(c);
    case MonoSource::Luminance: return mathLuminance(c);
    default: return maxComponent(c);
    }
}

// The colours the layers leave over a base.
Float3 blended(const EvalValue& layers, Float3 result)
{
    for (const EvalValue& layer : layers.parts) {
        const Float3 top = blendLayer(static_cast<LayerMode>(layer.parts[2].n[0]), float3Of(layer.parts[0]), result);
        result = mathLerp(result, top, toFloat(layer.parts[1].n[0]));
    }
    return result;
}

// The last blend of a call site's thread: neighbouring texels of a flat region (a checker's square,
// a tile) blend the same layers over the same base, whose result is then taken as it was. Keyed
// by the bits of every input, so that it never changes a result; a base unlike the last one is
// all a texel reads of it (a textured base differs at every texel), the layers are kept once a
// base repeats.
class RecentBlend {
public:
    // Null where the inputs differ from the last ones.
    const Float3* find(const EvalValue& layers, const EvalValue& base)
    {
        m_keyed = false;
        const Bits b{bitsOf(base.n[0]), bitsOf(base.n[1]), bitsOf(base.n[2])};
        if (b != m_base) {
            m_base = b;
            m_valid = false;
            return nullptr;
        }
        m_probe.clear();
        for (const EvalValue& layer : layers.parts)
            m_probe.insert(m_probe.end(),
                           {bitsOf(layer.parts[0].n[0]), bitsOf(layer.parts[0].n[1]), bitsOf(layer.parts[0].n[2]),
                            bitsOf(layer.parts[1].n[0]), bitsOf(layer.parts[2].n[0])});
        if (m_valid && m_probe == m_layers)
            return &m_result;
        std::swap(m_probe, m_layers);
        m_keyed = true;
        return nullptr;
    }
    // The result of the inputs `find` was last given.
    void store(Float3 result)
    {
        m_result = result;
        m_valid = m_keyed;
    }

private:
    using Bits = std::array<std::uint64_t, 3>;
    static std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }

    Bits m_base{};
    std::vector<std::uint64_t> m_layers, m_probe; // each layer's colour, weight and mode
    Float3 m_result;
    bool m_valid = false; // m_result is the blend of m_layers over m_base
    bool m_keyed = false; // m_layers are the last inputs' (their base repeated)
};

// blend_color_layers(layers, base, mono_source) -> {tint, mono}: a layer's fields are its colour,
// weight and mode, in declaration order.
bool blendColorLayers(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext&)
{
    const EvalValue& layers = ruleArg(node, args, 0);
    const EvalValue& base = ruleArg(node, args, 1);
    // A few call sites a thread, each its own by where its node lies (nodes lie apart by at least
    // their size), so that blends taking turns keep theirs.
    std::array<RecentBlend, 4>& recent = threadOwn<std::array<RecentBlend, 4>>();
    RecentBlend& last = recent[(reinterpret_cast<std::uintptr_t>(&node) / sizeof(EvalNode)) % recent.size()];
    Float3 result;
    if (const Float3* known = last.find(layers, base)) {
        result = *known;
    } else {
        result = blended(layers, float3Of(base));
        last.store(result);
    }
    setFloat3(ruleField(node, out, 0), result);
    ruleField(node, out, 1).n[0] = monoOf(result, static_cast<MonoSource>(ruleArg(node, args, 2).n[0]));
    return true;
}

} // namespace

const BaseRule* findBlendRule(const std::string& name)
{
    static const std::map<std::string, BaseRule> rules = {
        {"blend_color_layers", {blendColorLayers, {"layers", "base", "mono_source"}, {"tint", "mono"}, false, false}},
    };
    const auto it = rules.find(name);
    return it == rules.end() ? nullptr : &it->second;
}

} // namespace mdlrt::natives
