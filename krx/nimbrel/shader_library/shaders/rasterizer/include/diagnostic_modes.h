// The diagnostic views of the debug settings and the colour each shows.
#ifndef RASTERIZER_DIAGNOSTIC_MODES_H
#define RASTERIZER_DIAGNOSTIC_MODES_H

#include "include/colormaps_vis.h"

#define DIAGNOSTIC_MODE_NONE 0u
#define DIAGNOSTIC_MODE_NORMALS 1u
#define DIAGNOSTIC_MODE_ALBEDO 2u
#define DIAGNOSTIC_MODE_ROUGHNESS 3u
#define DIAGNOSTIC_MODE_UV 4u
#define DIAGNOSTIC_MODE_MATERIAL_ID 5u
#define DIAGNOSTIC_MODE_VOXEL_STEPS 6u

// The diagnostic colour of a fragment, or a negative alpha when the mode shows the shading.
vec4 diagnosticColor(uint mode, vec3 normal, vec3 albedo, float roughness, vec2 uv, uint materialId)
{
    if (mode == DIAGNOSTIC_MODE_NORMALS)
        return vec4(normal * 0.5 + 0.5, 1.0);
    if (mode == DIAGNOSTIC_MODE_ALBEDO)
        return vec4(albedo, 1.0);
    if (mode == DIAGNOSTIC_MODE_ROUGHNESS)
        return vec4(colormapViridis(roughness), 1.0);
    if (mode == DIAGNOSTIC_MODE_UV)
        return vec4(fract(uv), 0.0, 1.0);
    if (mode == DIAGNOSTIC_MODE_MATERIAL_ID)
        return vec4(colormapIndex(materialId), 1.0);
    return vec4(0.0, 0.0, 0.0, -1.0);
}

#endif
