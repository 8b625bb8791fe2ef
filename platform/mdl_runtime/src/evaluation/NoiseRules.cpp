// Evaluation rules of the ::base noises (perlin_noise_texture, worley_noise_texture,
// flow_noise_texture and their bump forms): the module's bodies step for step, each operation
// rounded as the interpreter rounds it. The bodies loop over lattice cells per texel, which the
// interpreter walks node by node; here they run as plain float code.

#include "platform/mdl_runtime/src/evaluation/LatticeNoise.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace mdlrt::natives {
namespace {

// The module's gradient noise at p moved by `phase` along z, its cell's corners kept in `recent`.
float phasedNoise(Float3 p, float phase, RecentCorners& recent)
{
    const Float3 q = p + Float3{0.0f, 0.0f, phase};
    return gradientNoise(q, recent.of(latticeCell(q), 0));
}

// The parameters both noises share, read once per call.
struct Shaping
{
    float size = 1;
    bool marble = false;
    bool dent = false;
    Float3 distortion;
    float high = 1;
    float low = 0;
    float bands = 1;
};

float shapedNoise(float v, Float3 p, const Shaping& s)
{
    if (s.marble)
        v = mathClamp(-toFloat(std::cos(double(p.x + 2.0f * (2.0f * v - 1.0f)))), 0.0f, 1.0f);
    if (s.dent)
        v = v * v * v;
    if (s.distortion.x != 0 || s.distortion.y != 0 || s.distortion.z != 0)
        v = 0.5f + 0.5f * toFloat(std::sin(double(mathDot(p, s.distortion) + v)));
    v = s.high > s.low ? mathClamp((v - s.low) / (s.high - s.low), 0.0f, 1.0f) : (v > s.low ? 1.0f : 0.0f);
    if (s.bands != 1.0f && s.bands > 0.0f) {
        v = v * s.bands;
        v = v - std::floor(v);
    }
    return v;
}

// The noise's own space: position / size, the origin at size 0 or below.
Float3 noiseSpace(Float3 position, const Shaping& s) { return s.size > 0.0f ? position / s.size : Float3{}; }

// The noises' results: the colours blended by the value, and as the mono channel (derived here
// alone) the blended colour's luminance.
void noiseResult(const EvalNode& node, EvalValue& out, float v, Float3 color1, Float3 color2)
{
    const Float3 tint = mathLerp(color1, color2, v);
    setFloat3(ruleField(node, out, 0), tint);
    ruleField(node, out, 1).n[0] = mathLuminance(tint);
}

// ---- Perlin

struct Perlin
{
    Shaping shaping;
    float phase = 0;
    int levels = 1;
    bool absolute = false;
    bool ridged = false;

