// Marching a ray through the voxel grid's radiance (alpha = occupancy), front to back.
#ifndef RASTERIZER_VOXEL_MARCHING_H
#define RASTERIZER_VOXEL_MARCHING_H

#include "include/ray_box_utilities.h"
#include "rasterizer/include/rasterizer_bindings.h"
#include "rasterizer/include/rasterizer_voxel_helpers.h"

struct VoxelMarchResult {
    vec4 color;  // premultiplied, accumulated front to back
    uint steps;  // cells visited
    float depth; // distance of the first cell of more than half occupancy (-1: none)
};

VoxelMarchResult voxelMarch(vec3 origin, vec3 direction, float lod)
{
    VoxelMarchResult result = VoxelMarchResult(vec4(0.0), 0u, -1.0);
    vec2 span = rayBoxIntersection(origin, direction, scene.voxelBounds.minimum.xyz, scene.voxelBounds.maximum.xyz);
    if (span.x > span.y || span.y < 0.0)
        return result;
    float cell = max(max((scene.voxelBounds.maximum.xyz - scene.voxelBounds.minimum.xyz).x, (scene.voxelBounds.maximum.xyz - scene.voxelBounds.minimum.xyz).y), (scene.voxelBounds.maximum.xyz - scene.voxelBounds.minimum.xyz).z) / float(voxelResolution());
    float stepLength = cell * exp2(lod) * 0.5;
    uint maxSteps = debugSettings.voxelMarchSteps != 0u ? debugSettings.voxelMarchSteps : 256u;
    for (float t = max(span.x, 0.0); t < span.y && result.steps < maxSteps && result.color.a < 0.99; t += stepLength) {
        vec4 s = textureLod(voxelRadiance, voxelGridUvw(origin + t * direction), lod);
        if (s.a > 0.5 && result.depth < 0.0)
            result.depth = t;
        result.color += (1.0 - result.color.a) * vec4(s.rgb * s.a, s.a);
        ++result.steps;
    }
    return result;
}

#endif
