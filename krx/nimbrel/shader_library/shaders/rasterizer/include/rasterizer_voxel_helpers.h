// The scene's voxel grid: world positions to cells and texture coordinates.
#ifndef RASTERIZER_VOXEL_HELPERS_H
#define RASTERIZER_VOXEL_HELPERS_H

#include "include/scene_bindings.h"

uint voxelResolution() { return max(scene.frame.w, 1u); }

vec3 voxelGridUvw(vec3 worldPosition)
{
    vec3 lo = scene.voxelBounds.minimum.xyz;
    vec3 extent = max(scene.voxelBounds.maximum.xyz - lo, vec3(1e-6));
    return (worldPosition - lo) / extent;
}

ivec3 voxelCell(vec3 worldPosition)
{
    return ivec3(floor(voxelGridUvw(worldPosition) * float(voxelResolution())));
}

bool voxelCellInside(ivec3 cell) { return all(greaterThanEqual(cell, ivec3(0))) && all(lessThan(cell, ivec3(voxelResolution()))); }

// The view axis along which a triangle of normal n covers most cells (0 x, 1 y, 2 z).
uint voxelDominantAxis(vec3 n)
{
    vec3 a = abs(n);
    return a.x >= a.y && a.x >= a.z ? 0u : (a.y >= a.z ? 1u : 2u);
}

// A grid position in [0, 1]^3 projected onto the dominant axis' plane, as clip coordinates.
vec4 voxelProjection(vec3 uvw, uint axis)
{
    vec3 p = axis == 0u ? uvw.yzx : (axis == 1u ? uvw.zxy : uvw);
    return vec4(p.xy * 2.0 - 1.0, p.z, 1.0);
}

#endif
