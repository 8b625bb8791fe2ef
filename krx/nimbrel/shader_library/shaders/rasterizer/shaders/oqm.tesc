// The standard material's tessellation control: levels from each edge's size on screen.
#include "rasterizer/include/rasterizer_oqm_displacement_utils.h"
#include "rasterizer/include/rasterizer_bindings.h"

layout(vertices = 3) out;

layout(location = 0) in vec3 in_world_position[];
layout(location = 1) in vec3 in_world_normal[];
layout(location = 2) in vec4 in_world_tangent[];
layout(location = 3) in vec2 in_uv[];
layout(location = 0) out vec3 out_world_position[];
layout(location = 1) out vec3 out_world_normal[];
layout(location = 2) out vec4 out_world_tangent[];
layout(location = 3) out vec2 out_uv[];

float edgeLevel(int a, int b)
{
    vec3 pa = in_world_position[a];
    vec3 pb = in_world_position[b];
    float distance = length(0.5 * (pa + pb) - scene.camera.position.xyz);
    return edgeTessellationLevel(length(pa - pb), distance, 8.0);
}

void main()
{
    out_world_position[gl_InvocationID] = in_world_position[gl_InvocationID];
    out_world_normal[gl_InvocationID] = in_world_normal[gl_InvocationID];
    out_world_tangent[gl_InvocationID] = in_world_tangent[gl_InvocationID];
    out_uv[gl_InvocationID] = in_uv[gl_InvocationID];
    if (gl_InvocationID == 0) {
        OstrellStandardMaterial material = standardMaterials[draw.materialIndex];
        bool displaced = (material.flags.x & MATERIAL_FLAG_DISPLACEMENT) != 0u;
        gl_TessLevelOuter[0] = displaced ? edgeLevel(1, 2) : 1.0;
        gl_TessLevelOuter[1] = displaced ? edgeLevel(2, 0) : 1.0;
        gl_TessLevelOuter[2] = displaced ? edgeLevel(0, 1) : 1.0;
        gl_TessLevelInner[0] = max(gl_TessLevelOuter[0], max(gl_TessLevelOuter[1], gl_TessLevelOuter[2]));
    }
}