    float value(Float3 position) const
    {
        // Neighbouring texels mostly fall in the same cells of each octave: the corners of the
        // last four octaves' cells are kept per thread, each octave's apart.
        std::array<RecentCorners, 4>& recent = threadOwn<std::array<RecentCorners, 4>>();
        const Float3 p = noiseSpace(position, shaping);
        float sum = 0, weight = 1, frequency = 1;
        const int count = levels > 1 ? levels : 1;
        for (int level = 0; level < count; ++level) {
            const float n = phasedNoise(p * frequency, phase + static_cast<float>(level) * 7.0f, recent[level % 4]);
            sum += weight * (absolute || ridged ? std::fabs(n) : n);
            weight *= 0.5f;
            frequency *= 2.0f;
        }
        const float v = ridged ? 1.0f - sum : (absolute ? sum : 0.5f + 0.5f * sum);
        return shapedNoise(mathClamp(v, 0.0f, 1.0f), p, shaping);
    }
};

// False with the failure when a noise's levels would loop past the evaluator's bound, as the
// loop of its body would.
bool levelsWithinBound(const EvalNode& node, int levels, EvalContext& ctx)
{
    if (static_cast<std::uint64_t>(levels > 0 ? levels : 0) <= EvalProgram::MaxLoopIterations)
        return true;
    return ctx.fail("a loop in '" + node.name + "' ran past " + std::to_string(EvalProgram::MaxLoopIterations) +
                    " passes");
}

// Parameters from `first`: size, apply_marble, apply_dent, noise_phase, noise_levels,
// absolute_noise, ridged_noise, noise_distortion, noise_threshold_high, noise_threshold_low,
// noise_bands. False with the failure when the levels would loop past the evaluator's bound.
bool readPerlin(const EvalNode& node, RuleArgs& args, std::size_t first, Perlin& perlin, EvalContext& ctx)
{
    perlin.shaping = {toFloat(ruleArg(node, args, first).n[0]),     ruleArg(node, args, first + 1).n[0] != 0,
                      ruleArg(node, args, first + 2).n[0] != 0,     float3Of(ruleArg(node, args, first + 7)),
                      toFloat(ruleArg(node, args, first + 8).n[0]), toFloat(ruleArg(node, args, first + 9).n[0]),
                      toFloat(ruleArg(node, args, first + 10).n[0])};
    perlin.phase = toFloat(ruleArg(node, args, first + 3).n[0]);
    perlin.levels = static_cast<int>(ruleArg(node, args, first + 4).n[0]);
    perlin.absolute = ruleArg(node, args, first + 5).n[0] != 0;
    perlin.ridged = ruleArg(node, args, first + 6).n[0] != 0;
    return levelsWithinBound(node, perlin.levels, ctx);
}

// The texture forms of the noises whose levels are bounded: uvw, color1, color2, then the
// noise's parameters as its reader takes them.
template <class Noise, bool (*read)(const EvalNode&, RuleArgs&, std::size_t, Noise&, EvalContext&)>
bool boundedNoiseTexture(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext& ctx)
{
    Noise noise;
    if (!read(node, args, 3, noise, ctx))
        return false;
    const float v = noise.value(float3Of(ruleArg(node, args, 0).parts[0]));
    noiseResult(node, out, v, float3Of(ruleArg(node, args, 1)), float3Of(ruleArg(node, args, 2)));
    return true;
}

// The bump forms: heights at the position and one step of 0.001 x size along each tangent, the
// normal tilted by 0.1 x factor per unit of slope in the noise's space; the normal itself at
// size 0 or below.
template <class Noise>
void bumpOf(const Noise& noise, float size, const EvalValue& uvw, float factor, Float3 normal, EvalValue& out)
{
    if (size <= 0.0f) {
        setFloat3(out, normal);
        return;
    }
    const float delta = 0.001f * size;
    const Float3 p = float3Of(uvw.parts[0]);
    const float h0 = noise.value(p);
    const float hu = noise.value(p + delta * float3Of(uvw.parts[1]));
    const float hv = noise.value(p + delta * float3Of(uvw.parts[2]));
    setFloat3(out, bumpedNormal(normal, uvw, 0.1f * factor, h0, hu, hv, 0.001f));
}

bool perlinBump(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext& ctx)
{
    Perlin perlin;
    if (!readPerlin(node, args, 2, perlin, ctx))
        return false;
    bumpOf(perlin, perlin.shaping.size, ruleArg(node, args, 0), toFloat(ruleArg(node, args, 1).n[0]),
           float3Of(ruleArg(node, args, 13)), out);
    return true;
}

// ---- Worley

// Neighbouring texels mostly fall in the same cell and near one another: the cell's
// neighbourhood and the candidates for the two nearest points are kept per thread.
struct WorleyKept {
    Neighbourhood cells;
    NearCandidates candidates;
};

struct Worley
{
    Shaping shaping;
    int mode = 0;
    int metric = 0;
    float stepThreshold = 0.2f;
    float edge = 1.0f;

    // The module's worley_mode: the output function of the nearest and second-nearest feature
    // points of the 27 cells around p.
    float modeOf(Float3 p) const
    {
        WorleyKept& kept = threadOwn<WorleyKept>();
        kept.cells.around(latticeCell(p));
        const NearestTwo nearest = kept.candidates.of(kept.cells, p, metric);
        const float f1 = nearest.f1, f2 = nearest.f2;
        // The nearest point's cell value (0 where no point is nearer than 1e9) and the two points
        // (p itself for none), taken by the modes that read them.
        auto id = [&] { return nearest.n1 < 0 ? 0.0f : randomOf(kept.cells.hashes[nearest.n1], 8); };
        auto between = [&](int distanceMetric) {
            const Float3 p1 = nearest.n1 < 0 ? p : kept.cells.point(nearest.n1);
            const Float3 p2 = nearest.n2 < 0 ? p : kept.cells.point(nearest.n2);
            return metricDistance(p2 - p1, distanceMetric);
        };
        switch (mode) {
        case 1: return f1 * f1;
        case 2: return id();
        case 3: return f2 - f1 < stepThreshold ? 0.0f : 1.0f;
        case 4: return f2 - f1;
        case 5: return f2 + f1 > 0.0f ? (f2 - f1) / (f2 + f1) : 0.0f;
        case 6: return f1 * f2;
        case 7: return f1 + f2;
        case 8: return edge > 0.0f ? id() * mathSmoothstep(0.0f, edge, f2 - f1) : id();
        case 9: return f2 * f2;
        case 10: return between(1);
        case 11: return between(2);
        default: return f1;
        }
    }

