/*
 * Holds the MDL source of the flake textures as one C string and hands out a pointer to it. Both
 * exported functions call flake_at, which finds the flake at a point and packs its random
 * orientation and value into a float3 whose negative z means "no flake". The texture turns that
 * value into brightness, and the bump turns the orientation into a tilted normal. The text has no
 * version statement or imports and uses lattice_cell, feature_point, metric_distance,
 * lattice_random and gradient_noise undeclared, so it works only when appended to the text in
 * BaseModule.cpp.
 */
#include "platform/mdl_runtime/lang/BaseFlakes.h"

// ::base's flakes, written in MDL after the rest of the module (BaseModule.cpp), whose lattice
// they build on: the bake's flake rules (evaluation/FlakeRules.cpp) follow these bodies.
namespace mdlrt::lang {

namespace {

// The 3 x 3 x 3 search in flake_at is enough for the discs because a radius is FLAKE_RADIUS_LOW
// plus at most 288/289 of the range, so it stays under one cell, while a feature point two cells
// away is more than one cell from p. A FLAKE_RADIUS_HIGH above 1 would need a wider search. rank
// starts at -1 and lattice_random is never negative, so a rank still below 0 means that no disc
// covers p and the nearest point's cell is taken. The strict comparisons leave ties to the cell
// visited first.
const char* const flakesText = R"MDL(
const float FLAKE_RADIUS_LOW = 0.5;
const float FLAKE_RADIUS_HIGH = 1.0;

// Flakes, as a consumer's ::base makes them: every cell of a grid of `scale` holds a flake. The
// classic type is a round flake about the cell's feature point, of a random size, over or under
// its neighbours'; the worley type is the cell around its feature point, cut where
// the distance (by `metric`) passes maximum_size. The result's z is the flake's random value
// (negative where there is no flake), x and y its random orientation.
float3 flake_at(float3 position, float scale, int noise_type, float maximum_size, int metric)
{
    // No flake at scale 0 or below, as a consumer's body gives.
    if (scale <= 0.0)
        return float3(0.0, 0.0, -1.0);
    float3 p = position / scale;
    int3 cell = lattice_cell(p);
    if (noise_type == 1) {
        int3 nearest = cell;
        float best = 1.0e9;
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    int3 other = cell + int3(i, j, k);
                    float d = metric_distance(feature_point(other) - p, metric);
                    if (d < best) {
                        best = d;
                        nearest = other;
                    }
                }
        if (best > maximum_size)
            return float3(0.0, 0.0, -1.0);
        cell = nearest;
    } else {
        // Round flakes of irregular size over one another: a disc about each cell's feature
        // point, of a random radius between FLAKE_RADIUS_LOW and FLAKE_RADIUS_HIGH cells; where discs overlap the
        // one of the highest random rank, where none reaches the nearest point's cell.
        int3 nearest = cell;
        int3 covering = cell;
        float best = 1.0e9;
        float rank = -1.0;
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    int3 other = cell + int3(i, j, k);
                    float d = math::length(feature_point(other) - p);
                    if (d < best) {
                        best = d;
                        nearest = other;
                    }
                    float radius = FLAKE_RADIUS_LOW + (FLAKE_RADIUS_HIGH - FLAKE_RADIUS_LOW) * lattice_random(other, 36);
                    float r = lattice_random(other, 37);
                    if (d < radius && r > rank) {
                        rank = r;
                        covering = other;
                    }
                }
        cell = rank < 0.0 ? nearest : covering;
    }
    // The flake's value: a gradient noise at the cell's centre, about 0.5 and rarely far from it.
    float value = math::clamp(0.5 + 0.5 * gradient_noise(float3(cell) * 0.37 + float3(0.5), 35), 0.0, 1.0);
    return float3(lattice_random(cell, 32), lattice_random(cell, 33), value);
}

export texture_return flake_noise_texture(
    texture_coordinate_info uvw = texture_coordinate_info(),
    float intensity = 1.0,
    float scale = 1.0,
    float density = 1.0,
    uniform int noise_type = 0,
    float maximum_size = 1.0,
    uniform int metric = 0)
{
    float3 flake = flake_at(uvw.position, scale, noise_type, maximum_size, metric);
    // The cell's value raised to 1 / density: a higher density gives brighter flakes.
    float v = flake.z < 0.0 ? 0.0 : intensity * math::pow(flake.z, 1.0 / math::max(density, 0.001));
    texture_return result;
    result.tint = color(v);
    result.mono = v;
    return result;
}

// The normal of a flake tilted by a random direction in the tangent plane, 0.2 x `strength` its
// size at most along each tangent; the base normal between flakes and at scale 0 or below.
export float3 flake_noise_bump_texture(
    texture_coordinate_info uvw = texture_coordinate_info(),
    float scale = 1.0,
    float strength = 1.0,
    uniform int noise_type = 0,
    float maximum_size = 1.0,
    uniform int metric = 0,
    float3 normal = state::normal())
{
    if (scale <= 0.0)
        return normal;
    float3 flake = flake_at(uvw.position, scale, noise_type, maximum_size, metric);
    if (flake.z < 0.0)
        return normal;
    float3 tilt = (2.0 * flake.x - 1.0) * uvw.tangent_u + (2.0 * flake.y - 1.0) * uvw.tangent_v;
    // A fifth of the strength: a consumer's flake normals at strength 0.5 keep a mean encoded z
    // of 0.998 (ours at the whole strength 0.964).
    return math::normalize(normal + 0.2 * strength * tilt);
}
)MDL";

} // namespace

// The pointer refers to a string literal: it is null-terminated, stays valid for the whole run and
// must not be freed or written to.
const char* baseFlakesText() { return flakesText; }

} // namespace mdlrt::lang
