// Voxelisation: the cell of the fragment's world position gets the albedo lit by the sun
// lights (unshadowed) and the ambient light, with full occupancy.
#include "include/light/sun_light_func.h"
#include "rasterizer/include/rasterizer_bindings.h"
#include "rasterizer/include/rasterizer_voxel_helpers.h"

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_world_normal;
layout(location = 2) in vec4 in_albedo;

void main()
{
    ivec3 cell = voxelCell(in_world_position);
    if (!voxelCellInside(cell))
        discard;
    vec3 normal = normalize(in_world_normal);
    vec3 light = scene.ambient.rgb;
    for (uint i = 0u; i < scene.lightCounts.w; ++i) {
        LightSample s = sampleSunLight(sunLights[i], vec2(0.5));
        light += s.weight * max(dot(normal, s.direction), 0.0);
    }
    imageStore(voxelWrite, cell, vec4(in_albedo.rgb * light * INV_PI, 1.0));
}
