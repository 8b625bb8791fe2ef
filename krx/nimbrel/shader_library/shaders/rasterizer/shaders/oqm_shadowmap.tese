// Tessellated scene geometry in a sun's shadow map: the patch point displaced as oqm.tese does,
// projected by the light's matrix (layer in bits 8 to 15 of the draw flags).
#include "rasterizer/include/rasterizer_oqm_displacement_utils.h"
#include "rasterizer/include/rasterizer_bindings.h"

// cw: under Vulkan's upper-left domain origin the generated triangles keep the patch's winding.
layout(triangles, fractional_odd_spacing, cw) in;

layout(location = 0) in vec3 in_world_position[];
layout(location = 1) in vec3 in_world_normal[];
layout(location = 2) in vec4 in_world_tangent[];
layout(location = 3) in vec2 in_uv[];

void main()
{
    vec3 b = gl_TessCoord;
    vec3 position = b.x * in_world_position[0] + b.y * in_world_position[1] + b.z * in_world_position[2];
    vec3 normal = normalize(b.x * in_world_normal[0] + b.y * in_world_normal[1] + b.z * in_world_normal[2]);
    vec2 uv = b.x * in_uv[0] + b.y * in_uv[1] + b.z * in_uv[2];
    position = displacedPosition(standardMaterials[draw.materialIndex], position, normal, uv);
    uint layer = min((draw.drawFlags >> 8) & 0xFFu, SCENE_MAX_SHADOW_MAPS - 1u);
    gl_Position = scene.sunShadowWorldToClip[layer] * vec4(position, 1.0);
}
