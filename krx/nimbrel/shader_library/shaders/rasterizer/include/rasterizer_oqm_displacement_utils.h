// Displacement of tessellated standard-material surfaces along their normals.
#ifndef RASTERIZER_OQM_DISPLACEMENT_UTILS_H
#define RASTERIZER_OQM_DISPLACEMENT_UTILS_H

#include "include/texture_func.h"
#include "include/scene_bindings.h"

// The displaced position: along the normal by (height * scale + bias) from the displacement map.
vec3 displacedPosition(OstrellStandardMaterial material, vec3 position, vec3 normal, vec2 uv)
{
    if ((material.flags.x & MATERIAL_FLAG_DISPLACEMENT) == 0u)
        return position;
    MaterialTexture map = material.textures[MATERIAL_TEXTURE_DISPLACEMENT];
    if (!isValidTexture(map.indexAndSet.x) || map.indexAndSet.x >= SCENE_TEXTURE_COUNT)
        return position;
    float height = textureLod(sceneTextures[nonuniformEXT(map.indexAndSet.x)], materialTextureUv(map, uv), 0.0).r;
    return position + normal * (height * material.displacement.x + material.displacement.y);
}

// Tessellation level of an edge of world length `length` at distance `distance` for about
// `pixelsPerSegment` pixels per segment.
float edgeTessellationLevel(float length, float distance, float pixelsPerSegment)
{
    float projected = length / max(distance, 1e-3) * scene.camera.viewport.y / max(2.0 * tan(0.5 * scene.camera.lens.x), 1e-3);
    return clamp(projected / pixelsPerSegment, 1.0, 64.0);
}

#endif
