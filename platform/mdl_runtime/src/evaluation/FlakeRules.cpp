// Evaluation rules of the ::base flakes (flake_noise_texture, flake_noise_bump_texture): the
// module's bodies step for step, each operation rounded as the interpreter rounds it. The worley
// type walks the 27 cells around a texel, which the interpreter and the row program walk node by
// node; here the walk runs as plain float code over a neighbourhood kept per thread.

#include "platform/mdl_runtime/src/evaluation/LatticeNoise.h"

#include <bit>
#include <cstdint>
#include <map>

namespace mdlrt::natives {
namespace {

// The module's flake_at: a flake's random orientation (x, y) and value (z), z negative at scale 0
// or below and where the worley type's nearest feature point lies past maximum_size.
struct Flake {
    float x = 0, y = 0, value = -1;
};

// A flake's orientation and value are those of its cell: the last cell's are kept per thread.
struct FlakeOfCell {
    Int3 cell;
    bool valid = false;
    Flake flake;

    const Flake& of(Int3 c)
    {
        if (valid && c == cell)
            return flake;
        const float noise = gradientNoise(floatOf(c) * 0.37f + Float3{0.5f, 0.5f, 0.5f}, 35);
        const int h = cellHash(c);
        flake = {randomOf(h, 32), randomOf(h, 33), mathClamp(0.5f + 0.5f * noise, 0.0f, 1.0f)};
        cell = c;
        valid = true;
        return flake;
    }
};

// The smallest and largest radius of a classic flake, in cells.
constexpr float FlakeRadiusLow = 0.5f, FlakeRadiusHigh = 1.0f;

// The classic type's flake at p in the neighbourhood of `cell`: of the discs about the 27
// feature points that reach p, the one of the highest rank, else the nearest point's cell (the
// body's loop order, the first of equals).
int roundFlake(Int3 cell, Float3 p)
{
    Neighbourhood& cells = threadOwn<Neighbourhood>();
    cells.around(cell);
    float best = 1.0e9f, rank = -1.0f;
    int nearest = 13, covering = 13;
    for (int n = 0; n < 27; ++n) {
        const float d = mathLength(cells.point(n) - p);
        if (d < best) {
            best = d;
            nearest = n;
        }
        const float radius = FlakeRadiusLow + (FlakeRadiusHigh - FlakeRadiusLow) * randomOf(cells.hashes[n], 36);
        const float r = randomOf(cells.hashes[n], 37);
        if (d < radius && r > rank) {
            rank = r;
            covering = n;
        }
    }
    return rank < 0.0f ? nearest : covering;
}

struct Flakes {
    float scale = 1;
    int type = 0;
    float maximumSize = 1;
    int metric = 0;