    // The position by reference: by value, in a register, the division into the noise's space
    // divided the register's two unused lanes as well, stale stack bits whose denormals stalled
    // it (a sixth of the worley texels' time).
    float value(const Float3& position) const
    {
        const Float3 p = noiseSpace(position, shaping);
        return shapedNoise(mathClamp(modeOf(p), 0.0f, 1.0f), p, shaping);
    }
};

// Parameters from `first`: size, mode, metric, apply_marble, apply_dent, noise_distortion,
// noise_threshold_high, noise_threshold_low, noise_bands, step_threshold, edge.
Worley readWorley(const EvalNode& node, RuleArgs& args, std::size_t first)
{
    Worley worley;
    worley.shaping = {toFloat(ruleArg(node, args, first).n[0]),     ruleArg(node, args, first + 3).n[0] != 0,
                      ruleArg(node, args, first + 4).n[0] != 0,     float3Of(ruleArg(node, args, first + 5)),
                      toFloat(ruleArg(node, args, first + 6).n[0]), toFloat(ruleArg(node, args, first + 7).n[0]),
                      toFloat(ruleArg(node, args, first + 8).n[0])};
    worley.mode = static_cast<int>(ruleArg(node, args, first + 1).n[0]);
    worley.metric = static_cast<int>(ruleArg(node, args, first + 2).n[0]);
    worley.stepThreshold = toFloat(ruleArg(node, args, first + 9).n[0]);
    worley.edge = toFloat(ruleArg(node, args, first + 10).n[0]);
    return worley;
}

bool worleyTexture(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext&)
{
    const Worley worley = readWorley(node, args, 3);
    const float v = worley.value(float3Of(ruleArg(node, args, 0).parts[0]));
    noiseResult(node, out, v, float3Of(ruleArg(node, args, 1)), float3Of(ruleArg(node, args, 2)));
    return true;
}

bool worleyBump(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext&)
{
    const Worley worley = readWorley(node, args, 2);
    // Half the other noises' tilt, as the body.
    bumpOf(worley, worley.shaping.size, ruleArg(node, args, 0), 0.5f * toFloat(ruleArg(node, args, 1).n[0]),
           float3Of(ruleArg(node, args, 13)), out);
    return true;
}

// ---- Flow

// The flow noise's gradient directions, cos and sin of 2 pi (r / 289 + phase) for each value r of
// a cell's lattice random, tabled per thread for the last phase: a bake's texels share it, and a
// corner's direction then costs a load in place of a sincos.
class FlowDirections {
public:
    static const FlowDirections& of(float phase)
    {
        FlowDirections& table = threadOwn<FlowDirections>();
        std::uint32_t bits = 0;
        std::memcpy(&bits, &phase, sizeof bits);
        if (!table.m_valid || bits != table.m_phaseBits) {
            for (int r = 0; r < 289; ++r) {
                const float angle = TwoPi * (static_cast<float>(r) / 289.0f + phase);
                table.m_cosines[r] = toFloat(std::cos(double(angle)));
                table.m_sines[r] = toFloat(std::sin(double(angle)));
            }
            table.m_phaseBits = bits;
            table.m_valid = true;
        }
        return table;
    }

    // The gradient of the cell whose x hash (permute of its x) is `hx`, dotted with (dx, dy).
    float dot(int hx, int y, float dx, float dy) const
    {
        const int r = permute(addInt(permute(addInt(permute(addInt(hx, y)), 0)), 21));
        return m_cosines[r] * dx + m_sines[r] * dy;
    }

private:
    bool m_valid = false;
    std::uint32_t m_phaseBits = 0;
    float m_cosines[289];
    float m_sines[289];
};

float flowNoise(float px, float py, const FlowDirections& directions)
{
    const float floorX = std::floor(px), floorY = std::floor(py);
    const int cx = toInt(floorX), cy = toInt(floorY);
    const float fx = px - floorX, fy = py - floorY;
    const float wx = fade(fx), wy = fade(fy);
    // The corners' cells are hashed from x: the two columns' first steps are shared.
    const int hx0 = permute(cx), hx1 = permute(addInt(cx, 1));
    const float a = directions.dot(hx0, cy, fx, fy);
    const float b = directions.dot(hx1, cy, fx - 1.0f, fy - 0.0f);
    const float d = directions.dot(hx0, addInt(cy, 1), fx - 0.0f, fy - 1.0f);
    const float e = directions.dot(hx1, addInt(cy, 1), fx - 1.0f, fy - 1.0f);
    return mathLerp(mathLerp(a, b, wx), mathLerp(d, e, wx), wy);
}

struct Flow {
    float size = 1;
    float phase = 0;
    int levels = 1;
    bool absolute = false;
    float gain = 0.5f;
    float scale = 2;
    float uScale = 1;
    float vMotion = 0;