    Flake at(Float3 position) const
    {
        if (scale <= 0.0f)
            return {};
        const Float3 p = position / scale;
        Int3 cell = latticeCell(p);
        if (type == 1) {
            Neighbourhood& cells = threadOwn<Neighbourhood>();
            cells.around(cell);
            // The body keeps the first of the nearest in its loop order. The own cell taken first
            // (its point mostly the nearest) puts the rest past the bound the soonest; a later
            // one of equal distance wins where it comes first in that order.
            const CellDistances distances(cells, p, metric);
            float best = 1.0e9f;
            int nearest = -1;
            for (int m = 0; m < 27; ++m) {
                const int n = m == 0 ? 13 : m - (m <= 13);
                if (float d = 0; distances.candidate(n, best, d) && (d < best || (d == best && n < nearest))) {
                    best = d;
                    nearest = n;
                }
            }
            if (best > maximumSize)
                return {};
            if (nearest >= 0)
                cell = cell + Neighbourhood::offset(nearest);
        } else {
            cell = cell + Neighbourhood::offset(roundFlake(cell, p));
        }
        FlakeOfCell& flakes = threadOwn<FlakeOfCell>();
        return flakes.of(cell);
    }
};

// The parameters both rules share: scale at `scaleAt`; noise_type, maximum_size and metric from
// `typeAt`.
Flakes readFlakes(const EvalNode& node, RuleArgs& args, std::size_t scaleAt, std::size_t typeAt)
{
    return {toFloat(ruleArg(node, args, scaleAt).n[0]), static_cast<int>(ruleArg(node, args, typeAt).n[0]),
            toFloat(ruleArg(node, args, typeAt + 1).n[0]), static_cast<int>(ruleArg(node, args, typeAt + 2).n[0])};
}

// flake_noise_texture(uvw, intensity, scale, density, noise_type, maximum_size, metric): the
// flake's value raised to 1 / density, times the intensity; 0 between flakes.
// math::pow(value, exponent) of a flake's value: the last kept per thread, as the texels of a
// flake raise one value (the same bits in, the same bits out).
float raised(float value, float exponent)
{
    thread_local std::uint32_t lastValue = 0, lastExponent = 0;
    thread_local float last = 1;
    const std::uint32_t v = std::bit_cast<std::uint32_t>(value), e = std::bit_cast<std::uint32_t>(exponent);
    if (v != lastValue || e != lastExponent) {
        last = toFloat(std::pow(double(value), double(exponent)));
        lastValue = v;
        lastExponent = e;
    }
    return last;
}

bool flakeTexture(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext&)
{
    const Flake flake = readFlakes(node, args, 2, 4).at(float3Of(ruleArg(node, args, 0).parts[0]));
    float v = 0.0f;
    if (!(flake.value < 0.0f)) {
        const float exponent = 1.0f / mathMax(toFloat(ruleArg(node, args, 3).n[0]), 0.001f);
        v = toFloat(ruleArg(node, args, 1).n[0]) * raised(flake.value, exponent);
    }
    setFloat3(ruleField(node, out, 0), Float3{v, v, v});
    ruleField(node, out, 1).n[0] = v;
    return true;
}

// flake_noise_bump_texture(uvw, scale, strength, noise_type, maximum_size, metric, normal): the
// normal tilted by 0.2 x strength along the flake's orientation; the normal itself between
// flakes and at scale 0 or below.
bool flakeBump(const EvalNode& node, RuleArgs& args, EvalValue& out, EvalContext&)
{
    const Float3 normal = float3Of(ruleArg(node, args, 6));
    const Flakes flakes = readFlakes(node, args, 1, 3);
    if (flakes.scale <= 0.0f) {
        setFloat3(out, normal);
        return true;
    }
    const EvalValue& uvw = ruleArg(node, args, 0);
    const Flake flake = flakes.at(float3Of(uvw.parts[0]));
    if (flake.value < 0.0f) {
        setFloat3(out, normal);
        return true;
    }
    const Float3 tilt =
        (2.0f * flake.x - 1.0f) * float3Of(uvw.parts[1]) + (2.0f * flake.y - 1.0f) * float3Of(uvw.parts[2]);
    const float strength = toFloat(ruleArg(node, args, 2).n[0]);
    setFloat3(out, mathNormalize(normal + 0.2f * strength * tilt));
    return true;
}

} // namespace

const BaseRule* findFlakeRule(const std::string& name)
{
    // Pure functions of their arguments: the position comes in through `uvw`.
    static const std::map<std::string, BaseRule> rules = {
        {"flake_noise_texture",
         {flakeTexture,
          {"uvw", "intensity", "scale", "density", "noise_type", "maximum_size", "metric"},
          {"tint", "mono"},
          false,
          false}},
        {"flake_noise_bump_texture",
         {flakeBump, {"uvw", "scale", "strength", "noise_type", "maximum_size", "metric", "normal"}, {}, false, false}},
    };
    const auto it = rules.find(name);
    return it == rules.end() ? nullptr : &it->second;
}

} // namespace mdlrt::natives