    float value(Float3 position) const
    {
        const float divisor = size > 0.0f ? size : 1.0f;
        const float px = position.x / divisor, py = position.y / divisor;
        float sum = 0, weight = 1, scaleX = 1, scaleY = 1, offset = 0;
        const int count = levels > 1 ? levels : 1;
        const FlowDirections& directions = FlowDirections::of(phase);
        for (int level = 0; level < count; ++level) {
            const float n = flowNoise(px * scaleX + 0.0f, py * scaleY + offset, directions);
            sum += weight * (absolute ? std::fabs(n) : n);
            weight *= gain;
            scaleX = scaleX * (scale * uScale);
            scaleY = scaleY * scale;
            offset += vMotion;
        }
        return mathClamp(0.5f + 0.5f * sum, 0.0f, 1.0f);
    }
};

// Parameters from `first`: size, phase, levels, absolute_noise, level_gain, level_scale,
// level_progressive_u_scale, level_progressive_v_motion.
bool readFlow(const EvalNode& node, RuleArgs& args, std::size_t first, Flow& flow, EvalContext& ctx)
{
    flow.size = toFloat(ruleArg(node, args, first).n[0]);
    flow.phase = toFloat(ruleArg(node, args, first + 1).n[0]);
    flow.levels = static_cast<int>(ruleArg(node, args, first + 2).n[0]);
    flow.absolute = ruleArg(node, args, first + 3).n[0] != 0;
    flow.gain = toFloat(ruleArg(node, args, first + 4).n[0]);
    flow.scale = toFloat(ruleArg(node, args, first + 5).n[0]);
    flow.uScale = toFloat(ruleArg(node, args, first + 6).n[0]);
    flow.vMotion = toFloat(ruleArg(node, args, first + 7).n[0]);
    return levelsWithinBound(node, flow.levels, ctx);
}

bool flowBump(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext& ctx)
{
    Flow flow;
    if (!readFlow(node, args, 2, flow, ctx))
        return false;
    bumpOf(flow, flow.size, ruleArg(node, args, 0), toFloat(ruleArg(node, args, 1).n[0]),
           float3Of(ruleArg(node, args, 10)), out);
    return true;
}

} // namespace

const BaseRule* findNoiseRule(const std::string& name)
{
    static const std::vector<std::string> perlinParameters = {
        "size",           "apply_marble", "apply_dent",       "noise_phase",          "noise_levels",
        "absolute_noise", "ridged_noise", "noise_distortion", "noise_threshold_high", "noise_threshold_low",
        "noise_bands"};
    static const std::vector<std::string> worleyParameters = {"size",
                                                              "mode",
                                                              "metric",
                                                              "apply_marble",
                                                              "apply_dent",
                                                              "noise_distortion",
                                                              "noise_threshold_high",
                                                              "noise_threshold_low",
                                                              "noise_bands",
                                                              "step_threshold",
                                                              "edge"};
    static const std::vector<std::string> flowParameters = {"size",
                                                            "phase",
                                                            "levels",
                                                            "absolute_noise",
                                                            "level_gain",
                                                            "level_scale",
                                                            "level_progressive_u_scale",
                                                            "level_progressive_v_motion"};
    auto with = [](std::vector<std::string> head, const std::vector<std::string>& rest, std::vector<std::string> tail) {
        head.insert(head.end(), rest.begin(), rest.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Pure functions of their arguments: the position comes in through `uvw`.
    static const std::map<std::string, BaseRule> rules = {
        {"perlin_noise_texture",
         {boundedNoiseTexture<Perlin, readPerlin>,
          with({"uvw", "color1", "color2"}, perlinParameters, {}),
          {"tint", "mono"},
          false,
          false}},
        {"perlin_noise_bump_texture",
         {perlinBump, with({"uvw", "factor"}, perlinParameters, {"normal"}), {}, false, false}},
        {"worley_noise_texture",
         {worleyTexture, with({"uvw", "color1", "color2"}, worleyParameters, {}), {"tint", "mono"}, false, false}},
        {"worley_noise_bump_texture",
         {worleyBump, with({"uvw", "factor"}, worleyParameters, {"normal"}), {}, false, false}},
        {"flow_noise_texture",
         {boundedNoiseTexture<Flow, readFlow>,
          with({"uvw", "color1", "color2"}, flowParameters, {}),
          {"tint", "mono"},
          false,
          false}},
        {"flow_noise_bump_texture", {flowBump, with({"uvw", "factor"}, flowParameters, {"normal"}), {}, false, false}},
    };
    const auto it = rules.find(name);
    return it == rules.end() ? nullptr : &it->second;
}

} // namespace mdlrt::natives
